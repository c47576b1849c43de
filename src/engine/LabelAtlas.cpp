/*
 * Lays a string out as one textured quad per byte and draws it in a single call. Setting the
 * string first makes room in the atlas, then rewrites the quads through updateAtlasValues and sets
 * the content size. Drawing later reads only the string's length, the blend function, the colour
 * and the opacity.
 */
#include <engine/LabelAtlas.hpp>

#include <engine/DrawScope.hpp>

namespace engine {

base::Ref<LabelAtlas> LabelAtlas::labelAtlasWithString(std::string const& string,
    std::string const& charMapFile, int itemWidth, int itemHeight, char startCharMap) {
    return base::make<LabelAtlas>(string, charMapFile, itemWidth, itemHeight, startCharMap);
}

LabelAtlas::LabelAtlas(std::string const& string, std::string const& charMapFile, int itemWidth,
    int itemHeight, char startCharMap)
    : AtlasNode(charMapFile, itemWidth, itemHeight, int(string.size()))
    , mapStartChar_(static_cast<unsigned char>(startCharMap)) {
    setString(string);
}

void LabelAtlas::setString(std::string const& string) {
    // Capacity grows but is not reduced here for a shorter string. It has to grow before the quads
    // are written, since updateAtlasValues stops at the capacity.
    if (textureAtlas_->capacity() < string.size())
        textureAtlas_->resizeCapacity(string.size());
    string_ = string;
    updateAtlasValues();
    setContentSize({float(string_.size()) * float(itemWidth_), float(itemHeight_)});
}

void LabelAtlas::updateAtlasValues() {
    std::size_t const count = std::min(string_.size(), textureAtlas_->capacity());
    // A count of zero or less gives no cells, so the test below also keeps itemsPerRow_ from
    // dividing by zero.
    std::size_t const cells
        = std::size_t(std::max(itemsPerRow_, 0)) * std::size_t(std::max(itemsPerColumn_, 0));
    for (std::size_t i = 0; i < count; ++i) {
        unsigned char byte = static_cast<unsigned char>(string_[i]);
        // A blank byte still writes this zeroed quad, which wipes the slot's earlier character,
        // and the next character keeps its place.
        V3F_C4B_T2F_Quad quad {};
        std::size_t index = std::size_t(byte) - mapStartChar_;
        // The first test is needed because the unsigned subtraction wraps for smaller bytes. With
        // a map starting at '0' and 5 cells per row, '7' gives index 7: row 1, column 2.
        if (byte >= mapStartChar_ && index < cells) {
            std::size_t row = index / std::size_t(itemsPerRow_);
            std::size_t column = index % std::size_t(itemsPerRow_);
            float left = float(column) * texStepX_;
            float right = left + texStepX_;
            float top = float(row) * texStepY_;
            float bottom = top + texStepY_;
            float x0 = float(i) * float(itemWidth_), x1 = float(i + 1) * float(itemWidth_);
            float h = float(itemHeight_);
            quad.tl.vertices = {x0, h, 0};
            quad.bl.vertices = {x0, 0, 0};
            quad.tr.vertices = {x1, h, 0};
            quad.br.vertices = {x1, 0, 0};
            quad.tl.texCoords = {left, top};
            quad.bl.texCoords = {left, bottom};
            quad.tr.texCoords = {right, top};
            quad.br.texCoords = {right, bottom};
        }
        textureAtlas_->updateQuad(quad, i);
    }
}

void LabelAtlas::draw() {
    TexturedDrawScope scope(TexturedDrawScope::Colours::PerVertex);
    BlendScope blend(blendFunc());
    Color3B const tint = color();
    // Tint and opacity are passed at draw time, so changing them needs no new quads. Quads left
    // over from a longer string lie past this count.
    textureAtlas_->drawNumberOfQuads(string_.size(), {tint.r, tint.g, tint.b, opacity()});
}

}
