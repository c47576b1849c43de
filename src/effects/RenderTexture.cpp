/*
 * Redirects GL drawing into a texture by swapping the framebuffer binding. The constructor builds
 * the texture, the framebuffer and the sprite that shows the result; begin remembers the bound
 * framebuffer in oldFBO_ and end binds it again. clear and getUIImageFromBuffer make their own
 * begin and end pair, and saveBuffer gets its pixels through the latter. As oldFBO_ holds a single
 * binding, these calls belong outside a begin and end pair of the same object; inside one, the
 * object's own framebuffer would be recorded as the one to return to.
 */
#include <effects/RenderTexture.hpp>

#include <base/Exception.hpp>
#include <base/Log.hpp>
#include <engine/Sprite.hpp>
#include <engine/Texture2D.hpp>
#include <foundation/AtomicFile.hpp>
#include <foundation/Sandbox.hpp>
#include <graphics/DrawState.hpp>

#include <vector>

namespace effects {

base::Ref<RenderTexture> RenderTexture::renderTextureWithWidth(int width, int height) {
    return base::make<RenderTexture>(width, height);
}

RenderTexture::RenderTexture(int width, int height) {
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &oldFBO_);
    // A width or height of zero or less counts as 0 and gives the minimum of 8; a request of 100
    // by 300 doubles up to 512.
    unsigned side = 8;
    while (side < unsigned(width > 0 ? width : 0) || side < unsigned(height > 0 ? height : 0))
        side *= 2;
    std::vector<std::uint8_t> zeros(std::size_t(side) * side * 4, 0);
    texture_ = engine::Texture2D::initWithData(
        zeros, engine::Texture2DPixelFormat::RGBA8888, side, side, {float(width), float(height)});
    glGenFramebuffersOES(1, &fbo_);
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, fbo_);
    glFramebufferTexture2DOES(
        GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, texture_->name(), 0);
    GLenum status = glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES);
    if (status != GL_FRAMEBUFFER_COMPLETE_OES) {
        // The destructor does not run when a constructor throws, so the old binding is restored
        // and the framebuffer deleted by hand.
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, GLuint(oldFBO_));
        glDeleteFramebuffersOES(1, &fbo_);
        fbo_ = 0;
        throw base::Exception("Render Texture", "Could not attach texture to framebuffer");
    }
    sprite_ = engine::Sprite::spriteWithTexture(texture_);
    sprite_->setScaleY(-1);
    SceneNode::addChild(sprite_);
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, GLuint(oldFBO_));
}

RenderTexture::~RenderTexture() {
    removeAllChildrenWithCleanup(engine::Cleanup::Yes);
    if (fbo_)
        glDeleteFramebuffersOES(1, &fbo_);
}

void RenderTexture::begin() {
    // Quads held back for a draw go to the framebuffer they were drawn for.
    graphics::DrawState::issueHeldDraws();
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &oldFBO_);
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, fbo_);
    glDisable(GL_DITHER);
}

void RenderTexture::end() {
    // Held quads belong to the texture and must be issued while its framebuffer is still bound.
    graphics::DrawState::issueHeldDraws();
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, GLuint(oldFBO_));
}

void RenderTexture::clear(float r, float g, float b, float a) {
    begin();
    GLfloat previous[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, previous);
    // glClear obeys the colour mask, and an earlier clear left alpha off, so without this line the
    // texture's alpha would keep its old values.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glClearColor(previous[0], previous[1], previous[2], previous[3]);
    end();
}

graphics::Image RenderTexture::getUIImageFromBuffer() {
    engine::Size size = texture_->contentSize();
    int width = int(size.width), height = int(size.height);
    if (width <= 0 || height <= 0)
        return {};
    graphics::Image::Pixels pixels(std::size_t(width) * std::size_t(height) * 4);
    begin();
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // Rows of four-byte pixels need no padding at alignment 4. At 8, 3-pixel rows of 12 bytes
    // would start 16 bytes apart and overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    end();
    // GL rows run from the bottom; the image's from the top.
    graphics::Image image(width, height, graphics::Image::Format::RGBA8,
        graphics::AlphaInfo::PremultipliedLast, std::move(pixels));
    image.flipVertically();
    return image;
}

bool RenderTexture::saveBuffer(std::string const& name, int format) {
    auto folders = foundation::Sandbox::searchPathForDirectoriesInDomains(
        foundation::Sandbox::Directory::Documents);
    if (folders.empty())
        return false;
    auto path = foundation::Sandbox::safeJoin(folders.front(), name);
    if (!path) {
        base::logLine("RenderTexture: refusing to save outside the documents folder: " + name);
        return false;
    }
    auto image = getUIImageFromBuffer();
    // A format other than ImageFormatPNG, known or not, is written as JPEG.
    auto bytes = format == ImageFormatPNG ? image.encodePNG() : image.encodeJPEG(1.0f);
    if (!bytes)
        return false;
    return foundation::AtomicFile::write(*path, *bytes);
}

}
