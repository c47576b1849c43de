/*
 * Draws small node trees through a real OpenGL ES 1 context and checks the result by reading the
 * model-view matrix back or by reading a journal of draw calls. Nodes and grids append to one
 * journal owned by the fixture, so the order between them shows, while matrix-recording nodes keep
 * the matrix and stack depth they were drawn with. Expected positions come from mapping points
 * through those matrices by hand. Because transforms multiply onto the current matrix, cases that
 * share a loop reset it between runs.
 */
#include "EngineFixture.hpp"
#include "NodeHelpers.hpp"

#include <engine/Camera.hpp>
#include <engine/GridBase.hpp>
#include <engine/SceneNode.hpp>
#include <support/GLFixture.hpp>

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using engine::Point;
using engine::SceneNode;
using Matrix = std::array<float, 16>;

namespace {

struct Vec4 {
    float x, y, z, w;
};

// OpenGL stores matrices by column, so m[12], m[13] and m[14] hold the translation and the x row
// is m[0], m[4], m[8], m[12]. A point needs w = 1 for the translation to count.
Vec4 mapped(Matrix const& m, Vec4 v) {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
        m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
        m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
        m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

// The fixture leaves the model-view matrix current and the identity; the engine's shared
// objects start and end new.
class SceneNodeDrawTest : public test::GLFixture {
protected:
    // Each node gets a pointer to the fixture's journal, which outlives the nodes a test body
    // holds in local variables.
    base::Ref<test::JournalNode> journalNode(std::string name) {
        return base::make<test::JournalNode>(std::move(name), &journal);
    }

    std::vector<std::string> journal;
};

// Records the model-view matrix each time it is drawn.
class MatrixNode : public SceneNode {
public:
    // Runs in the middle of a visit, so it captures the matrix after this node's own transform and
    // before the visit restores it. Reading the depth as well tells a pushed matrix from one that
    // merely has the same values.
    void draw() override {
        drawn.push_back(test::modelViewMatrix());
        GLint depth = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        depths.push_back(depth);
    }
    std::vector<Matrix> drawn;
    // The model-view stack's depth at each draw.
    std::vector<GLint> depths;

private:
    friend base::Factory;

    MatrixNode() = default;
};

// Writes to the same journal as the nodes, so one list shows whether the grid's calls fall before
// or after the draw. It replaces both hooks without calling the base ones.
class JournalGrid : public engine::GridBase {
public:
    void beforeDraw() override { journal->push_back("grid:beforeDraw"); }
    void afterDraw(engine::Camera* camera) override {
        journal->push_back("grid:afterDraw");
        cameraSeen = camera;
    }
    std::vector<std::string>* journal;
    engine::Camera* cameraSeen {nullptr};

private:
    friend base::Factory;

    explicit JournalGrid(std::vector<std::string>* log)
        : journal(log) { }
};

}

TEST_F(SceneNodeDrawTest, TransformDrawsWhereTheNodeToParentTransformMaps) {
    struct Case {
        char const* name;
        test::Placement placement;
    };
    Case const cases[] = {
        {"identity", {{0, 0}, 0, 1, 1, {0, 0}, true}},
        {"position", {{10, 20}, 0, 1, 1, {0, 0}, true}},
        {"anchor at position", {{100, 50}, 0, 1, 1, {10, 5}, true}},
        {"lower left at position", {{100, 50}, 0, 1, 1, {10, 5}, false}},
        {"rotation", {{30, 40}, 37, 1, 1, {0, 0}, true}},
        {"rotation about anchor", {{30, 40}, -120, 1, 1, {8, 4}, true}},
        {"scale", {{0, 0}, 0, 2, 0.5f, {0, 0}, true}},
        {"everything", {{240, 160}, 45, 1.5f, 3, {20, 10}, false}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto node = test::placedNode(c.placement);
        // transform() multiplies onto the current matrix, so without this reset each case would
        // carry the ones before it.
        glLoadIdentity();
        node->transform();
        Matrix m = test::modelViewMatrix();
        auto t = node->nodeToParentTransform();
        // The origin shows the translation and the two unit points show the axes, which together
        // fix a flat affine map; the last point checks them in combination, with a negative
        // coordinate.
        for (Point p : {Point {0, 0}, Point {1, 0}, Point {0, 1}, Point {13, -7}}) {
            Vec4 drawn = mapped(m, {p.x, p.y, 0, 1});
            Point expected = t.apply(p);
            EXPECT_NEAR(drawn.x, expected.x, 1e-3f);
            EXPECT_NEAR(drawn.y, expected.y, 1e-3f);
            EXPECT_NEAR(drawn.z, 0, 1e-6f);
        }
    }
}

TEST_F(SceneNodeDrawTest, VertexZRidesOnEveryTranslation) {
    struct Case {
        char const* name;
        Point position;
        Point anchor;
        bool relative;
        float z;
    };
    // With a vertexZ of 2 the expected depths 0, 2, 4 and 6 stand for zero, one, two and three
    // translations. A node that translates nowhere therefore ignores its vertexZ, and merging or
    // dropping a translation in transform() changes the depth at which existing nodes draw.
    Case const cases[] = {
        {"no translation, no depth", {0, 0}, {0, 0}, true, 0},
        {"position only", {5, 5}, {0, 0}, true, 2},
        {"anchor, not relative", {5, 5}, {1, 1}, false, 4},
        {"anchor, relative", {5, 5}, {1, 1}, true, 6},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto node = SceneNode::node();
        node->setVertexZ(2);
        node->setPosition(c.position);
        node->setTransformAnchor(c.anchor);
        node->setRelativeAnchorPoint(c.relative);
        glLoadIdentity();
        node->transform();
        EXPECT_FLOAT_EQ(test::modelViewMatrix()[14], c.z);
    }
}

// Children are added in the order 1, 0, 1, -1, so insertion order alone would fail. The two with z
// 1 must keep the order in which they were added.
TEST_F(SceneNodeDrawTest, VisitDrawsNegativeZChildrenBeforeTheParentThenTheRest) {
    auto root = journalNode("root");
    char const* names[] = {"first1", "zero", "second1", "minus"};
    int const zs[] = {1, 0, 1, -1};
    for (int i = 0; i < 4; ++i)
        root->addChild(journalNode(names[i]), zs[i]);
    root->visit();
    EXPECT_EQ(journal,
        (std::vector<std::string> {
            "minus:draw", "root:draw", "zero:draw", "first1:draw", "second1:draw"}));
}

TEST_F(SceneNodeDrawTest, AnInvisibleNodeDrawsNothingOfItsSubtree) {
    auto root = journalNode("root");
    auto hidden = journalNode("hidden");
    // One child on each side of zero covers both passes over the children, the one before the
    // node's own draw and the one after it.
    hidden->addChild(journalNode("below"), -1);
    hidden->addChild(journalNode("above"), 1);
    root->addChild(hidden);
    hidden->setVisible(false);
    root->visit();
    EXPECT_EQ(journal, (std::vector<std::string> {"root:draw"}));
}

TEST_F(SceneNodeDrawTest, ChildrenDrawWithTheirParentsTransformAndTheMatrixIsRestored) {
    auto parent = base::make<MatrixNode>();
    auto child = base::make<MatrixNode>();
    parent->addChild(child);
    parent->setPosition({100, 0});
    parent->setScale(2);
    child->setPosition({10, 10});
    // Starting from a matrix that is not the identity tells a true restore from a plain reset to
    // the identity.
    glTranslatef(1, 2, 0);
    Matrix before = test::modelViewMatrix();
    parent->visit();
    EXPECT_EQ(test::modelViewMatrix(), before);
    ASSERT_EQ(child->drawn.size(), 1u);
    Vec4 origin = mapped(child->drawn[0], {0, 0, 0, 1});
    // The child's (10, 10) is doubled by the parent's scale to (20, 20), then moved by the
    // parent's (100, 0) and the outer (1, 2), giving (121, 22).
    EXPECT_FLOAT_EQ(origin.x, 1 + 100 + 20);
    EXPECT_FLOAT_EQ(origin.y, 2 + 20);
}

// A node whose transform changes nothing draws in its parent's matrix without a push and
// pop of its own; any other pushes, and either way the matrix comes back as it was.
TEST_F(SceneNodeDrawTest, OnlyANodeThatMovesTheMatrixPushesIt) {
    struct Case {
        char const* name;
        std::function<void(SceneNode&)> set;
        bool identity;
    };
    // Setting a zero position still counts as no change, while half a point does count. The
    // anchored case has no position but a transform anchor of (5, 5), and asking for the camera is
    // enough to end the identity because that call creates one.
    std::vector<Case> const cases {
        {"untouched", [](SceneNode&) {}, true},
        {"moved back to the origin",
            [](SceneNode& n) {
                n.setPosition({0, 0});
            },
            true},
        {"at a position",
            [](SceneNode& n) {
                n.setPosition({3, 0});
            },
            false},
        {"at a negative position",
            [](SceneNode& n) {
                n.setPosition({0, -0.5f});
            },
            false},
        {"anchored",
            [](SceneNode& n) {
                n.setContentSize({10, 10});
                n.setAnchorPoint({0.5f, 0.5f});
            },
            false},
        {"rotated", [](SceneNode& n) { n.setRotation(90); }, false},
        {"scaled", [](SceneNode& n) { n.setScaleX(2); }, false},
        {"with a camera", [](SceneNode& n) { n.camera(); }, false},
    };
    auto depth = [] {
        GLint value = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &value);
        return value;
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto node = base::make<MatrixNode>();
        auto child = base::make<MatrixNode>();
        node->addChild(child);
        c.set(*node);
        EXPECT_EQ(node->transformIsIdentity(), c.identity);
        // A matrix other than the identity lets the later comparisons notice a visit that loads
        // the identity in place of leaving the matrix alone.
        glTranslatef(1, 2, 0);
        Matrix before = test::modelViewMatrix();
        GLint outside = depth();
        node->visit();
        EXPECT_EQ(test::modelViewMatrix(), before);
        EXPECT_EQ(depth(), outside);
        ASSERT_EQ(node->drawn.size(), 1u);
        ASSERT_EQ(child->drawn.size(), 1u);
        // A node that moves the matrix draws exactly one level deeper than the caller; an identity
        // node draws at the caller's own level.
        EXPECT_EQ(node->depths[0], outside + (c.identity ? 0 : 1));
        // The child, untouched, pushes nothing of its own either.
        EXPECT_EQ(child->depths[0], node->depths[0]);
        if (c.identity) {
            EXPECT_EQ(node->drawn[0], before);
        }
        EXPECT_EQ(child->drawn[0], node->drawn[0]);
        // Undoes this case's glTranslatef, which would otherwise add up from case to case.
        glLoadIdentity();
    }
}

TEST_F(SceneNodeDrawTest, AnActiveGridWrapsTheDrawingAndGetsTheNodesCamera) {
    auto node = journalNode("node");
    auto grid = base::make<JournalGrid>(&journal);
    node->setGrid(grid);
    // The grid is attached but not yet active, so neither of its hooks may run.
    node->visit();
    EXPECT_EQ(journal, (std::vector<std::string> {"node:draw"}));
    journal.clear();
    grid->setActive(true);
    node->visit();
    EXPECT_EQ(
        journal, (std::vector<std::string> {"grid:beforeDraw", "node:draw", "grid:afterDraw"}));
    // camera() creates the camera on first use and then returns the same one, so asking after the
    // visit still gives the pointer the grid received.
    EXPECT_EQ(grid->cameraSeen, node->camera());
}

TEST_F(SceneNodeDrawTest, AnActiveGridAppliesTheAncestorsBeforeTheNode) {
    auto root = base::make<MatrixNode>();
    auto middle = base::make<MatrixNode>();
    auto leaf = base::make<MatrixNode>();
    root->addChild(middle);
    middle->addChild(leaf);
    root->setPosition({100, 0});
    middle->setPosition({10, 0});
    leaf->setPosition({1, 0});
    auto grid = base::make<engine::GridBase>();
    grid->setActive(true);
    leaf->setGrid(grid);
    // The base grid's beforeDraw changes nothing, so the ancestors apply twice:
    // once on the way down and once for the grid.
    root->visit();
    ASSERT_EQ(leaf->drawn.size(), 1u);
    // The ancestors add 100 + 10 = 110 on the way down and 110 again for the grid, and the leaf
    // adds its own 1, making 221.
    EXPECT_FLOAT_EQ(mapped(leaf->drawn[0], {0, 0, 0, 1}).x, 221);
}

TEST_F(SceneNodeDrawTest, ADirtyCameraReplacesTheTransformsAbove) {
    // Declared before the nodes, so it is destroyed after them.
    test::FakeDirector director({480, 320}, 1);
    auto parent = base::make<MatrixNode>();
    auto child = base::make<MatrixNode>();
    parent->addChild(child);
    parent->setPosition({50, 50});
    auto* camera = child->camera();
    // Moving the eye is enough for the camera to be applied on the next visit; no separate
    // setDirty(true) is needed.
    camera->setEyeX(240, 160, 100);
    child->setPosition({10, 0});
    parent->visit();
    ASSERT_EQ(child->drawn.size(), 1u);
    // Look-at from 100 above the centre, then the child's own translation.
    Vec4 p = mapped(child->drawn[0], {230, 160, 0, 1});
    // The child's position moves (230, 160) to (240, 160), straight below the eye, so x and y are
    // 0 and z is -100. Had the parent's translation survived, x and y would each be 50.
    EXPECT_NEAR(p.x, 0, 1e-3f);
    EXPECT_NEAR(p.y, 0, 1e-3f);
    EXPECT_NEAR(p.z, -100, 1e-3f);

    // A clean camera is not applied.
    camera->setDirty(false);
    // Drops the first visit's matrix so that drawn[0] belongs to the second visit, where the
    // parent's 50 and the child's 10 add up to 60.
    child->drawn.clear();
    parent->visit();
    EXPECT_FLOAT_EQ(mapped(child->drawn[0], {0, 0, 0, 1}).x, 60);
}

TEST_F(SceneNodeDrawTest, LocateRotatesForTheDeviceOrientation) {
    struct Case {
        int orientation;
        Vec4 in;
        Vec4 out;
    };
    // The expected eye distance follows the window height of 320 and comes to about 276.7.
    float const zEye = 320 / 1.1566f;
    // For orientation 2 a point 10 to the right of the centre lands 10 to the left. Orientations 3
    // and 4 take the same input point and land 10 off the axis on opposite sides, which tells the
    // two quarter turns apart.
    Case const cases[] = {
        {1, {240, 160, 0, 1}, {0, 0, -zEye, 1}},
        {1, {250, 160, 0, 1}, {10, 0, -zEye, 1}},
        {2, {250, 160, 0, 1}, {-10, 0, -zEye, 1}},
        {3, {330, 80, 0, 1}, {0, -10, -zEye, 1}},
        {4, {330, 80, 0, 1}, {0, 10, -zEye, 1}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.orientation);
        test::FakeDirector director({480, 320}, c.orientation);
        auto camera = base::make<engine::Camera>();
        glLoadIdentity();
        // Serves both halves of the case: a clean camera must leave this 5 in place, and a dirty
        // one must replace it, since none of the expected outputs includes it.
        glTranslatef(5, 5, 5);
        camera->locate();
        EXPECT_FLOAT_EQ(test::modelViewMatrix()[12], 5) << "a clean camera does nothing";
        camera->setDirty(true);
        camera->locate();
        Vec4 p = mapped(test::modelViewMatrix(), c.in);
        EXPECT_NEAR(p.x, c.out.x, 1e-3f);
        EXPECT_NEAR(p.y, c.out.y, 1e-3f);
        EXPECT_NEAR(p.z, c.out.z, 1e-3f);
        // locate() does not clear the flag, so a dirty camera is applied again on each later call
        // until someone calls setDirty(false).
        EXPECT_TRUE(camera->dirty());
    }
}
