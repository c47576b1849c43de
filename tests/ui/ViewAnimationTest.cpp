/*
 * Checks view and layer animations against a clock that moves only when a test says so. A change
 * made inside a block or by an animation call reaches the view's model at once, while
 * presentation() tells what would be on screen at the current time. Tests start an animation,
 * advance the main loop by fractions of its duration, and compare the shown value and the reported
 * callbacks. Some callbacks are not made inside the call that causes them but at the next turn of
 * the loop, so those tests turn it before looking.
 */
#include <foundation/Clock.hpp>
#include <foundation/RunLoop.hpp>
#include <ui/Animator.hpp>
#include <ui/Application.hpp>
#include <ui/LayerAnimation.hpp>
#include <ui/View.hpp>
#include <ui/Window.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using graphics::AffineTransform;
using graphics::makeRect;
using graphics::Point;
using ui::View;

namespace {

// Every test runs under a manual clock with an empty main loop and animator.
class ViewAnimation : public ::testing::Test {
protected:
    // The main loop is shared by the whole process, so it is emptied on both sides of a test to
    // keep leftover work from running in the next one. The clock is a member, so it is in place
    // for both resets.
    void SetUp() override { foundation::RunLoop::main().reset(); }
    void TearDown() override { foundation::RunLoop::main().reset(); }

    void run(double seconds) { foundation::RunLoop::main().runFor(seconds); }
    // Delivers what is already waiting, for tests in which no animation time should pass.
    void turn() { foundation::RunLoop::main().runPending(); }

    foundation::ScopedManualClock clock;
};

struct Stop {
    std::string id;
    bool finished;
    void* context;
};

// Did-stop reports, in order.
struct Journal {
    std::vector<Stop> stops;
    std::vector<std::string> starts;

    View::DidStopSelector didStop() {
        // Captures this, so the journal has to exist still whenever one of these callbacks runs.
        return [this](std::string const& id, bool finished, void* context) {
            stops.push_back({id, finished, context});
        };
    }
    View::WillStartSelector willStart() {
        return [this](std::string const& id, void*) { starts.push_back(id); };
    }
};

void animateAlpha(View& view, float alpha, double duration, Journal& journal,
    std::string id = "fade", ui::AnimationCurve curve = ui::AnimationCurve::Linear) {
    // The journal's address serves as the context, so a test can check that it comes back. The
    // setters that follow apply to the block opened here, and the alpha has to change before the
    // commit to be part of it.
    View::beginAnimations(id, &journal);
    View::setAnimationDuration(duration);
    View::setAnimationCurve(curve);
    View::setAnimationDidStopSelector(journal.didStop());
    view.setAlpha(alpha);
    View::commitAnimations();
}

}

TEST_F(ViewAnimation, ModelChangesAtOnceWhilePresentationMovesOverTheDuration) {
    auto view = View::create(makeRect(0, 0, 100, 100));
    Journal journal;
    animateAlpha(*view, 0, 1.0, journal);

    EXPECT_EQ(view->alpha(), 0);
    // No time has passed yet, so the screen still shows the old value. The linear fade from 1 to 0
    // then gives 0.75 after a quarter of the second and 0.25 after three quarters.
    EXPECT_FLOAT_EQ(view->presentation().alpha, 1);
    run(0.25);
    EXPECT_NEAR(view->presentation().alpha, 0.75f, 1e-4);
    run(0.5);
    EXPECT_NEAR(view->presentation().alpha, 0.25f, 1e-4);
    EXPECT_TRUE(journal.stops.empty());
    run(0.25);
    EXPECT_FLOAT_EQ(view->presentation().alpha, 0);
}

