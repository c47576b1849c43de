/*
 * Checks a record of GL state that skips calls whose effect is already in place. Steps go through
 * the record, or deliberately around it, and note in a shared structure what GL should hold;
 * holdsAsked() then compares that with what GL reports. One test counts the calls issued for short
 * sequences, and the other checks GL after every step of a long mixed one. Skipping happens only
 * inside a DrawState::Run, and GL changed directly has to be followed by forgetting, or the record
 * would rely on stale values.
 */
#include <graphics/DrawState.hpp>
#include <graphics/GLContext.hpp>
#include <support/GLFixture.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>

using graphics::DrawState;

namespace {

// What the record was last asked for (or what code around it set), checked against GL
// after every step: a call the record skips must never leave GL other than asked.
struct Asked {
    // The defaults are GL's own initial state: no texture bound, white, blending one and zero, and
    // the switches off.
    GLuint texture {0};
    std::array<GLfloat, 4> colour {1, 1, 1, 1};
    GLenum blendSource {GL_ONE};
    GLenum blendTarget {GL_ZERO};
    unsigned flags {0};
};

class DrawStateTest : public test::GLFixture {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        glGenTextures(GLsizei(names.size()), names.data());
        // The record is reached through static calls and may still know state from an earlier
        // test, so it is cleared before anything is counted.
        DrawState::forget();
        // GL's own starting state, which the checks compare with until a step changes it.
        glBlendFunc(GL_ONE, GL_ZERO);
    }

