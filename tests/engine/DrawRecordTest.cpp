#include "TextureRenderFixture.hpp"

#include <engine/AtlasSpriteManager.hpp>
#include <engine/Layer.hpp>
#include <engine/ScissorScope.hpp>
#include <engine/Sprite.hpp>
#include <graphics/DrawState.hpp>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;
using graphics::Rgba;
using namespace test::colours;

// The GL calls the engine makes, counted: the engine is linked into this program
// statically, so these definitions stand in for the GL library's and forward to it.
namespace {

struct Counts {
    int binds {0};
    int colours {0};
    int blends {0};
    int draws {0};
    int vertexPointers {0};
};
Counts counted;

template<typename Function> Function next(char const* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}

extern "C" {

void glBindTexture(GLenum target, GLuint texture) {
    static auto const real = next<void (*)(GLenum, GLuint)>("glBindTexture");
    ++counted.binds;
    real(target, texture);
}

void glColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
    static auto const real = next<void (*)(GLubyte, GLubyte, GLubyte, GLubyte)>("glColor4ub");
    ++counted.colours;
    real(r, g, b, a);
}

void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    static auto const real = next<void (*)(GLfloat, GLfloat, GLfloat, GLfloat)>("glColor4f");
    ++counted.colours;
    real(r, g, b, a);
}

void glBlendFunc(GLenum source, GLenum target) {
    static auto const real = next<void (*)(GLenum, GLenum)>("glBlendFunc");
    ++counted.blends;
    real(source, target);
}

void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    static auto const real = next<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    ++counted.draws;
    real(mode, first, count);
}

void glDrawElements(GLenum mode, GLsizei count, GLenum type, void const* indices) {
    static auto const real = next<void (*)(GLenum, GLsizei, GLenum, void const*)>("glDrawElements");
    ++counted.draws;
    real(mode, count, type, indices);
}

void glVertexPointer(GLint size, GLenum type, GLsizei stride, void const* pointer) {
    static auto const real = next<void (*)(GLint, GLenum, GLsizei, void const*)>("glVertexPointer");
    ++counted.vertexPointers;
    real(size, type, stride, pointer);
}
}

namespace {

// A node drawing with GL of its own: a square of another texture, bound behind the
// record's back, tinted and blended its own way (and put back as the rule asks).
class OwnTextureNode final : public SceneNode {
public:
    void draw() override {
        GLfloat const vertices[] = {0, 0, 8, 0, 0, 8, 8, 8};
        GLfloat const coordinates[] = {0, 0, 1, 0, 0, 1, 1, 1};
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glBindTexture(GL_TEXTURE_2D, texture->name());
        glVertexPointer(2, GL_FLOAT, 0, vertices);
        glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisable(GL_TEXTURE_2D);
    }
    base::Ref<Texture2D> texture;

private:
    friend base::Factory;

    OwnTextureNode() = default;
};

// Clips its subtree to an empty box: nothing of it shows.
class ClippedAway final : public SceneNode {
public:
    void visit() override {
        engine::ScissorScope clip(0, 0, 0, 0);
        SceneNode::visit();
    }

private:
    friend base::Factory;
    ClippedAway() = default;
};

class DrawRecordTest : public test::TextureRenderTest {
protected:
    void SetUp() override {
        TextureRenderTest::SetUp();
        whiteTexture = Texture2D::initWithImage(test::solidImage(8, 8, white));
        redTexture = Texture2D::initWithImage(test::solidImage(8, 8, red));
    }
    void TearDown() override {
        whiteTexture = nullptr;
        redTexture = nullptr;
        TextureRenderTest::TearDown();
    }