TEST_F(ViewAnimation, DidStopComesAtTheEndWithFinishedTrueAndTheBlocksContext) {
    auto view = View::create(makeRect(0, 0, 100, 100));
    Journal journal;
    animateAlpha(*view, 0.5f, 1.0, journal, "half");

    // Steps that add up exactly in binary, so the clock lands on the end itself.
    run(0.96875);
    EXPECT_TRUE(journal.stops.empty());
    run(0.03125);
    ASSERT_EQ(journal.stops.size(), 1u);
    EXPECT_EQ(journal.stops[0].id, "half");
    EXPECT_TRUE(journal.stops[0].finished);
    EXPECT_EQ(journal.stops[0].context, &journal);
    // A finished animation is dropped from the animator and not merely left at its end value.
    EXPECT_EQ(ui::Animator::shared().runningAnimationCount(), 0u);
}

TEST_F(ViewAnimation, ANewAnimationOfTheSamePropertyEndsTheOldOneWithFinishedFalse) {
    auto view = View::create(makeRect(0, 0, 100, 100));
    Journal journal;
    animateAlpha(*view, 0, 1.0, journal, "first");
    run(0.5);
    // The model value is already 0 here, so this block goes from 0 to 1 on the property whose
    // first animation is half done.
    animateAlpha(*view, 1, 1.0, journal, "second");
    // Reported at the next turn of the loop, not inside the commit.
    EXPECT_TRUE(journal.stops.empty());
    turn();
    ASSERT_EQ(journal.stops.size(), 1u);
    EXPECT_EQ(journal.stops[0].id, "first");
    EXPECT_FALSE(journal.stops[0].finished);

    // Without beginning from the current state, the new animation starts from the old
    // model value (the first animation's target), not from what was on screen.
    EXPECT_NEAR(view->presentation().alpha, 0, 1e-4);
    run(1.0);
    ASSERT_EQ(journal.stops.size(), 2u);
    EXPECT_EQ(journal.stops[1].id, "second");
    EXPECT_TRUE(journal.stops[1].finished);
}

TEST_F(ViewAnimation, AnimationsOfOtherPropertiesOrViewsDoNotInterrupt) {
    auto view = View::create(makeRect(0, 0, 100, 100));
    auto other = View::create(makeRect(0, 0, 100, 100));
    Journal journal;
    animateAlpha(*view, 0, 1.0, journal, "alpha");
    View::beginAnimations("move");
    View::setAnimationDuration(1.0);
    View::setAnimationDidStopSelector(journal.didStop());
    view->setCenter({200, 200});
    other->setAlpha(0);
    View::commitAnimations();
    run(1.0);
    // Two reports for three animated properties: the second block moves one view and fades another
    // but reports once.
    ASSERT_EQ(journal.stops.size(), 2u);
    EXPECT_TRUE(journal.stops[0].finished);
    EXPECT_TRUE(journal.stops[1].finished);
}

TEST_F(ViewAnimation, BeginningFromTheCurrentStateContinuesFromWhatIsOnScreen) {
    auto view = View::create(makeRect(0, 0, 100, 100));
    Journal journal;
    animateAlpha(*view, 0, 1.0, journal);
    run(0.5);
    View::beginAnimations("back");
    View::setAnimationDuration(1.0);
    View::setAnimationCurve(ui::AnimationCurve::Linear);
    View::setAnimationBeginsFromCurrentState(true);
    view->setAlpha(1);
    View::commitAnimations();
    // The first fade had reached 0.5 when it was replaced. The new one runs from there to 1, so
    // half of its second brings it to 0.75.
    EXPECT_NEAR(view->presentation().alpha, 0.5f, 1e-4);
    run(0.5);
    EXPECT_NEAR(view->presentation().alpha, 0.75f, 1e-4);
}

