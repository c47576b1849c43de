/*
 * Checks that the model-view matrix kept on the CPU gives the same result as GL's own, for single
 * steps, for one node's transform and for whole trees. The matrix tests run the same transforms on
 * both sides and compare the numbers. The tree test draws each tree with drawScene and again with
 * drawOnGLsMatrix, which puts all transforms on GL's stack, and compares the pixels. Both matrices
 * and the stack depth last beyond a draw, so the tests also check that they are left as they were
 * found.
 */
#include "NodeHelpers.hpp"
#include "TextureRenderFixture.hpp"

#include <engine/AtlasSprite.hpp>
#include <engine/AtlasSpriteManager.hpp>
#include <engine/LabelAtlas.hpp>
#include <engine/Layer.hpp>
#include <engine/ModelView.hpp>
#include <engine/Sprite.hpp>

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace engine;
using graphics::Rgba;
using namespace test::colours;
using Matrix = std::array<float, 16>;

namespace {

// GL counts the current matrix as well, so the depth is 1 with nothing pushed. The tests compare
// it with an earlier reading and not with a fixed number.
GLint modelViewDepth() {
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    return depth;
}

::testing::AssertionResult matricesNear(Matrix const& actual, Matrix const& expected) {
    for (std::size_t i = 0; i < 16; ++i) {
        // The tolerance is 1e-4 up to a magnitude of 1 and grows with the expected value beyond
        // that. A translation of 240 may be off by 0.024, while an expected 0 still allows only
        // 1e-4.
        float tolerance = 1e-4f * std::max(1.0f, std::fabs(expected[i]));
        if (std::fabs(actual[i] - expected[i]) > tolerance)
            return ::testing::AssertionFailure()
                << "element " << i << ": " << actual[i] << " against " << expected[i];
    }
    return ::testing::AssertionSuccess();
}

// One step multiplied onto both matrices.
struct Step {
    enum Kind { Translate, Rotate, Scale } kind;
    // What these mean depends on the kind: a translation uses all three, a rotation takes its
    // degrees from x, and a scale uses x and y and ignores z.
    float x, y, z;
};

// Draws with GL of its own: a white 10 x 10 square at its origin, through GL's matrix.
class OwnGLSquare : public SceneNode {
public:
    // Knows nothing of the CPU's matrix, so it lands in the right place only if that matrix has
    // been put onto GL's before the call.
    void draw() override {
        GLfloat const square[] = {0, 0, 10, 0, 0, 10, 10, 10};
        glEnableClientState(GL_VERTEX_ARRAY);
        // GL reads the local array during glDrawArrays, so it has to live only that long. The
        // array state is switched off afterwards so that no later draw reads through this pointer.
        glVertexPointer(2, GL_FLOAT, 0, square);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisableClientState(GL_VERTEX_ARRAY);
    }

private:
    friend base::Factory;
    OwnGLSquare() = default;
};

// Draws the subtree as the visit did with every transform on GL's matrix: a push, the
// node's transform and a pop around each node, the CPU's matrix the identity.
void drawOnGLsMatrix(SceneNode& node) {
    // Returns before the push, so pushes and pops stay paired. A hidden node hides its whole
    // subtree.
    if (!node.visible())
        return;
    glPushMatrix();
    node.transform();
    // A manager draws its sprites by itself in one go. Visiting them as children would draw them a
    // second time.
    if (dynamic_cast<AtlasSpriteManager*>(&node)) {
        node.draw();
    } else {
        auto children = node.children();
        std::size_t i = 0;
        // Children with a negative z-order lie behind the node and are drawn before it, the others
        // after it. The shared index works only because the children are sorted by z-order.
        for (; i < children.size() && children[i]->zOrder() < 0; ++i)
            drawOnGLsMatrix(*children[i]);
        node.draw();
        for (; i < children.size(); ++i)
            drawOnGLsMatrix(*children[i]);
    }
    glPopMatrix();
}

class ModelViewTest : public test::TextureRenderTest {
protected:
    void SetUp() override {
        // The base fixture has to come first, since making a texture needs GL.
        TextureRenderTest::SetUp();
        writeTileRow();
        // A 16 x 16 picture whose quarters differ, so that a turn or a flip shows.
        graphics::Image quarters(16, 16);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x)
                quarters.setPixel(x, y, y < 8 ? (x < 8 ? red : green) : (x < 8 ? blue : white));
        }
        picture = Texture2D::initWithImage(quarters);
    }

    // Each call makes a new sprite, and all of them share the one texture.
    base::Ref<Sprite> sprite() const { return Sprite::spriteWithTexture(picture); }

    base::Ref<Texture2D> picture;
};

}

