/*
 * Checks the ad library's process-wide helpers: the hashed device identifier, the browser user
 * agent, percent-encoding and the log. The first two keep their answer after the first call, so
 * their tests run in a fixture that resets the helpers before and after each test. The encoding
 * and log tests need no fixture; the log test reads captured lines and depends on the current
 * threshold.
 */
#include <ads/mosaic/MXConfiguration.hpp>
#include <ads/mosaic/MXDeviceHelpers.hpp>
#include <ads/mosaic/MXLogging.hpp>

#include <support/LogCapture.hpp>
#include <support/ScriptedWebView.hpp>

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

using namespace ads::mosaic;

namespace {

void setIdentifier(std::string identifier) {
    MXConfiguration configuration;
    configuration.installationIdentifier = std::move(identifier);
    MXConfiguration::setUp(configuration);
}

class MXDeviceHelpersTest : public ::testing::Test {
protected:
    MXDeviceHelpersTest() {
        setIdentifier("install-1234");
        // The reset comes after the identifier is set, so the first hash in a test is computed
        // from "install-1234".
        MXResetDeviceHelpers();
    }
    ~MXDeviceHelpersTest() override { MXResetDeviceHelpers(); }
};

TEST_F(MXDeviceHelpersTest, HashedIdentifierIsTheUpperCaseSha1OfTheInstallationIdentifier) {
    EXPECT_EQ(MXHashedDeviceIdentifier(), "sha:D74FF3A1238C65734E081454E0BC31B7F1408C58");
    // Kept for the process: a later change of the identifier does not change it.
    setIdentifier("another");
    EXPECT_EQ(MXHashedDeviceIdentifier(), "sha:D74FF3A1238C65734E081454E0BC31B7F1408C58");
}

TEST_F(MXDeviceHelpersTest, HashedIdentifierIsComputedOnceWhenAskedFromSeveralThreads) {
    std::vector<std::string> answers(8);
    std::vector<std::thread> threads;
    // Each thread writes only its own element of a vector that never resizes, so the answers need
    // no lock.
    for (std::size_t i = 0; i < answers.size(); ++i)
        threads.emplace_back([&answers, i] { answers[i] = MXHashedDeviceIdentifier(); });
    for (auto& thread : threads)
        thread.join();
    // The set folds equal answers together, so one differing or empty answer among the eight would
    // fail the comparison.
    EXPECT_EQ(std::set<std::string>(answers.begin(), answers.end()),
        std::set<std::string> {"sha:D74FF3A1238C65734E081454E0BC31B7F1408C58"});
}

TEST_F(MXDeviceHelpersTest, UserAgentIsWhatTheWebViewAnswersOrAFixedText) {
    EXPECT_EQ(MXBrowserUserAgent(), MXFallbackUserAgent);

    MXResetDeviceHelpers();
    int asked = 0;
    ui::WebView::setFactory([&](graphics::Rect frame) -> base::Ref<ui::WebView> {
        auto view = test::ScriptedWebView::create(frame);
        view->answerScript("navigator.userAgent", "Agent/1.0");
        // Counts the web views made: two calls below must leave it at 1, which shows the second
        // was answered from the kept text.
        ++asked;
        return view;
    });
    EXPECT_EQ(MXBrowserUserAgent(), "Agent/1.0");
    EXPECT_EQ(MXBrowserUserAgent(), "Agent/1.0");
    EXPECT_EQ(asked, 1);
}

TEST(URLEncodedString, EncodesEveryReservedCharacterAndUtf8) {
    // Encoding works byte by byte: the two UTF-8 bytes C3 A9 become "%C3%A9", and a space becomes
    // "%20", not "+".
    struct Case {
        std::string text;
        std::string encoded;
    } const cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"!*'();:@&=+$,/?%#[]<>",
            "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%3C%3E"},
        {"a b", "a%20b"},
        {"http://x.test/p?q=1&r=2", "http%3A%2F%2Fx.test%2Fp%3Fq%3D1%26r%3D2"},
        {"\xC3\xA9", "%C3%A9"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(URLEncodedString(c.text), c.encoded) << c.text;
}

TEST(MXLog, WritesWithThePrefixFromTheInfoLevelUp) {
    test::LogCapture log;
    MXLogDebugMessage("hidden %d", 1);
    MXLogTraceMessage("hidden %d", 2);
    MXLogInfoMessage("shown %d", 3);
    MXLogWarnMessage("warned %@", std::string("x"));
    MXLogErrorMessage("failed");
    EXPECT_EQ(log.lines(),
        (std::vector<std::string> {"MOSAIC: shown 3", "MOSAIC: warned x", "MOSAIC: failed"}));
    // The threshold is shared state: a test that lowers it must restore it, or the hidden messages
    // would appear here.
    EXPECT_EQ(MXLogThreshold(), 30);
}

}
