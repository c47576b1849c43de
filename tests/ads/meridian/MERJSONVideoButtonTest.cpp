/*
 * Builds video buttons from JSON text and checks the values they keep, the platform button they
 * make and the way they report taps. A button takes its values at creation, and a missing or
 * unusable one gives way to a default there, so later steps see usable numbers. The platform
 * button comes from button(), which hands back the same object on a second call. Taps are sent to
 * that object as control events and are observed through a notification and a delegate. The
 * archive tests send the values through a keyed archiver and back, and the decoded button starts
 * without a platform button.
 */
#include <ads/meridian/MERJSONVideoButton.hpp>

#include "MeridianTestSupport.hpp"

#include <foundation/KeyedArchiver.hpp>
#include <foundation/KeyedUnarchiver.hpp>
#include <graphics/Font.hpp>
#include <graphics/StringDrawing.hpp>
#include <toolkit/json/PJsonParser.hpp>
#include <ui/Button.hpp>
#include <ui/Label.hpp>

#include <cmath>

using ads::meridian::MERJSONVideoButton;

namespace {

// Goes through the JSON parser and not a hand-built object, so the expectations below cover how
// the parser delivers numbers, text and nested objects as well as the button's own rules.
base::Ref<MERJSONVideoButton> button(std::string const& json) {
    return MERJSONVideoButton::initWithJSONButton(
        toolkit::json::PJsonParser::parser()->objectWithString(json));
}

// Keeps the address of each button reported, in order and without owning it, so a test can check
// both which button was tapped and how often.
class Tapped final : public ads::meridian::MERJSONVideoButtonDelegate {
public:
    void jsonVideoButtonWasTapped(MERJSONVideoButton& tapped) override {
        buttons.push_back(&tapped);
    }
    std::vector<MERJSONVideoButton*> buttons;
};

using MERJSONVideoButtonTest = test::MeridianTest;

}

// URLs that are not given come back as nullopt, while the numbers and colours have fixed defaults.
// Both opacities default to 1, so a button without an opacity object does not dim.
TEST_F(MERJSONVideoButtonTest, AnEmptyObjectGivesTheDefaults) {
    auto made = button("{}");
    EXPECT_EQ(made->imageURL(), std::nullopt);
    EXPECT_EQ(made->tapURL(), std::nullopt);
    EXPECT_EQ(made->component(), "");
    EXPECT_EQ(made->startOpacity(), 1);
    EXPECT_EQ(made->endOpacity(), 1);
    EXPECT_EQ(made->fadeDuration(), 1);
    EXPECT_EQ(made->appearanceDelay(), 0);
    EXPECT_EQ(made->buttonColor(), ui::Color::blackColor());
    EXPECT_EQ(made->textColor(), ui::Color::whiteColor());
    EXPECT_EQ(made->fontSize(), 10);
    EXPECT_TRUE(made->activity().isNull());
}

TEST_F(MERJSONVideoButtonTest, ReadsEveryFieldAndIgnoresWronglyTypedOnes) {
    // The y-location is given as text on purpose: "30" must be read as the number 30, just as a
    // bare 12 is for the x-location.
    auto made = button(R"({"image":"http://i.test/b.png","url":"http://t.test/tap",
        "activity":["http://a.test/1"],"x-location":12,"y-location":"30",
        "opacity":{"start":0.2,"end":0.9,"fadeDuration":2},"appearanceDelay":1.5,
        "inactivityTimeout":4,"title":"Buy","component":"cta","buttonColor":"#ff8000",
        "textColor":"0,0,1","width":80,"height":20,"fontSize":14})");
    EXPECT_EQ(made->imageURL(), "http://i.test/b.png");
    EXPECT_EQ(made->tapURL(), "http://t.test/tap");
    EXPECT_TRUE(made->activity().isArray());
    EXPECT_EQ(made->xLocation(), 12);
    EXPECT_EQ(made->yLocation(), 30);
    EXPECT_FLOAT_EQ(made->startOpacity(), 0.2f);
    EXPECT_FLOAT_EQ(made->endOpacity(), 0.9f);
    EXPECT_EQ(made->fadeDuration(), 2);
    EXPECT_EQ(made->inactivityTimeout(), 4);
    EXPECT_EQ(made->title(), "Buy");
    EXPECT_EQ(made->component(), "cta");
    // The hex form is read as byte pairs: ff is 255, 80 is 128 and 00 is 0.
    EXPECT_EQ(made->buttonColor(), ui::Color::colorWithBytes(255, 128, 0));
    // The comma form takes components from 0 to 1, not bytes, so "0,0,1" is full blue.
    EXPECT_EQ(made->textColor(), ui::Color::blueColor());
    EXPECT_EQ(made->fontSize(), 14);

    // Each value here has the wrong type or an unusable content, and each must fall back alone
    // without spoiling the object. "1,2" has too few components for a colour, the activity is text
    // where an array is accepted above, and a font size of -3 is no size.
    auto wrong = button(R"({"image":5,"url":["x"],"activity":"http://a.test","x-location":{},
        "title":7,"component":false,"buttonColor":"1,2","textColor":9,"fontSize":-3})");
    EXPECT_EQ(wrong->imageURL(), std::nullopt);
    EXPECT_EQ(wrong->tapURL(), std::nullopt);
    EXPECT_TRUE(wrong->activity().isNull());
    EXPECT_EQ(wrong->xLocation(), 0);
    EXPECT_EQ(wrong->title(), std::nullopt);
    EXPECT_EQ(wrong->component(), "");
    EXPECT_EQ(wrong->buttonColor(), ui::Color::blackColor());
    EXPECT_EQ(wrong->textColor(), ui::Color::whiteColor());
    EXPECT_EQ(wrong->fontSize(), 10);
}