    // A piece of the tables below. W: a white sprite, a: a white sprite blending
    // additively by alpha, R: a red sprite, L: a blue colour layer (the colour array), O:
    // a node of its own binding the red texture, C: a node clipping its white sprite
    // away, B: a batch of one white quad. Sprites are centred on their position, the
    // others start at it.
    base::Ref<SceneNode> piece(char kind, bool& centred) const {
        centred = kind == 'W' || kind == 'a' || kind == 'R';
        switch (kind) {
        case 'W':
        case 'a': {
            auto sprite = Sprite::spriteWithTexture(whiteTexture);
            if (kind == 'a')
                sprite->setBlendFunc({GL_SRC_ALPHA, GL_ONE});
            return sprite;
        }
        case 'R':
            return Sprite::spriteWithTexture(redTexture);
        case 'L':
            return ColorLayer::layerWithColor({0, 0, 255, 255}, 8, 8);
        case 'O': {
            auto own = base::make<OwnTextureNode>();
            own->texture = redTexture;
            return own;
        }
        case 'C': {
            base::Ref<SceneNode> clipped = base::make<ClippedAway>();
            auto hidden = Sprite::spriteWithTexture(whiteTexture);
            hidden->setPosition({4, 4});
            clipped->addChild(hidden);
            return clipped;
        }
        case 'B': {
            auto manager = engine::AtlasSpriteManager::spriteManagerWithTexture(whiteTexture);
            auto sprite = manager->createSpriteWithRect(makeRect(0, 0, 8, 8));
            sprite->setPosition({4, 4});
            manager->addChild(sprite);
            return manager;
        }
        }
        ADD_FAILURE() << "no piece " << kind;
        return SceneNode::node();
    }

    // A root holding the pieces of a pattern left to right, 12 pixels apart; a '+' tints
    // the sprite before it green. places gets each piece's x, 4 pixels into it.
    base::Ref<SceneNode> row(std::string const& pieces, std::vector<float>& places) const {
        auto root = SceneNode::node();
        float x = 4;
        for (char kind : pieces) {
            if (kind == '+') {
                static_cast<Sprite*>(root->children().back().get())->setColor({0, 255, 0});
                continue;
            }
            bool centred = false;
            auto node = piece(kind, centred);
            node->setPosition({centred ? x + 4 : x, centred ? 24.0f : 20.0f});
            root->addChild(node, int(places.size()));
            places.push_back(x + 4);
            x += 12;
        }
        return root;
    }

    // Every piece, 4 pixels into its place, shows its colour.
    void expectSeen(std::vector<float> const& places, std::vector<Rgba> const& seen) {
        ASSERT_EQ(places.size(), seen.size());
        for (std::size_t i = 0; i < places.size(); ++i)
            EXPECT_TRUE(near(rgb(int(places[i]), 24), seen[i])) << "piece " << i;
    }

