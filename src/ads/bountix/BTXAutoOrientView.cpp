/*
 * Lays out, turns and draws a box that follows the status bar's orientation. Construction
 * registers for two notifications: a device rotation leads to an animated sizeToFitOrientation,
 * and the close notification takes the box off its superview. sizeToFitOrientation records the
 * orientation it laid out, and later rotations are compared with that. Drawing stands apart:
 * drawRect fills a path that addRoundedRect builds.
 */
#include <ads/bountix/BTXAutoOrientView.hpp>

#include <foundation/NotificationCenter.hpp>
#include <ui/Application.hpp>
#include <ui/Orientation.hpp>
#include <ui/Screen.hpp>
#include <ui/Window.hpp>

#include <cmath>

namespace ads::bountix {

using ui::applicationFrame;
using ui::statusBarOrientation;

BTXAutoOrientView::BTXAutoOrientView(graphics::Rect frame)
    : ui::View(frame)
    , orientation_(statusBarOrientation()) {
    setBackgroundColor(ui::Color::clearColor());
    setOpaque(false);
    setAutoresizesSubviews(true);
    setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    setContentMode(ui::ContentMode::Redraw);
    addObservers();
}

base::Ref<BTXAutoOrientView> BTXAutoOrientView::init() {
    auto view = base::make<BTXAutoOrientView>(graphics::Rect {0, 0, 321, 481});
    // Replaces the constructor's flexible width and height, so the box keeps its size and only its
    // margins stretch.
    view->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin
        | ui::Autoresizing::FlexibleRightMargin | ui::Autoresizing::FlexibleTopMargin
        | ui::Autoresizing::FlexibleBottomMargin);
    return view;
}

base::Ref<BTXAutoOrientView> BTXAutoOrientView::initWithFrame(graphics::Rect frame) {
    return base::make<BTXAutoOrientView>(frame);
}

BTXAutoOrientView::~BTXAutoOrientView() {
    // The centre never holds an observer that has gone.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void BTXAutoOrientView::show() {
    // Content goes in before the layout. The layout leaves the transform alone here, since it is
    // set below once the view has been offered to a window.
    load();
    sizeToFitOrientation(false);
    auto& application = ui::Application::sharedApplication();
    ui::Window* window = application.keyWindow();
    if (!window) {
        auto windows = application.windows();
        window = windows.empty() ? nullptr : windows.front();
    }
    if (window)
        window->addSubview(base::Ref<ui::View>(this));
    setTransform(transformForOrientation());
    // A close withdraws both observers, so a box shown again has to register anew.
    addObservers();
}

void BTXAutoOrientView::addObservers() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The callbacks hold no reference to the view, so the destructor has to withdraw them.
    center.addObserver(
        this, ShowBoxNotification, [this](auto const&) { showBoxCloseNotification(); });
    center.addObserver(
        this, DeviceOrientationNotification, [this](auto const&) { deviceOrientationDidChange(); });
}

void BTXAutoOrientView::removeObservers() {
    foundation::NotificationCenter::defaultCenter().removeObserver(
        this, DeviceOrientationNotification);
}

void BTXAutoOrientView::showBoxCloseNotification() {
    // The superview may hold the last reference, so the view is kept alive until the method ends.
    base::Ref<BTXAutoOrientView> keep(this);
    foundation::NotificationCenter::defaultCenter().removeObserver(this, ShowBoxNotification);
    removeObservers();
    removeFromSuperview();
}

void BTXAutoOrientView::postDismissCleanup() {
    base::Ref<BTXAutoOrientView> keep(this);
    // Withdraws the rotation observer only; the one for ShowBoxNotification stays until a close or
    // the destructor.
    removeObservers();
    removeFromSuperview();
}

bool BTXAutoOrientView::shouldReactToOrientation(int orientation) const {
    return orientation != orientation_ && orientation >= 1 && orientation <= 4;
}

graphics::AffineTransform BTXAutoOrientView::transformForOrientation() {
    return ui::transformForOrientationIn(ui::Screen::mainScreen().bounds().size,
        ui::InterfaceOrientation(statusBarOrientation()), ui::LandscapeLeftAngle::MinusQuarterTurn);
}