    void TearDown() override {
        glDeleteTextures(GLsizei(names.size()), names.data());
        // The textures above were deleted directly in GL, so the record must not go on believing
        // that one of them is bound.
        DrawState::forget();
        GLFixture::TearDown();
    }

public:
    // The steps a case is made of; each does what it says through the record (or, for
    // the raw ones, around it) and notes what GL should now hold.
    void bind(GLuint name) {
        DrawState::bindTexture(name);
        asked.texture = name;
    }
    void colour(GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
        DrawState::setColor(r, g, b, a);
        // GL maps colour bytes to the range 0 to 1 by dividing by 255, and it is the mapped value
        // that is read back.
        asked.colour = {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    }
    void colourf(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
        DrawState::setColor(r, g, b, a);
        asked.colour = {r, g, b, a};
    }
    void blend(GLenum source, GLenum target) {
        DrawState::setBlendFunc(source, target);
        asked.blendSource = source;
        asked.blendTarget = target;
    }
    void flags(unsigned wanted) {
        DrawState::set(wanted);
        asked.flags = wanted;
    }
    void remove(GLuint name) {
        DrawState::deleteTextures(1, &name);
        // GL binds texture 0 in place of a deleted texture that was bound; deleting another one
        // leaves the binding alone.
        if (asked.texture == name)
            asked.texture = 0;
    }
    void restoreDefaults() {
        DrawState::restoreDefaults();
        asked.flags = 0;
        asked.colour = {1, 1, 1, 1};
        asked.blendSource = GL_ONE;
        // The record's default blend target differs from GL's initial GL_ZERO, so restoring the
        // defaults is not the same as a reset to GL's starting state.
        asked.blendTarget = GL_ONE_MINUS_SRC_ALPHA;
    }
    // Code drawing with GL of its own: binds, tints and blends behind the record's back.
    void ownDraw(GLuint name) {
        glBindTexture(GL_TEXTURE_2D, name);
        glColor4ub(10, 20, 30, 40);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        asked.texture = name;
        asked.colour = {10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 40 / 255.0f};
        asked.blendSource = GL_SRC_ALPHA;
        asked.blendTarget = GL_ONE;
        // Has to come after the direct calls. The switches were not touched, and the record may
        // keep what it knows of them.
        DrawState::forgetAfterOwnDraw();
    }
    // A quad drawn with the colour array on: GL may leave the current colour undefined.
    void drawWithColourArray() {
        // Static, so that the array pointers GL keeps after this call still point at living data.
        static GLfloat const vertices[] = {0, 0, 4, 0, 0, 4, 4, 4};
        static GLubyte const colours[]
            = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
        flags(DrawState::VertexArray | DrawState::ColorArray);
        glVertexPointer(2, GL_FLOAT, 0, vertices);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // The colour after such a draw cannot be predicted, so whatever GL holds is taken as the
        // expected value. A later colour step must then really set it.
        asked.colour = currentColour();
    }

    static std::array<GLfloat, 4> currentColour() {
        std::array<GLfloat, 4> c {};
        glGetFloatv(GL_CURRENT_COLOR, c.data());
        return c;
    }

    // GL holds what was asked.
    ::testing::AssertionResult holdsAsked() const {
        // Starts at -1, so a query that wrote nothing would not pass for texture 0.
        GLint bound = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        if (GLuint(bound) != asked.texture)
            return ::testing::AssertionFailure()
                << "texture " << bound << " bound, " << asked.texture << " asked";
        auto c = currentColour();
        for (std::size_t i = 0; i < 4; ++i) {
            // A small tolerance absorbs the rounding of float colours on their way through GL.
            if (std::abs(c[i] - asked.colour[i]) > 1e-6f)
                return ::testing::AssertionFailure() << "colour channel " << i << " is " << c[i]
                                                     << ", " << asked.colour[i] << " asked";
        }
        GLint source = 0, target = 0;
        glGetIntegerv(GL_BLEND_SRC, &source);
        glGetIntegerv(GL_BLEND_DST, &target);
        if (GLenum(source) != asked.blendSource || GLenum(target) != asked.blendTarget)
            return ::testing::AssertionFailure() << "blend function differs from the one asked";
        struct Switch {
            unsigned flag;
            GLenum cap;
        } const switches[] = {{DrawState::Texture2D, GL_TEXTURE_2D},
            {DrawState::VertexArray, GL_VERTEX_ARRAY}, {DrawState::ColorArray, GL_COLOR_ARRAY},
            {DrawState::TexCoordArray, GL_TEXTURE_COORD_ARRAY}};
        for (auto const& s : switches) {
            if (bool(glIsEnabled(s.cap)) != ((asked.flags & s.flag) != 0))
                return ::testing::AssertionFailure() << "switch " << s.flag << " differs";
        }
        return ::testing::AssertionSuccess();
    }

    std::array<GLuint, 2> names {};
    Asked asked;
};

// A table of sequences, each run inside one run of draws (unless it says otherwise): the
// calls the record issues, and after every step GL holding what was asked.
TEST_F(DrawStateTest, SkipsACallOnlyWhereTheStateIsKnownToBeSet) {
    using Self = DrawStateTest;
    constexpr unsigned textured
        = DrawState::Texture2D | DrawState::VertexArray | DrawState::TexCoordArray;
    struct Case {
        char const* what;
        // The steps, given the fixture and two texture names.
        std::function<void(Self&, GLuint a, GLuint b)> steps;
        // The number of GL calls the record itself issues; calls a step makes directly to GL are
        // not counted. The sums in the table follow the order of the steps.
        unsigned long long calls;
        bool inRun {true};
    } const cases[] = {
        {"one texture bound twice binds once",
            [](Self& t, GLuint a, GLuint) { t.bind(a), t.bind(a); }, 1},
        {"textures in turn each bind",
            [](Self& t, GLuint a, GLuint b) { t.bind(a), t.bind(b), t.bind(a); }, 3},
        {"a deleted texture's name bound again binds (a new texture of the same name)",
            [](Self& t, GLuint a, GLuint) { t.bind(a), t.remove(a), t.bind(a); }, 3},
        {"deleting another texture keeps the binding known",
            [](Self& t, GLuint a, GLuint b) { t.bind(a), t.remove(b), t.bind(a); }, 2},
        {"one colour twice is set once, once the colour array is known off",
            [](Self& t, GLuint, GLuint) {
                // Four calls, one for each switch, because nothing is known yet. Only then is the
                // colour array known to be off, so that the second identical colour can be
                // skipped: 4 + 1.
                t.flags(DrawState::VertexArray);
                t.colour(1, 2, 3, 4), t.colour(1, 2, 3, 4);
            },
            4 + 1},
        {"a colour set while the switches are unknown is not trusted",
            [](Self& t, GLuint, GLuint) { t.colour(1, 2, 3, 4), t.colour(1, 2, 3, 4); }, 2},
        {"the same colour as bytes, then as floats, is set both ways",
            [](Self& t, GLuint, GLuint) {
                t.flags(DrawState::VertexArray);
                // Both give opaque white, yet the float call is not matched against the byte call,
                // so two colour calls are issued.
                t.colour(255, 255, 255, 255), t.colourf(1, 1, 1, 1);
            },
            4 + 2},
        {"one colour as floats twice is set once",
            [](Self& t, GLuint, GLuint) {
                t.flags(DrawState::VertexArray);
                t.colourf(0.5f, 0.25f, 0, 1), t.colourf(0.5f, 0.25f, 0, 1);
            },
            4 + 1},
        {"a colour set while the colour array is on is never trusted",
            [](Self& t, GLuint, GLuint) {
                t.flags(DrawState::VertexArray | DrawState::ColorArray);
                t.colour(9, 9, 9, 9), t.colour(9, 9, 9, 9);
            },
            4 + 2},
        {"a draw reading the colour array leaves the colour to be set again",
            [](Self& t, GLuint, GLuint) {
                t.flags(DrawState::VertexArray);
                t.colour(9, 9, 9, 9);
                // Four switch calls and one colour come first. The draw then costs one call to
                // turn the colour array on, the next step one to turn it off, and the repeated
                // colour one more, eight in all.
                t.drawWithColourArray();
                t.flags(DrawState::VertexArray);
                t.colour(9, 9, 9, 9);
            },
            4 + 1 + 1 + 1 + 1},
        {"one blend function twice is set once, a change and back twice more",
            [](Self& t, GLuint, GLuint) {
                t.blend(GL_ONE, GL_ONE_MINUS_SRC_ALPHA), t.blend(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                // The first blend step is issued and its repeat skipped; the change and the way
                // back make three.
                t.blend(GL_SRC_ALPHA, GL_ONE), t.blend(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            },
            3},
        {"switches: all four first, then only the one that changes",
            [=](Self& t, GLuint, GLuint) {
                t.flags(textured), t.flags(textured), t.flags(textured | DrawState::ColorArray);
            },
            4 + 1},
        {"forgetting makes every piece set again",
            [=](Self& t, GLuint a, GLuint) {
                for (int i = 0; i < 2; ++i) {
                    t.flags(textured), t.bind(a), t.colour(1, 2, 3, 4), t.blend(GL_ONE, GL_ONE);
                    DrawState::forget();
                }
            },
            2 * (4 + 1 + 1 + 1)},
        {"after a draw of its own the binding, colour and blend are set again",
            [=](Self& t, GLuint a, GLuint b) {
                t.flags(textured), t.bind(a), t.colour(1, 2, 3, 4), t.blend(GL_ONE, GL_ONE);
                t.ownDraw(b);
                // The switches are still known after the draw and cost nothing. Binding, colour
                // and blend cost one each, hence the 3 added to the first 7.
                t.flags(textured), t.bind(a), t.colour(1, 2, 3, 4), t.blend(GL_ONE, GL_ONE);
            },
            (4 + 1 + 1 + 1) + 3},
        {"the defaults from nothing known, then again for nothing",
            [](Self& t, GLuint, GLuint) { t.restoreDefaults(), t.restoreDefaults(); }, 4 + 1 + 1},
        {"a context made current again is not trusted",
            [](Self& t, GLuint a, GLuint) {
                t.bind(a);
                // The context stays the same one, yet making it current must still discard what
                // was known; otherwise the second bind would be skipped and the count be 1.
                ASSERT_TRUE(
                    graphics::GLContext::setCurrentContext(graphics::GLContext::currentContext()));
                t.bind(a);
            },
            2},
        {"outside a run nothing is trusted",
            [](Self& t, GLuint a, GLuint) {
                t.bind(a), t.bind(a), t.colour(1, 2, 3, 4), t.colour(1, 2, 3, 4);
            },
            4, false},
        {"a new run does not trust what the last one knew",
            [](Self& t, GLuint a, GLuint b) {
                {
                    DrawState::Run run;
                    t.bind(a);
                    t.restoreDefaults();
                }
                // Bound behind the record's back between the runs. If the second run trusted the
                // first, it would skip binding a and leave b bound.
                glBindTexture(GL_TEXTURE_2D, b);
                {
                    DrawState::Run run;
                    t.bind(a);
                    t.restoreDefaults();
                }
            },
            // The bind, then the defaults (all unknown), then the run's end finds them set.
            2 * (1 + 4 + 1 + 1), false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        DrawState::forget();
        // Puts GL back to its starting state directly, since the case before left its own. This
        // has to match the fresh asked below, and as it happens before the count is read it does
        // not affect the totals.
        glBindTexture(GL_TEXTURE_2D, 0);
        glColor4f(1, 1, 1, 1);
        glBlendFunc(GL_ONE, GL_ZERO);
        for (GLenum cap : {GL_TEXTURE_2D})
            glDisable(cap);
        for (GLenum array : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY})
            glDisableClientState(array);
        asked = {};
        glGenTextures(GLsizei(names.size()), names.data());
        auto before = DrawState::callCount();
        if (c.inRun) {
            DrawState::Run run;
            c.steps(*this, names[0], names[1]);
            // Checked while the run is still open, because the end of a run restores the defaults,
            // which could issue further calls and change the state being compared.
            EXPECT_EQ(DrawState::callCount() - before, c.calls);
            EXPECT_TRUE(holdsAsked());
        } else {
            c.steps(*this, names[0], names[1]);
            EXPECT_EQ(DrawState::callCount() - before, c.calls);
            EXPECT_TRUE(holdsAsked());
        }
        glDeleteTextures(GLsizei(names.size()), names.data());
    }
}

// The record itself checks GL after each step; a sequence of every kind in a run, mixed,
// must leave GL as asked at each point (the table checks only the end).
TEST_F(DrawStateTest, EveryStepOfAMixedRunLeavesGLAsAsked) {
    constexpr unsigned textured
        = DrawState::Texture2D | DrawState::VertexArray | DrawState::TexCoordArray;
    // Opened for the whole sequence, since outside a run the record would skip nothing and there
    // would be nothing to catch.
    DrawState::Run run;
    GLuint a = names[0], b = names[1];
    // The order sets traps: b is bound, deleted and bound again under the same name; the same
    // white is asked for before and after a draw with the colour array; and a direct draw is
    // followed by binds and blends that must not be skipped.
    std::function<void()> const steps[] = {
        [&] { flags(textured); },
        [&] { bind(a); },
        [&] { colour(255, 255, 255, 255); },
        [&] { blend(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); },
        [&] { bind(b); },
        [&] { remove(b); },
        [&] { bind(b); },
        [&] { drawWithColourArray(); },
        [&] { flags(textured); },
        [&] { colour(255, 255, 255, 255); },
        [&] { ownDraw(a); },
        [&] { bind(b); },
        [&] { colourf(0.5f, 0.5f, 0.5f, 0.5f); },
        [&] { blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); },
        [&] { restoreDefaults(); },
        [&] { bind(a); },
    };
    int index = 0;
    for (auto const& step : steps) {
        step();
        // The check runs after each step, so a wrongly skipped call is reported at its own index
        // and not hidden by a later step that happens to set the state right.
        EXPECT_TRUE(holdsAsked()) << "after step " << index;
        ++index;
    }
}

}
