/*
 * Keeps an array of quads with a matching array of 16-bit indices and draws a leading run of the
 * quads over one texture. The factories lead through the constructor to resizeCapacity, which
 * sizes both arrays and has fillIndices write the index pattern; setQuads replaces the quads and
 * refills the indices too. Both arrays always follow capacity_ (one quad and six indices a place),
 * and totalQuads_ stays within it. The edits only move quads, since the indices depend on place
 * alone. Both public draws meet in drawFirstQuads, which also feeds a counter shared by all
 * atlases.
 */
#include <engine/Describe.hpp>
#include <engine/HeldQuads.hpp>
#include <engine/TextureAtlas.hpp>
#include <engine/TextureMgr.hpp>

#include <graphics/DrawState.hpp>

#include <base/Log.hpp>
#include <base/Verify.hpp>

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

namespace engine {

namespace {

// Relaxed ordering is enough for this counter, because no other data is published through it.
std::atomic<std::uint64_t> drawCalls {0};

}

base::Ref<TextureAtlas> TextureAtlas::textureAtlasWithFile(
    std::string const& file, std::size_t capacity) {
    return textureAtlasWithTexture(TextureMgr::sharedTextureMgr().addImage(file), capacity);
}

base::Ref<TextureAtlas> TextureAtlas::textureAtlasWithTexture(
    base::Ref<Texture2D> texture, std::size_t capacity) {
    return base::make<TextureAtlas>(std::move(texture), capacity);
}

TextureAtlas::TextureAtlas(base::Ref<Texture2D> texture, std::size_t capacity)
    : texture_(std::move(texture)) {
    // Clamping first means that a request for 20000 quads gives an atlas of 16384, where
    // resizeCapacity alone would refuse it and leave the capacity at 0.
    if (!resizeCapacity(std::min(capacity, maxCapacity)))
        base::logLine("TextureAtlas: not enough memory");
}

void TextureAtlas::fillIndices() {
    indices_.resize(capacity_ * 6);
    for (std::size_t i = 0; i < capacity_; ++i) {
        // The cast cannot wrap while the capacity is at most maxCapacity: the last quad, 16383,
        // starts at 65532 and its fourth corner is 65535, the largest 16-bit value. Quad 2 gets 8,
        // 9, 10, 11, 10, 9.
        auto base = static_cast<GLushort>(i * 4);
        GLushort* six = indices_.data() + i * 6;
        six[0] = base;
        six[1] = base + 1;
        six[2] = base + 2;
        six[3] = base + 3;
        six[4] = base + 2;
        six[5] = base + 1;
    }
}

void TextureAtlas::updateQuad(V3F_C4B_T2F_Quad const& quad, std::size_t index) {
    VERIFY_MSG(index < capacity_, "updateQuadWithTexture: Invalid index");
    // Writing index 5 with two quads in use makes the total 6, so places 2 to 4 count as used with
    // whatever the buffer holds there.
    totalQuads_ = std::max(totalQuads_, index + 1);
    quads_[index] = quad;
}

// A full atlas of 30 grows to (30 * 4 + 4) / 3 = 41 places; the added 4 lets one of capacity 0
// grow to 1.
bool TextureAtlas::insertQuad(V3F_C4B_T2F_Quad const& quad, std::size_t index) {
    VERIFY_MSG(index <= totalQuads_, "updateQuadWithTexture: Invalid index");
    // Moving the later quads up needs one free place past the last one.
    if (totalQuads_ == capacity_ && !resizeCapacity((totalQuads_ * 4 + 4) / 3))
        return false;
    VERIFY_MSG(index < capacity_, "updateQuadWithTexture: Invalid index");
    // Source and target overlap with the target higher, so the copy runs from the end; a forward
    // copy would overwrite quads before they were moved.
    std::copy_backward(quads_.begin() + static_cast<std::ptrdiff_t>(index),
        quads_.begin() + static_cast<std::ptrdiff_t>(totalQuads_),
        quads_.begin() + static_cast<std::ptrdiff_t>(totalQuads_ + 1));
    quads_[index] = quad;
    ++totalQuads_;
    return true;
}

void TextureAtlas::insertQuadFromIndex(std::size_t from, std::size_t to) {
    VERIFY_MSG(
        from < totalQuads_ && to < totalQuads_, "insertQuadFromIndex:atIndex: Invalid index");
    if (from == to)
        return;
    auto first = quads_.begin();
    // Moving 1 to 3 in A B C D E rotates B C D into C D B; moving 3 to 1 rotates it into D B C.
    // Quads outside the two places stay put.
    if (from < to)
        std::rotate(first + static_cast<std::ptrdiff_t>(from),
            first + static_cast<std::ptrdiff_t>(from + 1),
            first + static_cast<std::ptrdiff_t>(to + 1));
    else
        std::rotate(first + static_cast<std::ptrdiff_t>(to),
            first + static_cast<std::ptrdiff_t>(from),
            first + static_cast<std::ptrdiff_t>(from + 1));
}

void TextureAtlas::removeQuadAtIndex(std::size_t index) {
    VERIFY_MSG(index < totalQuads_, "removeQuadAtIndex: Invalid index");
    // The target lies below the source, so a forward copy is right here. The old last place keeps
    // its stale quad, now past the total.
    std::copy(quads_.begin() + static_cast<std::ptrdiff_t>(index + 1),
        quads_.begin() + static_cast<std::ptrdiff_t>(totalQuads_),
        quads_.begin() + static_cast<std::ptrdiff_t>(index));
    --totalQuads_;
}

bool TextureAtlas::resizeCapacity(std::size_t capacity) {
    if (capacity == capacity_)
        return true;
    if (capacity > maxCapacity) {
        base::logLine("TextureAtlas: a capacity of " + std::to_string(capacity)
            + " quads is more than 16-bit indices reach");
        return false;
    }
    try {
        quads_.resize(capacity);
        quads_.shrink_to_fit();
        totalQuads_ = std::min(totalQuads_, capacity);
        capacity_ = capacity;
        fillIndices();
    } catch (std::bad_alloc const&) {
        base::logLine("TextureAtlas: not enough memory");
        // The failure may come after the quads were resized and capacity_ was set but before the
        // indices grew, so both arrays and both counts are cleared together to agree again.
        quads_ = {};
        indices_ = {};
        totalQuads_ = 0;
        capacity_ = 0;
        return false;
    }
    return true;
}

void TextureAtlas::setQuads(std::vector<V3F_C4B_T2F_Quad> quads) {
    if (quads.size() > maxCapacity) {
        base::logLine("TextureAtlas: " + std::to_string(quads.size())
            + " quads are more than 16-bit indices reach; the rest are dropped");
        quads.resize(maxCapacity);
    }
    quads_ = std::move(quads);
    capacity_ = quads_.size();
    // The total is only ever lowered here: an atlas with 2 quads in use that is given 5 still has
    // 2 in use.
    totalQuads_ = std::min(totalQuads_, capacity_);
    fillIndices();
}

void TextureAtlas::drawNumberOfQuads(std::size_t n) const {
    drawFirstQuads(n, nullptr);
}

void TextureAtlas::drawNumberOfQuads(std::size_t n, Color4B colour) const {
    drawFirstQuads(n, &colour);
}

void TextureAtlas::drawFirstQuads(std::size_t n, Color4B const* colour) const {
    // The limit is the capacity, not totalQuads_, so quads written through quads() can be drawn
    // without being counted. The check for 0 below also keeps front() from being called on an
    // empty buffer.
    n = std::min(n, capacity_);
    // Without its image an atlas shows nothing rather than blank quads.
    if (n == 0 || !texture_)
        return;
    // Nor is anything drawn, or its texture bound, for quads all off the screen.
    if (!HeldQuads::mayShow(&quads_.front().tl, n))
        return;
    graphics::DrawState::bindTexture(texture_->name());
    HeldQuads::draw(&quads_.front().tl, n, colour);
    // Draws that returned early above are not counted.
    drawCalls.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t TextureAtlas::drawCallCount() {
    return drawCalls.load(std::memory_order_relaxed);
}

std::string TextureAtlas::description() const {
    return "<" + className(*this) + " = " + objectAddress(this)
        + " | totalQuads =  " + std::to_string(totalQuads_) + ">";
}

}
