/*
 * Checks buttons, switches and segmented controls, both by touch and by setting their state
 * directly. In the touch tests a phase goes in at the window, which finds the control, and the
 * control runs the actions registered for the resulting events. Recorder's actions append to one
 * log, so the order of events and the highlight at each can be compared as a single list. The
 * plain Button tests need no window: they check which title or image a state picks and where the
 * layout puts it.
 */
#include <graphics/StringDrawing.hpp>
#include <ui/Application.hpp>
#include <ui/Button.hpp>
#include <ui/SegmentedControl.hpp>
#include <ui/Switch.hpp>
#include <ui/Window.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using graphics::makeRect;
using graphics::Point;
using ui::Button;
using ui::Control;
using ui::TouchPhase;
using ui::ControlState::Disabled;
using ui::ControlState::Highlighted;
using ui::ControlState::Normal;
using ui::ControlState::Selected;
namespace Events = ui::ControlEvents;

namespace {

// A target that writes down the actions it gets, with the control's highlight at the time.
class Recorder : public base::Object {
public:
    std::vector<std::string> log;

    // The action holds the recorder by plain pointer and doesn't keep it alive, so it may run only
    // while the recorder exists. A "+" means the control was highlighted as the action ran.
    Control::Action note(std::string name) {
        return [this, name](Control& sender, ui::Event*) {
            log.push_back(name + (sender.isHighlighted() ? "+" : ""));
        };
    }

    // The order matters: when one touch sends several events, the log follows the order of these
    // registrations.
    void listenTo(Control& control) {
        control.addTarget(this, note("down"), Events::TouchDown);
        control.addTarget(this, note("repeat"), Events::TouchDownRepeat);
        control.addTarget(this, note("upInside"), Events::TouchUpInside);
        control.addTarget(this, note("upOutside"), Events::TouchUpOutside);
        control.addTarget(this, note("enter"), Events::TouchDragEnter);
        control.addTarget(this, note("exit"), Events::TouchDragExit);
        control.addTarget(this, note("changed"), Events::ValueChanged);
        control.addTarget(this, note("cancel"), Events::TouchCancel);
    }

protected:
    friend base::Factory;

    Recorder() = default;
};

// A shown window with one control at (100, 100), 80 x 40, touched through the window.
class Touching : public ::testing::Test {
protected:
    void SetUp() override {
        window = ui::Window::create(makeRect(0, 0, 480, 320));
        window->makeKeyAndVisible();
    }

    void put(base::Ref<Control> control) {
        // Replaces the frame the control was made with. It now covers x from 100 to 180 and y from
        // 100 to 140, which the touch points in the tests rely on.
        control->setFrame(makeRect(100, 100, 80, 40));
        window->addSubview(control);
    }

    void touch(TouchPhase phase, Point at, int taps = 1) {
        // Each phase comes a tenth of a second after the one before, so timestamps rise throughout
        // a test.
        time += 0.1;
        window->injectTouch(phase, at, taps, time);
    }

    void tap(Point at, int taps = 1) {
        touch(TouchPhase::Began, at, taps);
        touch(TouchPhase::Ended, at, taps);
    }

    base::Ref<ui::Window> window;
    double time {0};
};

}

TEST_F(Touching, AButtonSendsDownAndUpInsideForATap) {
    auto button = Button::buttonWithType(ui::ButtonType::RoundedRect);
    put(button);
    auto recorder = base::make<Recorder>();
    recorder->listenTo(*button);

    touch(TouchPhase::Began, {120, 120});
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_TRUE(button->isTracking());
    touch(TouchPhase::Ended, {125, 125});
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_FALSE(button->isTracking());
    // The highlight is already off when "upInside" is sent, hence no "+".
    EXPECT_EQ(recorder->log, (std::vector<std::string> {"down+", "upInside"}));
}

