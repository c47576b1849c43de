/*
 * Keeps three things in step: the child slots, the quads in the atlas and the index stored in each
 * sprite. Adding inserts a quad at the child's slot and shifts the later indices, while removal
 * only leaves a gap. Compaction closes the gaps through willCompactChildren, which reordering and
 * textureAtlas() rely on. visit sets up the transform and any grid, then draw refreshes dirty
 * sprites and submits the first totalSprites_ quads, which therefore must have no gaps.
 */
#include <engine/AtlasSpriteManager.hpp>
#include <engine/Camera.hpp>
#include <engine/DrawScope.hpp>
#include <engine/GridBase.hpp>
#include <engine/ModelView.hpp>
#include <engine/TextureMgr.hpp>

#include <base/Log.hpp>
#include <base/Verify.hpp>
#include <graphics/GLES.hpp>

#include <algorithm>
#include <optional>
#include <string>

namespace engine {

base::Ref<AtlasSpriteManager> AtlasSpriteManager::spriteManagerWithFile(
    std::string const& file, std::size_t capacity) {
    return spriteManagerWithTexture(TextureMgr::sharedTextureMgr().addImage(file), capacity);
}

base::Ref<AtlasSpriteManager> AtlasSpriteManager::spriteManagerWithTexture(
    base::Ref<Texture2D> texture, std::size_t capacity) {
    return base::make<AtlasSpriteManager>(std::move(texture), capacity);
}

AtlasSpriteManager::AtlasSpriteManager(base::Ref<Texture2D> texture, std::size_t capacity)
    : Outline({255, 255, 255}, 0)
    , textureAtlas_(TextureAtlas::textureAtlasWithTexture(std::move(texture), capacity)) {
    // Reads the texture through textureAtlas_, so the atlas has to exist already.
    updateBlendFunc();
}

AtlasSpriteManager::~AtlasSpriteManager() = default;

base::Ref<AtlasSprite> AtlasSpriteManager::createSpriteWithRect(Rect rect) {
    return AtlasSprite::spriteWithRect(rect, this);
}

AtlasSprite* AtlasSpriteManager::spriteAt(std::size_t position) const {
    // The unchecked cast relies on addChild, which admits nothing but AtlasSprites.
    return static_cast<AtlasSprite*>(children()[position].get());
}

TextureAtlas* AtlasSpriteManager::textureAtlas() const {
    // Main thread only: squeezing the empty places out changes nothing a caller sees.
    if (emptyChildSlots() > 0)
        const_cast<AtlasSpriteManager*>(this)->compactChildren();
    return textureAtlas_.get();
}

// Uses the child's own record of its slot instead of searching. The range check comes before the
// lookup, and the pointer comparison confirms that the slot really contains this child.
bool AtlasSpriteManager::holds(SceneNode const* child) const {
    auto const& slots = childSlots();
    std::size_t slot = child->slotInParent();
    return child->parent() == this && slot < slots.size() && slots[slot].get() == child;
}

void AtlasSpriteManager::renumber(
    std::size_t first, std::size_t last, std::ptrdiff_t expectedShift) {
    for (std::size_t position = first; position <= last && position < children().size();
         ++position) {
        AtlasSprite* sprite = spriteAt(position);
        // A nonzero shift also checks that each sprite's old index was exactly that far from its
        // new position. reorderChild passes 0 because the moved sprite and its neighbours shift by
        // different amounts.
        if (expectedShift != 0) {
            VERIFY_MSG(sprite->atlasIndex() == position + expectedShift,
                "AtlasSpriteManager: index failed");
        }
        sprite->setIndex(position);
    }
}

SceneNode& AtlasSpriteManager::addChild(base::Ref<SceneNode> child, int z, int tag) {
    VERIFY_MSG(child, "Argument must be non-nil");
    auto* sprite = dynamic_cast<AtlasSprite*>(child.get());
    VERIFY_MSG(sprite, "AtlasSpriteManager only supports AtlasSprites as children");
    VERIFY_MSG(!child->parent(), "child already added. It can't be added again");
    // The atlas has to change before the insertion below, since that writes to whichever atlas the
    // sprite watches.
    if (sprite->textureAtlas() != textureAtlas_.get())
        sprite->setTextureAtlas(textureAtlas_.get());
    // totalQuads includes the quads left by removed sprites, so closing the gaps may make enough
    // room. With capacity 29 and three gaps among 29 quads, compaction leaves 26 and the atlas
    // need not grow.
    if (textureAtlas_->totalQuads() >= textureAtlas_->capacity()) {
        compactChildren();
        if (textureAtlas_->totalQuads() >= textureAtlas_->capacity() && !resizeAtlas()) {
            base::logLine("AtlasSpriteManager: the batch holds " + std::to_string(totalSprites_)
                + " sprites, as many as 16-bit indices reach; sprite not added");
            return *this;
        }
    }
    SceneNode::addChild(std::move(child), z, tag);
    // SceneNode chose the slot by z, and the quad must go to the same number. The raw pointer
    // remains usable after the move because the child list now holds the sprite.
    std::size_t index = sprite->slotInParent();
    sprite->insertInAtlasAtIndex(index);
    ++totalSprites_;
    auto const& slots = childSlots();
    // Every later sprite moved up one slot. After an insertion at 2, the sprite now in slot 3
    // still has index 2 and gets 3; empty slots are skipped.
    for (std::size_t slot = index + 1; slot < slots.size(); ++slot) {
        if (auto* later = static_cast<AtlasSprite*>(slots[slot].get())) {
            VERIFY_MSG(later->atlasIndex() + 1 == slot, "AtlasSpriteManager: index failed");
            later->setIndex(slot);
        }
    }
    return *this;
}

void AtlasSpriteManager::removeChild(SceneNode* child, Cleanup cleanup) {
    if (!child || !holds(child))
        return;
    auto* sprite = static_cast<AtlasSprite*>(child);
    // The child list may hold the last reference, and the sprite is still needed after the base
    // class lets go of it.
    base::Ref<SceneNode> keep(child);
    SceneNode::removeChild(child, cleanup);
    sprite->setIndex(AtlasSprite::notInAtlas);
    // The quad stays as the empty place's, unless the place was dropped from the end.
    textureAtlas_->removeQuadsFromIndex(childSlots().size());
    --totalSprites_;
}

// Runs while the slots still show the gaps. From slots A, empty, B, C it copies quad 2 to 1 and
// quad 3 to 2, gives the sprites indices 0, 1 and 2, and cuts the atlas to three quads. Since next
// never passes slot, no quad is overwritten before it has been copied.
void AtlasSpriteManager::willCompactChildren() {
    auto const& slots = childSlots();
    auto quads = textureAtlas_->quads();
    std::size_t next = 0;
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
        auto* sprite = static_cast<AtlasSprite*>(slots[slot].get());
        if (!sprite)
            continue;
        if (slot != next && slot < quads.size())
            quads[next] = quads[slot];
        sprite->setIndex(next);
        ++next;
    }
    textureAtlas_->removeQuadsFromIndex(next);
}