TEST_F(ViewAnimation, ADelayedAnimationShowsItsStartUntilTheDelayHasPassed) {
    auto view = View::create(makeRect(0, 0, 100, 100));
    Journal journal;
    View::beginAnimations("late", nullptr);
    View::setAnimationDuration(1.0);
    View::setAnimationDelay(2.0);
    View::setAnimationCurve(ui::AnimationCurve::Linear);
    View::setAnimationWillStartSelector(journal.willStart());
    View::setAnimationDidStopSelector(journal.didStop());
    view->setCenter({150, 50});
    View::commitAnimations();

    EXPECT_EQ(view->center(), (Point {150, 50}));
    // The delay lasts 2 seconds, so after one the old centre is still shown although the model has
    // already changed.
    run(1.0);
    EXPECT_EQ(view->presentation().center, (Point {50, 50}));
    EXPECT_TRUE(journal.starts.empty());
    run(1.0);
    // The start is reported when the delay is over, not at the commit.
    EXPECT_EQ(journal.starts, (std::vector<std::string> {"late"}));
    run(0.5);
    // Half a second into the move from 50 to 150, the centre is at 100. The end comes 3 seconds
    // after the commit, delay and duration together.
    EXPECT_NEAR(view->presentation().center.x, 100, 1e-3);
    run(0.46875);
    EXPECT_TRUE(journal.stops.empty());
    run(0.03125);
    ASSERT_EQ(journal.stops.size(), 1u);
    EXPECT_TRUE(journal.stops[0].finished);
}

TEST_F(ViewAnimation, CurvesPaceTheChangeAsTheirBezierCurvesSay) {
    struct Case {
        ui::AnimationCurve curve;
        double at;
        float expected;
    };
    // Reference values of the curves' cubic Beziers, worked out independently.
    Case const cases[] = {
        {ui::AnimationCurve::Linear, 0.25, 0.25f},
        {ui::AnimationCurve::Linear, 0.75, 0.75f},
        {ui::AnimationCurve::EaseIn, 0.25, 0.0935f},
        {ui::AnimationCurve::EaseIn, 0.5, 0.3154f},
        {ui::AnimationCurve::EaseIn, 0.75, 0.6219f},
        {ui::AnimationCurve::EaseOut, 0.25, 0.3781f},
        {ui::AnimationCurve::EaseOut, 0.5, 0.6846f},
        {ui::AnimationCurve::EaseInOut, 0.25, 0.1292f},
        {ui::AnimationCurve::EaseInOut, 0.5, 0.5f},
        {ui::AnimationCurve::EaseInOut, 0.75, 0.8708f},
    };
    for (auto const& c : cases) {
        // Drops the unfinished animation of the case before, so that each case starts with an
        // empty animator.
        ui::Animator::reset();
        auto view = View::create(makeRect(0, 0, 100, 100));
        // Set outside a block, so it takes effect directly. The fade then runs from 0 to 1 and the
        // alpha shown is the curve's progress itself.
        view->setAlpha(0);
        Journal journal;
        animateAlpha(*view, 1, 1.0, journal, "curve", c.curve);
        run(c.at);
        EXPECT_NEAR(view->presentation().alpha, c.expected, 2e-3)
            << "curve " << int(c.curve) << " at " << c.at;
    }
}

TEST_F(ViewAnimation, BlockFormCallsCompletionAtTheEndAndHonoursDelayAndCurve) {
    auto view = View::create(makeRect(0, 0, 100, 100));
    std::vector<bool> completions;
    // The first number is the duration and the second the delay: nothing moves for 1 second, the
    // middle of the way from 50 to 250 is reached after 2, and the completion comes after 3.
    View::animateWithDuration(
        2.0, 1.0, ui::AnimationOptions::CurveLinear,
        [&] {
            view->setCenter({250, 50});
        },
        [&](bool finished) { completions.push_back(finished); });
    EXPECT_EQ(view->center(), (Point {250, 50}));
    run(1.0);
    EXPECT_EQ(view->presentation().center, (Point {50, 50}));
    run(1.0);
    EXPECT_NEAR(view->presentation().center.x, 150, 1e-3);
    EXPECT_TRUE(completions.empty());
    run(1.0);
    EXPECT_EQ(completions, (std::vector<bool> {true}));
}

TEST_F(ViewAnimation, ABlockThatAnimatesNothingCompletesAtTheNextTurnNotInsideTheCall) {
    std::vector<bool> completions;
    View::animateWithDuration(
        1.0, [] {}, [&](bool finished) { completions.push_back(finished); });
    // Deferring the call means a caller can rely on the completion never running before
    // animateWithDuration has returned.
    EXPECT_TRUE(completions.empty());
    turn();
    EXPECT_EQ(completions, (std::vector<bool> {true}));
}

