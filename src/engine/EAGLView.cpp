/*
 * Gives the game's GL drawing somewhere to go and puts it on the screen. Initialisation first
 * finds a drawable, whose context the view then uses, and builds a framebuffer on it; a layout
 * that finds another pixel size tears the buffers down and builds them again. Frames end in
 * swapBuffers, which checks, presents and reports. While the view is in no window but still holds
 * the screen's drawable, a timer draws the windows by themselves. GL calls act on whichever
 * context is current, so methods that may run under another context switch to the view's own
 * first.
 */
#include <engine/EAGLView.hpp>

#include <base/WeakRef.hpp>
#include <engine/ViewRenderer.hpp>
#include <graphics/GLContext.hpp>
#include <ui/Screen.hpp>
#include <ui/Window.hpp>

#include <cmath>
#include <cstdio>

namespace engine {

namespace {

// The view's diagnostics go to standard output, one line each, flushed so that they
// interleave correctly with anything else the program prints.
template<typename... Args> void print(char const* format, Args... args) {
    std::printf(format, args...);
    std::fflush(stdout);
}

// How often the platform's compositor shows the windows: the display's refresh.
constexpr double displayRefreshInterval = 1.0 / 60;

// Whole pixels let layoutSubviews compare sizes with == without a fractional scale causing
// needless rebuilds: 320.4 becomes 320.
Size rounded(Size size) {
    return {std::round(size.width), std::round(size.height)};
}

}

base::Ref<EAGLView> EAGLView::initWithFrame(Rect frame) {
    return initWithFrame(frame, graphics::ColorFormat::RGB565, 0, false);
}

base::Ref<EAGLView> EAGLView::initWithFrame(Rect frame, graphics::ColorFormat format) {
    return initWithFrame(frame, format, 0, false);
}

base::Ref<EAGLView> EAGLView::initWithFrame(
    Rect frame, graphics::ColorFormat format, GLenum depthFormat, bool preserveBackbuffer) {
    auto view = base::make<EAGLView>(Passkey {}, frame, format, depthFormat, preserveBackbuffer);
    // The order matters: _createSurface dereferences the drawable that makeContext finds. When
    // either fails, the view is dropped here and its destructor returns a drawable taken from the
    // screen.
    if (!view->makeContext(frame) || !view->_createSurface())
        return nullptr;
    return view;
}

EAGLView::EAGLView(
    Passkey, Rect frame, graphics::ColorFormat format, GLenum depthFormat, bool preserveBackbuffer)
    : ui::View(frame)
    , _format(format)
    , _depthFormat(depthFormat)
    , retainedBacking_(preserveBackbuffer) {
    setOpaque(true);
}

bool EAGLView::makeContext(Rect frame) {
    drawable_ = ui::Screen::mainScreen().takeSurface();
    // Remembered because only a drawable taken from the screen is given back in the destructor,
    // and only such a view draws the windows alone.
    drawableFromScreen_ = bool(drawable_);
    if (!drawable_) {
        Size size = rounded(frame.size);
        graphics::SurfaceOptions options;
        options.widthPoints = int(size.width);
        options.heightPoints = int(size.height);
        options.title = "EAGLView";
        drawable_ = graphics::Surface::createHeadless(options);
        if (!drawable_)
            return false;
    }
    // Set before _createSurface asks the drawable for renderbuffer storage.
    drawable_->setDrawableFormat(_format);
    return true;
}

// Tears down in dependency order: the timer, then the renderer's textures and the buffers, which
// need the drawable's context, and last the drawable itself.
EAGLView::~EAGLView() {
    if (windowsAloneTimer_)
        windowsAloneTimer_->invalidate();
    if (!drawable_)
        return;
    if (viewRenderer_) {
        // The renderer's textures live in this view's context: delete them there.
        auto* context = &drawable_->context();
        auto* oldContext = graphics::GLContext::currentContext();
        if (oldContext != context)
            graphics::GLContext::setCurrentContext(context);
        viewRenderer_.reset();
        if (oldContext != context)
            graphics::GLContext::setCurrentContext(oldContext);
    }
    // All three names are 0 after a failed creation, and there is then nothing to delete.
    if (_framebuffer || _renderbuffer || _depthBuffer)
        _destroySurface();
    if (drawableFromScreen_)
        ui::Screen::mainScreen().giveBack(drawable_.get());
}

graphics::GLContext* EAGLView::context() const {
    return drawable_ ? &drawable_->context() : nullptr;
}

float EAGLView::contentScaleFactor() const {
    return drawable_ ? drawable_->scale() : 1.0f;
}

// The bounds are in points and the result in pixels: 480 x 320 at scale 1.5 gives 720 x 480.
Size EAGLView::layerSize() const {
    float scale = contentScaleFactor();
    Size size = bounds().size;
    return rounded({size.width * scale, size.height * scale});
}

bool EAGLView::_createSurface() {
    auto& context = drawable_->context();
    if (!graphics::GLContext::setCurrentContext(&context))
        return false;
    Size newSize = layerSize();

    GLint oldRenderbuffer = 0;
    GLint oldFramebuffer = 0;
    // Read after the context switch, since bindings belong to a context; they are put back further
    // down.
    glGetIntegerv(GL_RENDERBUFFER_BINDING_OES, &oldRenderbuffer);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &oldFramebuffer);

