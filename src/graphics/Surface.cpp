/*
 * Picks and creates a drawing surface, and holds what both kinds share: the GL context, the size
 * in pixels, reading pixels back and the event queue. Creation checks the size first, then hands
 * over to the headless or the window kind. A context must be attached before presenting or
 * reading, and detached before the base destructor runs. Injected pointer events wait in the queue
 * until the next poll, which returns them ahead of native ones.
 */
#include <graphics/HeadlessSurface.hpp>
#include <graphics/Surface.hpp>
#include <graphics/WindowSurface.hpp>

#include <base/Log.hpp>
#include <base/Verify.hpp>

#include <cmath>
#include <cstdlib>

namespace graphics {

namespace {

// A variable that is set but empty counts as unset.
bool isSet(char const* name) {
    auto const* value = std::getenv(name);
    return value && *value;
}

int pixels(int points, float scale) {
    return int(std::lround(double(points) * scale));
}

}

SurfaceKind Surface::chooseSurface(bool headlessRequested) {
    if (headlessRequested || (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")))
        return SurfaceKind::Headless;
    return SurfaceKind::Window;
}

base::Ref<Surface> Surface::create(SurfaceKind kind, SurfaceOptions const& options) {
    // The order matters: the finite and upper limit checks come before pixels(), so its conversion
    // to int cannot overflow. The last two checks catch sides that round to nothing: 1 point at
    // scale 0.4 is positive, yet gives 0 pixels.
    bool sane = options.widthPoints > 0 && options.heightPoints > 0 && options.scale > 0
        && std::isfinite(options.scale)
        && options.widthPoints * double(options.scale) <= Image::maxSide
        && options.heightPoints * double(options.scale) <= Image::maxSide
        && pixels(options.widthPoints, options.scale) > 0
        && pixels(options.heightPoints, options.scale) > 0;
    if (!sane) {
        base::logLine("Cannot make a drawing surface of " + std::to_string(options.widthPoints)
            + " x " + std::to_string(options.heightPoints) + " points at scale "
            + std::to_string(options.scale) + ": sides run from 1 to "
            + std::to_string(Image::maxSide) + " pixels");
        return nullptr;
    }
    if (kind == SurfaceKind::Headless)
        return HeadlessSurface::create(options);
    return WindowSurface::create(options);
}

base::Ref<Surface> Surface::createHeadless(SurfaceOptions const& options) {
    return create(SurfaceKind::Headless, options);
}

base::Ref<Surface> Surface::createWindow(SurfaceOptions const& options) {
    return create(SurfaceKind::Window, options);
}

Surface::Surface(SurfaceOptions const& options)
    : options_(options)
    , pixelWidth_(pixels(options.widthPoints, options.scale))
    , pixelHeight_(pixels(options.heightPoints, options.scale))
    , translator_(options.scale) {
}

Surface::~Surface() {
    // The kinds detach in their own destructors, while their native context still exists.
    VERIFY(!context_);
}

void Surface::attachContext() {
    VERIFY(!context_);
    context_ = std::make_unique<GLContext>(*this);
    GLContext::setCurrentContext(context_.get());
}

void Surface::detachContext() {
    if (!context_)
        return;
    // The context is made non-current before it is destroyed, so the current context never points
    // at a deleted object. Calling this again does nothing.
    if (context_->isCurrent())
        GLContext::setCurrentContext(nullptr);
    context_.reset();
}

bool Surface::presentSameFrame() {
    // A frame can be repeated only if one was presented before and it has not been lost. The
    // repeat counts as a presented frame, though nothing is drawn here.
    if (frameLost_ || presentedFrames_ == 0)
        return false;
    ++presentedFrames_;
    return true;
}

bool Surface::present() {
    return context_->presentRenderbuffer(GL_RENDERBUFFER_OES);
}

std::optional<Image> Surface::readPixels() const {
    return readPixels(0, 0, pixelWidth_, pixelHeight_);
}

std::optional<Image> Surface::readPixels(int x, int y, int width, int height) const {
    // The GL calls below act on whichever context is current, so with another one they would read
    // the wrong framebuffer.
    if (!context_->isCurrent()) {
        base::logLine("readPixels: the surface's context is not current");
        return std::nullopt;
    }
    if (width <= 0 || height <= 0 || width > Image::maxSide || height > Image::maxSide) {
        base::logLine("readPixels: an empty or oversized rectangle");
        return std::nullopt;
    }
    GLenum status = glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES);
    if (status != GL_FRAMEBUFFER_COMPLETE_OES) {
        base::logLine(
            "readPixels: the framebuffer is not complete (status " + gles::errorName(status) + ")");
        return std::nullopt;
    }
    GLint alphaBits = 0;
    glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    Image::Pixels data(std::size_t(width) * 4 * std::size_t(height));
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    // Rows of 4-byte pixels need no padding at alignment 4, which matches the buffer. At 8, a 3 x
    // 2 read would take 16 + 12 = 28 bytes, more than the 24 allocated. The caller's setting is
    // put back before the error is looked at, so both ways out restore it.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Takes an error left by earlier calls, so that the check below reports on this read.
    gles::takeError();
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, data.data());
    GLenum error = gles::checkError("readPixels");
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    if (error != GL_NO_ERROR)
        return std::nullopt;
    Image image(width, height, Image::Format::RGBA8,
        alphaBits > 0 ? AlphaInfo::Last : AlphaInfo::NoneSkipLast, std::move(data));
    // GL hands rows over from the bottom.
    image.flipVertically();
    return image;
}

std::vector<Event> Surface::pollEvents() {
    // Queued events go first, then the native ones are added behind them.
    std::vector<Event> events(
        std::make_move_iterator(queued_.begin()), std::make_move_iterator(queued_.end()));
    queued_.clear();
    pollNative(events);
    return events;
}

void Surface::pushEvent(Event event) {
    queued_.push_back(std::move(event));
}

void Surface::injectPointer(PointerEvent::Phase phase, float x, float y, double timestamp) {
    // The translator may give no event for a pointer step; then nothing is queued.
    if (auto event = translator_.pointer(phase, x, y, timestamp))
        queued_.push_back(*event);
}

bool Surface::playPointer(PointerEvent::Phase phase, float x, float y, double timestamp) {
    // True means the native side played the step; false means it went through the translator to
    // the queue instead.
    if (playNativePointer(phase, x, y))
        return true;
    injectPointer(phase, x, y, timestamp);
    return false;
}

}