TEST_F(ViewAnimation, WithAnimationsDisabledChangesTakeEffectAtOnceAndCallbacksStillCome) {
    auto view = View::create(makeRect(0, 0, 100, 100));
    View::setAnimationsEnabled(false);
    std::vector<bool> completions;
    View::animateWithDuration(
        1.0, [&] { view->setAlpha(0.2f); },
        [&](bool finished) { completions.push_back(finished); });
    // The switch is global to all views, so it has to be turned on again or the tests that follow
    // would not animate.
    View::setAnimationsEnabled(true);
    EXPECT_FLOAT_EQ(view->presentation().alpha, 0.2f);
    turn();
    // Skipping the animation still counts as finished.
    EXPECT_EQ(completions, (std::vector<bool> {true}));
}

TEST_F(ViewAnimation, BlockAnimationsKeepTouchesOffTheMovingViewUnlessAllowed) {
    auto window = ui::Window::create(makeRect(0, 0, 480, 320));
    auto view = View::create(makeRect(0, 0, 100, 100));
    window->addSubview(view);
    window->setHidden(false);

    View::animateWithDuration(1.0, 0, 0, [&] { view->setAlpha(0.5f); }, {});
    // While the view is animated the touch falls through to the window behind it; once the
    // animation is over the view receives touches again.
    EXPECT_EQ(window->hitTest({50, 50}, nullptr), window.get());
    run(1.0);
    EXPECT_EQ(window->hitTest({50, 50}, nullptr), view.get());

    View::animateWithDuration(
        1.0, 0, ui::AnimationOptions::AllowUserInteraction, [&] { view->setAlpha(1); }, {});
    EXPECT_EQ(window->hitTest({50, 50}, nullptr), view.get());
}

TEST_F(ViewAnimation, RepeatingAutoreversingAnimationGoesThereAndBackUntilReplaced) {
    auto view = View::create(makeRect(0, 0, 100, 100));
    std::vector<bool> completions;
    View::animateWithDuration(
        1.0, 0,
        ui::AnimationOptions::Repeat | ui::AnimationOptions::Autoreverse
            | ui::AnimationOptions::CurveLinear,
        [&] { view->setAlpha(0); }, [&](bool finished) { completions.push_back(finished); });
    // One pass down and one back take 2 seconds. At 0.5 the alpha is half way down, at 1.5 half
    // way back up, and at 1.75 it has returned to 0.75.
    run(0.5);
    EXPECT_NEAR(view->presentation().alpha, 0.5f, 1e-4);
    run(1.0);
    EXPECT_NEAR(view->presentation().alpha, 0.5f, 1e-4);
    run(0.25);
    EXPECT_NEAR(view->presentation().alpha, 0.75f, 1e-4);
    // Many more rounds pass without a completion, since a repeating animation has no end of its
    // own.
    run(100);
    EXPECT_TRUE(completions.empty());
    // Removal is what ends it: the completion gets false, and the view shows its model value of 0.
    view->layer().removeAllAnimations();
    turn();
    EXPECT_EQ(completions, (std::vector<bool> {false}));
    EXPECT_FLOAT_EQ(view->presentation().alpha, 0);
}

TEST_F(ViewAnimation, ARepeatCountStretchesTheRunAndAFractionStopsPartWay) {
    auto view = View::create(makeRect(0, 0, 100, 100));
    Journal journal;
    View::beginAnimations("twice");
    View::setAnimationDuration(1.0);
    View::setAnimationCurve(ui::AnimationCurve::Linear);
    // 2.5 passes of 1 second last 2.5 seconds. At 1.25 the second pass is a quarter done, which
    // shows 0.75, and the report is due half way through the third.
    View::setAnimationRepeatCount(2.5f);
    View::setAnimationDidStopSelector(journal.didStop());
    view->setAlpha(0);
    View::commitAnimations();
    run(1.25);
    EXPECT_NEAR(view->presentation().alpha, 0.75f, 1e-4);
    run(1.125);
    EXPECT_TRUE(journal.stops.empty());
    run(0.125);
    ASSERT_EQ(journal.stops.size(), 1u);
    EXPECT_TRUE(journal.stops[0].finished);
}

