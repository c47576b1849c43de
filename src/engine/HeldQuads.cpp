#include <engine/HeldQuads.hpp>
#include <engine/ModelView.hpp>

#include <graphics/DrawState.hpp>
#include <graphics/GLES.hpp>

#include <algorithm>
#include <array>
#include <cmath>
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

bool HeldQuads::mayShow(V3F_C4B_T2F const* corners, std::size_t quads) {
    // GL's matrices as the draw will use them: held quads are issued before anything
    // changes them. A matrix GL does not hand back (no context) leaves NaNs, which cull
    // nothing.
    std::array<float, 16> gl;
    std::array<float, 16> projection;
    gl.fill(NAN);
    projection.fill(NAN);
    glGetFloatv(GL_MODELVIEW_MATRIX, gl.data());
    glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
    // Clip coordinates of a point already moved by the CPU's matrix: projection times GL's
    // model-view, both column-major.
    std::array<float, 16> whole;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += projection[std::size_t(k * 4 + row)] * gl[std::size_t(column * 4 + k)];
            whole[std::size_t(column * 4 + row)] = sum;
        }
    }
    bool const moved = !ModelView::isIdentity();
    for (std::size_t quad = 0; quad < quads; ++quad) {
        // The sides of the clip volume (x < -w, x > w, y < -w, y > w) each corner is beyond;
        // a quad is gone when one side holds all four. A corner within a hair of a side
        // counts as inside it, so that rounding never drops what the driver would draw.
        unsigned beyondAll = 0xF;
        for (std::size_t corner = 0; corner < 4 && beyondAll != 0; ++corner) {
            Vertex3F v = corners[quad * 4 + corner].vertices;
            if (moved)
                v = ModelView::apply(v);
            float clip[4];
            for (std::size_t row = 0; row < 4; ++row)
                clip[row] = whole[row] * v.x + whole[4 + row] * v.y + whole[8 + row] * v.z
                    + whole[12 + row];
            float const margin = 1e-3f * std::fabs(clip[3]) + 1e-6f;
            unsigned beyond = 0;
            if (clip[0] + clip[3] < -margin)
                beyond |= 1;
            if (clip[0] - clip[3] > margin)
                beyond |= 2;
            if (clip[1] + clip[3] < -margin)
                beyond |= 4;
            if (clip[1] - clip[3] > margin)
                beyond |= 8;
            beyondAll &= beyond;
        }
        if (beyondAll == 0)
            return true;
    }
    return false;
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
