/*
 * Renders a node's subtree into a texture that covers the window, then draws that texture back as
 * a mesh that can be deformed. The base constructor makes the texture, its framebuffer and the
 * cell size; the two mesh classes then fill their vertex, texture-coordinate and index arrays from
 * these. For a frame, beforeDraw comes first, then the subtree, then afterDraw, which leaves the
 * framebuffer, sets the view and calls the virtual blit. Effects move the live vertices, while the
 * original copies keep the shape that a deformation starts from.
 */
#include <effects/Grabber.hpp>
#include <effects/Grid.hpp>

#include <base/Exception.hpp>
#include <base/Verify.hpp>
#include <engine/Camera.hpp>
#include <engine/Describe.hpp>
#include <engine/DirectorServices.hpp>
#include <engine/GLMatrix.hpp>
#include <engine/Texture2D.hpp>
#include <graphics/DrawState.hpp>

#include <cmath>
#include <cstdio>

namespace effects {

namespace {

[[noreturn]] void abstractClass() {
    throw base::Exception("GridBase", "Abstract class needs implementation");
}

// Whole pixels of a side in points, at least 1 so that a texture can be made.
unsigned pixelSide(float points, float scale) {
    // Rounding up keeps a fractional last pixel inside the texture.
    float pixels = std::ceil(points * scale);
    return pixels >= 1 ? unsigned(pixels) : 1u;
}

}

// GridBase

GridBase::GridBase(ccGridSize gridSize)
    : gridSize_(gridSize) {
    auto const& director = engine::DirectorServices::current();
    engine::Size win = director.winSize();
    float scale = director.contentScaleFactor();
    // A window of 480 by 320 points at scale 2 needs 960 by 640 pixels and gets a texture of 1024
    // by 1024.
    unsigned width = engine::nextPowerOfTwo(pixelSide(win.width, scale));
    unsigned height = engine::nextPowerOfTwo(pixelSide(win.height, scale));
    auto format = director.pixelFormat() == 0 ? engine::Texture2DPixelFormat::RGB565
                                              : engine::Texture2DPixelFormat::RGBA8888;
    // Four bytes a pixel fill RGBA8888 exactly and are more than the two that RGB565 takes.
    std::vector<std::uint8_t> zeros(std::size_t(width) * height * 4, 0);
    texture_ = engine::Texture2D::initWithData(zeros, format, width, height, win);
    grabber_ = Grabber::create();
    // The texture has to exist before it can be attached; a refusal raises from here, so no grid
    // comes into being.
    grabber_->grab(*texture_);
    // The size of one cell in points: a 480 by 320 window under a 15 by 10 grid gives 32 by 32.
    step_ = {win.width / float(gridSize.x), win.height / float(gridSize.y)};
}

// Members go in reverse order of declaration, so the grid lets go of the grabber before the
// texture attached to it.
GridBase::~GridBase() = default;

void GridBase::blit() {
    abstractClass();
}

void GridBase::reuse() {
    abstractClass();
}

// Swaps the reference only. The grabber's framebuffer keeps the attachment that grab made, and the
// mesh keeps the texture coordinates worked out from the former size.
void GridBase::setTexture(base::Ref<engine::Texture2D> texture) {
    texture_ = std::move(texture);
}

void GridBase::setGrabber(base::Ref<Grabber> grabber) {
    grabber_ = std::move(grabber);
}

engine::Size GridBase::textureSizeInPoints() const {
    if (!texture_)
        return {};
    // At scale 2 a side of 1024 pixels is 512 points. The padding up to the power of two counts,
    // so this can exceed the window.
    float scale = engine::DirectorServices::current().contentScaleFactor();
    return {float(texture_->pixelsWide()) / scale, float(texture_->pixelsHigh()) / scale};
}

std::string GridBase::description() const {
    // Two ints of at most 11 characters bring the text to 41 bytes with its terminator, well
    // inside the buffer.
    char text[64];
    std::snprintf(text, sizeof text, " | Dimensions = %ix%i>", int(gridSize_.x), int(gridSize_.y));
    return "<" + engine::className(*this) + " = " + engine::objectAddress(this) + text;
}

void GridBase::beforeDraw() {
    // The viewport and matrices belong to the context and not to a framebuffer, so they can be set
    // before the grabber binds its own.
    set2DProjection();
    grabber_->beforeRender(texture_.get());
}

void GridBase::afterDraw(engine::Camera* camera) {
    // The earlier framebuffer must be back before blit: otherwise the mesh would be drawn into the
    // very texture it samples.
    grabber_->afterRender(texture_.get());
    set3DProjection();
    applyLandscape();
    if (camera) {
        // The camera decides the view of the mesh whether or not it was moved.
        bool dirty = camera->dirty();
        camera->setDirty(true);
        camera->locate();
        camera->setDirty(dirty);
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture_->name());
    blit();
    glDisable(GL_TEXTURE_2D);
}

void GridBase::set2DProjection() {
    auto const& director = engine::DirectorServices::current();
    engine::Size win = director.winSize();
    float scale = director.contentScaleFactor();
    // This acts on whichever matrix is current, so it counts on model-view mode, which both
    // projection methods restore before they end.
    glLoadIdentity();
    glViewport(0, 0, GLsizei(win.width * scale), GLsizei(win.height * scale));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, win.width, 0, win.height, -100, 100);
    glMatrixMode(GL_MODELVIEW);
}

