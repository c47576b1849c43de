/*
 * Turns a moving position into a fading textured strip. MotionStreak::update feeds world positions
 * to Ribbon::addPointAt, which writes a pair of vertices across the path into the last segment,
 * and then advances the ribbon's clock. Ribbon::draw hands that clock to the segments, which work
 * out each point's alpha from its age. Drawing also does the retiring: RibbonSegment::draw moves
 * begin past faded points and sets finished, and a later addPointAt moves finished segments to
 * dSegments. A ribbon that is updated but not drawn therefore keeps its segments.
 */
#include <effects/Ribbon.hpp>

#include <engine/DrawScope.hpp>
#include <engine/Texture2D.hpp>
#include <engine/TextureMgr.hpp>
#include <graphics/DrawState.hpp>
#include <graphics/GLES.hpp>

#include <cmath>
#include <cstdio>

namespace effects {

// Segments

void RibbonSegment::reset() {
    // The arrays keep their old contents; nothing from end on is drawn, and addPointAt writes a
    // point before counting it.
    end = 0;
    begin = 0;
    finished = false;
}

std::string RibbonSegment::description() const {
    char text[96];
    std::snprintf(text, sizeof text, "<RibbonSegment = %08X | end = %i, begin = %i>",
        unsigned(reinterpret_cast<std::uintptr_t>(this)), int(end), int(begin));
    return text;
}

void RibbonSegment::draw(float curTime, float fadeTime, engine::Color4B color) {
    // begin reaches 50 only once the segment has been filled and its points have faded, so a
    // segment still being filled is not finished even when nothing of it is visible.
    if (begin >= points) {
        finished = true;
        return;
    }
    // The ribbon's draw has the colour array on exactly when the time runs.
    if (curTime == 0) {
        graphics::DrawState::setColor(color.r, color.g, color.b, color.a);
    } else {
        for (unsigned i = begin; i < end; ++i) {
            std::uint8_t* c = &colors[i * 8];
            c[0] = c[4] = color.r;
            c[1] = c[5] = color.g;
            c[2] = c[6] = color.b;
            // With a fade time of 2, a point added at time 1 has e = 0.5 at time 2 and gets alpha
            // 127. Points are stored oldest first, so the faded ones lie at the front and begin
            // can simply count them.
            float e = (curTime - creationTime[i]) / fadeTime;
            std::uint8_t alpha = 0;
            if (e > 1)
                ++begin;
            else
                alpha = std::uint8_t(255 - e * 255);
            c[3] = c[7] = alpha;
        }
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, &colors[begin * 8]);
    }
    if (end <= begin)
        return;
    glVertexPointer(3, GL_FLOAT, 0, &verts[begin * 6]);
    glTexCoordPointer(2, GL_FLOAT, 0, &coords[begin * 4]);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei((end - begin) * 2));
}

// Ribbons

base::Ref<Ribbon> Ribbon::ribbonWithWidth(
    float width, std::string const& image, float length, engine::Color4B color, float fade) {
    return base::make<Ribbon>(width, image, length, color, fade);
}

Ribbon::Ribbon(
    float width, std::string const& image, float length, engine::Color4B color, float fade)
    : mFadeTime(fade)
    , mLastWidth(width / 2)
    , textureLength_(length)
    , color_(color) {
    mSegments.push_back(RibbonSegment::create());
    setTexture(engine::TextureMgr::sharedTextureMgr().addImage(image));
    if (texture_)
        texture_->setTexParameters({GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT});
}

Ribbon::~Ribbon() = default;

void Ribbon::setTexture(base::Ref<engine::Texture2D> texture) {
    texture_ = std::move(texture);
    setContentSize(texture_ ? texture_->contentSize() : engine::Size {});
}

engine::Point Ribbon::rotatePoint(engine::Point point, float rotation) {
    float c = std::cos(rotation), s = std::sin(rotation);
    return {point.x * c - point.y * s, point.x * s + point.y * c};
}

// The sign tells the side: for the line from (0, 0) to (1, 0), the point (0, 1) on its left gives
// -1, (0, -1) gives 1, and a point on the line gives 0.
float Ribbon::sideOfLine(engine::Point p, engine::Point l1, engine::Point l2) {
    return (p.y - l1.y) * (l1.x - l2.x) - (p.x - l1.x) * (l1.y - l2.y);
}

void Ribbon::update(float dt) {
    mCurTime += dt;
    mDelta = dt;
}

