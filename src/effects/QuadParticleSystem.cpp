/*
 * Keeps a quad of four coloured, textured vertices for each particle in client memory and copies
 * the quads in use to a GL buffer. The constructor fills in what stays fixed, the texture
 * coordinates and the indices; after that updateParticle rewrites the colours and corners of one
 * quad, postStep uploads and draw renders from the buffer. A quadsID_ of 0 means there is no
 * buffer, and then the upload, the draw and the destructor do nothing.
 */
#include <effects/QuadParticleSystem.hpp>

#include <base/Log.hpp>
#include <engine/DrawScope.hpp>
#include <engine/Texture2D.hpp>
#include <graphics/DrawState.hpp>

#include <algorithm>
#include <cmath>
#include <new>

namespace effects {

base::Ref<QuadParticleSystem> QuadParticleSystem::initWithTotalParticles(int totalParticles) {
    if (totalParticles > maxCapacity) {
        base::logLine("QuadParticleSystem: at most 16384 particles");
        return nullptr;
    }
    auto system = base::make<QuadParticleSystem>(totalParticles);
    // A constructor cannot return null, so it reports failed arrays through allocated() and the
    // half-made system is dropped here.
    return system->allocated() ? system : nullptr;
}

QuadParticleSystem::QuadParticleSystem(int totalParticles)
    : ParticleSystem(std::min(totalParticles, maxCapacity)) {
    if (!allocated())
        return;
    try {
        quads_.assign(std::size_t(totalParticles), ccV2F_C4F_T2F_Quad {});
        indices_.assign(std::size_t(totalParticles) * 6, 0);
    } catch (std::bad_alloc const&) {
        base::logLine("Particle system: not enough memory");
        // Either assign may have thrown, so both arrays are emptied; returning before
        // makeArrayBuffer leaves quadsID_ at 0.
        quads_ = {};
        indices_ = {};
        setAllocationFailed();
        return;
    }
    initTexCoords();
    initIndices();
    quadsID_ = makeArrayBuffer(quads_.data(), sizeof(ccV2F_C4F_T2F_Quad) * quads_.size());
}

QuadParticleSystem::~QuadParticleSystem() {
    if (quadsID_)
        glDeleteBuffers(1, &quadsID_);
}

void QuadParticleSystem::initTexCoords() {
    for (auto& quad : quads_) {
        quad.bl.u = 0, quad.bl.v = 0;
        quad.br.u = 1, quad.br.v = 0;
        quad.tl.u = 0, quad.tl.v = 1;
        quad.tr.u = 1, quad.tr.v = 1;
    }
}

void QuadParticleSystem::initIndices() {
    for (std::size_t k = 0; k < quads_.size(); ++k) {
        // The vertices of quad k start at 4k, in the order bl, br, tl, tr: quad 1 gets 4, 5, 6 and
        // 7, 6, 5. The last quad of a full system, 16383, ends at 65535, the largest GLushort.
        auto base = GLushort(k * 4);
        GLushort* out = &indices_[k * 6];
        out[0] = base;
        out[1] = GLushort(base + 1);
        out[2] = GLushort(base + 2);
        out[3] = GLushort(base + 3);
        out[4] = GLushort(base + 2);
        out[5] = GLushort(base + 1);
    }
}

void QuadParticleSystem::updateParticle(sParticle& p, engine::Point drawn, float dt) {
    ccV2F_C4F_T2F_Quad& quad = quads_[std::size_t(particleIdx_)];
    for (ccV2F_C4F_T2F* v : {&quad.bl, &quad.br, &quad.tl, &quad.tr}) {
        v->r = p.color.r;
        v->g = p.color.g;
        v->b = p.color.b;
        v->a = p.color.a;
    }
    p.rotation += p.deltaRotation * dt;
    float h = p.size / 2;
    float x = drawn.x, y = drawn.y;
    static constexpr float offsets[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    ccV2F_C4F_T2F* corners[4] = {&quad.bl, &quad.br, &quad.tl, &quad.tr};
    if (p.rotation == 0) {
        for (int i = 0; i < 4; ++i) {
            corners[i]->x = x + offsets[i][0] * h;
            corners[i]->y = y + offsets[i][1] * h;
        }
        return;
    }
    // A positive rotation turns the quad clockwise.
    float r = p.rotation / -180.0f * 3.1415927f;
    // At 90 degrees c is 0 and s is -1, so with h = 5 the top-left offset (-5, 5) becomes (5, 5),
    // the top-right corner.
    float c = std::cos(r), s = std::sin(r);
    for (int i = 0; i < 4; ++i) {
        float ox = offsets[i][0] * h, oy = offsets[i][1] * h;
        corners[i]->x = ox * c - oy * s + x;
        corners[i]->y = ox * s + oy * c + y;
    }
}

void QuadParticleSystem::postStep() {
    if (!quadsID_)
        return;
    // The size follows the particles in use: 100 of them upload 12800 bytes, whatever the
    // capacity.
    uploadArrayBuffer(
        quadsID_, quads_.data(), sizeof(ccV2F_C4F_T2F_Quad) * std::size_t(particleCount()));
}

void QuadParticleSystem::draw() {
    if (particleIdx_ <= 0 || !quadsID_)
        return;
    engine::TexturedDrawScope scope(engine::TexturedDrawScope::Colours::PerVertex);
    graphics::DrawState::bindTexture(texture() ? texture()->name() : 0);
    graphics::DrawState::takeArrays();
    glBindBuffer(GL_ARRAY_BUFFER, quadsID_);
    GLsizei stride = sizeof(ccV2F_C4F_T2F);
    // With a buffer bound, the pointers are byte offsets into it: x and y take bytes 0 to 7, the
    // colour 8 to 23, u and v 24 to 31.
    glVertexPointer(2, GL_FLOAT, stride, nullptr);
    glColorPointer(4, GL_FLOAT, stride, reinterpret_cast<void const*>(8));
    glTexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<void const*>(24));
    engine::BlendScope blend(drawBlend());
    glDrawElements(GL_TRIANGLES, particleIdx_ * 6, GL_UNSIGNED_SHORT, indices_.data());
    // Left bound, the buffer would make later client-memory pointers count as offsets into it.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

}
