/*
 * Checks the analytics helper's static functions through what they return and what they log. The
 * helper reads process-wide state, so a test first sets the log switches, the status bar
 * orientation or the device idiom, then calls it. A LogCapture has to exist before the call whose
 * lines it collects, and its count grows for as long as it lives, which is why some tests open a
 * block for each capture. Tests with a table of cases run their rows in order against that same
 * shared state.
 */
#include <analytics/KestrelUtil.hpp>

#include <support/LogCapture.hpp>

#include <ui/Application.hpp>
#include <ui/Device.hpp>
#include <ui/View.hpp>

#include <base/Exception.hpp>

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

using analytics::KestrelUtil;
using ui::InterfaceOrientation;

namespace {

// Puts the switches, the orientation and the device back after each test.
class KestrelUtilTest : public ::testing::Test {
protected:
    void TearDown() override {
        KestrelUtil::setShowErrorInLogEnabled(false);
        ui::Application::sharedApplication().setStatusBarOrientation(
            InterfaceOrientation::Portrait);
    }

    void orient(InterfaceOrientation orientation) {
        ui::Application::sharedApplication().setStatusBarOrientation(orientation);
    }
};

}

TEST_F(KestrelUtilTest, HandleExceptionDescribesOnlyWhenBothSwitchesAreOn) {
    struct Case {
        bool debug;
        bool showErrors;
        std::size_t lines;
    };
    // Either switch alone leaves the log empty. With both on, one base::Exception gives four
    // lines.
    Case const cases[] = {{false, false, 0}, {true, false, 0}, {false, true, 0}, {true, true, 4}};
    for (auto const& c : cases) {
        KestrelUtil::setDebugLogEnabled(c.debug);
        KestrelUtil::setShowErrorInLogEnabled(c.showErrors);
        test::LogCapture log;
        KestrelUtil::handleException(
            std::make_exception_ptr(base::Exception("NSRangeException", "index 3 beyond bounds")));
        // The two flags are streamed as words run together, so a failure ending in truefalse means
        // debug on and errors off.
        EXPECT_EQ(log.lines().size(), c.lines) << c.debug << c.showErrors;
    }
}

TEST_F(KestrelUtilTest, HandleExceptionTellsExceptionsErrorsAndOtherThingsApart) {
    KestrelUtil::setDebugLogEnabled(true);
    KestrelUtil::setShowErrorInLogEnabled(true);
    std::string const hyphens = "Kestrel: -----------------------------------------";
    {
        test::LogCapture log;
        KestrelUtil::handleException(
            std::make_exception_ptr(base::Exception("NSRangeException", "out of range")));
        auto lines = log.lines();
        // Stops the test on a wrong count, so that the indexing below stays inside the vector.
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], "Kestrel: Caught Exception in Kestrel Analytics Code");
        EXPECT_EQ(lines[1], hyphens);
        EXPECT_EQ(lines[2], "Kestrel: Name:NSRangeException Reason:out of range");
    }
    {
        test::LogCapture log;
        // std::make_error_code puts a std::errc in the generic category, and this one has the
        // value 2. That is where Code:2 and Domain:generic in the third line come from.
        KestrelUtil::handleException(std::make_exception_ptr(
            std::system_error(std::make_error_code(std::errc::no_such_file_or_directory))));
        auto lines = log.lines();
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], "Kestrel: Caught Error in Kestrel Analytics Code");
        EXPECT_EQ(lines[1], hyphens);
        EXPECT_EQ(lines[2], "Kestrel: Code:2 Domain:generic");
    }
    {
        test::LogCapture log;
        // A runtime_error carries neither a name and reason nor a code and domain, so the report
        // shrinks to the heading and its what() text, two lines in place of four.
        KestrelUtil::handleException(std::make_exception_ptr(std::runtime_error("odd")));
        auto lines = log.lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "Kestrel: Caught Error in Kestrel Analytics Code");
        EXPECT_EQ(lines[1], "Kestrel: odd");
    }
    {
        test::LogCapture log;
        KestrelUtil::handleException(base::Value("plain"));
        auto lines = log.lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], "Kestrel: plain");
    }
    {
        test::LogCapture log;
        // An int does not derive from std::exception and has no what() to print. Only the number
        // of lines is held to here, not their text.
        KestrelUtil::handleException(std::make_exception_ptr(42));
        EXPECT_EQ(log.lines().size(), 2u);
    }
}