void Ribbon::addPointAt(engine::Point location, float width) {
    float h = width / 2;
    if (!mPastFirstPoint) {
        mLastWidth = h;
        mLastLocation = location;
        mPastFirstPoint = true;
        return;
    }
    engine::Point back = mLastLocation - location;
    // A quarter turn added to the path's angle lays the offsets p1 and p2 across the path, h to
    // either side.
    float r = engine::PointToAngle(back) + 1.5707964f;
    engine::Point p1 = rotatePoint({-h, 0}, r);
    engine::Point p2 = rotatePoint({h, 0}, r);
    // v runs on along the whole strip: a step of 10 with a textureLength_ of 40 adds 0.25. Values
    // above 1 rely on the repeating wrap mode.
    float v = mTexVPos + engine::PointLength(back) / textureLength_;

    // The loop below spares this segment, so mSegments does not become empty and back() stays
    // valid for the next call.
    base::Ref<RibbonSegment> seg = mSegments.back();
    // Finished segments other than the last wait for reuse.
    for (std::size_t i = 0; i + 1 < mSegments.size();) {
        if (mSegments[i]->finished) {
            dSegments.push_back(mSegments[i]);
            mSegments.erase(mSegments.begin() + long(i));
        } else {
            ++i;
        }
    }
    if (seg->end >= RibbonSegment::points) {
        base::Ref<RibbonSegment> next;
        if (!dSegments.empty()) {
            next = dSegments.front();
            dSegments.erase(dSegments.begin());
            next->reset();
        } else {
            next = RibbonSegment::create();
        }
        // The new segment starts with the last point of the full one.
        unsigned last = seg->end - 1;
        // Copying the creation time makes both copies of the shared point fade at the same moment.
        next->creationTime[0] = seg->creationTime[last];
        for (int k = 0; k < 6; ++k)
            next->verts[std::size_t(k)] = seg->verts[last * 6 + unsigned(k)];
        for (int k = 0; k < 4; ++k)
            next->coords[std::size_t(k)] = seg->coords[last * 4 + unsigned(k)];
        next->end = 1;
        mSegments.push_back(next);
        seg = next;
    }
    // A follow-on segment arrives here with end at 1, so this serves the ribbon's first segment.
    // Its starting edge had to wait for the second point, which gives the direction the edge lies
    // across.
    if (seg->end == 0) {
        engine::Point a = mLastLocation + rotatePoint({-mLastWidth, 0}, r);
        engine::Point b = mLastLocation + rotatePoint({mLastWidth, 0}, r);
        seg->creationTime[0] = mCurTime - mDelta;
        seg->verts[0] = a.x, seg->verts[1] = a.y, seg->verts[2] = 0;
        seg->verts[3] = b.x, seg->verts[4] = b.y, seg->verts[5] = 0;
        seg->coords[0] = 0, seg->coords[1] = mTexVPos;
        seg->coords[2] = 1, seg->coords[3] = mTexVPos;
        seg->end = 1;
    }
    unsigned i = seg->end;
    engine::Point a = location + p1, b = location + p2;
    seg->creationTime[i] = mCurTime;
    float* vert = &seg->verts[i * 6];
    vert[0] = a.x, vert[1] = a.y, vert[2] = 0;
    vert[3] = b.x, vert[4] = b.y, vert[5] = 0;
    float* coord = &seg->coords[i * 4];
    coord[0] = 0, coord[1] = v;
    coord[2] = 1, coord[3] = v;
    seg->end += 1;

    mTexVPos = v;
    mLastLocation = location;
    mLastPoint1 = a;
    mLastPoint2 = b;
    mLastWidth = h;
}

void Ribbon::draw() {
    if (mSegments.empty())
        return;
    using Colours = engine::TexturedDrawScope::Colours;
    // Fading segments colour each point; at time 0 the ribbon has one colour.
    engine::TexturedDrawScope scope(mCurTime == 0 ? Colours::Constant : Colours::PerVertex);
    graphics::DrawState::bindTexture(texture_ ? texture_->name() : 0);
    engine::BlendScope blend(blendFunc_);
    graphics::DrawState::takeArrays();
    for (auto const& segment : mSegments)
        segment->draw(mCurTime, mFadeTime, color_);
}

// Motion streaks

base::Ref<MotionStreak> MotionStreak::streakWithFade(float fade, float minSeg,
    std::string const& image, float width, float length, engine::Color4B color) {
    return base::make<MotionStreak>(fade, minSeg, image, width, length, color);
}

MotionStreak::MotionStreak(float fade, float minSeg, std::string const& image, float width,
    float length, engine::Color4B color)
    : ribbon_(Ribbon::ribbonWithWidth(width, image, length, color, fade))
    , mSegThreshold(minSeg)
    , mWidth(width) {
    addChild(ribbon_);
    schedule(&MotionStreak::update, 0);
}

MotionStreak::~MotionStreak() = default;

void MotionStreak::update(float dt) {
    engine::Point p = convertToWorldSpace({0, 0});
    ribbon_->setPosition({-p.x, -p.y});
    // The distance is measured from the last added point, not the last frame, so slow movement
    // adds up until it exceeds the threshold.
    if (engine::PointLength(mLastLocation - p) > mSegThreshold) {
        ribbon_->addPointAt(p, mWidth);
        mLastLocation = p;
    }
    // The clock advances after the point is added, so the point carries the time as it stood
    // before this frame's dt.
    ribbon_->update(dt);
}

}
