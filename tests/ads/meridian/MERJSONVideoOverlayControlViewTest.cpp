/*
 * Checks when an overlay shows, fades and places its video buttons, by letting the main run loop
 * run for set times between calls. showButtons() starts each button's own course: a delay, a fade
 * to the start opacity, an inactivity timeout and a fade to the end opacity. Touches and taps
 * bring the buttons back and begin the timeouts again, the end of the video stops them for good,
 * and restart() returns to the beginning. The fixture's overlay, its two buttons and the recording
 * delegate are shared by most tests, so the elapsed times add up within a test.
 */
#include <ads/meridian/MERJSONVideoOverlayControlView.hpp>

#include "MeridianTestSupport.hpp"

#include <toolkit/json/PJsonParser.hpp>
#include <ui/Touch.hpp>

#include <string>
#include <vector>

using ads::meridian::MERJSONVideoButton;
using ads::meridian::MERJSONVideoOverlayControlView;

namespace {

// Every button made here fades between 0.9 and 0.2 in half a second, so the tests can tell the two
// states apart by opacity. The title goes into the JSON unescaped and must not contain quotes or
// backslashes.
base::Ref<MERJSONVideoButton> button(std::string const& title, float delay, float timeout) {
    auto json = R"({"title":")" + title
        + R"(","opacity":{"start":0.9,"end":0.2,"fadeDuration":0.5},"appearanceDelay":)"
        + std::to_string(delay) + R"(,"inactivityTimeout":)" + std::to_string(timeout) + "}";
    return MERJSONVideoButton::initWithJSONButton(
        toolkit::json::PJsonParser::parser()->objectWithString(json));
}

// Records the buttons that the overlay passes on. This is the overlay's delegate, one step further
// out than the delegate of a single button.
class Tapped final : public ads::meridian::MERJSONVideoOverlayControlViewDelegate {
public:
    void jsonVideoButtonWasTappedInOverlay(
        MERJSONVideoButton& tapped, MERJSONVideoOverlayControlView&) override {
        buttons.push_back(&tapped);
    }
    std::vector<MERJSONVideoButton*> buttons;
};

class MERJSONVideoOverlayControlViewTest : public test::MeridianTest {
protected:
    ui::Button& platformButton(std::size_t i) { return *overlay->buttons()[i]->button; }
    // Being shown means being a subview of the overlay and says nothing about opacity: a button
    // faded to 0.2 can still count as shown.
    bool shown(std::size_t i) { return platformButton(i).superview() == overlay.get(); }
    // Delays, fades and timeouts are served by the main run loop, so they move on only while this
    // runs it.
    void run(double seconds) { foundation::RunLoop::main().runFor(seconds); }

    // The order of these members matters. The overlay's initializer uses the buttons and the
    // delegate's address, and members are initialized in the order they are declared. They are
    // destroyed in reverse, so the delegate also outlasts the fixture's hold on the overlay.
    Tapped delegate;
    std::vector<base::Ref<MERJSONVideoButton>> videoButtons {
        button("Skip", 1, 3), button("More", 2, 3)};
    base::Ref<MERJSONVideoOverlayControlView> overlay
        = MERJSONVideoOverlayControlView::initWithFrame(
            {{0, 0}, {480, 320}}, videoButtons, true, &delegate);
};

}

TEST_F(MERJSONVideoOverlayControlViewTest, TheCountdownLabelSitsTopRightAndNoButtonIsShownYet) {
    auto* label = overlay->countdownLabel();
    ASSERT_NE(label, nullptr);
    // The label is 150 wide and ends 5 short of the right edge: 480 - 5 - 150 = 325.
    EXPECT_EQ(label->frame(), (graphics::Rect {{325, 0}, {150, 20}}));
    EXPECT_EQ(label->text(), "Calculating time remaining...");
    EXPECT_EQ(label->textAlignment(), ui::TextAlignment::Right);
    ASSERT_EQ(overlay->buttons().size(), 2u);
    EXPECT_FALSE(shown(0));
    // The helper sets no delegate, so this one was installed by the overlay when it took the
    // button. Taps reach the overlay through it.
    EXPECT_EQ(videoButtons[0]->delegate() != nullptr, true);

    auto plain = MERJSONVideoOverlayControlView::initWithFrame(
        {{0, 0}, {480, 320}}, videoButtons, false, &delegate);
    EXPECT_EQ(plain->countdownLabel(), nullptr);
}

