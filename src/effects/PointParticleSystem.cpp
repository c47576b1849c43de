/*
 * Turns the particles of the base class into vertices and draws them with OpenGL ES. During a step
 * updateParticle fills one vertex per live particle in client memory, and postStep uploads the
 * filled part to the GL buffer. draw then renders that buffer as point sprites, or expands the
 * same client-side vertices into triangles where the extensions are lacking. Both paths take their
 * count from particleIdx_, as the last step left it. Creating, stepping, drawing and destroying a
 * system all make GL calls.
 */
#include <effects/PointParticleSystem.hpp>

#include <base/Log.hpp>
#include <base/Verify.hpp>
#include <engine/DrawScope.hpp>
#include <engine/Texture2D.hpp>
#include <graphics/DrawState.hpp>

#include <new>

namespace effects {

namespace {

// Shared by all systems; while empty, the extensions of the context decide.
std::optional<bool> forcedPointSprites;

}

base::Ref<PointParticleSystem> PointParticleSystem::initWithTotalParticles(int totalParticles) {
    auto system = base::make<PointParticleSystem>(totalParticles);
    return system->allocated() ? system : nullptr;
}

PointParticleSystem::PointParticleSystem(int totalParticles)
    : ParticleSystem(totalParticles) {
    // The base has already logged its failure, and a negative count must not reach the cast below.
    if (!allocated())
        return;
    try {
        vertices_.assign(std::size_t(totalParticles), ccPointSprite {});
    } catch (std::bad_alloc const&) {
        base::logLine("Particle system: not enough memory");
        setAllocationFailed();
        return;
    }
    // Made last, so on the failure paths above the name stays 0, the value the destructor,
    // postStep and draw test for.
    verticesID_ = makeArrayBuffer(vertices_.data(), sizeof(ccPointSprite) * vertices_.size());
}

PointParticleSystem::~PointParticleSystem() {
    if (verticesID_)
        glDeleteBuffers(1, &verticesID_);
}

bool PointParticleSystem::pointSpritesSupported() {
    if (forcedPointSprites)
        return *forcedPointSprites;
    // Both are needed: the first gives points texture coordinates, the second lets each point have
    // its own size.
    return graphics::gles::hasExtension("GL_OES_point_sprite")
        && graphics::gles::hasExtension("GL_OES_point_size_array");
}

void PointParticleSystem::forcePointSpritesSupported(std::optional<bool> supported) {
    forcedPointSprites = supported;
}

void PointParticleSystem::setStartSize(float value) {
    VERIFY_MSG(value <= 64, "PointParticleSystem doesn't support size > 64");
    ParticleSystem::setStartSize(value);
}

void PointParticleSystem::setStartSpin(float value) {
    // A vertex holds no rotation, so a spin could not show in the drawing.
    VERIFY_MSG(value == 0, "PointParticleSystem doesn't support spinning");
    ParticleSystem::setStartSpin(value);
}

void PointParticleSystem::setStartSpinVar(float value) {
    VERIFY_MSG(value == 0, "PointParticleSystem doesn't support spinning");
    ParticleSystem::setStartSpinVar(value);
}

void PointParticleSystem::setEndSpin(float value) {
    VERIFY_MSG(value == 0, "PointParticleSystem doesn't support spinning");
    ParticleSystem::setEndSpin(value);
}

void PointParticleSystem::setEndSpinVar(float value) {
    VERIFY_MSG(value == 0, "PointParticleSystem doesn't support spinning");
    ParticleSystem::setEndSpinVar(value);
}

void PointParticleSystem::updateParticle(sParticle& p, engine::Point drawn, float) {
    // The slot matches the particle's own slot in the pool, so a particle moved into a dead one's
    // place is written there in the same step. The field order has to agree with the offsets given
    // in draw.
    vertices_[std::size_t(particleIdx_)]
        = {drawn.x, drawn.y, p.color.r, p.color.g, p.color.b, p.color.a, p.size};
}

void PointParticleSystem::postStep() {
    if (!verticesID_)
        return;
    // Uploads just the live part: 100 particles take 2800 bytes.
    uploadArrayBuffer(
        verticesID_, vertices_.data(), sizeof(ccPointSprite) * std::size_t(particleCount()));
}

void PointParticleSystem::draw() {
    // particleIdx_ matches what was last uploaded, whereas particleCount() may have changed since
    // through addParticle or setTotalParticles. It is 0 before the first step, so nothing is drawn
    // then.
    if (particleIdx_ <= 0 || !verticesID_)
        return;
    if (!pointSpritesSupported()) {
        drawAsQuads();
        return;
    }
    using graphics::DrawState;
    // No texture-coordinate array: the point sprites make their own coordinates.
    DrawState::set(DrawState::Texture2D | DrawState::VertexArray | DrawState::ColorArray);
    DrawState::bindTexture(texture() ? texture()->name() : 0);
    glEnable(GL_POINT_SPRITE_OES);
    // Replaces the single texture coordinate of a point with coordinates running across the whole
    // sprite.
    glTexEnvi(GL_POINT_SPRITE_OES, GL_COORD_REPLACE_OES, GL_TRUE);

    graphics::DrawState::takeArrays();
    // Has to be bound before the pointer calls below, which take their last argument as a byte
    // offset into this buffer: position at 0, colour at 8 after two floats, size at 24 after four
    // more.
    glBindBuffer(GL_ARRAY_BUFFER, verticesID_);
    glVertexPointer(2, GL_FLOAT, sizeof(ccPointSprite), nullptr);
    glColorPointer(4, GL_FLOAT, sizeof(ccPointSprite), reinterpret_cast<void const*>(8));
    glEnableClientState(GL_POINT_SIZE_ARRAY_OES);
    glPointSizePointerOES(GL_FLOAT, sizeof(ccPointSprite), reinterpret_cast<void const*>(24));
    {
        engine::BlendScope blend(drawBlend());
        glDrawArrays(GL_POINTS, 0, particleIdx_);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisableClientState(GL_POINT_SIZE_ARRAY_OES);
    glDisable(GL_POINT_SPRITE_OES);
    if (!DrawState::inRun())
        DrawState::restoreDefaults();
}

// Without point sprites: two triangles a particle, of x, y, r, g, b, a, u, v, drawn from
// client memory without indices (so no 16-bit index limit applies).
void PointParticleSystem::drawAsQuads() {
    constexpr std::size_t floatsPerVertex = 8;
    constexpr std::size_t verticesPerParticle = 6;
    // Sized for the whole pool, so later steps with more live particles still fit: a capacity of
    // 250 takes 250 * 6 * 8 = 12000 floats.
    if (fallbackVertices_.empty())
        fallbackVertices_.resize(vertices_.size() * verticesPerParticle * floatsPerVertex);
    // Two triangles sharing a diagonal, both wound counter-clockwise.
    static constexpr float corners[verticesPerParticle][2]
        = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {-1, 1}, {1, -1}};
    float* out = fallbackVertices_.data();
    for (int i = 0; i < particleIdx_; ++i) {
        ccPointSprite const& v = vertices_[std::size_t(i)];
        // Corners lie half a size from the centre: size 20 at (100, 50) covers x 90 to 110 and y
        // 40 to 60. The same corner signs, mapped from -1..1 to 0..1, give the texture
        // coordinates.
        float h = v.size / 2;
        for (auto const& corner : corners) {
            *out++ = v.x + corner[0] * h;
            *out++ = v.y + corner[1] * h;
            *out++ = v.r;
            *out++ = v.g;
            *out++ = v.b;
            *out++ = v.a;
            *out++ = (corner[0] + 1) / 2;
            *out++ = (corner[1] + 1) / 2;
        }
    }
    engine::TexturedDrawScope scope(engine::TexturedDrawScope::Colours::PerVertex);
    graphics::DrawState::bindTexture(texture() ? texture()->name() : 0);
    graphics::DrawState::takeArrays();
    GLsizei stride = GLsizei(floatsPerVertex * sizeof(float));
    // These are real addresses, not offsets, so no array buffer may be bound here. Colour starts 2
    // floats into a vertex and texture coordinates 6, with a stride of 32 bytes.
    glVertexPointer(2, GL_FLOAT, stride, fallbackVertices_.data());
    glColorPointer(4, GL_FLOAT, stride, fallbackVertices_.data() + 2);
    glTexCoordPointer(2, GL_FLOAT, stride, fallbackVertices_.data() + 6);
    engine::BlendScope blend(drawBlend());
    // Counted in vertices: 100 particles draw 600.
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(std::size_t(particleIdx_) * verticesPerParticle));
}

}
