/*
 * Checks the small helpers of the ad code with tables of inputs: Base64 decoding, comparison
 * without case, the log threshold, and connection types worked out from reachability flags. The
 * device, the log threshold and the forced flags are state shared by the whole process, so a test
 * sets what it needs before it checks.
 */
#include <ads/bountix/BTXLog.hpp>
#include <ads/bountix/BTXNetReachability.hpp>
#include <ads/bountix/BTXUtil.hpp>

#include <foundation/Reachability.hpp>
#include <support/LogCapture.hpp>
#include <ui/Device.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace ads::bountix;
using foundation::Reachability;
namespace Flags = foundation::ReachabilityFlags;

TEST(BTXUtil, DecodesBase64Leniently) {
    struct Case {
        std::optional<std::string_view> input;
        std::string expected;
    };
    // Characters outside the alphabet are skipped, missing padding is accepted, and decoding stops
    // at the first equals sign, so "YWI=YWJj" gives only "ab". A lone "Y" holds 6 bits, too few
    // for a byte, and gives nothing. The URL variant's - and _ are not in the alphabet.
    Case const cases[] {
        {std::nullopt, ""},
        {"", ""},
        {"YWJj", "abc"},
        {"YWI=", "ab"},
        {"YWI", "ab"},
        {"YQ==", "a"},
        {"YQ", "a"},
        {"Y", ""},
        {"YWI=YWJj", "ab"},
        {"Y W\nJ*j", "abc"},
        {"Zm9vYmFy", "foobar"},
        {"+/+/", "\xFB\xFF\xBF"},
        {"-_-_", ""},
    };
    for (auto const& c : cases) {
        auto bytes = BTXUtil::dataWithBase64EncodedString(c.input);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expected)
            << (c.input ? *c.input : "<none>");
    }
}

TEST(BTXUtil, ComparesWithoutCaseOnlyWhenBothArePresent) {
    EXPECT_TRUE(BTXUtil::caseInsenstiveCompare("BountixAd", "bountixad"));
    EXPECT_FALSE(BTXUtil::caseInsenstiveCompare("BountixAd", "BountixAds"));
    EXPECT_FALSE(BTXUtil::caseInsenstiveCompare(std::nullopt, "x"));
    EXPECT_FALSE(BTXUtil::caseInsenstiveCompare("x", std::nullopt));
    // Two absent strings do not count as equal.
    EXPECT_FALSE(BTXUtil::caseInsenstiveCompare(std::nullopt, std::nullopt));
}

TEST(BTXUtil, IsPadFollowsTheDevice) {
    ui::Device::currentDevice().setUserInterfaceIdiom(ui::Device::Idiom::Pad);
    EXPECT_TRUE(BTXUtil::isPad());
    ui::Device::reset();
    EXPECT_FALSE(BTXUtil::isPad());
}

TEST(BTXLog, WritesOnlyLevelsUpToTheThreshold) {
    test::LogCapture capture;
    BTXLog::logWithLevel(BTXLog::Error, "broken");
    BTXLog::logWithLevel(BTXLog::Progress, "going");
    // Nothing has set a threshold in this test yet, so 5 is dropped by the one in force, while 4
    // passes.
    BTXLog::logWithLevel(5, "chatter");
    BTXLog::setLogThreshold(3);
    BTXLog::logWithLevel(BTXLog::Progress, "hidden");
    // The threshold is static, so it is raised to 4 again for whatever runs next.
    BTXLog::setLogThreshold(4);
    EXPECT_TRUE(capture.contains("[Log Level: 3]; broken"));
    EXPECT_TRUE(capture.contains("[Log Level: 4]; going"));
    EXPECT_FALSE(capture.contains("chatter"));
    EXPECT_FALSE(capture.contains("hidden"));
}

TEST(BTXNetReachability, ConnectionTypeFromTheFlags) {
    struct Case {
        std::optional<std::uint32_t> flags;
        char const* type;
    };
    // Reachable is required, and a pending ConnectionRequired cancels it. IsDirect then decides
    // for wifi even when IsWWAN is set as well; without it the type is mobile.
    Case const cases[] {
        {std::nullopt, "none"},
        {0u, "none"},
        {Flags::Reachable | Flags::IsDirect, "wifi"},
        {Flags::Reachable | Flags::IsDirect | Flags::IsWWAN, "wifi"},
        {Flags::Reachable | Flags::IsWWAN, "mobile"},
        {Flags::Reachable, "mobile"},
        {Flags::Reachable | Flags::ConnectionRequired, "none"},
    };
    for (auto const& c : cases) {
        Reachability::setForcedFlags(c.flags);
        EXPECT_EQ(BTXNetReachability::getReachibilityType(), c.type);
    }
}

TEST(BTXNetReachability, StatusOfLocalWiFiNeedsADirectLink) {
    EXPECT_EQ(BTXNetReachability::localWiFiStatusForFlags(Flags::Reachable),
        BTXNetReachability::NotReachable);
    EXPECT_EQ(BTXNetReachability::localWiFiStatusForFlags(Flags::Reachable | Flags::IsDirect),
        BTXNetReachability::ReachableViaWiFi);
    EXPECT_EQ(BTXNetReachability::networkStatusForFlags(Flags::Reachable | Flags::IsWWAN),
        BTXNetReachability::ReachableViaWWAN);
    // ConnectionOnDemand makes up for ConnectionRequired, since the link can come up when traffic
    // needs it.
    EXPECT_EQ(BTXNetReachability::networkStatusForFlags(
                  Flags::Reachable | Flags::ConnectionRequired | Flags::ConnectionOnDemand),
        BTXNetReachability::ReachableViaWiFi);
}
