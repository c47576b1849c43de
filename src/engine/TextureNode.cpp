#include <engine/DrawScope.hpp>
#include <engine/TextureNode.hpp>

#include <graphics/GLES.hpp>

namespace engine {

namespace {

// Whether drawing with a colour of alpha 0 (which makes the source alpha 0 wherever the
// texture is) leaves the target exactly as it was: the source factor must give 0
// (SRC_ALPHA or ZERO, or ONE with a black colour) and the target factor 1.
bool drawsNothingAtZeroAlpha(BlendFunc blend, Color3B colour) {
    bool sourceAdds = blend.src != GL_SRC_ALPHA && blend.src != GL_ZERO
        && !(blend.src == GL_ONE && colour.r == 0 && colour.g == 0 && colour.b == 0);
    bool keepsTarget = blend.dst == GL_ONE_MINUS_SRC_ALPHA || blend.dst == GL_ONE;
    return !sourceAdds && keepsTarget;
}

}

base::Ref<TextureNode> TextureNode::node() {
    return base::make<TextureNode>();
}

TextureNode::TextureNode()
    : Outline({0, 0, 0}, 1.0f) {
    setAnchorPoint({0.5f, 0.5f});
}

TextureNode::~TextureNode() = default;

void TextureNode::setTexture(base::Ref<Texture2D> texture) {
    texture_ = std::move(texture);
    setContentSize(texture_ ? texture_->contentSize() : Size {});
    bool premultiplied = texture_ && texture_->hasPremultipliedAlpha();
    if (!premultiplied)
        blendFunc_ = straightAlphaBlendFunc;
    opacityModifyRGB_ = premultiplied;
}

void TextureNode::setOpacity(std::uint8_t opacity) {
    opacity_ = opacity;
    if (opacityModifyRGB_)
        color_ = {opacity, opacity, opacity};
}

void TextureNode::draw() {
    if (!texture_)
        return;
    // A node faded out to nothing (a loading screen's background left behind the salon,
    // a hidden bubble) still goes through the whole pipeline when drawn; skip it when
    // the drawing could not change a pixel. Its outline, if any, draws at the same
    // alpha: through the node's blend in the outline's colour, or SRC_ALPHA, ONE.
    if (opacity_ == 0 && drawsNothingAtZeroAlpha(blendFunc_, color_)
        && (!stroke() || !outlineTexture_ || drawsNothingAtZeroAlpha(blendFunc_, strokeColor())))
        return;
    // The colour goes with the corners, so that sprites of different colours share a draw.
    TexturedDrawScope scope(TexturedDrawScope::Colours::PerVertex);
    BlendScope blend(blendFunc_);

    if (stroke()) {
        Color3B outline = strokeColor();
        float size = strokeSize();
        if (outlineTexture_) {
            outlineTexture_->drawAtPoint({0, 0}, {outline.r, outline.g, outline.b, opacity_});
        } else {
            Color4B const faint {outline.r, outline.g, outline.b, GLubyte(opacity_ >> 2)};
            graphics::DrawState::setBlendFunc(GL_SRC_ALPHA, GL_ONE);
            for (auto const& offset : Outline::offsets)
                texture_->drawAtPoint({offset[0] * size, offset[1] * size}, faint);
        }
    }

    // The record skips it when the outline left it as it is.
    graphics::DrawState::setBlendFunc(blendFunc_.src, blendFunc_.dst);
    texture_->drawAtPoint({0, 0}, {color_.r, color_.g, color_.b, opacity_});
}

}