// The first button is due at 1 s, has faded in by 1.5 s and times out at 4.5 s; the second runs
// one second behind, from 2 s to 5.5 s. The checks fall at 0.9, 1.1, 4.5 and 5.5 s.
TEST_F(MERJSONVideoOverlayControlViewTest, ButtonsFadeInAfterTheirDelayAndOutAfterInactivity) {
    overlay->showButtons();
    run(0.9);
    EXPECT_FALSE(shown(0));
    run(0.2);
    ASSERT_TRUE(shown(0));
    EXPECT_FALSE(shown(1));
    // alpha() gives the target as soon as a fade begins: it is already 0.9 at 1.1 s, though the
    // fade in lasts until 1.5 s.
    EXPECT_FLOAT_EQ(platformButton(0).alpha(), 0.9f);
    // Fade in (0.5 s), then the inactivity timeout (3 s), then the fade out.
    run(3.4);
    EXPECT_FLOAT_EQ(platformButton(0).alpha(), 0.2f);
    EXPECT_TRUE(shown(1));
    EXPECT_FLOAT_EQ(platformButton(1).alpha(), 0.9f);
    run(1);
    EXPECT_FLOAT_EQ(platformButton(1).alpha(), 0.2f);
}

// A button without a delay (the ad's Close, say) is in the overlay whole before the loop's next
// pass, so in the first frame that shows the overlay; its inactivity timeout runs from then.
// One with a delay still waits and fades in. A restart brings it back the same way.
TEST_F(MERJSONVideoOverlayControlViewTest, AButtonWithoutADelayComesWithTheOverlayWhole) {
    std::vector<base::Ref<MERJSONVideoButton>> buttons {
        button("Close", 0, 3), button("Skip", 1, 3)};
    auto panel = MERJSONVideoOverlayControlView::initWithFrame(
        {{0, 0}, {480, 320}}, buttons, true, &delegate);
    auto& close = *panel->buttons()[0]->button;
    auto& skip = *panel->buttons()[1]->button;
    // The second round starts with both buttons in the overlay and the first one faded, so
    // restart() has to take the delayed button out again and bring the other back to 0.9 at once.
    for (char const* step : {"shown", "restarted"}) {
        SCOPED_TRACE(step);
        if (std::string(step) == "shown")
            panel->showButtons();
        else
            panel->restart();
        // Checked before the loop runs at all, so a button put in by a queued request, even one
        // with no delay, would fail here.
        ASSERT_EQ(close.superview(), panel.get());
        EXPECT_FLOAT_EQ(close.alpha(), 0.9f);
        EXPECT_NE(skip.superview(), panel.get());
        run(1.1);
        EXPECT_EQ(skip.superview(), panel.get());
        EXPECT_FLOAT_EQ(close.alpha(), 0.9f);
        // Three seconds after the show, then the half second's fade out.
        run(2.5);
        EXPECT_FLOAT_EQ(close.alpha(), 0.2f);
    }
}

TEST_F(MERJSONVideoOverlayControlViewTest, ATouchBringsTheButtonsBackUntilTheNextTimeout) {
    overlay->showButtons();
    run(10);
    ASSERT_FLOAT_EQ(platformButton(0).alpha(), 0.2f);
    // An empty touch set and a null event are enough, since any touch on the overlay counts and
    // its position plays no part.
    overlay->touchesBegan(ui::TouchSet(), nullptr);
    EXPECT_FLOAT_EQ(platformButton(0).alpha(), 0.9f);
    EXPECT_FLOAT_EQ(platformButton(1).alpha(), 0.9f);
    EXPECT_EQ(overlay->pendingTimeouts(), 0u);
    run(10);
    // Held down: nothing fades.
    EXPECT_FLOAT_EQ(platformButton(0).alpha(), 0.9f);
    overlay->touchesEnded(ui::TouchSet(), nullptr);
    // The timeouts are counted from the release, not from the touch: both are queued anew here,
    // still hold at 2.9 s and have passed by 3.9 s.
    EXPECT_EQ(overlay->pendingTimeouts(), 2u);
    run(2.9);
    EXPECT_FLOAT_EQ(platformButton(0).alpha(), 0.9f);
    run(1);
    EXPECT_FLOAT_EQ(platformButton(0).alpha(), 0.2f);
}