TEST_F(ModelViewTest, StepsMatchGLsOwn) {
    struct Case {
        char const* name;
        std::vector<Step> steps;
    };
    std::vector<Case> const cases {
        {"none", {}},
        {"translation with depth", {{Step::Translate, 12.5f, -7, 3}}},
        {"rotation", {{Step::Rotate, 37, 0, 0}}},
        {"quarter turn", {{Step::Rotate, -90, 0, 0}}},
        {"scale", {{Step::Scale, 2, 0.25f, 0}}},
        {"flip", {{Step::Scale, -1, 1, 0}}},
        {"all, as a node with an anchor does",
            {{Step::Translate, -4, -3, 0}, {Step::Translate, 104, 53, 0}, {Step::Rotate, -30, 0, 0},
                {Step::Scale, 1.5f, -2, 0}, {Step::Translate, -4, -3, 0}}},
        {"nested nodes",
            {{Step::Translate, 240, 160, 0}, {Step::Rotate, 45, 0, 0}, {Step::Scale, 0.5f, 0.5f, 0},
                {Step::Translate, 10, 0, 1}, {Step::Rotate, -15, 0, 0}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the CPU's matrix back at the end of each case, so every case starts from the
        // identity. GL's matrix is reset by hand on the next line.
        ModelView::Saved saved;
        glLoadIdentity();
        for (auto const& step : c.steps) {
            switch (step.kind) {
            case Step::Translate:
                ModelView::translate(step.x, step.y, step.z);
                glTranslatef(step.x, step.y, step.z);
                break;
            case Step::Rotate:
                ModelView::rotate(step.x);
                // ModelView turns only in the plane of the screen, so the matching GL axis is z.
                glRotatef(step.x, 0, 0, 1);
                break;
            case Step::Scale:
                ModelView::scale(step.x, step.y);
                // The depth keeps its scale, so GL's third factor must be 1 and not the step's
                // unused 0.
                glScalef(step.x, step.y, 1);
                break;
            }
        }
        // Only the first case has no steps, and no other list cancels itself out.
        EXPECT_EQ(ModelView::isIdentity(), c.steps.empty());
        EXPECT_TRUE(matricesNear(ModelView::matrix(), test::modelViewMatrix()));
        Vertex3F p = ModelView::apply(3, -5, 0);
        Matrix const m = test::modelViewMatrix();
        // GL stores its matrices by columns, so elements 12 to 14 hold the translation. For the
        // case moved by (12.5, -7, 3) the point (3, -5, 0) becomes (15.5, -12, 3).
        EXPECT_NEAR(p.x, m[0] * 3 - m[4] * 5 + m[12], 1e-3f);
        EXPECT_NEAR(p.y, m[1] * 3 - m[5] * 5 + m[13], 1e-3f);
        EXPECT_NEAR(p.z, m[2] * 3 - m[6] * 5 + m[14], 1e-3f);
    }
    EXPECT_TRUE(ModelView::isIdentity()) << "each case's scope put the identity back";
}

TEST_F(ModelViewTest, ANodesTransformOnTheCpuIsItsTransformOnGL) {
    struct Case {
        char const* name;
        test::Placement placement;
        float z;
    };
    Case const cases[] = {
        {"identity", {{0, 0}, 0, 1, 1, {0, 0}, true}, 0},
        {"moved", {{10.5f, 20}, 0, 1, 1, {0, 0}, true}, 0},
        {"anchored at its position", {{100, 50}, 0, 1, 1, {10, 5}, true}, 0},
        {"lower left at its position", {{100, 50}, 0, 1, 1, {10, 5}, false}, 0},
        {"rotated about its anchor", {{30, 40}, -120, 1, 1, {8, 4}, true}, 0},
        {"scaled", {{0, 0}, 0, 2, 0.5f, {0, 0}, true}, 0},
        {"flipped", {{20, 0}, 0, -1, 1, {8, 8}, true}, 0},
        {"everything, with depth", {{240, 160}, 45, 1.5f, 3, {20, 10}, false}, 2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto node = test::placedNode(c.placement);
        node->setVertexZ(c.z);
        glLoadIdentity();
        // Goes onto GL's matrix, while transformOnCpu below goes onto the CPU's. Both start from
        // the identity, so the two results can be compared directly.
        node->transform();
        ModelView::Saved saved;
        node->transformOnCpu();
        EXPECT_TRUE(matricesNear(ModelView::matrix(), test::modelViewMatrix()));
    }
}

TEST_F(ModelViewTest, OnGLPutsTheCpusMatrixOntoGLsForItsScope) {
    glLoadIdentity();
    // GL's matrix is deliberately not the identity, so the test can tell multiplying onto it from
    // replacing it.
    glTranslatef(1, 2, 0);
    Matrix const outside = test::modelViewMatrix();
    GLint const depth = modelViewDepth();
    {
        ModelView::OnGL nothing;
        EXPECT_EQ(modelViewDepth(), depth) << "nothing to put on, nothing pushed";
    }
    {
        // The push happens here even though the CPU's matrix is the identity, and the end of the
        // scope takes it off again.
        ModelView::OnGL always(ModelView::OnGL::Push::Always);
        EXPECT_EQ(modelViewDepth(), depth + 1);
    }
    {
        ModelView::Saved saved;
        ModelView::translate(10, 20, 0);
        ModelView::scale(2, 2);
        {
            ModelView::OnGL onGL;
            // The CPU's matrix has moved onto GL's and must read as the identity meanwhile, or a
            // node drawn in this scope would be transformed twice.
            EXPECT_TRUE(ModelView::isIdentity());
            EXPECT_EQ(modelViewDepth(), depth + 1);
            Matrix const m = test::modelViewMatrix();
            EXPECT_FLOAT_EQ(m[0], 2);
            // The outer translation of 1 plus the CPU's 10. The scale came after the move, so it
            // doesn't double the 10; y is 2 + 20 = 22 in the same way.
            EXPECT_FLOAT_EQ(m[12], 11);
            EXPECT_FLOAT_EQ(m[13], 22);
        }
        EXPECT_FALSE(ModelView::isIdentity());
        // At the end of its scope OnGL gives the CPU its matrix back, so work can go on from
        // there.
        EXPECT_FLOAT_EQ(ModelView::matrix()[12], 10);
    }
    EXPECT_TRUE(ModelView::isIdentity());
    // An exact comparison is fine here, as popping brings back the very matrix that was pushed.
    EXPECT_EQ(test::modelViewMatrix(), outside);
    EXPECT_EQ(modelViewDepth(), depth);
}

// Every kind of node that moves its quads on the CPU, and one that draws with GL of its
// own, draws the picture that transforms on GL's matrix drew, and leaves both matrices
// as it found them.
TEST_F(ModelViewTest, TreesDrawAsWithEveryTransformOnGL) {
    struct Case {
        char const* name;
        // A function rather than a finished tree, so each tree is made only when its turn comes.
        std::function<base::Ref<SceneNode>()> make;
    };
    std::vector<Case> const cases {
        {"a sprite moved",
            [&] {
                auto s = sprite();
                s->setPosition({40, 30});
                return base::Ref<SceneNode>(s);
            }},
        {"a sprite rotated about its centre",
            [&] {
                auto s = sprite();
                s->setPosition({64.5f, 60});
                s->setRotation(30);
                return base::Ref<SceneNode>(s);
            }},
        {"a sprite scaled and flipped",
            [&] {
                auto s = sprite();
                s->setPosition({50, 70});
                s->setScaleX(-2);
                s->setScaleY(3);
                return base::Ref<SceneNode>(s);
            }},
        {"a sprite anchored at its lower left",
            [&] {
                auto s = sprite();
                s->setAnchorPoint({0, 0});
                s->setPosition({7, 9});
                s->setRotation(-90);
                return base::Ref<SceneNode>(s);
            }},
        {"nested: a turned, scaled parent with children on both sides",
            [&] {
                auto parent = sprite();
                parent->setPosition({64, 64});
                parent->setRotation(20);
                parent->setScale(1.5f);
                auto below = sprite();
                below->setPosition({-10, 5});
                // Drawn before its parent because of the -1, while the child added at 1 comes
                // after it. The trees thus cover both halves of the visit.
                parent->addChild(below, -1);
                auto above = sprite();
                above->setPosition({20, 20});
                above->setRotation(-45);
                auto grandchild = sprite();
                grandchild->setPosition({16, 0});
                grandchild->setScale(0.5f);
                above->addChild(grandchild);
                parent->addChild(above, 1);
                auto root = SceneNode::node();
                root->setPosition({-4, 6});
                root->addChild(parent);
                return root;
            }},
        {"sprites in a moved, turned batch",
            [&] {
                auto manager = AtlasSpriteManager::spriteManagerWithFile("tiles.png", 4);
                manager->setPosition({30, 20});
                manager->setRotation(10);
                for (int i = 0; i < 4; ++i) {
                    auto tile = manager->createSpriteWithRect(makeRect(float(i * 8), 0, 8, 8));
                    // Each tile gets its own place, turn and scale. The last has i = 3: position
                    // (52, 39), 75 degrees and a scale of 2.5.
                    tile->setPosition({float(10 + i * 14), float(12 + i * 9)});
                    tile->setRotation(float(i * 25));
                    tile->setScale(1 + 0.5f * float(i));
                    manager->addChild(tile);
                }
                auto root = SceneNode::node();
                // With a scaled root the batch's own move and turn are not the whole transform, so
                // the parent's part has to reach the tiles too.
                root->setScale(1.25f);
                root->addChild(manager);
                return root;
            }},
        {"a character-map label moved and scaled",
            [&] {
                auto label = LabelAtlas::labelAtlasWithString("0123", "tiles.png", 8, 8, '0');
                label->setPosition({20, 80});
                label->setScale(2.5f);
                return base::Ref<SceneNode>(label);
            }},
        {"a colour layer moved and turned",
            [&] {
                auto layer = ColorLayer::layerWithColor({200, 100, 50, 255}, 40, 30);
                layer->setPosition({50, 10});
                layer->setRotation(15);
                return base::Ref<SceneNode>(layer);
            }},
        {"a node with GL of its own under moved parents",
            [&] {
                auto parent = SceneNode::node();
                parent->setPosition({30, 40});
                parent->setScale(2);
                auto own = base::make<OwnGLSquare>();
                own->setPosition({5, 5});
                own->setRotation(30);
                parent->addChild(own);
                // Drawn right after the node that uses GL's matrix, this sprite shows whether the
                // CPU's matrix came back correctly.
                auto next = sprite();
                next->setPosition({10, 30});
                parent->addChild(next);
                return parent;
            }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto tree = c.make();
        // Read before drawing, so that a push without its pop or a changed matrix shows up below.
        GLint const depth = modelViewDepth();
        Matrix const before = test::modelViewMatrix();
        drawScene(*tree);
        EXPECT_TRUE(ModelView::isIdentity());
        EXPECT_EQ(modelViewDepth(), depth);
        EXPECT_EQ(test::modelViewMatrix(), before);
        // The pixels have to be copied out before clear wipes them for the second drawing.
        graphics::Image const drawn = image();
        clear();
        // Relies on the CPU's matrix being the identity, as checked above. Anything left in it
        // would be applied on top of GL's.
        drawOnGLsMatrix(*tree);
        glFinish();
        graphics::Image const expected = image();
        int lit = 0, differing = 0, far = 0;
        for (int y = 0; y < height(); ++y) {
            for (int x = 0; x < width(); ++x) {
                Rgba a = drawn.pixel(x, y), b = expected.pixel(x, y);
                // Lit pixels are counted in the reference drawing: those that are not black.
                if (b.r || b.g || b.b)
                    ++lit;
                // The largest difference among the three channels. 200 against 202 counts as
                // differing but not as far, and 203 counts as both.
                int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
                if (d > 0)
                    ++differing;
                if (d > 2)
                    ++far;
            }
        }
        // Without this, two empty pictures would agree and the case would prove nothing.
        EXPECT_GT(lit, 50) << "the case draws something";
        // Moving the vertices before GL does may move an edge pixel across a sampling
        // boundary, nothing more.
        EXPECT_LE(far, 4) << differing << " pixels differ of " << lit << " lit";
        if (far > 4)
            saveImage(std::string("ModelViewTest-") + c.name);
    }
}