    glGenRenderbuffersOES(1, &_renderbuffer);
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, _renderbuffer);
    // On failure _size keeps its old value, so a later layout at the new size still sees a
    // difference and tries again.
    if (!context.renderbufferStorage(GL_RENDERBUFFER_OES, *drawable_)) {
        glDeleteRenderbuffersOES(1, &_renderbuffer);
        _renderbuffer = 0;
        glBindRenderbufferOES(GL_RENDERBUFFER_OES, GLuint(oldRenderbuffer));
        return false;
    }
    // The drawable gives storage of the size it was made with, which is the layer's size for
    // a view that matches its screen; the depth buffer takes the same size, since a
    // framebuffer whose attachments differ in size is incomplete.
    GLint storageWidth = 0;
    GLint storageHeight = 0;
    glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &storageWidth);
    glGetRenderbufferParameterivOES(
        GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &storageHeight);

    glGenFramebuffersOES(1, &_framebuffer);
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, _framebuffer);
    glFramebufferRenderbufferOES(
        GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, _renderbuffer);

    // Binding the depth buffer replaces the colour one as the current renderbuffer, so the storage
    // size has to be read before this.
    if (_depthFormat) {
        glGenRenderbuffersOES(1, &_depthBuffer);
        glBindRenderbufferOES(GL_RENDERBUFFER_OES, _depthBuffer);
        glRenderbufferStorageOES(GL_RENDERBUFFER_OES, _depthFormat, storageWidth, storageHeight);
        glFramebufferRenderbufferOES(
            GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, _depthBuffer);
    }

    _size = newSize;
    // Only the first creation sets the viewport and scissor and leaves the new framebuffer bound
    // regardless of the old binding. Later ones leave both rectangles alone, so after a resize the
    // drawing code has to set them itself.
    if (!_hasBeenCurrent) {
        glViewport(0, 0, GLsizei(newSize.width), GLsizei(newSize.height));
        glScissor(0, 0, GLsizei(newSize.width), GLsizei(newSize.height));
        _hasBeenCurrent = true;
    } else if (oldFramebuffer != 0 && glIsFramebufferOES(GLuint(oldFramebuffer))) {
        // After a resize the framebuffer that was bound is usually the one just destroyed
        // (the binding then reads 0); binding that again would send every later frame
        // nowhere, so the new framebuffer stays bound unless another one was in use.
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, GLuint(oldFramebuffer));
    }
    // Often 0 after a resize, as the old buffer was deleted. swapBuffers binds the colour
    // renderbuffer itself, so presenting does not depend on this binding.
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, GLuint(oldRenderbuffer));

    // A GL error is only reported; the creation still counts as successful.
    if (GLenum error = graphics::gles::takeError(); error != GL_NO_ERROR)
        print("OpenGL error 0x%04X in %s\n", unsigned(error), "-[EAGLView _createSurface]");

    // Told last, when _size and the bindings are settled, so that the delegate can read the new
    // surfaceSize().
    if (_delegate)
        _delegate->didResizeEAGLSurfaceForView(this);
    return true;
}

