// The session record and the report: golden bytes for a fixed clock and
// installation id, and the header's variants.
#include "AgentFixture.hpp"

#include <analytics/KestrelFileCache.hpp>
#include <analytics/KestrelImageCache.hpp>
#include <analytics/KestrelProtocolData.hpp>

#include <cstdlib>

using analytics::KestrelSession;

namespace {

// Writes the high half of a byte before the low half, in lowercase: 0x35 gives "35". Two digits
// per byte mean that byte n starts at character 2n, which the substr offsets further down rely on.
std::string toHex(base::Bytes const& bytes) {
    static char const digits[] = "0123456789abcdef";
    std::string hex;
    for (auto byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

// Sets an environment variable for the test and puts it back afterwards.
class ScopedEnvironment {
public:
    // The old value is copied into a string before setenv runs, since setenv may invalidate the
    // pointer getenv returned.
    ScopedEnvironment(char const* name, char const* value)
        : name_(name) {
        if (char const* old = std::getenv(name))
            old_ = old;
        setenv(name, value, 1);
    }
    // A variable that was not set before is removed, not set to an empty string: the two are
    // different states to whoever reads the environment later.
    ~ScopedEnvironment() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Held as a pointer without a copy, so the name must outlive the object; the tests pass
    // literals.
    char const* name_;
    // Empty when the variable was not set, as opposed to set to "".
    std::optional<std::string> old_;
};

class KestrelSessionReportTest : public test::AgentTest {
protected:
    // The identifier is 40 characters long. With "IPHONE" in front it makes 46 bytes, the 0x2e
    // that stands as the length before the device id in the golden bytes.
    KestrelSessionReportTest() {
        KestrelSession::setSessionKey("KEY");
        KestrelSession::setDeviceIdentifier("0123456789abcdef0123456789abcdef01234567");
    }

    // The session starts at the clock's present time, so advance the clock after this call to give
    // it a length. Making it current also matters to the header, which takes its API key from the
    // current session.
    base::Ref<KestrelSession> makeCurrent() {
        auto session = KestrelSession::initWithAPIKey("KEY", "1.0");
        KestrelSession::setCurrentSession(session);
        return session;
    }
};

TEST_F(KestrelSessionReportTest, AReportOfOneSessionHasTheGoldenBytes) {
    // Both variables are set before the session exists and are put back after the report was
    // compared, so neither the record nor the header can pick up the machine's own settings. The
    // record holds the locale without its encoding: "fr_FR".
    ScopedEnvironment locale("LC_ALL", "fr_FR.UTF-8");
    ScopedEnvironment zone("TZ", "Europe/Paris");
    auto session = makeCurrent();
    // The clock steps fix the times in the golden bytes. Counted from the start, both events fall
    // at 1 s, Shop ends at 3 s, the error comes at 4 s and the session ends at 5 s. That gives
    // Shop a duration of 0x7d0 (2000 ms) and the session a length of 0x1388 (5000 ms).
    clock->advance(1);
    auto prize = base::Dictionary::create({{"prize", "coins"}});
    session->recordEvent("Wheel", prize);
    session->recordEvent("Shop", nullptr, true);
    clock->advance(2);
    session->endTimedEvent("Shop", nullptr);
    clock->advance(1);
    session->recordError("Uncaught", "broken", std::string("Boom: why"));
    // The two accuracies are stored as their mean, 15. In the record the coordinates take eight
    // bytes each as doubles and the accuracy four as a float, 41700000.
    session->setLatitude(1.5, -2.25, 10, 20);
    session->maybeIncrementPageView();
    clock->advance(1);
    // Without this the record would carry length -1, the mark of a session still open.
    session->endSessionAndSend(false, false);

    auto report = KestrelSession::dataForSessions({session}, false, false, false);
    // Numbers are big-endian, times are eight-byte milliseconds since 1970, and a string follows
    // its two-byte length: "KEY" is 0003 4b4559. An intended change of the format has to be made
    // here too, field by field.
    std::string golden =
        // report version 17, no ad kinds
        "00110000"
        // image cache: update time 0, no images
        "00000000000000000000"
        // platform 2 (phone), agent version 53
        "00020035"
        // report time: start + 5 s
        "0000019b76dabb88"
        // key "KEY", version "1.0"
        "00034b45590003312e30"
        // device id kind 0, "IPHONE" + the installation id
        "0000002e4950484f4e4530313233343536373839616263646566303132333435363738396162636465663031"
        "323334353637"
        // first use and session start
        "0000019b76daa8000000019b76daa800"
        // 3 device properties
        "0003000e6465766963652e6d6f64656c2e3100096950686f6e65332c3100097363722e77696474680003343830"
        "000a7363722e6865696768740003333230"
        // 1 session
        "0001"
        // record: version 1, "1.0", start, length 5000 ms, no pause
        "00010003312e300000019b76daa80000000000000013880000000000000000"
        // locale, time zone, internet available, no user id
        "000566725f4652000c4575726f70652f5061726973010000"
        // location present, 1.5, -2.25, accuracy 15
        "013ff8000000000000c00200000000000041700000"
        // 1 page view, reserved 0 0, gender unknown, no age
        "000000010000ff00"
        // counts: Wheel 1, Shop 1
        "00020005576865656c00000001000453686f7000000001"
        // events: Wheel {prize: coins} at 1 s, untimed
        "00020005576865656c000100057072697a650005636f696e7300000000000003e80000000000000000"
        // Shop at 1 s for 2 s
        "000453686f70000000000000000003e800000000000007d0"
        // log complete, 1 error of 1
        "01000000010001"
        // error at 4 s: "Uncaught", "broken", "Boom: why"
        "0000019b76dab7a00008556e636175676874000662726f6b656e0009426f6f6d3a20776879"
        // no ad impressions
        "0000";
    EXPECT_EQ(toHex(report), golden);
}

TEST_F(KestrelSessionReportTest, AnEmptyReportWithoutAdKindsOrImageCache) {
    auto report = KestrelSession::dataForSessions({}, false, false, false);
    auto hex = toHex(report);
    // These 36 digits are 18 bytes: version, ad kinds, the eight-byte update time, image count,
    // platform and agent version. The report time comes next and is left to the reader below.
    EXPECT_EQ(hex.substr(0, 36),
        "0011"
        "0000"
        "0000000000000000"
        "0000"
        "0002"
        "0035");
    test::ReportReader reader(report);
    auto decoded = reader.report();
    EXPECT_TRUE(decoded.sessions.empty());
    EXPECT_EQ(decoded.apiKey, "") << "no current session";
    // With no records after it, the session count of zero is the last thing in the report.
    EXPECT_EQ(hex.substr(hex.size() - 4), "0000");
}

struct AdCase {
    // Becomes the last part of the generated test name, so it has to be unique and made of
    // letters, digits or underscores.
    char const* name;
    bool adLoop;
    bool video;
    bool adSpot;
    // The expected start of the report in hex. It may be as long as a case needs, since the
    // comparison cuts the report to this length.
    char const* head;
};

class KestrelReportAdTest : public KestrelSessionReportTest,
                            public ::testing::WithParamInterface<AdCase> { };

TEST_P(KestrelReportAdTest, TheAdBlockTellsTheRequestedKinds) {
    auto const& c = GetParam();
    // No sessions are passed below, so this one supplies just the header's key.
    makeCurrent();
    auto report = KestrelSession::dataForSessions({}, c.adLoop, c.video, c.adSpot);
    EXPECT_EQ(toHex(report).substr(0, std::string(c.head).size()), c.head);
}

// With no kind requested the version is followed by a single zero and then the image cache's time.
// Otherwise three numbers follow: 3, then 3 if adLoop or video is requested, then 1 if adSpot is.
// AdSpotOnly therefore gives 3, 0, 1 and AdLoopOnly 3, 3, 0.
INSTANTIATE_TEST_SUITE_P(Kinds, KestrelReportAdTest,
    ::testing::Values(AdCase {"None", false, false, false,
                          "00110000"
                          "0000000000000000"},
        AdCase {"AdSpotOnly", false, false, true,
            "0011"
            "000300000001"},
        AdCase {"AdLoopOnly", true, false, false,
            "0011"
            "000300030000"},
        AdCase {"VideoOnly", false, true, false,
            "0011"
            "000300030000"},
        AdCase {"All", true, true, true,
            "0011"
            "000300030001"}),
    [](auto const& testCase) { return std::string(testCase.param.name); });

TEST_F(KestrelSessionReportTest, CachedImagesAreListedAndANonNumericIdIsLeftOut) {
    auto session = makeCurrent();
    auto files = analytics::KestrelFileCache::createInstanceWithApiKey("KEY", "53");
    // The report is not handed this cache; it finds the instance that was created here. The file
    // cache goes in as a raw pointer, and the test keeps its own reference to it until the end.
    auto images = analytics::KestrelImageCache::createInstanceWithFileCache(files.get());
    images->save(base::Value("a"), "42");
    // Image ids are written as eight-byte integers, so this one has no form in the report and must
    // not be counted either: the count below is 1, not 2.
    images->save(base::Value("b"), "../etc");
    images->setCacheUpdateTimestamp(7);
    auto report = KestrelSession::dataForSessions({}, true, false, false);
    test::ReportReader reader(report);
    // The reader moves forward with each call, so these lines have to stay in the order of the
    // bytes.
    EXPECT_EQ(reader.u16(), 17);
    EXPECT_EQ(reader.u16(), 3);
    EXPECT_EQ(reader.u16(), 3);
    EXPECT_EQ(reader.u16(), 0);
    EXPECT_EQ(reader.i64(), 7);
    ASSERT_EQ(reader.u16(), 1);
    EXPECT_EQ(reader.u8(), 1);
    EXPECT_EQ(reader.i64(), 42);
}

TEST_F(KestrelSessionReportTest, OnAPadThePlatformIsEight) {
    ui::Device::currentDevice().setUserInterfaceIdiom(ui::Device::Idiom::Pad);
    auto report = KestrelSession::dataForSessions({}, false, false, false);
    // Skips 28 digits, or 14 bytes: version 2, ad kinds 2, update time 8, image count 2. The next
    // four bytes are platform 8 and agent version 0x35, which is 53.
    EXPECT_EQ(toHex(report).substr(28, 8), "00080035");
}

TEST_F(KestrelSessionReportTest, AnOpenSessionHasLengthMinusOneAndAnAgeWritesItsDate) {
    auto session = makeCurrent();
    // data() describes the session as it is at the call, so the second call after setAge yields a
    // different record.
    auto open = test::decodeRecord(*session->data());
    EXPECT_EQ(open.length, -1);
    EXPECT_FALSE(open.birth);
    session->setAge(30);
    auto aged = test::decodeRecord(*session->data());
    ASSERT_TRUE(aged.birth);
    EXPECT_EQ(*aged.birth, analytics::KestrelProtocolData::millisecondsSince1970(*session->age()));
}

TEST_F(KestrelSessionReportTest, RecordsAreCopiedAsTheyAreAndEmptyItemsSkipped) {
    auto session = makeCurrent();
    // A finished record, as the saved list holds it. It goes into the report beside the live
    // session, which is encoded on the spot.
    auto record = *session->data();
    auto report = KestrelSession::dataForSessions(
        {record, base::Bytes {}, base::Ref<KestrelSession>(), session}, false, false, false);
    test::ReportReader reader(report);
    auto decoded = reader.report();
    // Four items went in. The empty bytes and the null reference neither add a record nor raise
    // the session count, which would otherwise disagree with the records that follow it.
    ASSERT_EQ(decoded.sessions.size(), 2u);
    // Equal because both records come from the same session.
    EXPECT_EQ(decoded.sessions[0].start, decoded.sessions[1].start);
}

TEST_F(KestrelSessionReportTest, TheInitialTimestampIsTheFirstReportsSessionStartForEver) {
    auto session = makeCurrent();
    auto first = KestrelSession::initialTimestamp();
    EXPECT_EQ(first, *session->startTime());
    // The second session starts 1000 s later, so a timestamp that followed the current session
    // would show here.
    clock->advance(1000);
    makeCurrent();
    EXPECT_EQ(KestrelSession::initialTimestamp(), first);
}

TEST_F(KestrelSessionReportTest, TheHashedDeviceIdIsTheSha1OfThePhoneId) {
    EXPECT_EQ(KestrelSession::phoneID(), "IPHONE0123456789abcdef0123456789abcdef01234567");
    auto hashed = KestrelSession::kestrelID();
    // A SHA-1 digest has 20 bytes, hence 40 hex digits.
    EXPECT_EQ(hashed.size(), 20u);
    EXPECT_EQ(KestrelSession::hashDataToHexString(hashed, 20).size(), 40u);
    // The leading zero of 0x0a must be kept, or the text would be shorter for some digests.
    EXPECT_EQ(KestrelSession::hashDataToHexString({0x0a, 0xff}, 2), "0aff");
}

}