TEST_F(MERJSONVideoOverlayControlViewTest, AfterTheVideoEveryButtonStaysAtItsStartOpacity) {
    overlay->showButtons();
    // Stops at 1.2 s, in the middle of the first button's fade in and before the second button's
    // delay of 2 s is over, so the video ends with one button in each state.
    run(1.2);
    ASSERT_TRUE(shown(0));
    ASSERT_FALSE(shown(1));
    overlay->videoFinishedPlaying();
    EXPECT_TRUE(overlay->isVideoFinishedPlaying());
    EXPECT_EQ(overlay->countdownLabel(), nullptr);
    // Has to hold before the order is compared: a button missing from the subviews would give
    // end() in the search, which also compares as later than the first.
    ASSERT_TRUE(shown(1));
    // In the ad's order: the second above the first.
    auto const& subviews = overlay->subviews();
    auto first = std::find(subviews.begin(), subviews.end(), &platformButton(0));
    auto second = std::find(subviews.begin(), subviews.end(), &platformButton(1));
    EXPECT_LT(first, second);
    // The first button's fade-in ending after the video must not time it out.
    run(20);
    EXPECT_FLOAT_EQ(platformButton(0).alpha(), 0.9f);
    EXPECT_FLOAT_EQ(platformButton(1).alpha(), 0.9f);
    // A release normally queues the timeouts again; after the video it must not, or the buttons
    // would fade with nothing playing.
    overlay->touchesEnded(ui::TouchSet(), nullptr);
    EXPECT_EQ(overlay->pendingTimeouts(), 0u);
}

TEST_F(MERJSONVideoOverlayControlViewTest, RestartReturnsToTheStart) {
    overlay->showButtons();
    run(3);
    overlay->videoFinishedPlaying();
    // Also sets the delays going again without a call to showButtons(): the buttons leave at once,
    // and the first is back after its 1 s delay.
    overlay->restart();
    EXPECT_FALSE(overlay->isVideoFinishedPlaying());
    EXPECT_FALSE(shown(0));
    EXPECT_FALSE(shown(1));
    ASSERT_NE(overlay->countdownLabel(), nullptr);
    run(1.1);
    EXPECT_TRUE(shown(0));
}

TEST_F(MERJSONVideoOverlayControlViewTest, ATappedButtonIsPassedOnAndRestartsTheTimeouts) {
    overlay->showButtons();
    run(10);
    // The tap goes from the video button to the overlay as its delegate, and from there to the
    // overlay's own delegate. It counts as activity for the whole overlay, so the other button
    // returns to 0.9 as well.
    videoButtons[1]->buttonWasTapped();
    EXPECT_EQ(delegate.buttons, (std::vector<MERJSONVideoButton*> {videoButtons[1].get()}));
    EXPECT_FLOAT_EQ(platformButton(0).alpha(), 0.9f);
    EXPECT_EQ(overlay->pendingTimeouts(), 2u);
}

TEST_F(MERJSONVideoOverlayControlViewTest, AButtonPlacedPastTheEdgeShowsWholeInside) {
    struct Case {
        char const* name;
        char const* place;
        graphics::Rect expected;
    };
    // A button that fits keeps its size and is only moved: 440 + 100 passes 480, so x becomes 380,
    // and 300 + 44 passes 320, so y becomes 276. Negative places become 0. One larger than the
    // overlay is cut to 480 by 320, which leaves 0, 0 as the only place.
    std::vector<Case> cases {
        {"inside", R"("x-location":10,"y-location":260,"width":100,"height":44)",
            {{10, 260}, {100, 44}}},
        {"past the right and bottom edges",
            R"("x-location":440,"y-location":300,"width":100,"height":44)",
            {{380, 276}, {100, 44}}},
        {"left of and above the window",
            R"("x-location":-30,"y-location":-9,"width":60,"height":30)", {{0, 0}, {60, 30}}},
        {"larger than the window", R"("x-location":5,"y-location":5,"width":900,"height":400)",
            {{0, 0}, {480, 320}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto json = std::string(R"({"title":"Go",)") + c.place
            + R"(,"opacity":{"start":1,"end":1,"fadeDuration":0},"appearanceDelay":0})";
        // Makes a new button for each overlay, because a platform button can have only one
        // superview and the two overlays below must not compete for it.
        auto one = [&] {
            return std::vector<base::Ref<MERJSONVideoButton>> {
                MERJSONVideoButton::initWithJSONButton(
                    toolkit::json::PJsonParser::parser()->objectWithString(json))};
        };
        auto placed = MERJSONVideoOverlayControlView::initWithFrame(
            {{0, 0}, {480, 320}}, one(), false, nullptr);
        placed->showButtons();
        run(0.1);
        auto& shownButton = *placed->buttons()[0]->button;
        ASSERT_EQ(shownButton.superview(), placed.get());
        EXPECT_EQ(shownButton.frame(), c.expected);
        // At the end of the video the buttons not yet shown come in, placed the same way.
        auto late = MERJSONVideoOverlayControlView::initWithFrame(
            {{0, 0}, {480, 320}}, one(), false, nullptr);
        late->videoFinishedPlaying();
        EXPECT_EQ(late->buttons()[0]->button->frame(), c.expected);
        // The main run loop is shared by all the cases, so whatever showButtons() left queued for
        // this overlay is dropped before the next case runs the loop.
        foundation::RunLoop::main().cancelPerformRequests(placed.get());
    }
}