void AtlasSpriteManager::removeChildAtIndex(std::size_t index, Cleanup cleanup) {
    VERIFY_MSG(index < children().size(), "AtlasSpriteManager: index failed");
    removeChild(children()[index].get(), cleanup);
}

void AtlasSpriteManager::removeAllChildrenWithCleanup(Cleanup cleanup) {
    // This copy keeps the sprites alive until their indices are reset. A sprite held elsewhere
    // would otherwise still write into the atlas.
    auto removed = children();
    SceneNode::removeAllChildrenWithCleanup(cleanup);
    for (auto const& child : removed)
        static_cast<AtlasSprite*>(child.get())->setIndex(AtlasSprite::notInAtlas);
    totalSprites_ = 0;
    textureAtlas_->removeAllQuads();
}

void AtlasSpriteManager::reorderChild(SceneNode* child, int z) {
    VERIFY_MSG(child, "Child must be non-nil");
    if (!holds(child))
        return;
    // Without empty places the quads move exactly as the children do.
    compactChildren();
    SceneNode::reorderChild(child, z);
    auto* sprite = static_cast<AtlasSprite*>(child);
    std::size_t now = child->slotInParent();
    // The base class has moved the child, but the sprite still carries its old index, which tells
    // where its quad is now.
    std::size_t before = sprite->atlasIndex();
    if (now == before)
        return;
    textureAtlas_->insertQuadFromIndex(before, now);
    // Only the places between the old and new positions changed. Moving from 1 to 3 renumbers
    // positions 1, 2 and 3.
    renumber(std::min(before, now), std::max(before, now), 0);
}

// Children of equal z are passed over, so a newcomer lands behind them in the list: for z values
// 0, 0, 1, 2 a new z of 1 gives 3. This relies on the list being sorted by z.
std::size_t AtlasSpriteManager::indexForNewChildAtZ(int z) const {
    auto const& list = children();
    auto found
        = std::find_if(list.begin(), list.end(), [z](auto const& c) { return c->zOrder() > z; });
    return static_cast<std::size_t>(found - list.begin());
}

