#pragma once

#include "Compare.hpp"

#include <graphics/GLES.hpp>
#include <graphics/Surface.hpp>

namespace bench {

// One headless OpenGL ES 1.1 context of that size, current, drawing into a framebuffer of
// its own with the viewport over all of it: what a benchmark of frames drawn off-screen
// draws into. A program without it would measure nothing, so its lack ends the program.
inline base::Ref<graphics::Surface> headlessTarget(int width, int height) {
    auto surface = graphics::Surface::createHeadless({width, height, 1, "bench"});
    require(surface.get() != nullptr, "a headless OpenGL ES 1.1 context");
    GLuint renderbuffer = 0, framebuffer = 0;
    glGenRenderbuffersOES(1, &renderbuffer);
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, renderbuffer);
    require(surface->context().renderbufferStorage(GL_RENDERBUFFER_OES, *surface),
        "storage for the framebuffer");
    glGenFramebuffersOES(1, &framebuffer);
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
    glFramebufferRenderbufferOES(
        GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, renderbuffer);
    require(glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES,
        "a complete framebuffer");
    glViewport(0, 0, width, height);
    return surface;
}

}
