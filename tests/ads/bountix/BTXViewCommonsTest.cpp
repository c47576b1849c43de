/*
 * Checks the numbered view effects and the colour settings kept by BTXViewCommons. Effects run on
 * views of a small parent and child tree while a manual clock is stepped, so the animated state
 * can be read at the start, half way and after the end without real waiting. Effect and colour
 * settings live in one shared object, so what one test sets can still be there for a later one,
 * and some expectations need the untouched or default value. The animation calls are static and
 * take view, effect and duration as arguments.
 */
#include <ads/bountix/BTXViewCommons.hpp>

#include <foundation/Clock.hpp>
#include <foundation/RunLoop.hpp>
#include <support/LogCapture.hpp>
#include <ui/Animator.hpp>
#include <ui/View.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using ads::bountix::BTXViewCommons;

namespace {

class BTXViewCommonsTest : public ::testing::Test {
protected:
    // The page transitions run on the superview, so the view needs a parent before an effect is
    // started.
    BTXViewCommonsTest() { parent->addSubview(view); }

    // Moves the clock on and lets the run loop fire what fell due.
    void advance(double seconds) {
        clock->advance(seconds);
        // The condition never holds, so the loop runs up to its short limit and timers made due by
        // the clock step get their turn.
        foundation::RunLoop::main().runUntil([] { return false; }, 0.001);
    }

    static BTXViewCommons& commons() { return BTXViewCommons::sharedObject(); }