bool AtlasSpriteManager::resizeAtlas() {
    // Adding 4 before the division makes even tiny atlases grow: one quad gives 8 / 3 = 2. The
    // size follows the quads in use, so an atlas with 10 quads and room for 29 computes 14 and
    // returns false.
    std::size_t quantity = std::min(
        (textureAtlas_->totalQuads() * 4 + 4) / 3, std::size_t(TextureAtlas::maxCapacity));
    if (quantity <= textureAtlas_->capacity())
        return false;
    return textureAtlas_->resizeCapacity(quantity);
}

void AtlasSpriteManager::updateBlendFunc() {
    auto* sheet = textureAtlas_->texture();
    // A missing texture is treated like one without premultiplied alpha.
    if (!sheet || !sheet->hasPremultipliedAlpha())
        blendFunc_ = straightAlphaBlendFunc;
}

void AtlasSpriteManager::setTexture(base::Ref<Texture2D> texture) {
    textureAtlas_->setTexture(std::move(texture));
    updateBlendFunc();
}

void AtlasSpriteManager::setTextureAtlas(base::Ref<TextureAtlas> atlas) {
    VERIFY_MSG(atlas, "Argument must be non-nil");
    textureAtlas_ = std::move(atlas);
    // Sprites only watch their atlas, so each must be pointed at the new one; the assignment above
    // may have released the old one.
    for (auto const& child : children())
        static_cast<AtlasSprite*>(child.get())->setTextureAtlas(textureAtlas_.get());
}

void AtlasSpriteManager::visit() {
    if (!visible())
        return;
    // Keeps the manager alive until the visit ends, even if something run during it drops the last
    // other reference.
    base::Ref<SceneNode> self(this);
    graphics::DrawState::Run run;
    ModelView::Saved saved;
    bool gridActive = grid() && grid()->active();
    // The quads move by the CPU's matrix; a camera and a grid work on GL's.
    std::optional<ModelView::OnGL> onGL;
    if (gridActive || hasCamera()) {
        onGL.emplace(ModelView::OnGL::Push::Always);
        if (gridActive) {
            graphics::DrawState::restoreDefaults();
            grid()->beforeDraw();
            transformAncestors();
        }
        transform();
    } else {
        transformOnCpu();
    }
    draw();
    // gridActive was read before drawing, so afterDraw matches the earlier beforeDraw even if the
    // grid has since been switched off. The grid itself is asked for again in case it was removed
    // meanwhile.
    if (gridActive && grid()) {
        graphics::DrawState::restoreDefaults();
        grid()->afterDraw(camera());
        graphics::DrawState::forgetAfterOwnDraw();
    }
}

void AtlasSpriteManager::draw() {
    // Must finish before the outline below saves the first quad, or the outline would use outdated
    // positions.
    for (auto const& child : children()) {
        auto* sprite = static_cast<AtlasSprite*>(child.get());
        if (sprite->dirty())
            sprite->updatePosition();
    }
    if (totalSprites_ == 0)
        return;
    // Each sprite's colour is in its corners, read from the colour array.
    TexturedDrawScope scope(TexturedDrawScope::Colours::PerVertex);

    if (stroke() && textureAtlas_->totalQuads() > 0) {
        graphics::DrawState::setBlendFunc(defaultBlendFunc.src, defaultBlendFunc.dst);
        // This refers to the atlas's own memory, so the changes below alter what gets drawn. Each
        // outline pass submits the whole batch with only this quad moved and recoloured; its alpha
        // is left alone.
        V3F_C4B_T2F_Quad& first = textureAtlas_->quads()[0];
        V3F_C4B_T2F_Quad const saved = first;
        Color3B outline = strokeColor();
        for (auto* corner : {&first.tl, &first.bl, &first.tr, &first.br}) {
            corner->colors.r = outline.r;
            corner->colors.g = outline.g;
            corner->colors.b = outline.b;
        }
        for (auto const& offset : Outline::offsets) {
            float dx = offset[0] * strokeSize(), dy = offset[1] * strokeSize();
            first.tl.vertices
                = {saved.tl.vertices.x + dx, saved.tl.vertices.y + dy, saved.tl.vertices.z};
            first.bl.vertices
                = {saved.bl.vertices.x + dx, saved.bl.vertices.y + dy, saved.bl.vertices.z};
            first.tr.vertices
                = {saved.tr.vertices.x + dx, saved.tr.vertices.y + dy, saved.tr.vertices.z};
            first.br.vertices
                = {saved.br.vertices.x + dx, saved.br.vertices.y + dy, saved.br.vertices.z};
            textureAtlas_->drawNumberOfQuads(totalSprites_);
        }
        // The sprite isn't dirty, so nothing else would rewrite its quad; without this it would
        // stay shifted and in the outline colour. The normal draw then goes over the outline.
        first = saved;
    }

    BlendScope blend(blendFunc_);
    textureAtlas_->drawNumberOfQuads(totalSprites_);
}

}
