/*
 * Keeps one column-major 4 x 4 matrix per thread, with a flag beside it that tells whether
 * anything was multiplied on since it was last the identity. Translations, rotations and scales
 * change the matrix in place, and apply reads it to move a point. Saved copies matrix and flag and
 * puts both back, while OnGL hands the product to GL's matrix stack and leaves the identity here
 * until its scope ends.
 */
#include <engine/ModelView.hpp>

#include <graphics/DrawState.hpp>

#include <GLES/gl.h>
#include <cmath>

namespace engine {

namespace {

constexpr ModelView::Matrix identityMatrix {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Only translations, rotations about z and scales are ever multiplied on, so the last
// row stays 0 0 0 1 and the third column 0 0 1 0. One per thread, as the draw state
// record is.
thread_local ModelView::Matrix current = identityMatrix;
// Cleared by any multiplication, even a translation by zero, so false does not prove that the
// matrix differs from the identity.
thread_local bool currentIsIdentity = true;

}

bool ModelView::isIdentity() {
    return currentIsIdentity;
}

ModelView::Matrix const& ModelView::matrix() {
    return current;
}

void ModelView::translate(float x, float y, float z) {
    float* m = current.data();
    m[12] = m[0] * x + m[4] * y + m[8] * z + m[12];
    m[13] = m[1] * x + m[5] * y + m[9] * z + m[13];
    m[14] = m[2] * x + m[6] * y + m[10] * z + m[14];
    currentIsIdentity = false;
}

void ModelView::rotate(float degrees) {
    double const radians = double(degrees) * 3.14159265358979323846 / 180.0;
    float const s = float(std::sin(radians));
    float const c = float(std::cos(radians));
    float* m = current.data();
    for (int row = 0; row < 3; ++row) {
        // Both old values are read before either column is written; at 90 degrees the first column
        // becomes the old second and the second the old first negated.
        float const x = m[row], y = m[4 + row];
        m[row] = x * c + y * s;
        m[4 + row] = y * c - x * s;
    }
    currentIsIdentity = false;
}

void ModelView::scale(float x, float y) {
    float* m = current.data();
    for (int row = 0; row < 3; ++row) {
        m[row] *= x;
        m[4 + row] *= y;
    }
    currentIsIdentity = false;
}

Vertex3F ModelView::apply(float x, float y, float z) {
    float const* m = current.data();
    return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
        m[2] * x + m[6] * y + m[10] * z + m[14]};
}

ModelView::Saved::Saved()
    : matrix_(current)
    , identity_(currentIsIdentity) {
}

ModelView::Saved::~Saved() {
    current = matrix_;
    currentIsIdentity = identity_;
}

ModelView::OnGL::OnGL(Push push)
    : pushed_(push == Push::Always || !currentIsIdentity) {
    if (!pushed_)
        return;
    // Quads held for a draw were moved for GL's matrix as it is now.
    graphics::DrawState::issueHeldDraws();
    glPushMatrix();
    if (!currentIsIdentity)
        glMultMatrixf(current.data());
    current = identityMatrix;
    currentIsIdentity = true;
}

// This body runs before saved_ is destroyed, so the held draws go out and GL's matrix is popped
// before the CPU's matrix comes back.
ModelView::OnGL::~OnGL() {
    if (pushed_) {
        graphics::DrawState::issueHeldDraws();
        glPopMatrix();
    }
}

}