void BTXAutoOrientView::sizeToFitOrientation(bool withTransform) {
    // The frame is set on an unturned view, because a frame set under a rotation would not give
    // the intended bounds. The turn is put back at the end.
    if (withTransform)
        setTransform(graphics::AffineTransform::identity());
    auto const app = applicationFrame();
    orientation_ = statusBarOrientation();
    float const w = std::floor(app.size.width);
    float const h = std::floor(app.size.height);
    // A box lying on its side swaps its measures: an application frame of 320 by 480 gives a box
    // 480 wide and 320 high, which covers 320 by 480 again after the quarter turn.
    if (ui::liesOnItsSide(orientation_, ui::Screen::mainScreen().bounds().size))
        setFrame({0, 0, h, w});
    else
        setFrame({0, 0, w, h});
    // Setting the frame left the box at the origin, so the centre comes after it. An application
    // frame of 320 by 460 at (0, 20) gives the centre (160, 250).
    setCenter({app.origin.x + std::ceil(app.size.width / 2),
        app.origin.y + std::ceil(app.size.height / 2)});
    if (withTransform)
        setTransform(transformForOrientation());
}

void BTXAutoOrientView::deviceOrientationDidChange() {
    // The status bar decides, not the device: a rotation notice that leaves the status bar as it
    // was changes nothing.
    if (!shouldReactToOrientation(statusBarOrientation()))
        return;
    base::Ref<BTXAutoOrientView> self(this);
    ui::View::animateWithDuration(
        OrientationChangeDuration, [self] { self->sizeToFitOrientation(true); });
}

void BTXAutoOrientView::drawRect(ui::GraphicsContext& context, graphics::Rect rect) {
    drawRect(context, rect, ui::Color::colorWithRed(0, 0, 0, 0), BoxRadius);
}

void BTXAutoOrientView::drawRect(ui::GraphicsContext& context, graphics::Rect rect,
    std::optional<ui::Color> fill, float radius) {
    if (!fill)
        return;
    // Saving the state keeps the fill colour from leaking into the caller's later drawing.
    context.saveGState();
    context.setFillColor(*fill);
    if (radius == 0) {
        context.fillRect(rect);
    } else {
        addRoundedRect(context, rect, radius);
        context.fillPath();
    }
    context.restoreGState();
}

void BTXAutoOrientView::addRoundedRect(
    ui::GraphicsContext& context, graphics::Rect rect, float radius) {
    context.beginPath();
    context.saveGState();
    // Kept apart because the other branch divides by the radius.
    if (radius == 0) {
        context.translateCTM(rect.origin.x, rect.origin.y);
        context.addRect({0, 0, rect.size.width, rect.size.height});
    } else {
        // Half a point in, so the edge falls on the middle of a pixel.
        graphics::Rect const r {
            rect.origin.x + 1, rect.origin.y + 1, rect.size.width - 1, rect.size.height - 1};
        context.translateCTM(r.origin.x - 0.5f, r.origin.y - 0.5f);
        // One unit now equals the radius, so each corner is an arc of radius 1. For a 100 by 50
        // rect at the origin and radius 10, w is 9.9 and h is 4.9, and the outline runs from 0.5
        // to 99.5 across and from 0.5 to 49.5 down.
        context.scaleCTM(radius, radius);
        float const w = r.size.width / radius;
        float const h = r.size.height / radius;
        // Starts halfway along the right side. Each arc rounds one corner and heads for the middle
        // of the next side, and closePath draws the last stretch back to the start.
        context.moveToPoint(w, h / 2);
        context.addArcToPoint(w, h, w / 2, h, 1);
        context.addArcToPoint(0, h, 0, h / 2, 1);
        context.addArcToPoint(0, 0, w / 2, 0, 1);
        context.addArcToPoint(w, 0, w, h / 2, 1);
    }
    context.closePath();
    // Undoes the translation and scale only; points already added to the path keep their places.
    context.restoreGState();
}

}
