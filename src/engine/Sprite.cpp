/*
 * Gives a texture node its picture from a file, an image or a ready texture; the three factories
 * meet in spriteWithTexture. Frames chosen later, directly or by animation name, end in setTexture
 * as well. The animations live in a map that is made only when first needed.
 */
#include <engine/Sprite.hpp>
#include <engine/TextureMgr.hpp>

#include <base/Log.hpp>
#include <base/Verify.hpp>
#include <graphics/Image.hpp>

namespace engine {

base::Ref<Sprite> Sprite::spriteWithFile(std::string const& file) {
    return spriteWithTexture(TextureMgr::sharedTextureMgr().addImage(file));
}

base::Ref<Sprite> Sprite::spriteWithCGImage(graphics::Image const& image) {
    auto& manager = TextureMgr::sharedTextureMgr();
    return spriteWithTexture(manager.addCGImage(image));
}

base::Ref<Sprite> Sprite::spriteWithTexture(base::Ref<Texture2D> texture) {
    auto sprite = base::make<Sprite>();
    sprite->setTexture(std::move(texture));
    return sprite;
}

void Sprite::setDisplayFrame(base::Object* frame) {
    if (!frame) {
        setTexture(nullptr);
        return;
    }
    if (auto* texture = dynamic_cast<Texture2D*>(frame))
        setTexture(base::Ref<Texture2D>(texture));
}

void Sprite::setDisplayFrame(std::string const& animationName, std::size_t index) {
    // This makes the map even if the name turns out to be missing, so animations() is no longer
    // null afterwards, though it may be empty.
    auto& animations = ensureAnimations();
    auto found = animations.find(animationName);
    Texture2D* frame = found == animations.end() ? nullptr : found->second->textureAt(index);
    if (!frame) {
        base::logLine("Sprite: no frame " + std::to_string(index) + " in the animation \""
            + animationName + "\"");
        return;
    }
    setTexture(base::Ref<Texture2D>(frame));
}

bool Sprite::isFrameDisplayed(base::Object* frame) const {
    // Without the null test, a null frame would count as displayed on a sprite that has no
    // texture.
    return frame && frame == texture();
}

base::Object* Sprite::displayFrame() const {
    return texture();
}

void Sprite::addAnimation(base::Ref<Animation> animation) {
    VERIFY_MSG(animation, "Argument must be non-nil");
    ensureAnimations()[animation->name()] = std::move(animation);
}

Animation* Sprite::animationByName(std::string const& name) const {
    // A plain lookup does not make the map, so asking leaves a sprite without animations as it
    // was.
    if (!animations_)
        return nullptr;
    auto found = animations_->find(name);
    return found == animations_->end() ? nullptr : found->second.get();
}

std::map<std::string, base::Ref<Animation>>& Sprite::ensureAnimations() {
    if (!animations_)
        animations_ = std::make_unique<std::map<std::string, base::Ref<Animation>>>();
    return *animations_;
}

}
