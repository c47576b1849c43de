/*
 * Moves views on and off the screen by numbered effects and keeps the tint colour that the offer
 * screens share. One show effect fixes three settings: the effect itself, the one that undoes it
 * and the duration, so a view can be brought in and later taken out the same way. The animation
 * code reads none of these settings; it takes the effect and duration as arguments and uses the
 * shared object only to own the delayed half of effect 10. The colour is held both as a packed
 * number and as a ui::Color, and both setters write the two together.
 */
#include <ads/bountix/BTXViewCommons.hpp>

#include <ads/bountix/BTXLog.hpp>
#include <base/Ref.hpp>
#include <base/SharedInstance.hpp>
#include <foundation/Perform.hpp>
#include <ui/View.hpp>

namespace ads::bountix {

namespace {

graphics::Rect moved(graphics::Rect frame, float dx, float dy) {
    frame.origin.x += dx;
    frame.origin.y += dy;
    return frame;
}

// Applies change inside one begin/commit block of duration seconds.
template<typename Change> void animate(float duration, Change change) {
    ui::View::beginAnimations();
    ui::View::setAnimationDuration(duration);
    change();
    ui::View::commitAnimations();
}

// The transition is set on the superview, since the change it draws is a child coming or going, so
// view must already have been added. The superview may hold the last reference to view; keep stops
// removeFromSuperview from destroying it inside the block.
void pageTransition(
    ui::View& view, ui::AnimationTransition transition, float duration, bool removeView) {
    base::Ref<ui::View> keep(&view);
    animate(duration, [&] {
        ui::View::setAnimationTransition(transition, view.superview(), true);
        if (removeView)
            view.removeFromSuperview();
    });
}

}

BTXViewCommons& BTXViewCommons::sharedObject() {
    return base::SharedInstance<BTXViewCommons>::get();
}

void BTXViewCommons::resetShared() {
    base::SharedInstance<BTXViewCommons>::reset();
}

void BTXViewCommons::tearDownShared(BTXViewCommons& commons) {
    foundation::cancelPreviousPerformRequests(&commons);
}

// Not symmetric: apart from 10 and 11, which swap, only show effects have an entry. Effect 1 gives
// 6, but 6 falls to the default and gives 5.
int BTXViewCommons::reverseOf(int effect) {
    switch (effect) {
    case -1:
        return -1;
    case 0:
        return 5;
    case 1:
        return 6;
    case 2:
        return 7;
    case 3:
        return 8;
    case 4:
        return 9;
    case 10:
        return 11;
    case 11:
        return 10;
    case 12:
        return 13;
    case 14:
        return 15;
    default:
        return 5;
    }
}

// Until the first call the reverse effect and the delay are both 0, so even effect 0 must be set
// here to get its reverse 5 and its 0.4 s.
void BTXViewCommons::setTransitionEffect(int effect) {
    currentTransitionEffect_ = effect;
    reverseTransitionEffect_ = reverseOf(effect);
    transitionDelay_ = effect == -1 ? 0.0f : float(EffectDuration);
}

// Entering effects end at the frame the view had on the call; leaving effects 5 to 8 leave it
// moved away. A 320 wide view at x 0 ends effect 7 at x -320, and effect 2 would then run from
// -640 back to -320, so the frame must be set again before the next show.
void BTXViewCommons::animateBTXView(ui::View* view, int effect, float duration) {
    if (!view || effect == -1)
        return;
    auto const start = view->frame();
    auto const w = start.size.width;
    auto const h = start.size.height;
    switch (effect) {
    case 1:
    case 2:
    case 3: {
        float dx = effect == 2 ? -w : effect == 3 ? w : 0;
        float dy = effect == 1 ? -h : 0;
        view->setFrame(moved(start, dx, dy));
        animate(duration, [&] { view->setFrame(start); });
        break;
    }
    case 4:
        view->setAlpha(0);
        animate(duration, [&] { view->setAlpha(1); });
        break;
    case 5:
    case 6:
    case 7:
    case 8: {
        float dx = effect == 7 ? -w : effect == 8 ? w : 0;
        float dy = effect == 5 ? h : effect == 6 ? -h : 0;
        view->setFrame(start);
        animate(duration, [&] { view->setFrame(moved(start, dx, dy)); });
        break;
    }
    case 9:
        view->setAlpha(1);
        animate(duration, [&] { view->setAlpha(0); });
        break;
    case 10: {
        // Hidden at once, so the view is not seen at full size during the wait.
        view->setAlpha(0);
        base::Ref<ui::View> keep(view);
        // The scaling is applied on top of the view's own transform, so a turned view grows and
        // ends turned.
        auto const transform = view->transform();
        // The second half waits on the shared object, so a reset drops it.
        foundation::performAfterDelay(
            &sharedObject(),
            [keep, transform, duration] {
                // Set outside the animation block, so the growth starts from one hundredth of the
                // size instead of animating down to it.
                keep->setTransform(transform.scaled(0.01f, 0.01f));
                keep->setAlpha(0);
                animate(duration, [&] {
                    keep->setTransform(transform);
                    keep->setAlpha(1);
                });
            },
            ExpandDelay);
        break;
    }
    case 11: {
        auto const transform = view->transform();
        view->setTransform(transform);
        view->setAlpha(1);
        animate(duration, [&] {
            view->setTransform(transform.scaled(0.01f, 0.01f));
            view->setAlpha(0);
        });
        break;
    }
    case 12:
        pageTransition(*view, ui::AnimationTransition::FlipFromRight, duration, false);
        break;
    case 13:
        pageTransition(*view, ui::AnimationTransition::FlipFromLeft, duration, true);
        break;
    case 14:
        pageTransition(*view, ui::AnimationTransition::CurlDown, duration, false);
        break;
    case 15:
        pageTransition(*view, ui::AnimationTransition::CurlUp, duration, true);
        break;
    default:
        view->setFrame(moved(start, 0, h));
        animate(duration, [&] { view->setFrame(start); });
        break;
    }
}

// One component out of range rejects all three and resets both fields. 14, 44, 76 packs to 14 *
// 65536 + 44 * 256 + 76 = 928844, which is 0x0E2C4C.
void BTXViewCommons::setUserDefinedColorWithRed(int red, int green, int blue) {
    auto inRange = [](int value) { return value >= 0 && value <= 255; };
    if (inRange(red) && inRange(green) && inRange(blue)) {
        primaryColorCode_ = red * 65536 + green * 256 + blue;
        userDefinedColor_ = ui::Color::colorWithBytes(red, green, blue);
        return;
    }
    BTXLog::logWithLevel(
        BTXLog::Error, "Invalid value of color Red/Blue/Green picking library's default");
    primaryColorCode_ = DefaultColorCode;
    userDefinedColor_ = defaultColor();
}

void BTXViewCommons::setUserdefinedColorWithIntValue(int value) {
    primaryColorCode_ = value;
    // Unsigned, so the shifts work on plain bits for a negative value too. 0xFF8000 splits into
    // 255, 128 and 0.
    auto const bits = unsigned(value);
    userDefinedColor_ = ui::Color::colorWithBytes(
        int((bits >> 16) & 0xFF), int((bits >> 8) & 0xFF), int(bits & 0xFF));
}

ui::Color BTXViewCommons::getUserDefinedColor() {
    if (!userDefinedColor_) {
        BTXLog::logWithLevel(
            BTXLog::Error, "PrimaryColor Tag not properly configured, so picking default color");
        userDefinedColor_ = defaultColor();
    }
    return *userDefinedColor_;
}

int BTXViewCommons::getUserDefinedColorCode() {
    if (primaryColorCode_ == -1)
        primaryColorCode_ = DefaultColorCode;
    return primaryColorCode_;
}

}