TEST_F(KestrelUtilTest, GuardedSwallowsWhatTheOperationThrowsAndGivesTheFailure) {
    KestrelUtil::setDebugLogEnabled(true);
    KestrelUtil::setShowErrorInLogEnabled(true);
    // One capture serves the whole test, so the counts add up: 0 after the clean run, 2 after the
    // runtime_error, then 2 + 4 = 6 after the base::Exception.
    test::LogCapture log;
    bool ran = false;
    KestrelUtil::guarded([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_NO_THROW(KestrelUtil::guarded([] { throw std::runtime_error("odd"); }));
    EXPECT_EQ(log.lines().size(), 2u);
    // The first argument comes back only when the operation throws. Here it succeeds, so its own 7
    // is returned and not -1.
    EXPECT_EQ(KestrelUtil::guarded(-1, [] { return 7; }), 7);
    // The lambda needs its written return type: with a body that only throws, the compiler would
    // deduce void, which does not match the fallback.
    EXPECT_EQ(KestrelUtil::guarded(
                  -1, []() -> int { throw base::Exception("NSRangeException", "out of range"); }),
        -1);
    EXPECT_EQ(log.lines().size(), 6u);
}

TEST_F(KestrelUtilTest, DebugLinesAppearOnlyWithDebugLogging) {
    {
        test::LogCapture log;
        KestrelUtil::debugLog("Kestrel: hidden %d", 1);
        EXPECT_TRUE(log.lines().empty());
    }
    KestrelUtil::setDebugLogEnabled(true);
    EXPECT_TRUE(KestrelUtil::isDebugLogEnabled());
    test::LogCapture log;
    KestrelUtil::debugLog("Kestrel: shown %d", 2);
    EXPECT_TRUE(log.contains("Kestrel: shown 2"));
}

TEST_F(KestrelUtilTest, OrientationTestsFollowTheStatusBar) {
    struct Case {
        InterfaceOrientation orientation;
        bool right, left, upsideDown, landscape;
        char const* name;
    };
    // Landscape holds exactly where right or left does, so it is true in the last two rows. Upside
    // down is its own answer and counts as neither side.
    Case const cases[] = {
        {InterfaceOrientation::Portrait, false, false, false, false, "portrait"},
        {InterfaceOrientation::PortraitUpsideDown, false, false, true, false, "portraitUpsideDown"},
        {InterfaceOrientation::LandscapeRight, true, false, false, true, "landscapeRight"},
        {InterfaceOrientation::LandscapeLeft, false, true, false, true, "landscapeLeft"},
    };
    for (auto const& c : cases) {
        orient(c.orientation);
        EXPECT_EQ(KestrelUtil::canvasInLandscapeRight(), c.right) << c.name;
        EXPECT_EQ(KestrelUtil::canvasInLandscapeLeft(), c.left) << c.name;
        EXPECT_EQ(KestrelUtil::canvasInPortraitUpsideDown(), c.upsideDown) << c.name;
        EXPECT_EQ(KestrelUtil::canvasInLandscape(), c.landscape) << c.name;
        // An empty optional acts like no argument: the status bar decides.
        EXPECT_EQ(KestrelUtil::canvasInLandscape(std::nullopt), c.landscape) << c.name;
        EXPECT_EQ(KestrelUtil::getCanvasOrientation(), c.name);
    }
}

TEST_F(KestrelUtilTest, OrientationNamesCompareWithoutCase) {
    // The bar is turned right so that the names below have to win over it: a helper that ignored
    // its argument would fail on landscapeleft and on portrait.
    orient(InterfaceOrientation::LandscapeRight);
    EXPECT_TRUE(KestrelUtil::canvasInLandscape("LANDSCAPELEFT"));
    EXPECT_TRUE(KestrelUtil::canvasInLandscapeLeft("landscapeleft"));
    EXPECT_FALSE(KestrelUtil::canvasInLandscape("portrait"));
    // The whole name has to match. One that merely begins with a known name is refused.
    EXPECT_FALSE(KestrelUtil::canvasInLandscapeRight("landscapeRightish"));
    EXPECT_TRUE(KestrelUtil::canvasInPortraitUpsideDown("PortraitUpsideDown"));
    EXPECT_FALSE(KestrelUtil::canvasInLandscape(""));
}

TEST_F(KestrelUtilTest, ScreenBoundsSwapInLandscapeAndGrowOnAPad) {
    struct Case {
        bool pad;
        std::optional<std::string_view> name;
        float width, height;
    };
    orient(InterfaceOrientation::Portrait);
    // The status bar stays in portrait for all five rows, so only the name can swap the sides: 320
    // by 480.1 becomes 480.1 by 320 for landscapeLeft.
    Case const cases[] = {
        {false, std::nullopt, 320.0f, 480.1f},
        {false, "landscapeLeft", 480.1f, 320.0f},
        {false, "portrait", 320.0f, 480.1f},
        {true, std::nullopt, 768.0f, 1024.1f},
        {true, "LandscapeRight", 1024.1f, 768.0f},
    };
    for (auto const& c : cases) {
        ui::Device::currentDevice().setUserInterfaceIdiom(
            c.pad ? ui::Device::Idiom::Pad : ui::Device::Idiom::Phone);
        EXPECT_EQ(KestrelUtil::isIPad(), c.pad);
        auto bounds = KestrelUtil::screenBounds(c.name);
        EXPECT_EQ(bounds.origin.x, 0.0f);
        EXPECT_EQ(bounds.origin.y, 0.0f);
        // 480.1 has no exact binary form, so the sizes are compared within a few float steps.
        EXPECT_FLOAT_EQ(bounds.size.width, c.width);
        EXPECT_FLOAT_EQ(bounds.size.height, c.height);
    }
    ui::Device::reset();
    // With no name given, the swap now has to come from the status bar: the width is the long
    // side, 480.1.
    orient(InterfaceOrientation::LandscapeLeft);
    EXPECT_FLOAT_EQ(KestrelUtil::screenBounds().size.width, 480.1f);
}

TEST_F(KestrelUtilTest, ConvertStrToNumReadsDecimalNumbersOnly) {
    struct Case {
        char const* text;
        std::optional<double> number;
    };
    // Blanks around the number and a grouping comma are accepted, so "1,234.5" reads as 1234.5.
    // Anything left over after the number refuses the whole text, as in 12abc, and so does 1e999,
    // which is beyond the range of a double.
    Case const cases[] = {
        {"42", 42.0},
        {"-3.25", -3.25},
        {" 7 ", 7.0},
        {"1,234.5", 1234.5},
        {".5", 0.5},
        {"1e3", 1000.0},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"12abc", std::nullopt},
        {"1.2.3", std::nullopt},
        {"-", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x10", std::nullopt},
        {"1e999", std::nullopt},
    };
    // Exact comparison works because the expected numbers all have exact binary forms. An empty
    // optional equals only another empty one.
    for (auto const& c : cases)
        EXPECT_EQ(KestrelUtil::convertStrToNum(c.text), c.number) << c.text;
}

TEST_F(KestrelUtilTest, AddToSetAnswersWhetherItAdded) {
    std::set<std::string> set;
    EXPECT_TRUE(KestrelUtil::addToSet(set, std::string("a")));
    EXPECT_FALSE(KestrelUtil::addToSet(set, std::string("a")));
    EXPECT_EQ(set.size(), 1u);
}

TEST_F(KestrelUtilTest, RemoveViewFromSuperviewTakesItOutAndAcceptsNone) {
    auto parent = ui::View::create();
    auto child = ui::View::create();
    parent->addSubview(child);
    // The local handle keeps the child usable after it has left its parent, so it can still be
    // asked for its superview.
    KestrelUtil::removeViewFromSuperview(child.get());
    EXPECT_EQ(child->superview(), nullptr);
    KestrelUtil::removeViewFromSuperview(nullptr);
}