TEST_F(ViewAnimation, FrameAnimatesCentreAndBoundsAndTransformTurnsThroughItsAngle) {
    auto view = View::create(makeRect(0, 0, 100, 100));
    View::animateWithDuration(1.0, 0, ui::AnimationOptions::CurveLinear,
        [&] {
            // The frame is set ahead of the transform, while it still maps directly to centre and
            // bounds.
            view->setFrame(makeRect(100, 100, 200, 50));
            view->setTransform(AffineTransform::makeRotation(std::numbers::pi_v<float> / 2));
        },
        {});
    run(0.5);
    auto p = view->presentation();
    // The centre goes from (50, 50) to (200, 125) and the size from 100 by 100 to 200 by 50, so
    // the middle is (125, 87.5) and 150 by 75.
    EXPECT_NEAR(p.center.x, 125, 1e-3);
    EXPECT_NEAR(p.center.y, 87.5, 1e-3);
    EXPECT_NEAR(p.bounds.size.width, 150, 1e-3);
    EXPECT_NEAR(p.bounds.size.height, 75, 1e-3);
    // Half way the view has turned an eighth of a turn, at full scale.
    EXPECT_NEAR(std::atan2(p.transform.b, p.transform.a), std::numbers::pi / 4, 1e-4);
    // Averaging the matrix entries would also give 45 degrees here but shrink the view to about
    // 0.71, so the scale is checked along with the angle.
    EXPECT_NEAR(std::hypot(p.transform.a, p.transform.b), 1, 1e-4);
}

TEST_F(ViewAnimation, AutoresizingInsideABlockAnimatesTheSubviews) {
    auto parent = View::create(makeRect(0, 0, 100, 100));
    auto child = View::create(makeRect(0, 0, 100, 20));
    child->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    parent->addSubview(child);
    View::animateWithDuration(1.0, 0, ui::AnimationOptions::CurveLinear,
        [&] { parent->setBounds(makeRect(0, 0, 200, 100)); }, {});
    // The child was never touched by the block; its new width follows from the parent's bounds and
    // is in the model at once.
    EXPECT_EQ(child->frame(), makeRect(0, 0, 200, 20));
    run(0.5);
    // The resize belongs to the open block, so the child is half way between 100 and 200 along
    // with its parent.
    EXPECT_NEAR(child->presentation().bounds.size.width, 150, 1e-3);
}

TEST_F(ViewAnimation, ACallbackMayStartTheNextAnimationOfAChain) {
    auto view = View::create(makeRect(0, 0, 100, 100));
    std::vector<std::string> steps;
    View::animateWithDuration(
        1.0, [&] { view->setAlpha(0.5f); },
        [&](bool) {
            steps.push_back("first");
            // Started from within a completion, so the animator has to accept new animations while
            // it is delivering reports. The second fade begins at 1 second and ends at 2.
            View::animateWithDuration(
                1.0, [&] { view->setAlpha(0); },
                [&](bool finished) { steps.push_back(finished ? "second" : "second-cut"); });
        });
    run(1.0);
    EXPECT_EQ(steps, (std::vector<std::string> {"first"}));
    run(1.0);
    EXPECT_EQ(steps, (std::vector<std::string> {"first", "second"}));
}

TEST_F(ViewAnimation, TheDelegateIsHeldUntilTheDidStopCall) {
    auto view = View::create(makeRect(0, 0, 100, 100));
    auto delegate = View::create();
    int base = delegate->retainCount();
    View::beginAnimations("held");
    View::setAnimationDelegate(delegate.get());
    view->setAlpha(0);
    View::commitAnimations();
    // The animation itself keeps the delegate alive, because the caller may let go of it before
    // the report is due.
    EXPECT_GT(delegate->retainCount(), base);
    // The block sets no duration; one second is enough for the default one to end.
    run(1.0);
    EXPECT_EQ(delegate->retainCount(), base);
}