// The JSON gives a height of 30 but no width. The height alone is not used: both dimensions come
// from measuring the title in the system font at size 12, while the origin still comes from the
// JSON.
TEST_F(MERJSONVideoButtonTest, ATitledButtonWithoutAWidthTakesTheSizeOfItsTitle) {
    auto made = button(R"({"title":"Watch again","x-location":5,"y-location":6,"height":30,
        "fontSize":12})");
    auto& platform = made->button();
    auto expected = graphics::sizeWithFont("Watch again", *graphics::Font::systemFontOfSize(12));
    EXPECT_EQ(platform.frame().origin.x, 5);
    EXPECT_EQ(platform.frame().origin.y, 6);
    EXPECT_EQ(platform.frame().size.width, expected.width);
    EXPECT_EQ(platform.frame().size.height, expected.height);
    // The title has to be there for the selected state too, or it could change when the platform
    // button is selected.
    EXPECT_EQ(platform.titleForState(ui::ControlState::Selected), "Watch again");
    // Built once.
    EXPECT_EQ(&made->button(), &platform);
}

TEST_F(MERJSONVideoButtonTest, ATapPostsTheNotificationAndTellsTheDelegateOnlyWithATapURL) {
    int posted = 0;
    auto token = foundation::NotificationCenter::defaultCenter().observe(
        MERJSONVideoButton::tappedNotification, [&](auto const&) { ++posted; });
    // Declared before the buttons, so it is destroyed after them and the raw pointer they hold
    // stays valid for their whole life.
    Tapped delegate;
    auto tappable = button(R"({"title":"Go","url":"http://t.test/go"})");
    auto inert = button(R"({"title":"Go","url":""})");
    tappable->setDelegate(&delegate);
    inert->setDelegate(&delegate);
    tappable->button().sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
    // Both buttons get the same event and share the delegate, so one notification and one recorded
    // button show that the second tap was not reported at all.
    inert->button().sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(delegate.buttons, (std::vector<MERJSONVideoButton*> {tappable.get()}));
}

// The images must match, but tap URLs count against equality only when both buttons have one: "t"
// against a missing URL is equal, "t" against "u" is not. Two buttons without either URL are
// equal. The missing URL is tried on the right-hand side only.
TEST_F(MERJSONVideoButtonTest, EqualityLooksAtTheImageAndTheTapURLs) {
    struct Case {
        char const* a;
        char const* b;
        bool equal;
    };
    for (auto const& c : std::initializer_list<Case> {
             {R"({"image":"i","url":"t"})", R"({"image":"i","url":"t"})", true},
             {R"({"image":"i","url":"t"})", R"({"image":"i"})", true},
             {R"({"image":"i","url":"t"})", R"({"image":"i","url":"u"})", false},
             {R"({"image":"i"})", R"({"image":"j"})", false},
             {R"({})", R"({})", true},
         })
        EXPECT_EQ(button(c.a)->isEqualToVideoButton(*button(c.b)), c.equal) << c.a << " " << c.b;
}

// The delay, width and height are compared with the literal JSON values, so this also covers their
// parsing, which the field test above does not check.
TEST_F(MERJSONVideoButtonTest, AnArchivedButtonDecodesWithEveryField) {
    auto made = button(R"({"image":"http://i.test/b.png","url":"http://t.test/tap",
        "activity":["http://a.test/1"],"x-location":12,"y-location":30,
        "opacity":{"start":0.2,"end":0.9,"fadeDuration":2},"appearanceDelay":1.5,
        "inactivityTimeout":4,"title":"Buy","component":"cta","buttonColor":"#ff8000",
        "width":80,"height":20,"fontSize":14})");
    auto data = foundation::KeyedArchiver::archivedDataWithRootObject(made);
    ASSERT_TRUE(data);
    auto back = foundation::KeyedUnarchiver::unarchiveObjectWithData<MERJSONVideoButton>(*data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->imageURL(), made->imageURL());
    EXPECT_EQ(back->tapURL(), made->tapURL());
    EXPECT_EQ(back->activity(), made->activity());
    EXPECT_EQ(back->xLocation(), 12);
    EXPECT_EQ(back->yLocation(), 30);
    EXPECT_FLOAT_EQ(back->startOpacity(), 0.2f);
    EXPECT_FLOAT_EQ(back->endOpacity(), 0.9f);
    EXPECT_EQ(back->fadeDuration(), 2);
    EXPECT_FLOAT_EQ(back->appearanceDelay(), 1.5f);
    EXPECT_EQ(back->inactivityTimeout(), 4);
    EXPECT_EQ(back->title(), "Buy");
    EXPECT_EQ(back->component(), "cta");
    EXPECT_EQ(describe(back->buttonColor()), describe(made->buttonColor()));
    // No text colour is given in this JSON, so this checks that the default survives the archive.
    EXPECT_EQ(describe(back->textColor()), describe(made->textColor()));
    EXPECT_EQ(back->buttonWidth(), 80);
    EXPECT_EQ(back->buttonHeight(), 20);
    EXPECT_EQ(back->fontSize(), 14);
    // Decoding restores values only; the platform button is not made as part of it.
    EXPECT_FALSE(back->isBuilt());
}