    // Declared before the views, so the manual clock is in place before they are created and goes
    // away after them.
    foundation::ScopedManualClock clock;
    base::Ref<ui::View> parent = ui::View::create({0, 0, 320, 480});
    base::Ref<ui::View> view = ui::View::create({10, 20, 300, 400});
};

TEST_F(BTXViewCommonsTest, EachEffectHasItsReverseAndTheDurationFollows) {
    struct Case {
        int effect;
        int reverse;
        float duration;
    };
    // Effects 0 to 4 reverse to the number five higher, 10 and 11 reverse to each other, and 12
    // and 14 to the next number. The others, unknown numbers such as 16 and -7 included, fall back
    // to 5. Only -1 means no effect and has no duration; another negative number still gets 0.4.
    Case const cases[] {
        {-1, -1, 0.0f},
        {0, 5, 0.4f},
        {1, 6, 0.4f},
        {2, 7, 0.4f},
        {3, 8, 0.4f},
        {4, 9, 0.4f},
        {5, 5, 0.4f},
        {7, 5, 0.4f},
        {9, 5, 0.4f},
        {10, 11, 0.4f},
        {11, 10, 0.4f},
        {12, 13, 0.4f},
        {13, 5, 0.4f},
        {14, 15, 0.4f},
        {15, 5, 0.4f},
        {16, 5, 0.4f},
        {-7, 5, 0.4f},
    };
    // Has to come before the loop, whose last case leaves a duration of 0.4 in the shared object.
    EXPECT_EQ(commons().getTransitionDelay(), 0.0f) << "no effect set yet";
    for (auto const& c : cases) {
        commons().setTransitionEffect(c.effect);
        EXPECT_EQ(commons().getCurrentTransitionEffect(), c.effect);
        EXPECT_EQ(commons().getReverseTransitionEffect(), c.reverse) << "effect " << c.effect;
        EXPECT_FLOAT_EQ(commons().getTransitionDelay(), c.duration) << "effect " << c.effect;
    }
}

// Where the view is at the start, half way (the ease is symmetric) and at the end of
// an effect of 0.4 s.
TEST_F(BTXViewCommonsTest, SlideEffectsMoveTheFrameByItsOwnSize) {
    struct Case {
        int effect;
        graphics::Point start;
        graphics::Point half;
        graphics::Point end;
    };
    // The offset is the view's own width or height, not the parent's. For effect 0 the start is 20
    // + 400 = 420 and half way is 220; for effect 2 it is 10 - 300 = -290, then -140. Effects 5 to
    // 8 run the same paths outwards, and the unknown 99 acts like 0.
    Case const cases[] {
        {0, {10, 420}, {10, 220}, {10, 20}},
        {99, {10, 420}, {10, 220}, {10, 20}},
        {1, {10, -380}, {10, -180}, {10, 20}},
        {2, {-290, 20}, {-140, 20}, {10, 20}},
        {3, {310, 20}, {160, 20}, {10, 20}},
        {5, {10, 20}, {10, 220}, {10, 420}},
        {6, {10, 20}, {10, -180}, {10, -380}},
        {7, {10, 20}, {-140, 20}, {-290, 20}},
        {8, {10, 20}, {160, 20}, {310, 20}},
    };
    for (auto const& c : cases) {
        // Effects 5 to 8 finish away from the starting place, so animations and frame are both put
        // back before the next case.
        ui::Animator::reset();
        view->setFrame({10, 20, 300, 400});
        BTXViewCommons::animateBTXView(view.get(), c.effect, 0.4f);
        auto at = [&] { return view->presentation().frame().origin; };
        EXPECT_NEAR(at().x, c.start.x, 0.5) << "effect " << c.effect;
        EXPECT_NEAR(at().y, c.start.y, 0.5) << "effect " << c.effect;
        advance(0.2);
        EXPECT_NEAR(at().x, c.half.x, 0.5) << "effect " << c.effect;
        EXPECT_NEAR(at().y, c.half.y, 0.5) << "effect " << c.effect;
        // Brings the total to 0.45 s, a little past the 0.4 s duration, so the end value does not
        // hang on exact rounding.
        advance(0.25);
        EXPECT_NEAR(at().x, c.end.x, 0.5) << "effect " << c.effect;
        EXPECT_NEAR(at().y, c.end.y, 0.5) << "effect " << c.effect;
        EXPECT_EQ(view->frame().size, (graphics::Size {300, 400}));
    }
}

TEST_F(BTXViewCommonsTest, FadeEffectsMoveTheAlpha) {
    struct Case {
        int effect;
        float start;
        float end;
    };
    for (auto const& c : {Case {4, 0, 1}, Case {9, 1, 0}}) {
        // An alpha that is neither 0 nor 1 shows that the effect sets its own starting value
        // instead of going on from the current one.
        view->setAlpha(0.3f);
        BTXViewCommons::animateBTXView(view.get(), c.effect, 0.4f);
        EXPECT_NEAR(view->presentation().alpha, c.start, 1e-3);
        advance(0.2);
        EXPECT_NEAR(view->presentation().alpha, 0.5, 1e-2);
        advance(0.25);
        EXPECT_NEAR(view->presentation().alpha, c.end, 1e-3);
        EXPECT_EQ(view->frame(), (graphics::Rect {10, 20, 300, 400}));
    }
}

TEST_F(BTXViewCommonsTest, GrowStartsAfterAShortWaitAndShrinkEndsInvisible) {
    BTXViewCommons::animateBTXView(view.get(), 10, 0.4f);
    EXPECT_EQ(view->presentation().alpha, 0.0f);
    EXPECT_TRUE(view->transform().isIdentity()) << "nothing scales before the wait";
    // The wait is over within this step and the animation has only just begun, so the view is at
    // scale 0.01 and still invisible. The next 0.4 s then cover the whole duration.
    advance(0.05);
    EXPECT_NEAR(view->presentation().transform.a, 0.01f, 1e-4);
    EXPECT_NEAR(view->presentation().alpha, 0, 1e-3);
    advance(0.4);
    EXPECT_TRUE(view->presentation().transform.isIdentity());
    EXPECT_NEAR(view->presentation().alpha, 1, 1e-3);

    BTXViewCommons::animateBTXView(view.get(), 11, 0.4f);
    // Shrinking has no wait: had it begun only when the loop ran after this step, the scale would
    // still be 1 here and the end would not be reached at 0.45 s.
    advance(0.2);
    auto const half = view->presentation();
    EXPECT_GT(half.transform.a, 0.01f);
    EXPECT_LT(half.transform.a, 1.0f);
    advance(0.25);
    EXPECT_NEAR(view->presentation().transform.a, 0.01f, 1e-4);
    EXPECT_NEAR(view->presentation().alpha, 0, 1e-3);
}

TEST_F(BTXViewCommonsTest, NoEffectAndNoViewMoveNothing) {
    BTXViewCommons::animateBTXView(view.get(), -1, 0.4f);
    // Effect 0 would move a real view, so here it is the null view alone that stops the animation.
    BTXViewCommons::animateBTXView(nullptr, 0, 0.4f);
    EXPECT_EQ(ui::Animator::shared().runningAnimationCount(), 0u);
    EXPECT_EQ(view->frame(), (graphics::Rect {10, 20, 300, 400}));
    EXPECT_EQ(view->alpha(), 1.0f);
}

TEST_F(BTXViewCommonsTest, PageTransitionsRunOnTheSuperviewAndTheHidingOnesTakeTheViewAway) {
    struct Case {
        int effect;
        ui::TransitionState::Kind kind;
        bool removes;
    };
    Case const cases[] {
        {12, ui::TransitionState::Kind::FlipFromRight, false},
        {13, ui::TransitionState::Kind::FlipFromLeft, true},
        {14, ui::TransitionState::Kind::CurlDown, false},
        {15, ui::TransitionState::Kind::CurlUp, true},
    };
    for (auto const& c : cases) {
        ui::Animator::reset();
        // Effects 13 and 15 take the view out of its parent, so it is added again for the next
        // case. The fixture's own reference keeps it alive in between.
        parent->addSubview(view);
        BTXViewCommons::animateBTXView(view.get(), c.effect, 0.4f);
        // Only a quarter of the duration has passed, so the transition is still registered on the
        // parent, and a hiding effect has already removed the view.
        advance(0.1);
        auto const transition = ui::Animator::shared().transition(*parent);
        ASSERT_TRUE(transition.has_value()) << "effect " << c.effect;
        EXPECT_EQ(transition->kind, c.kind) << "effect " << c.effect;
        EXPECT_EQ(view->superview() == nullptr, c.removes) << "effect " << c.effect;
    }
}

TEST_F(BTXViewCommonsTest, ColourComponentsOutOfRangeFallBackToTheDefault) {
    struct Case {
        int red, green, blue;
        int code;
        ui::Color colour;
        bool logged;
    };
    auto const fallback = BTXViewCommons::defaultColor();
    // Red is the high byte: 255, 54, 90 are FF, 36, 5A and give 0xFF365A. Black is valid and its
    // code 0 is not taken for an unset colour. One component outside 0 to 255 discards all three.
    Case const cases[] {
        {255, 54, 90, 0xFF365A, ui::Color::colorWithBytes(255, 54, 90), false},
        {0, 0, 0, 0, ui::Color::colorWithBytes(0, 0, 0), false},
        {256, 0, 0, BTXViewCommons::DefaultColorCode, fallback, true},
        {-1, 0, 0, BTXViewCommons::DefaultColorCode, fallback, true},
        {0, 300, 0, BTXViewCommons::DefaultColorCode, fallback, true},
        {0, 0, -5, BTXViewCommons::DefaultColorCode, fallback, true},
    };
    for (auto const& c : cases) {
        // A fresh capture for each case keeps an earlier case's message from counting for a later
        // one.
        test::LogCapture log;
        commons().setUserDefinedColorWithRed(c.red, c.green, c.blue);
        EXPECT_EQ(commons().getUserDefinedColorCode(), c.code) << c.red << "," << c.green;
        EXPECT_EQ(commons().getUserDefinedColor(), c.colour) << c.red << "," << c.green;
        EXPECT_EQ(log.contains("Invalid value of color Red/Blue/Green picking library's default"),
            c.logged);
    }
}

TEST_F(BTXViewCommonsTest, ColourFromAnIntegerAndTheDefaults) {
    // Holds only while the shared colour is unset or back at the default; the test before this one
    // ends on a rejected colour, which leaves the default.
    EXPECT_EQ(commons().getUserDefinedColorCode(), BTXViewCommons::DefaultColorCode);
    EXPECT_EQ(commons().getUserDefinedColor(), ui::Color::colorWithBytes(14, 44, 76));
    // The code comes back whole, but the colour uses only the low three bytes: FF, 36, 5A give
    // 255, 54, 90, and the leading 12 has no effect on it.
    commons().setUserdefinedColorWithIntValue(0x12FF365A);
    EXPECT_EQ(commons().getUserDefinedColorCode(), 0x12FF365A);
    EXPECT_EQ(commons().getUserDefinedColor(), ui::Color::colorWithBytes(255, 54, 90));
    commons().setUserdefinedColorWithIntValue(-1);
    EXPECT_EQ(commons().getUserDefinedColorCode(), BTXViewCommons::DefaultColorCode)
        << "a code of -1 reads as the default";
}

}