TEST_F(ViewAnimation, ADyingViewEndsItsAnimationsWithFinishedFalse) {
    // Lives outside the inner scope, since the report arrives after the view is gone.
    Journal journal;
    {
        auto view = View::create(makeRect(0, 0, 100, 100));
        animateAlpha(*view, 0, 1.0, journal, "doomed");
    }
    // Destroying the view ends the animation, but its report waits for this turn of the loop.
    turn();
    ASSERT_EQ(journal.stops.size(), 1u);
    EXPECT_FALSE(journal.stops[0].finished);
}

TEST_F(ViewAnimation, BlocksNestAndEachCommitStartsItsOwnAnimations) {
    auto a = View::create(makeRect(0, 0, 100, 100));
    auto b = View::create(makeRect(0, 0, 100, 100));
    Journal journal;
    View::beginAnimations("outer");
    View::setAnimationDuration(2.0);
    View::setAnimationDidStopSelector(journal.didStop());
    a->setAlpha(0);
    // Opens a second block inside the first. Until its commit, settings and changes belong to it
    // and leave the outer block's duration of 2 seconds alone.
    View::beginAnimations("inner");
    View::setAnimationDuration(1.0);
    View::setAnimationDidStopSelector(journal.didStop());
    b->setAlpha(0);
    // Closes the inner block; the next commit closes the outer one. Both start at the same time,
    // so the inner one reports first, after 1 second.
    View::commitAnimations();
    View::commitAnimations();
    run(1.0);
    ASSERT_EQ(journal.stops.size(), 1u);
    EXPECT_EQ(journal.stops[0].id, "inner");
    run(1.0);
    ASSERT_EQ(journal.stops.size(), 2u);
    EXPECT_EQ(journal.stops[1].id, "outer");
}

TEST_F(ViewAnimation, BasicLayerAnimationLeavesTheModelAndShowsItAgainAfterwards) {
    auto view = View::create(makeRect(0, 0, 100, 100));
    std::vector<bool> stops;
    int starts = 0;
    auto fade = ui::BasicAnimation::animationWithKeyPath("opacity");
    fade->setFromValue(1.0f);
    fade->setToValue(0.0f);
    fade->setDuration(0.5);
    fade->setDidStart([&](ui::LayerAnimation const&) { ++starts; });
    fade->setDidStop([&](ui::LayerAnimation const&, bool finished) { stops.push_back(finished); });
    view->layer().addAnimation(*fade, "fade");

    // Unlike a block, a layer animation does not write its target into the view, so the alpha
    // stays at 1 throughout.
    EXPECT_FLOAT_EQ(view->alpha(), 1);
    ASSERT_NE(view->layer().animationForKey("fade"), nullptr);
    EXPECT_EQ(view->layer().animationKeys(), (std::vector<std::string> {"fade"}));
    run(0.25);
    EXPECT_EQ(starts, 1);
    EXPECT_NEAR(view->presentation().alpha, 0.5f, 1e-4);
    run(0.25);
    EXPECT_EQ(stops, (std::vector<bool> {true}));
    // With the animation over, the untouched model value is shown again and the key is free.
    EXPECT_FLOAT_EQ(view->presentation().alpha, 1);
    EXPECT_EQ(view->layer().animationForKey("fade"), nullptr);
}

TEST_F(ViewAnimation, AddingUnderAKeyInUseEndsTheAnimationThere) {
    auto view = View::create(makeRect(0, 0, 100, 100));
    std::vector<std::string> stops;
    auto make = [&](std::string name) {
        auto move = ui::BasicAnimation::animationWithKeyPath("position");
        move->setToValue(Point {300, 300});
        // The name is captured by value because the parameter is gone by the time the callback
        // runs; the list outlives the callbacks and can be captured by reference.
        move->setDidStop([&stops, name](ui::LayerAnimation const&, bool finished) {
            stops.push_back(name + (finished ? ":done" : ":cut"));
        });
        return move;
    };
    view->layer().addAnimation(*make("one"), "move");
    // The key is already in use, so the first animation is cut short, and that is reported at the
    // next turn. The second one runs to its end within its default duration.
    view->layer().addAnimation(*make("two"), "move");
    turn();
    EXPECT_EQ(stops, (std::vector<std::string> {"one:cut"}));
    run(0.25);
    EXPECT_EQ(stops, (std::vector<std::string> {"one:cut", "two:done"}));
}

