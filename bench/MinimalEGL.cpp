// The smallest program that draws a frame as the game does off-screen: a surfaceless EGL
// display, an OpenGL ES 1 context, a 480 x 320 framebuffer object, one textured quad
// drawn and the frame finished. bench_start times it from exec to its exit beside the
// game's start, as the floor the machine's EGL and driver set for any start.

#include "SurfacelessContext.hpp"

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <cstdio>

// Runs once from top to bottom: it gets a current context, looks up the framebuffer functions,
// builds the render target, draws, waits for the result and reads one pixel back as a check. The
// outcome is the exit status, 0 after the line is printed and 1 for a failure. The early returns
// leave their cleanup to the end of the process.
int main() {
    bench::SurfacelessContext made;
    if (!bench::makeSurfacelessContext(made))
        return 1;
    EGLDisplay const display = made.display;
    EGLContext const context = made.context;
    auto genFramebuffers
        = reinterpret_cast<PFNGLGENFRAMEBUFFERSOESPROC>(eglGetProcAddress("glGenFramebuffersOES"));
    auto bindFramebuffer
        = reinterpret_cast<PFNGLBINDFRAMEBUFFEROESPROC>(eglGetProcAddress("glBindFramebufferOES"));
    auto genRenderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSOESPROC>(
        eglGetProcAddress("glGenRenderbuffersOES"));
    auto bindRenderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFEROESPROC>(
        eglGetProcAddress("glBindRenderbufferOES"));
    auto renderbufferStorage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEOESPROC>(
        eglGetProcAddress("glRenderbufferStorageOES"));
    auto framebufferRenderbuffer = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFEROESPROC>(
        eglGetProcAddress("glFramebufferRenderbufferOES"));
    // A missing extension function comes back as null, so all six are tested before the first is
    // called.
    if (!genFramebuffers || !bindFramebuffer || !genRenderbuffers || !bindRenderbuffer
        || !renderbufferStorage || !framebufferRenderbuffer)
        return 1;
    GLuint framebuffer = 0, colour = 0;
    genFramebuffers(1, &framebuffer);
    bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer);
    genRenderbuffers(1, &colour);
    bindRenderbuffer(GL_RENDERBUFFER_OES, colour);
    // The renderbuffer has no storage until this call, and the framebuffer could not be drawn to
    // without it.
    renderbufferStorage(GL_RENDERBUFFER_OES, GL_RGBA8_OES, 480, 320);
    framebufferRenderbuffer(
        GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, colour);

    glViewport(0, 0, 480, 320);
    glMatrixMode(GL_PROJECTION);
    // One unit is one pixel, with the origin at the lower left.
    glOrthof(0, 480, 0, 320, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char const pixels[4 * 4]
        = {255, 128, 0, 255, 0, 128, 255, 255, 0, 128, 255, 255, 255, 128, 0, 255};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter needs mipmaps; with level 0 alone the texture would be
    // incomplete and the quad drawn untextured.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glEnable(GL_TEXTURE_2D);
    // Strip order: lower left, lower right, upper left, upper right, which makes two triangles
    // covering the target.
    GLfloat const vertices[] = {0, 0, 480, 0, 0, 320, 480, 320};
    GLfloat const coordinates[] = {0, 0, 1, 0, 0, 1, 1, 1};
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // GL keeps only the pointers, so both arrays must live until the draw call.
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFinish();
    // Zeroed so that a read which writes nothing leaves alpha at 0 and fails the test below.
    unsigned char pixel[4] = {};
    glReadPixels(240, 160, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    if (glGetError() != GL_NO_ERROR || pixel[3] != 255)
        return 1;
    std::puts("first frame drawn");
    // Into a pipe stdout is buffered, and without the flush the line would appear only at exit,
    // after the teardown.
    std::fflush(stdout);
    // The context is released first, since destroying a current one is put off until it is no
    // longer current.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglTerminate(display);
    return 0;
}
