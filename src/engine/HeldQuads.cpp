#include <engine/HeldQuads.hpp>
#include <engine/ModelView.hpp>

#include <graphics/DrawState.hpp>
#include <graphics/GLES.hpp>

#include <algorithm>
#include <vector>

namespace engine {

namespace {

// Quads one draw takes at most: the buffer is made at this size once and never moves, so
// that array pointers into it stay good for the whole run.
constexpr std::size_t capacity = 512;

struct Buffer {
    std::vector<V3F_C4B_T2F> corners;
    std::vector<GLushort> indices;
    std::size_t quads {0};
    std::uint64_t issued {0};

    Buffer() {
        corners.resize(capacity * 4);
        indices.resize(capacity * 6);
        for (std::size_t i = 0; i < capacity; ++i) {
            auto const base = GLushort(i * 4);
            GLushort const quad[] = {base, GLushort(base + 1), GLushort(base + 2),
                GLushort(base + 3), GLushort(base + 2), GLushort(base + 1)};
            std::copy(std::begin(quad), std::end(quad), indices.begin() + std::ptrdiff_t(i * 6));
        }
    }
};

Buffer& buffer() {
    thread_local Buffer held;
    return held;
}

void issue() {
    Buffer& held = buffer();
    if (held.quads == 0)
        return;
    V3F_C4B_T2F const* start = held.corners.data();
    if (!graphics::DrawState::arraysPointInto(start)) {
        GLsizei const stride = sizeof(V3F_C4B_T2F);
        glVertexPointer(3, GL_FLOAT, stride, &start->vertices);
        glColorPointer(4, GL_UNSIGNED_BYTE, stride, &start->colors);
        glTexCoordPointer(2, GL_FLOAT, stride, &start->texCoords);
        graphics::DrawState::setArraysPointInto(start);
    }
    glDrawElements(GL_TRIANGLES, GLsizei(held.quads * 6), GL_UNSIGNED_SHORT, held.indices.data());
    held.quads = 0;
    ++held.issued;
}

}

void HeldQuads::draw(V3F_C4B_T2F const* corners, std::size_t quads, Color4B const* colour) {
    Buffer& held = buffer();
    bool const moved = !ModelView::isIdentity();
    while (quads > 0) {
        if (held.quads == capacity)
            graphics::DrawState::issueHeldDraws();
        std::size_t const n = std::min(quads, capacity - held.quads);
        V3F_C4B_T2F* to = held.corners.data() + held.quads * 4;
        std::copy(corners, corners + n * 4, to);
        if (moved) {
            for (std::size_t i = 0; i < n * 4; ++i)
                to[i].vertices = ModelView::apply(to[i].vertices);
        }
        if (colour) {
            for (std::size_t i = 0; i < n * 4; ++i)
                to[i].colors = *colour;
        }
        held.quads += n;
        graphics::DrawState::holdDraws(&issue);
        corners += n * 4;
        quads -= n;
    }
    if (!graphics::DrawState::inRun())
        graphics::DrawState::issueHeldDraws();
}

std::uint64_t HeldQuads::issueCount() {
    return buffer().issued;
}

}