TEST_F(ViewAnimation, KeyframesPassThroughTheirValuesAtTheirKeyTimes) {
    auto view = View::create(makeRect(0, 0, 100, 100));
    auto bounce = ui::KeyframeAnimation::animationWithKeyPath("transform");
    bounce->setValues(
        {AffineTransform::makeScale(0.001f, 0.001f), AffineTransform::makeScale(1.1f, 1.1f),
            AffineTransform::makeScale(0.9f, 0.9f), AffineTransform::identity()});
    // One time for each of the four values, as fractions of the duration, so the first leg takes
    // half of it and the others a quarter each.
    bounce->setKeyTimes({0, 0.5f, 0.75f, 1});
    bounce->setDuration(1.0);
    view->layer().addAnimation(*bounce, "bounce");
    struct Case {
        double advance;
        float scale;
    };
    // The advances add up to 0.25, 0.5, 0.625, 0.75 and 0.875. The first lies in the middle of the
    // leg from 0.001 to 1.1, hence 0.5505; the third and the last are the middles of the legs
    // between 1.1, 0.9 and 1.
    Case const cases[]
        = {{0.25, 0.5505f}, {0.25, 1.1f}, {0.125, 1.0f}, {0.125, 0.9f}, {0.125, 0.95f}};
    for (auto const& c : cases) {
        run(c.advance);
        EXPECT_NEAR(view->presentation().transform.a, c.scale, 1e-3);
    }
}

TEST_F(ViewAnimation, ALayerTransitionReportsItsTimingAndProgress) {
    auto view = View::create(makeRect(0, 0, 100, 100));
    std::vector<bool> stops;
    auto fade = ui::Transition::animation();
    fade->setDuration(0.5);
    fade->setTimingFunction(ui::TimingFunction::linear());
    fade->setDidStop([&](ui::LayerAnimation const&, bool finished) { stops.push_back(finished); });
    view->layer().addAnimation(*fade, "transition");
    run(0.25);
    // A transition changes no property of the view, so its state is asked of the animator; half of
    // 0.5 seconds gives a progress of 0.5.
    auto state = ui::Animator::shared().transition(*view);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->kind, ui::TransitionState::Kind::Fade);
    EXPECT_NEAR(state->progress, 0.5f, 1e-4);
    run(0.25);
    // Once it has ended there is no state left for the view.
    EXPECT_FALSE(ui::Animator::shared().transition(*view));
    EXPECT_EQ(stops, (std::vector<bool> {true}));
}

TEST_F(ViewAnimation, PageTransitionsRunOnTheirViewAndReplaceSubviews) {
    auto container = View::create(makeRect(0, 0, 100, 100));
    auto front = View::create(makeRect(0, 0, 100, 100));
    auto back = View::create(makeRect(0, 0, 100, 100));
    container->addSubview(front);

    std::vector<bool> completions;
    View::transitionFromView(front.get(), back.get(), 1.0,
        ui::AnimationOptions::TransitionFlipFromRight,
        [&](bool finished) { completions.push_back(finished); });
    // The views are exchanged during the call itself; the flip that follows runs on their common
    // superview, not on either of them.
    ASSERT_EQ(container->subviews().size(), 1u);
    EXPECT_EQ(container->subviews()[0].get(), back.get());
    EXPECT_EQ(front->superview(), nullptr);
    run(0.5);
    auto state = ui::Animator::shared().transition(*container);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->kind, ui::TransitionState::Kind::FlipFromRight);
    run(0.5);
    EXPECT_EQ(completions, (std::vector<bool> {true}));

    // The begin/commit form: a curl on the container, with the block's callbacks.
    Journal journal;
    View::beginAnimations("curl");
    View::setAnimationDuration(0.4);
    View::setAnimationTransition(ui::AnimationTransition::CurlUp, container.get(), true);
    View::setAnimationDidStopSelector(journal.didStop());
    // The content changes between begin and commit, and the curl covers the change on the
    // container.
    back->removeFromSuperview();
    View::commitAnimations();
    // Half of the 0.4 seconds, so the transition is still there to be asked about.
    run(0.2);
    ASSERT_TRUE(ui::Animator::shared().transition(*container));
    EXPECT_EQ(
        ui::Animator::shared().transition(*container)->kind, ui::TransitionState::Kind::CurlUp);
    run(0.2);
    ASSERT_EQ(journal.stops.size(), 1u);
    EXPECT_TRUE(journal.stops[0].finished);
}

