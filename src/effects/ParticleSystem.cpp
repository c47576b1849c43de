/*
 * Runs the life of particles in a fixed pool: emission, motion, fading and removal. step drives it
 * all: it first emits what the elapsed time allows through addParticle and initParticle, then
 * walks the live slots, handing each moved particle to the renderer's updateParticle and filling
 * the slot of a dead one from the end. postStep closes the step once the slots are settled.
 * particleIdx_ is shared with the renderer: it names the current vertex slot during the walk and
 * equals the live count after it.
 */
#include <effects/ParticleSystem.hpp>

#include <base/Exception.hpp>
#include <base/Log.hpp>
#include <engine/Texture2D.hpp>
#include <foundation/Random.hpp>
#include <graphics/GLES.hpp>

#include <algorithm>
#include <cmath>
#include <new>

namespace effects {

// 1073741824 is 2^30, so a draw of 0 gives -1, 2^30 gives 0 and 1610612736 gives 0.5.
float particleRandomMinus1To1() {
    return float(foundation::random()) * (1.0f / 1073741824.0f) - 1.0f;
}

namespace {

// Takes a random draw even when the variance is 0, so setting a variance to 0 does not shift the
// sequence for later values.
float vary(float value, float variance) {
    return value + variance * particleRandomMinus1To1();
}

}

base::Ref<ParticleSystem> ParticleSystem::node() {
    throw base::Exception(
        "Particle.init", "Particle.init shall not be called. Use initWithTotalParticles instead.");
}

ParticleSystem::ParticleSystem(int totalParticles) {
    // Tested before the cast below: a negative count would wrap to a huge size_t, for which assign
    // throws std::length_error, not the std::bad_alloc caught here.
    if (totalParticles < 0) {
        base::logLine("Particle system: not enough memory");
        return;
    }
    try {
        particles_.assign(std::size_t(totalParticles), sParticle {});
    } catch (std::bad_alloc const&) {
        base::logLine("Particle system: not enough memory");
        return;
    }
    // Set only once the pool exists, so a failed system keeps a total of 0 and isFull() holds for
    // it.
    totalParticles_ = totalParticles;
    allocated_ = true;
    schedule(&ParticleSystem::step);
}

ParticleSystem::~ParticleSystem() = default;

void ParticleSystem::setTotalParticles(int value) {
    totalParticles_ = std::clamp(value, 0, capacity());
    // Lowering the total drops the live particles beyond it: with 180 live, a total of 100
    // discards slots 100 to 179.
    particleCount_ = std::min(particleCount_, totalParticles_);
}

// For a texture without premultiplied alpha this overwrites an earlier setBlendFunc, so a custom
// blend has to be set after the texture.
void ParticleSystem::setTexture(base::Ref<engine::Texture2D> texture) {
    texture_ = std::move(texture);
    if (texture_ && !texture_->hasPremultipliedAlpha())
        blendFunc_ = engine::straightAlphaBlendFunc;
}

bool ParticleSystem::addParticle() {
    if (isFull())
        return false;
    // The slot is filled before the count grows; the isFull() test keeps the index inside the
    // pool.
    initParticle(particles_[std::size_t(particleCount_)]);
    ++particleCount_;
    return true;
}

// The order of the calls to vary fixes which random draw goes to which property, and reordering
// them changes the particles a given seed produces. Braced lists are evaluated left to right, so
// colours draw r, g, b, a.
void ParticleSystem::initParticle(sParticle& particle) {
    particle.pos.x = std::trunc(vary(centerOfGravity_.x, posVar_.x));
    particle.pos.y = std::trunc(vary(centerOfGravity_.y, posVar_.y));

    // Degrees to radians.
    float a = vary(angle_, angleVar_) / 180.0f * 3.1415927f;
    float v = vary(speed_, speedVar_);
    particle.dir = {std::cos(a) * v, std::sin(a) * v};

    particle.radialAccel = vary(radialAccel_, radialAccelVar_);
    particle.tangentialAccel = vary(tangentialAccel_, tangentialAccelVar_);

    particle.life = std::max(0.0f, vary(life_, lifeVar_));
    // A particle born dead is removed in its first step before anything reads its deltas;
    // they stay 0 rather than becoming infinities.
    float life = particle.life;
    auto perSecond = [life](float change) { return life > 0 ? change / life : 0.0f; };

    ccColor4F start {vary(startColor_.r, startColorVar_.r), vary(startColor_.g, startColorVar_.g),
        vary(startColor_.b, startColorVar_.b), vary(startColor_.a, startColorVar_.a)};
    ccColor4F end {vary(endColor_.r, endColorVar_.r), vary(endColor_.g, endColorVar_.g),
        vary(endColor_.b, endColorVar_.b), vary(endColor_.a, endColorVar_.a)};
    particle.color = start;
    // Change per second: from 1 to 0 over a life of 2 seconds gives -0.5.
    particle.deltaColor = {perSecond(end.r - start.r), perSecond(end.g - start.g),
        perSecond(end.b - start.b), perSecond(end.a - start.a)};

    particle.size = std::max(0.0f, vary(startSize_, startSizeVar_));
    // -1 marks "keep the start size" and is compared exactly. Otherwise a size going from 20 to 60
    // in 4 seconds grows by 10 a second.
    if (endSize_ == -1)
        particle.deltaSize = 0;
    else
        particle.deltaSize = perSecond(vary(endSize_, endSizeVar_) - particle.size);

    particle.rotation = vary(startSpin_, startSpinVar_);
    particle.deltaRotation = perSecond(vary(endSpin_, endSpinVar_) - particle.rotation);

    particle.startPos = position();
}

void ParticleSystem::stopSystem() {
    active_ = false;
    elapsed_ = duration_;
    emitCounter_ = 0;
}

void ParticleSystem::resetSystem() {
    active_ = true;
    elapsed_ = 0;
    // The slots are not released here; a life of 0 makes step remove them by its usual path.
    for (int i = 0; i < particleCount_; ++i)
        particles_[std::size_t(i)].life = 0;
}

void ParticleSystem::step(float dt) {
    // Removing itself from its parent may drop the last other reference.
    base::Ref<ParticleSystem> keep(this);

    if (active_ && emissionRate_ != 0) {
        float rate = 1.0f / emissionRate_;
        emitCounter_ += dt;
        // Emits one particle per whole interval and carries the rest over: at 50 a second the
        // interval is 0.02, so a step of 0.05 emits two and leaves 0.01.
        while (particleCount_ < totalParticles_ && emitCounter_ > rate) {
            addParticle();
            emitCounter_ -= rate;
        }
        elapsed_ += dt;
        if (duration_ != -1 && duration_ < elapsed_)
            stopSystem();
    }

    particleIdx_ = 0;
    engine::Point current = position();
    while (particleIdx_ < particleCount_) {
        sParticle& p = particles_[std::size_t(particleIdx_)];
        if (p.life > 0) {
            engine::Point radial = engine::PointNormalize(p.pos);
            // The radial direction turned a quarter counter-clockwise: at (3, 4) radial is (0.6,
            // 0.8) and tangential (-0.8, 0.6).
            engine::Point tangential {-radial.y, radial.x};
            engine::Point accel {
                radial.x * p.radialAccel + tangential.x * p.tangentialAccel + gravity_.x,
                radial.y * p.radialAccel + tangential.y * p.tangentialAccel + gravity_.y};
            // Velocity is updated first, and the position then uses the new velocity.
            p.dir.x += accel.x * dt;
            p.dir.y += accel.y * dt;
            p.pos.x += p.dir.x * dt;
            p.pos.y += p.dir.y * dt;
            p.color.r += p.deltaColor.r * dt;
            p.color.g += p.deltaColor.g * dt;
            p.color.b += p.deltaColor.b * dt;
            p.color.a += p.deltaColor.a * dt;
            p.size = std::max(0.0f, p.size + p.deltaSize * dt);
            p.life -= dt;

            engine::Point drawn = p.pos;
            // Takes back the node's movement since birth. If the node went from x 0 to 10, a
            // particle at 5 is drawn at -5, which is still 5 in the parent. Other position types
            // move along with the node.
            if (positionType_ == 0)
                drawn
                    = {p.pos.x - (current.x - p.startPos.x), p.pos.y - (current.y - p.startPos.y)};
            updateParticle(p, drawn, dt);
            ++particleIdx_;
        } else {
            // The last live particle takes over the dead slot and the index stays put, so the
            // moved one is handled next. With 5 live and slot 1 dead, slot 4 is copied to 1 and
            // the count becomes 4.
            if (particleIdx_ != particleCount_ - 1)
                p = particles_[std::size_t(particleCount_ - 1)];
            --particleCount_;
            if (particleCount_ == 0 && autoRemoveOnFinish_) {
                unschedule(&ParticleSystem::step);
                if (parent())
                    parent()->removeChild(this, engine::Cleanup::Yes);
            }
        }
    }
    postStep();
}

engine::BlendFunc ParticleSystem::drawBlend() const {
    return blendAdditive_ ? engine::BlendFunc {GL_SRC_ALPHA, GL_ONE} : blendFunc_;
}

GLuint ParticleSystem::makeArrayBuffer(void const* data, std::size_t bytes) {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    uploadArrayBuffer(buffer, data, bytes);
    return buffer;
}

void ParticleSystem::uploadArrayBuffer(GLuint buffer, void const* data, std::size_t bytes) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), data, GL_DYNAMIC_DRAW);
    // While a buffer is bound, GL reads array pointers as offsets into it, which would break later
    // draws from client memory.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

}
