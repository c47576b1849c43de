/*
 * Tracks which surface-owned context is current on each thread, and takes a colour renderbuffer
 * from allocation to presentation. Switching goes through the surface's native calls, and
 * setCurrentContext moves the tracked pointer only after those succeed. renderbufferStorage
 * records the bound renderbuffer in the surface and presentRenderbuffer accepts only that one, so
 * storage has to be given before the first present.
 */
#include <graphics/DrawState.hpp>
#include <graphics/GLContext.hpp>
#include <graphics/Surface.hpp>

#include <base/Log.hpp>

namespace graphics {

namespace {

// Borrowed, not owned: the destructor clears it when it names the dying context.
thread_local GLContext* tracked = nullptr;

}

GLContext::GLContext(Surface& surface)
    : surface_(surface) {
}

GLContext::~GLContext() {
    if (tracked == this)
        tracked = nullptr;
    // A context made later may reuse texture names this one had bound.
    DrawState::forget();
}

bool GLContext::setCurrentContext(GLContext* context) {
    // The record of the draw state describes the context that was current.
    DrawState::forget();
    if (!context) {
        // With nothing tracked this succeeds without asking the window system, so a context that
        // other code made current stays current.
        if (tracked && !tracked->surface_.clearNativeCurrent())
            return false;
        tracked = nullptr;
        return true;
    }
    if (!context->surface_.makeNativeCurrent())
        return false;
    tracked = context;
    return true;
}

GLContext* GLContext::currentContext() {
    // Someone may have switched contexts behind our back; trust the window system.
    if (tracked && !tracked->surface_.isNativeCurrent())
        tracked = nullptr;
    return tracked;
}

bool GLContext::isCurrent() const {
    return currentContext() == this;
}

bool GLContext::renderbufferStorage(GLenum target, Surface& drawable) {
    if (&drawable != &surface_) {
        base::logLine("renderbufferStorage: a context takes storage only from its own surface");
        return false;
    }
    if (target != GL_RENDERBUFFER_OES || !isCurrent()) {
        base::logLine("renderbufferStorage: needs GL_RENDERBUFFER_OES and the context current");
        return false;
    }
    GLint bound = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING_OES, &bound);
    if (bound == 0) {
        base::logLine("renderbufferStorage: no renderbuffer is bound");
        return false;
    }
    // Drops errors left by earlier calls, so that the check below blames only the storage call.
    gles::takeError();
    GLenum format = surface_.drawableFormat() == ColorFormat::RGB565 ? GL_RGB565_OES : GL_RGBA8_OES;
    glRenderbufferStorageOES(target, format, surface_.pixelWidth(), surface_.pixelHeight());
    if (gles::checkError("renderbufferStorage") != GL_NO_ERROR)
        return false;
    // Recorded only once GL has accepted the storage, because presentRenderbuffer compares the
    // bound name with this one.
    surface_.drawableRenderbuffer_ = GLuint(bound);
    return true;
}

bool GLContext::presentRenderbuffer(GLenum target) {
    if (target != GL_RENDERBUFFER_OES || !isCurrent()) {
        base::logLine("presentRenderbuffer: needs GL_RENDERBUFFER_OES and the context current");
        return false;
    }
    GLint bound = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING_OES, &bound);
    if (bound == 0 || GLuint(bound) != surface_.drawableRenderbuffer_) {
        base::logLine(
            "presentRenderbuffer: the bound renderbuffer has no storage from the surface");
        return false;
    }
    if (!surface_.presentNative(GLuint(bound)))
        return false;
    // A refused present leaves both the count and the lost mark as they were.
    ++surface_.presentedFrames_;
    surface_.frameLost_ = false;
    return true;
}

}