TEST_F(Touching, DraggingOutKeepsTheHighlightOnlyWhileInsideAndLiftingOutsideIsUpOutside) {
    auto button = Button::create();
    put(button);
    auto recorder = base::make<Recorder>();
    recorder->listenTo(*button);

    touch(TouchPhase::Began, {120, 120});
    // The right edge is at 180, so this is 120 points outside.
    touch(TouchPhase::Moved, {300, 120});
    EXPECT_FALSE(button->isHighlighted());
    // Leaving didn't end the tracking: the same touch is followed back in and lights the button
    // again.
    touch(TouchPhase::Moved, {130, 130});
    EXPECT_TRUE(button->isHighlighted());
    touch(TouchPhase::Moved, {130, 300});
    touch(TouchPhase::Ended, {130, 300});
    // The highlight changes before the action runs: "enter+" is already lit and "exit" no longer
    // is.
    EXPECT_EQ(
        recorder->log, (std::vector<std::string> {"down+", "exit", "enter+", "exit", "upOutside"}));
}

TEST_F(Touching, ASecondTapAlsoSendsDownRepeat) {
    auto button = Button::create();
    put(button);
    auto recorder = base::make<Recorder>();
    recorder->listenTo(*button);
    // One press that carries a tap count of 2, as the second of two quick taps would. It sends the
    // plain down as well as the repeat.
    tap({120, 120}, 2);
    // One action per registration, in the order they were added.
    EXPECT_EQ(recorder->log, (std::vector<std::string> {"down+", "repeat+", "upInside"}));
}

TEST_F(Touching, ADisabledControlSwallowsTouchesAndSendsNothing) {
    auto button = Button::create();
    put(button);
    auto recorder = base::make<Recorder>();
    recorder->listenTo(*button);
    button->setEnabled(false);
    tap({120, 120});
    EXPECT_TRUE(recorder->log.empty());
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_EQ(button->state(), Disabled);
}

TEST_F(Touching, TargetsAreNotRetainedAndADeadTargetIsSkipped) {
    auto button = Button::create();
    put(button);
    std::vector<std::string> untargeted;
    // With no target there is no lifetime to follow, so this action must go on working after the
    // recorder is gone.
    button->addTarget(
        nullptr, [&](Control&, ui::Event*) { untargeted.push_back("tap"); }, Events::TouchUpInside);
    auto recorder = base::make<Recorder>();
    int before = recorder->retainCount();
    recorder->listenTo(*button);
    // Compared with the count taken before, so the test doesn't depend on what that count was.
    EXPECT_EQ(recorder->retainCount(), before);
    // The recorder is registered eight times but listed once, and the action without a target
    // isn't listed.
    EXPECT_EQ(button->allTargets(), (std::vector<base::Object*> {recorder.get()}));
    // Destroys the recorder with its registrations still in place. Running one of them now would
    // reach through a dangling pointer, so the tap has to pass over them.
    recorder = nullptr;
    tap({120, 120});
    EXPECT_EQ(untargeted, (std::vector<std::string> {"tap"}));
    EXPECT_TRUE(button->allTargets().empty());
}

TEST_F(Touching, RemovingATargetStopsThoseEventsOnly) {
    auto button = Button::create();
    put(button);
    auto recorder = base::make<Recorder>();
    recorder->listenTo(*button);
    // Takes two events out of the recorder's registrations. A plain tap would send just these two,
    // so the log stays empty, while the other events remain registered.
    button->removeTarget(recorder.get(), Events::TouchDown | Events::TouchUpInside);
    tap({120, 120});
    EXPECT_TRUE(recorder->log.empty());
    EXPECT_EQ(button->allControlEvents() & (Events::TouchDown | Events::TouchUpInside), 0u);
    EXPECT_NE(button->allControlEvents() & Events::TouchUpOutside, 0u);
    // A null target stands for all of them: the recorder's remaining registrations go too.
    button->removeTarget(nullptr, Events::AllEvents);
    EXPECT_EQ(button->allControlEvents(), 0u);
}

TEST_F(Touching, AnActionMayTakeItsButtonOffTheScreen) {
    auto button = Button::create();
    put(button);
    Button* raw = button.get();
    int taps = 0;
    button->addTarget(
        nullptr,
        [&](Control& sender, ui::Event*) {
            ++taps;
            sender.removeFromSuperview();
        },
        Events::TouchUpInside);
    // Leaves the window as the button's owner, so the action's removeFromSuperview gives up that
    // reference while the button is still sending the event.
    button = nullptr;
    tap({120, 120});
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(window->subviews().empty());
    (void)raw;
}

