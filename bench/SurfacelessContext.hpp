#pragma once

// A surfaceless EGL display with an OpenGL ES 1 context made current on it, as the game makes
// its own off screen: for the benchmarks' small GL programs (MinimalEGL.cpp, DriverHolder.cpp).

#define EGL_NO_X11 1
#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace bench {

struct SurfacelessContext {
    EGLDisplay display {EGL_NO_DISPLAY};
    EGLContext context {EGL_NO_CONTEXT};
};

// The display and the context, current; false when either could not be made.
inline bool makeSurfacelessContext(SurfacelessContext& made) {
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay)
        return false;
    made.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (made.display == EGL_NO_DISPLAY || !eglInitialize(made.display, nullptr, nullptr))
        return false;
    eglBindAPI(EGL_OPENGL_ES_API);
    EGLint const configAttributes[]
        = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    if (!eglChooseConfig(made.display, configAttributes, &config, 1, &count) || count < 1)
        return false;
    EGLint const contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
    made.context = eglCreateContext(made.display, config, EGL_NO_CONTEXT, contextAttributes);
    return made.context != EGL_NO_CONTEXT
        && eglMakeCurrent(made.display, EGL_NO_SURFACE, EGL_NO_SURFACE, made.context);
}

}