void GridBase::set3DProjection() {
    auto const& director = engine::DirectorServices::current();
    engine::Size size = director.displaySize();
    // A surface without size has no projection; a zero height would put NaNs into it.
    if (!(size.width > 0 && size.height > 0))
        return;
    float scale = director.contentScaleFactor();
    glViewport(0, 0, GLsizei(size.width * scale), GLsizei(size.height * scale));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The aspect is width over height, 1.5 for a surface of 480 by 320.
    engine::SetPerspective(60, size.width / size.height, 0.5f, 1500.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    engine::SetLookAt(size.width / 2, size.height / 2, engine::Camera::getZEye(), size.width / 2,
        size.height / 2, 0, 0, 1, 0);
}

void GridBase::applyLandscape() {
    auto const& director = engine::DirectorServices::current();
    engine::Size display = director.displaySize();
    engine::Size win = director.winSize();
    float cx = display.width / 2, cy = display.height / 2;
    switch (director.deviceOrientation()) {
    case 2:
        // The calls apply to a point last to first: the window's centre goes to the origin, is
        // turned there, then moves to the display's centre. With a 320 by 480 display and a 480 by
        // 320 window, case 3 takes (0, 0) to (-240, -160), to (-160, 240), and finally to (0,
        // 480).
        glTranslatef(cx, cy, 0);
        glRotatef(180, 0, 0, 1);
        glTranslatef(-win.width / 2, -win.height / 2, 0);
        break;
    case 3:
        glTranslatef(cx, cy, 0);
        glRotatef(-90, 0, 0, 1);
        glTranslatef(-win.width / 2, -win.height / 2, 0);
        break;
    case 4:
        glTranslatef(cx, cy, 0);
        glRotatef(90, 0, 0, 1);
        glTranslatef(-win.width / 2, -win.height / 2, 0);
        break;
    default:
        break;
    }
}

namespace {

// Draws the mesh with the bound texture: both client arrays on for the draw only.
void drawMesh(
    float const* vertices, float const* texCoordinates, std::vector<std::uint16_t> const& indices) {
    // A grid with a side of zero has no cells and draws nothing.
    if (indices.empty())
        return;
    graphics::DrawState::takeArrays();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // Stride 0 means tightly packed floats, so the vertex structs must hold nothing but their
    // coordinates, without padding.
    glVertexPointer(3, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, texCoordinates);
    glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT, indices.data());
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// The mesh sizes that 16-bit indices can address; negative sizes are no grid at all.
void checkSize(ccGridSize size, long long vertexCount) {
    VERIFY_MSG(size.x >= 0 && size.y >= 0, "Grid size must not be negative");
    // Indices run from 0 to 65535. A Grid3D of 255 by 255 cells has 256 * 256 = 65536 points and
    // just fits; 256 by 256 has 66049 and aborts. For tiles, 128 by 128 is the square limit.
    VERIFY_MSG(vertexCount <= 65536, "Grid too large for 16-bit indices");
}

}

// Grid3D

base::Ref<Grid3D> Grid3D::gridWithSize(ccGridSize gridSize) {
    return base::make<Grid3D>(gridSize);
}

Grid3D::Grid3D(ccGridSize gridSize)
    : GridBase(gridSize) {
    // Runs after the base constructor because it needs the texture's size and the step.
    calculateVertexPoints();
}

void Grid3D::calculateVertexPoints() {
    int x = gridSize_.x, y = gridSize_.y;
    // Multiplied as long long, since an int product could overflow before the check sees it.
    checkSize(gridSize_, (long long)(x + 1) * (y + 1));
    engine::Size tex = textureSizeInPoints();
    std::size_t count = std::size_t(x + 1) * std::size_t(y + 1);
    // The fill values are placeholders: with at least one cell on both axes, the loop below
    // overwrites them all.
    vertices_.assign(count, ccVertex3F {-1, -1, -1});
    texCoordinates_.assign(count * 2, -1);
    indices_.assign(std::size_t(x) * std::size_t(y) * 6, 0);
    for (int i = 0; i < x; ++i) {
        for (int j = 0; j < y; ++j) {
            float x1 = float(i) * step_.x;
            float x2 = x1 + step_.x;
            float y1 = float(j) * step_.y;
            float y2 = y1 + step_.y;
            // Lower left, lower right, upper right and upper left. In a 2 by 2 grid, cell (0, 0)
            // has 0, 3, 4, 1 and cell (1, 0) has 3, 6, 7, 4: points 3 and 4 are shared, which
            // holds the sheet together.
            auto a = std::uint16_t(i * (y + 1) + j);
            auto b = std::uint16_t((i + 1) * (y + 1) + j);
            auto c = std::uint16_t((i + 1) * (y + 1) + j + 1);
            auto d = std::uint16_t(i * (y + 1) + j + 1);
            // Two triangles that meet along the diagonal from b to d.
            std::uint16_t cell[6] = {a, b, d, b, c, d};
            std::size_t first = std::size_t(j * x + i) * 6;
            for (int k = 0; k < 6; ++k)
                indices_[first + std::size_t(k)] = cell[k];
            ccVertex3F corners[4] = {{x1, y1, 0}, {x2, y1, 0}, {x2, y2, 0}, {x1, y2, 0}};
            std::uint16_t points[4] = {a, b, c, d};
            for (int k = 0; k < 4; ++k) {
                vertices_[points[k]] = corners[k];
                // A window 480 points wide in a texture 512 points wide ends at 0.9375, which
                // keeps the padding out of view. These coordinates stay put when vertices move, so
                // the picture stretches with the mesh.
                texCoordinates_[std::size_t(points[k]) * 2] = corners[k].x / tex.width;
                texCoordinates_[std::size_t(points[k]) * 2 + 1] = corners[k].y / tex.height;
            }
        }
    }
    originalVertices_ = vertices_;
}

ccVertex3F Grid3D::vertex(ccGridSize pos) const {
    return vertices_[index(pos)];
}

ccVertex3F Grid3D::originalVertex(ccGridSize pos) const {
    return originalVertices_[index(pos)];
}

// Changes the live shape only; originalVertex still gives the starting one.
void Grid3D::setVertex(ccGridSize pos, ccVertex3F vertex) {
    vertices_[index(pos)] = vertex;
}

void Grid3D::blit() {
    drawMesh(reinterpret_cast<float const*>(vertices_.data()), texCoordinates_.data(), indices_);
}

void Grid3D::reuse() {
    if (reuseGrid_ > 0) {
        // The present shape becomes the one the next action deforms from, and one permitted reuse
        // is spent. With none left, nothing changes.
        originalVertices_ = vertices_;
        --reuseGrid_;
    }
}

// TiledGrid3D

base::Ref<TiledGrid3D> TiledGrid3D::gridWithSize(ccGridSize gridSize) {
    return base::make<TiledGrid3D>(gridSize);
}

TiledGrid3D::TiledGrid3D(ccGridSize gridSize)
    : GridBase(gridSize) {
    calculateVertexPoints();
}

void TiledGrid3D::calculateVertexPoints() {
    int x = gridSize_.x, y = gridSize_.y;
    // Tiles share no corners, so a tile counts four vertices of its own.
    checkSize(gridSize_, (long long)x * y * 4);
    engine::Size tex = textureSizeInPoints();
    std::size_t count = std::size_t(x) * std::size_t(y);
    vertices_.assign(count, ccQuad3 {});
    texCoordinates_.assign(count * 8, 0);
    indices_.assign(count * 6, 0);
    for (int i = 0; i < x; ++i) {
        for (int j = 0; j < y; ++j) {
            std::size_t k = std::size_t(i * y + j);
            float x1 = float(i) * step_.x;
            float x2 = x1 + step_.x;
            float y1 = float(j) * step_.y;
            float y2 = y1 + step_.y;
            // Corners go lower left, lower right, upper left, upper right, unlike the way round
            // that Grid3D takes. The texture coordinates below must keep the same order.
            vertices_[k] = {{x1, y1, 0}, {x2, y1, 0}, {x1, y2, 0}, {x2, y2, 0}};
            float coords[8] = {x1 / tex.width, y1 / tex.height, x2 / tex.width, y1 / tex.height,
                x1 / tex.width, y2 / tex.height, x2 / tex.width, y2 / tex.height};
            for (int c = 0; c < 8; ++c)
                texCoordinates_[k * 8 + std::size_t(c)] = coords[c];
        }
    }
    for (std::size_t k = 0; k < count; ++k) {
        // Cannot wrap: checkSize holds the highest index, 4k + 3, to 65535.
        auto base = std::uint16_t(4 * k);
        // Tile 1 gets 4, 5, 6 and 5, 6, 7. The two triangles wind opposite ways, so face culling
        // would drop one of them.
        std::uint16_t quad[6] = {base, std::uint16_t(base + 1), std::uint16_t(base + 2),
            std::uint16_t(base + 1), std::uint16_t(base + 2), std::uint16_t(base + 3)};
        for (int c = 0; c < 6; ++c)
            indices_[k * 6 + std::size_t(c)] = quad[c];
    }
    originalVertices_ = vertices_;
}

ccQuad3 TiledGrid3D::tile(ccGridSize pos) const {
    return vertices_[index(pos)];
}

ccQuad3 TiledGrid3D::originalTile(ccGridSize pos) const {
    return originalVertices_[index(pos)];
}

// Moves this tile alone, leaving its neighbours where they are.
void TiledGrid3D::setTile(ccGridSize pos, ccQuad3 coords) {
    vertices_[index(pos)] = coords;
}

void TiledGrid3D::blit() {
    // A quad is read as twelve floats in a row, three to a corner, in the order that the indices
    // assume.
    drawMesh(reinterpret_cast<float const*>(vertices_.data()), texCoordinates_.data(), indices_);
}

void TiledGrid3D::reuse() {
    if (reuseGrid_ > 0) {
        originalVertices_ = vertices_;
        --reuseGrid_;
    }
}

}