TEST_F(Touching, SendActionsForControlEventsCallsEachMatchingActionOnce) {
    auto button = Button::create();
    auto recorder = base::make<Recorder>();
    button->addTarget(
        recorder.get(), recorder->note("both"), Events::TouchDown | Events::TouchUpInside);
    button->addTarget(recorder.get(), recorder->note("other"), Events::ValueChanged);
    // Both bits match the first registration, yet it runs once. The second shares no bit with the
    // mask and doesn't run.
    button->sendActionsForControlEvents(Events::TouchDown | Events::TouchUpInside);
    EXPECT_EQ(recorder->log, (std::vector<std::string> {"both"}));
}

TEST_F(Touching, ASwitchFlipsOnATapAndSaysSoBeforeTheTouchUp) {
    auto toggle = ui::Switch::create(makeRect(0, 0, 10, 10));
    // The size asked for, 10 x 10, is ignored.
    EXPECT_EQ(toggle->frame().size, ui::Switch::fixedSize);
    put(toggle);
    // put gave it the 80 x 40 frame of the other controls, so its own size is set again here.
    toggle->setFrame({{100, 100}, ui::Switch::fixedSize});
    auto recorder = base::make<Recorder>();
    recorder->listenTo(*toggle);
    tap({110, 110});
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(recorder->log, (std::vector<std::string> {"down+", "changed", "upInside"}));
    // A touch that lifts outside leaves it as it is.
    touch(TouchPhase::Began, {110, 110});
    touch(TouchPhase::Ended, {400, 300});
    EXPECT_TRUE(toggle->isOn());
    toggle->setOn(false);
    // Still the one change from the tap: neither the touch that lifted outside nor setOn from code
    // sends ValueChanged.
    EXPECT_EQ(std::count(recorder->log.begin(), recorder->log.end(), "changed"), 1);
}

TEST_F(Touching, ASegmentedControlSelectsTheSegmentUnderTheFinger) {
    auto segments = ui::SegmentedControl::create({"One", "Two", "Three", "Four"});
    put(segments);
    segments->setEnabled(false, 3);
    auto recorder = base::make<Recorder>();
    recorder->listenTo(*segments);
    EXPECT_EQ(segments->selectedSegmentIndex(), ui::SegmentedControl::noSegment);

    // Four segments share 80 points, 20 each, starting at x = 100. So 145 falls in the third, from
    // 140 to 160, which is index 2.
    tap({145, 120});
    EXPECT_EQ(segments->selectedSegmentIndex(), 2);
    EXPECT_EQ(std::count(recorder->log.begin(), recorder->log.end(), "changed"), 1);
    // Tapping the segment that is already selected is no change, and nothing more is sent.
    tap({145, 120});
    EXPECT_EQ(std::count(recorder->log.begin(), recorder->log.end(), "changed"), 1);
    // This falls in the last segment, from 160 to 180, which was disabled above, so the selection
    // stays where it was.
    tap({175, 120});
    EXPECT_EQ(segments->selectedSegmentIndex(), 2);

    segments->removeSegmentAtIndex(0);
    // The selection follows its segment: "Three" moves from index 2 to 1 when the one before it is
    // removed.
    EXPECT_EQ(segments->selectedSegmentIndex(), 1);
    EXPECT_EQ(segments->titleForSegmentAtIndex(1), "Three");
    // Past the end, with three segments left: the selection is cleared, not clamped to the last
    // one.
    segments->setSelectedSegmentIndex(7);
    EXPECT_EQ(segments->selectedSegmentIndex(), ui::SegmentedControl::noSegment);
}