// Needs a drawable. The names are zeroed because the destructor and drawWindowsAlone test them to
// learn whether buffers exist.
void EAGLView::_destroySurface() {
    auto* context = &drawable_->context();
    auto* oldContext = graphics::GLContext::currentContext();
    if (oldContext != context)
        graphics::GLContext::setCurrentContext(context);

    if (_depthFormat) {
        glDeleteRenderbuffersOES(1, &_depthBuffer);
        _depthBuffer = 0;
    }
    glDeleteRenderbuffersOES(1, &_renderbuffer);
    _renderbuffer = 0;
    glDeleteFramebuffersOES(1, &_framebuffer);
    _framebuffer = 0;

    // Deletion had to happen in the view's context, so another one that was current comes back
    // only now.
    if (oldContext != context)
        graphics::GLContext::setCurrentContext(oldContext);
    else
        graphics::GLContext::setCurrentContext(nullptr);
}

// After a rebuild the view's context is current, whichever one was before, because _createSurface
// does not switch back.
void EAGLView::layoutSubviews() {
    Size newSize = layerSize();
    if (!_autoresize || newSize == _size)
        return;
    _destroySurface();
    // _destroySurface leaves _size alone, so the old size can still be printed here.
    char message[160];
    std::snprintf(message, sizeof message, "Resizing surface from %fx%f to %fx%f", _size.width,
        _size.height, newSize.width, newSize.height);
    print("%s: %s\n", "-[EAGLView layoutSubviews]", message);
    _createSurface();
}

void EAGLView::setAutoresizesEAGLSurface(bool autoresize) {
    _autoresize = autoresize;
    // Catches up with size changes that were ignored while the flag was off.
    if (_autoresize)
        layoutSubviews();
}

void EAGLView::setCurrentContext() {
    auto* context = &drawable_->context();
    if (!graphics::GLContext::setCurrentContext(context))
        print("Failed to set current context %p in %s\n", static_cast<void*>(context),
            "-[EAGLView setCurrentContext]");
}

bool EAGLView::isCurrentContext() const {
    return drawable_->context().isCurrent();
}

// Clears whatever context is current, even one that is not this view's.
void EAGLView::clearCurrentContext() {
    if (!graphics::GLContext::setCurrentContext(nullptr))
        print("Failed to clear current context in %s\n", "-[EAGLView clearCurrentContext]");
}

void EAGLView::drawWindowsOver(graphics::Size screenSize) {
    drawWindowsOver(screenSize, ViewRenderer::screenCover(screenSize));
}

void EAGLView::drawWindowsOver(graphics::Size screenSize, ScreenCover const& cover) {
    if (!drawable_)
        return;
    // Made on the first draw; until then windowsShowLastFrame answers false, which makes the
    // caller draw.
    if (!viewRenderer_)
        viewRenderer_ = std::make_unique<ViewRenderer>();
    viewRenderer_->renderWindows(screenSize, cover);
}

bool EAGLView::windowsShowLastFrame(ScreenCover const& cover) const {
    return drawable_ && viewRenderer_ && viewRenderer_->showsLastFrame(cover);
}

bool EAGLView::presentSameFrame() {
    return drawable_ && drawable_->presentSameFrame();
}

// A view on an off-screen surface never counts as alone, since its windows would not reach the
// screen.
void EAGLView::didMoveToWindow() {
    bool alone = !window() && drawableFromScreen_;
    if (!alone) {
        // Moving the timer out empties the member, so drawsWindowsAlone() turns false and leaving
        // the window again later starts a fresh timer.
        if (auto timer = std::move(windowsAloneTimer_))
            timer->invalidate();
        return;
    }
    // Already running: a second timer would draw every refresh twice.
    if (windowsAloneTimer_)
        return;
    windowsAloneTimer_ = foundation::Timer::scheduledTimer(
        displayRefreshInterval,
        [view = base::WeakRef<EAGLView>(this)](foundation::Timer&) {
            if (auto strong = view.strong())
                strong->drawWindowsAlone();
        },
        true);
}