    base::Ref<Texture2D> whiteTexture;
    base::Ref<Texture2D> redTexture;
};

// A table of draw sequences: the binds, colours and blend functions the frame issues,
// and every piece drawn in its own colours whatever came before it.
TEST_F(DrawRecordTest, ADrawSetsOnlyWhatDiffersFromTheDrawBefore) {
    // Pieces as DrawRecordTest::piece makes them; "W+" is a white sprite tinted green.
    struct Case {
        char const* what;
        std::string pieces;
        int binds;
        int colours;
        int blends;
        std::vector<Rgba> seen;
    } const cases[] = {
        // The root, a node that draws nothing through the record, puts the defaults back
        // before its draw: one colour and one blend function of its own in every case, and
        // the run's end sets the colour once more. Sprites carry their colour in their
        // corners and set none.
        {"four sprites of one texture and colour", "WWWW", 1, 2, 2, {white, white, white, white}},
        {"textures in turn bind each time", "WRWR", 4, 2, 2, {white, red, white, red}},
        {"a tinted sprite between two white ones", "WW+W", 1, 2, 2, {white, green, white}},
        {"a sprite of another blend and back", "WaW", 1, 2, 4, {white, white, white}},
        {"a colour layer between: the texture stays bound", "WLW", 1, 2, 2, {white, blue, white}},
        {"a node of its own between: its texture, colour and blend are not trusted", "WOW", 3, 3, 3,
            {white, red, white}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> places;
        auto root = row(c.pieces, places);
        // The record starts from nothing known in every visit; so does the count.
        counted = {};
        drawScene(*root);
        EXPECT_EQ(counted.binds, c.binds);
        EXPECT_EQ(counted.colours, c.colours);
        EXPECT_EQ(counted.blends, c.blends);
        expectSeen(places, c.seen);
    }
}

}

// A node whose draw is the empty one (a plain node holding others) is learned as such at
// its first visit: later visits neither put the defaults back for it nor forget the
// texture, colour and blend function the draw before it left.
TEST_F(DrawRecordTest, ANodeThatDrawsNothingCostsNothingOnceKnown) {
    auto root = SceneNode::node();
    auto first = Sprite::spriteWithTexture(whiteTexture);
    first->setPosition({8, 24});
    auto holder = SceneNode::node();
    holder->setPosition({20, 0});
    auto second = Sprite::spriteWithTexture(whiteTexture);
    second->setPosition({8, 24});
    holder->addChild(second);
    root->addChild(first, 0);
    root->addChild(holder, 1);
    counted = {};
    drawScene(*root);
    EXPECT_EQ(counted.binds, 2) << "the first visit forgets the binding after the holder";
    for (int visit = 2; visit <= 3; ++visit) {
        SCOPED_TRACE(visit);
        counted = {};
        drawScene(*root);
        EXPECT_EQ(counted.binds, 1);
        EXPECT_EQ(counted.colours, 1);
        EXPECT_EQ(counted.blends, 1);
        EXPECT_TRUE(near(rgb(8, 24), white));
        EXPECT_TRUE(near(rgb(28, 24), white));
        EXPECT_TRUE(near(rgb(40, 24), black));
    }
}

// Quads of the same state in a row go out in one draw from one buffer whose arrays are
// pointed at once; whatever changes the state, draws on its own or clips first lets the
// held quads out, so every piece still shows in its own colour and place.
TEST_F(DrawRecordTest, QuadsOfOneStateInARowGoOutInOneDraw) {
    // Pieces as DrawRecordTest::piece makes them; "W+" is a white sprite tinted green.
    struct Case {
        char const* what;
        std::string pieces;
        int draws;
        int vertexPointers;
        std::vector<Rgba> seen;
    } const cases[] = {
        {"four sprites of one texture and colour", "WWWW", 1, 1, {white, white, white, white}},
        {"textures in turn", "WRWR", 4, 1, {white, red, white, red}},
        {"a tinted sprite joins the run: its colour goes with its corners", "WW+W", 1, 1,
            {white, green, white}},
        {"tinted sprites and a batch of one texture", "W+WBRW", 3, 1,
            {green, white, white, red, white}},
        {"a colour layer between", "WLW", 3, 1, {white, blue, white}},
        {"a node of its own between: the arrays are pointed again after it", "WOW", 3, 3,
            {white, red, white}},
        {"a clipped node between: what came before is not clipped", "WCW", 3, 1,
            {white, black, white}},
        {"a batch between sprites of the same texture", "WBW", 1, 1, {white, white, white}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> places;
        auto root = row(c.pieces, places);
        drawScene(*root);
        // Known from the first visit on: the plain root draws nothing.
        counted = {};
        drawScene(*root);
        EXPECT_EQ(counted.draws, c.draws);
        EXPECT_EQ(counted.vertexPointers, c.vertexPointers);
        expectSeen(places, c.seen);
    }
}

// More quads than one draw takes go out in as many draws as they fill, every one shown.
TEST_F(DrawRecordTest, ABatchLargerThanOneDrawGoesOutInPieces) {
    auto manager = engine::AtlasSpriteManager::spriteManagerWithTexture(whiteTexture);
    for (int i = 0; i < 1100; ++i) {
        auto sprite = manager->createSpriteWithRect(makeRect(0, 0, 1, 1));
        sprite->setPosition({float(i % 100) + 10.5f, float(i / 100) + 10.5f});
        manager->addChild(sprite);
    }
    counted = {};
    drawScene(*manager);
    EXPECT_EQ(counted.draws, 3);
    EXPECT_TRUE(near(rgb(10, 10), white));
    EXPECT_TRUE(near(rgb(109, 20), white)) << "the last quad";
    EXPECT_TRUE(near(rgb(110, 20), black));
    int lit = 0;
    for (int y = 10; y <= 20; ++y) {
        for (int x = 10; x < 110; ++x)
            lit += rgb(x, y) == white ? 1 : 0;
    }
    EXPECT_EQ(lit, 1100);
}

// A sprite all off the screen (moved there by its own place, a parent's or GL's matrix) is
// neither drawn nor bound: the white sprites around it go out in one draw. One that reaches
// the screen by a pixel, or is moved onto it by a parent or by GL's matrix, draws as before.
TEST_F(DrawRecordTest, QuadsAllOffTheScreenAreNeitherDrawnNorBound) {
    struct Case {
        char const* what;
        Point place; // the red sprite's centre (8 x 8), in its parent
        Point parent; // the parent's place
        float glShift; // GL's model-view moved right by this much
        int draws;
        int binds;
        graphics::Point redAt; // a pixel red when it shows, {-1, -1} when it is gone
    } const cases[] = {
        {"left of the screen", {-4.5f, 64}, {0, 0}, 0, 1, 1, {-1, -1}},
        {"right of it", {132.5f, 64}, {0, 0}, 0, 1, 1, {-1, -1}},
        {"below it", {64, -5}, {0, 0}, 0, 1, 1, {-1, -1}},
        {"above it", {64, 140}, {0, 0}, 0, 1, 1, {-1, -1}},
        {"far off a corner", {-400, -400}, {0, 0}, 0, 1, 1, {-1, -1}},
        {"across the left edge by a pixel", {-3, 64}, {0, 0}, 0, 3, 3, {0, 64}},
        {"across the top edge by a pixel", {64, 131}, {0, 0}, 0, 3, 3, {64, 127}},
        {"moved onto the screen by its parent", {-60, 64}, {100, 0}, 0, 3, 3, {40, 64}},
        {"moved off it by its parent", {60, 64}, {-100, 0}, 0, 1, 1, {-1, -1}},
        {"moved onto the screen by GL's matrix", {-60, 64}, {0, 0}, 100, 3, 3, {40, 64}},
        {"moved off it by GL's matrix", {60, 64}, {0, 0}, -100, 1, 1, {-1, -1}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto root = SceneNode::node();
        auto first = Sprite::spriteWithTexture(whiteTexture);
        first->setPosition({20 - c.glShift, 20});
        root->addChild(first, 0);
        auto parent = SceneNode::node();
        parent->setPosition(c.parent);
        auto redSprite = Sprite::spriteWithTexture(redTexture);
        redSprite->setPosition(c.place);
        parent->addChild(redSprite);
        root->addChild(parent, 1);
        auto last = Sprite::spriteWithTexture(whiteTexture);
        last->setPosition({40 - c.glShift, 20});
        root->addChild(last, 2);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glTranslatef(c.glShift, 0, 0);
        drawScene(*root);
        counted = {};
        drawScene(*root);
        glPopMatrix();
        EXPECT_EQ(counted.draws, c.draws);
        EXPECT_EQ(counted.binds, c.binds);
        EXPECT_TRUE(near(rgb(20, 20), white));
        EXPECT_TRUE(near(rgb(40, 20), white));
        if (c.redAt.x >= 0) {
            EXPECT_TRUE(near(rgb(int(c.redAt.x), int(c.redAt.y)), red));
        }
        int reds = 0;
        for (int y = 0; y < 128; ++y) {
            for (int x = 0; x < 128; ++x)
                reds += rgb(x, y) == red ? 1 : 0;
        }
        EXPECT_EQ(reds > 0, c.redAt.x >= 0);
    }
}