TEST(Button, AStateWithoutAValueOfItsOwnUsesTheNormalOne) {
    auto button = Button::create();
    // Disabled, and selected together with highlighted, are left without a title on purpose, to
    // make the lookup fall back. The colour is given for the normal state alone.
    button->setTitle("Buy", Normal);
    button->setTitle("Buying", Highlighted);
    button->setTitle("Owned", Selected);
    button->setTitleColor(ui::Color::redColor(), Normal);

    struct Case {
        char const* what;
        bool highlighted, selected, enabled;
        char const* title;
    };
    Case const cases[] = {
        {"normal", false, false, true, "Buy"},
        {"highlighted", true, false, true, "Buying"},
        {"selected", false, true, true, "Owned"},
        {"selected and highlighted falls back to selected", true, true, true, "Owned"},
        {"disabled falls back to normal", false, false, false, "Buy"},
    };
    for (auto const& c : cases) {
        // All three flags are set for each row, so no state is carried over from the row before.
        button->setEnabled(c.enabled);
        button->setHighlighted(c.highlighted);
        button->setSelected(c.selected);
        EXPECT_EQ(button->currentTitle(), c.title) << c.what;
        // The label must have been updated too, not just the answer computed from the state.
        EXPECT_EQ(button->titleLabel()->text(), c.title) << c.what;
        EXPECT_EQ(button->currentTitleColor(), ui::Color::redColor()) << c.what;
    }
    EXPECT_EQ(button->titleForState(Disabled), "Buy");
}

TEST(Button, ImagesFollowTheStateAndPressedImagesDarken) {
    // The two bitmaps have the same size but are separate objects, so comparing pointers tells
    // which one is shown.
    auto normal = ui::Image::imageWithBitmap(graphics::Image(20, 10));
    auto pressed = ui::Image::imageWithBitmap(graphics::Image(20, 10));
    auto button = Button::create(makeRect(0, 0, 100, 40));
    button->setImage(normal, Normal);
    EXPECT_EQ(button->imageView()->image(), normal.get());
    button->setHighlighted(true);
    EXPECT_EQ(button->imageView()->image(), normal.get());
    // With no highlighted image of its own, the button shows the normal one under an overlay that
    // darkens it.
    EXPECT_FALSE(button->imageView()->imageOverlay().isClear());
    // Set while the button is highlighted: it shows at once, and the overlay is taken off because
    // the state now has its own picture.
    button->setImage(pressed, Highlighted);
    EXPECT_EQ(button->imageView()->image(), pressed.get());
    EXPECT_TRUE(button->imageView()->imageOverlay().isClear());
    button->setBackgroundImage(normal, Normal);
    EXPECT_EQ(button->backgroundImageForState(Selected), normal.get());
}

TEST(Button, ImageAndTitleSitSideBySideInTheMiddleOfTheInsetBounds) {
    auto button = Button::create(makeRect(0, 0, 200, 60));
    button->setImage(ui::Image::imageWithBitmap(graphics::Image(20, 10)), Normal);
    button->setTitle("Play", Normal);
    // Frames are read after this call, since setting an image or a title doesn't promise a layout
    // straight away.
    button->layoutIfNeeded();
    auto image = button->imageView()->frame();
    auto title = button->titleLabel()->frame();
    // Measured with the label's own font, so the expected positions hold whichever font that is.
    float titleWidth = graphics::sizeWithFont("Play", *button->titleLabel()->font()).width;
    EXPECT_FLOAT_EQ(title.size.width, titleWidth);
    // Image and title are centred as one block around x = 100. If the title were 30 wide, the
    // block would be 50, with the image starting at 75 and the title at 95.
    EXPECT_FLOAT_EQ(image.origin.x, 100 - (20 + titleWidth) / 2);
    EXPECT_FLOAT_EQ(title.origin.x, image.maxX());
    EXPECT_FLOAT_EQ(image.midY(), 30);
    EXPECT_FLOAT_EQ(title.midY(), 30);

    // The second inset is the left one. Aligned left, the image starts right after it, at 40.
    button->setContentEdgeInsets({0, 40, 0, 0});
    button->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::Left);
    button->layoutIfNeeded();
    EXPECT_FLOAT_EQ(button->imageView()->frame().origin.x, 40);

    auto fits = button->sizeThatFits({});
    // An empty size to fit into doesn't limit the answer, which is the left inset, the image and
    // the title added up.
    EXPECT_FLOAT_EQ(fits.width, 40 + 20 + titleWidth);
    // The title and image take no touches: the button does.
    EXPECT_FALSE(button->titleLabel()->isUserInteractionEnabled());
    EXPECT_FALSE(button->imageView()->isUserInteractionEnabled());
}