TEST_F(ViewAnimation, TransitionBlocksDoNotAnimatePropertiesUnlessAsked) {
    auto view = View::create(makeRect(0, 0, 100, 100));
    View::transitionWithView(view.get(), 1.0, ui::AnimationOptions::TransitionCrossDissolve,
        [&] { view->setAlpha(0.5f); }, {});
    // The new alpha is shown at once, because the dissolve already covers the change as a whole.
    EXPECT_FLOAT_EQ(view->presentation().alpha, 0.5f);
    View::transitionWithView(view.get(), 1.0,
        ui::AnimationOptions::TransitionCrossDissolve | ui::AnimationOptions::AllowAnimatedContent
            | ui::AnimationOptions::CurveLinear,
        [&] { view->setAlpha(1); }, {});
    run(0.5);
    // With animated content allowed, the alpha also moves from 0.5 to 1 and stands at 0.75 half
    // way.
    EXPECT_NEAR(view->presentation().alpha, 0.75f, 1e-4);
}

TEST_F(ViewAnimation, ReportsDueTogetherComeInCommitOrder) {
    auto a = View::create(makeRect(0, 0, 100, 100));
    auto b = View::create(makeRect(0, 0, 100, 100));
    Journal journal;
    animateAlpha(*a, 0, 1.0, journal, "a");
    animateAlpha(*b, 0, 1.0, journal, "b");
    // Both fades end at the same instant, so nothing but the order of the commits can decide which
    // report comes first.
    run(1.0);
    ASSERT_EQ(journal.stops.size(), 2u);
    EXPECT_EQ(journal.stops[0].id, "a");
    EXPECT_EQ(journal.stops[1].id, "b");
}

TEST_F(ViewAnimation, OtherKeyPathsKeepTheTimingAndCallbacksOnly) {
    auto view = View::create(makeRect(0, 0, 100, 100));
    auto oldImage = ui::Image::imageWithBitmap(graphics::Image(1, 1));
    auto newImage = ui::Image::imageWithBitmap(graphics::Image(1, 1));
    std::vector<bool> stops;
    auto contents = ui::BasicAnimation::animationWithKeyPath("contents");
    contents->setFromValue(oldImage);
    contents->setToValue(newImage);
    contents->setDuration(0.75);
    contents->setDidStop(
        [&](ui::LayerAnimation const&, bool finished) { stops.push_back(finished); });
    view->layer().addAnimation(*contents, "animateContents");
    // The view has no property to move for this key path, so nothing changes on screen, yet the
    // callback still waits for the full 0.75 seconds.
    run(0.5);
    EXPECT_TRUE(stops.empty());
    EXPECT_EQ(view->presentation().alpha, 1);
    run(0.25);
    EXPECT_EQ(stops, (std::vector<bool> {true}));
    // Images cannot be blended into a value between them, so the old one holds at a quarter of the
    // way and the new one has taken over at three quarters.
    EXPECT_EQ(std::get<base::Ref<ui::Image>>(ui::interpolate(oldImage, newImage, 0.25f)).get(),
        oldImage.get());
    EXPECT_EQ(std::get<base::Ref<ui::Image>>(ui::interpolate(oldImage, newImage, 0.75f)).get(),
        newImage.get());
}