void EAGLView::drawWindowsAlone() {
    // Without a framebuffer, as after a failed rebuild, the tick is skipped and the timer keeps
    // running.
    if (!drawable_ || !_framebuffer)
        return;
    auto* context = &drawable_->context();
    auto* oldContext = graphics::GLContext::currentContext();
    if (oldContext != context && !graphics::GLContext::setCurrentContext(context)) {
        print("Failed to set current context %p in %s\n", static_cast<void*>(context),
            "-[EAGLView drawWindowsAlone]");
        return;
    }
    // This runs from a timer between other drawing, so the viewport is saved. The framebuffer
    // binding is not: the view's own stays bound.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, _framebuffer);
    glViewport(0, 0, GLsizei(_size.width), GLsizei(_size.height));
    glClear(GL_COLOR_BUFFER_BIT | (_depthBuffer ? GL_DEPTH_BUFFER_BIT : 0));
    drawWindowsOver(ui::Screen::mainScreen().bounds().size);
    // Has to come before the context is switched back, or it would change the other context's
    // viewport.
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    swapBuffers();
    if (oldContext && oldContext != context)
        graphics::GLContext::setCurrentContext(oldContext);
}

// An incomplete framebuffer or a GL error is printed and the frame is presented anyway.
void EAGLView::swapBuffers() {
    auto* context = &drawable_->context();
    auto* oldContext = graphics::GLContext::currentContext();
    // The framebuffer is checked in the view's own context: asked in another context (or in
    // none), the answer would be about some other framebuffer.
    if (oldContext != context)
        graphics::GLContext::setCurrentContext(context);

    GLenum status = glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES);
    if (status != GL_FRAMEBUFFER_COMPLETE_OES)
        print("Framebuffer status 0x%04X\n", unsigned(status));

    // GL keeps an error until it is asked for, so this also reports errors left by the frame's
    // earlier drawing.
    if (GLenum error = graphics::gles::takeError(); error != GL_NO_ERROR)
        print("OpenGL error 0x%04X in %s\n", unsigned(error), "-[EAGLView swapBuffers]");

    // Presenting takes the renderbuffer bound at that moment, which may be the depth buffer or
    // none. The colour buffer stays bound afterwards.
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, _renderbuffer);
    if (!context->presentRenderbuffer(GL_RENDERBUFFER_OES))
        print("Failed to swap renderbuffer in %s\n", "-[EAGLView swapBuffers]");

    if (oldContext && oldContext != context)
        graphics::GLContext::setCurrentContext(oldContext);
}

// Scales by the buffers' real size, not the layer's, so it stays right while automatic resizing is
// off. With bounds of 320 x 480 and buffers of 640 x 960, (160, 120) becomes (320, 240). The
// bounds must not be empty, as their size is the divisor.
Point EAGLView::convertPointFromViewToSurface(Point point) const {
    Rect bounds = this->bounds();
    return {(point.x - bounds.origin.x) / bounds.size.width * _size.width,
        (point.y - bounds.origin.y) / bounds.size.height * _size.height};
}

// The bounds' origin is subtracted from the position only; width and height are merely scaled.
Rect EAGLView::convertRectFromViewToSurface(Rect rect) const {
    Rect bounds = this->bounds();
    return {{(rect.origin.x - bounds.origin.x) / bounds.size.width * _size.width,
                (rect.origin.y - bounds.origin.y) / bounds.size.height * _size.height},
        {rect.size.width * _size.width / bounds.size.width,
            rect.size.height * _size.height / bounds.size.height}};
}

// Touches are passed on unconverted in all four phases; a delegate that wants buffer pixels can
// use convertPointFromViewToSurface.
void EAGLView::touchesBegan(ui::TouchSet const& touches, ui::Event* event) {
    if (touchDelegate_)
        touchDelegate_->touchesBegan(touches, event);
}

void EAGLView::touchesMoved(ui::TouchSet const& touches, ui::Event* event) {
    if (touchDelegate_)
        touchDelegate_->touchesMoved(touches, event);
}

void EAGLView::touchesEnded(ui::TouchSet const& touches, ui::Event* event) {
    if (touchDelegate_)
        touchDelegate_->touchesEnded(touches, event);
}

void EAGLView::touchesCancelled(ui::TouchSet const& touches, ui::Event* event) {
    if (touchDelegate_)
        touchDelegate_->touchesCancelled(touches, event);
}

}