// A reply's sizes and places past a float's range (a long run of nines), or of no
// use as a size, leave the button with a usable font and finite geometry, and the
// button archives, decodes and builds as any other.
TEST_F(MERJSONVideoButtonTest, AbsurdSizesFromAReplyAreClampedOrDropped) {
    // Forty nines are about 1e40, past the largest float of roughly 3.4e38, so a plain conversion
    // could not give a finite value.
    std::string const nines(40, '9');
    struct Case {
        std::string fontSize;
        float expected;
    };
    // Oversized but finite font sizes are capped, as 1000 is, while zero, negative and
    // out-of-range ones become the default 10. The quoted "nan" and "inf" matter because numbers
    // given as text are accepted, and common number parsing reads both words as non-finite values.
    for (auto const& [given, expected] : std::vector<Case> {{nines, 10}, {"-" + nines, 10},
             {"1e39", 10}, {"1000", MERJSONVideoButton::MaximumFontSize}, {"144.5", 144}, {"0", 10},
             {"\"nan\"", 10}, {"\"inf\"", 10}, {"24", 24}}) {
        SCOPED_TRACE(given.substr(0, 20));
        // The places, sizes and delay are out of range in every round, so only the font size
        // varies. Each is dropped to 0 and not clamped to a large value, which would put the
        // button far outside any view.
        auto made = button(R"({"title":"Go","x-location":)" + nines + R"(,"y-location":-)" + nines
            + R"(,"width":)" + nines + R"(,"height":1e40,"appearanceDelay":)" + nines
            + R"(,"fontSize":)" + given + "}");
        EXPECT_EQ(made->fontSize(), expected);
        EXPECT_EQ(made->xLocation(), 0);
        EXPECT_EQ(made->yLocation(), 0);
        EXPECT_EQ(made->buttonWidth(), 0);
        EXPECT_EQ(made->buttonHeight(), 0);
        EXPECT_EQ(made->appearanceDelay(), 0);
        // Archived before button() is called, so the round trip covers a button that has not been
        // built.
        auto data = foundation::KeyedArchiver::archivedDataWithRootObject(made);
        ASSERT_TRUE(data);
        auto back = foundation::KeyedUnarchiver::unarchiveObjectWithData<MERJSONVideoButton>(*data);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->fontSize(), expected);
        // Without a width and height the button takes its title's size in its font.
        auto& built = made->button();
        auto size = graphics::sizeWithFont("Go", *graphics::Font::systemFontOfSize(expected));
        EXPECT_EQ(built.frame().size.width, size.width);
        EXPECT_EQ(built.frame().size.height, size.height);
        EXPECT_EQ(built.frame().origin.x, 0);
    }
}

// The label "url" carries the image URL and "tap" the tap URL. A missing URL is printed as (null).
TEST_F(MERJSONVideoButtonTest, DescriptionNamesItsURLsAndComponent) {
    EXPECT_EQ(button(R"({"image":"i","url":"t","component":"c"})")->description(),
        "<MERJSONVideoButton: url = i, tap = t, component = c>");
    EXPECT_EQ(button("{}")->description(),
        "<MERJSONVideoButton: url = (null), tap = (null), component = >");
}
