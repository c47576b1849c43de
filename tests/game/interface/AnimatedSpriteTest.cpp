// Effect sprites cut from a sheet on the off-screen GL fixture: frame order, the tick at a
// frame rate, wrapping, anchor points from the offsets, and the batch node in its parent.

#include "shell/ShellStates.hpp"

#include <engine/ActionManager.hpp>
#include <engine/IntervalAction.hpp>
#include <engine/Layer.hpp>
#include <game/interface/AnimatedSprite.hpp>
#include <support/GLFixture.hpp>

using engine::Point;
using game::AnimatedSprite;

namespace {

// Gives every test its own bundle folder with two sheets, "sheet" of three frames and "single" of
// one, and a layer that is already entered to hang the sprites on.
class AnimatedSpriteTest : public test::GLFixture {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        std::filesystem::create_directories(bundle);
        foundation::Bundle::setMainBundlePath(bundle.string());
        test::writePicture(bundle / "sheet.png", 64, 32);
        test::writePicture(bundle / "single.png", 16, 16);
        auto effects = base::Dictionary::create();
        // Only "sheet" is put in the effect list. "single" is left out, so looking it up covers a
        // name the list doesn't have.
        effects->setObject("sheet", offset(-10, 6));
        test::writePlist(bundle / "vfxList.plist", *effects);
        // Keys in an order that only a case-blind sort puts right: a, B, c.
        writeSheet("sheet",
            {{"c", 32, 0, 16, 20, 0, 0}, {"B", 16, 0, 16, 20, 0, 0}, {"a", 0, 0, 16, 20, 2, 4}});
        writeSheet("single", {{"only", 0, 0, 16, 16, 0, 0}});
        parent = engine::Layer::node();
        // The layer stands in no scene, so the test enters it by hand; TearDown makes the matching
        // onExit before letting it go.
        parent->onEnter();
    }
    void TearDown() override {
        parent->onExit();
        parent = nullptr;
        // The main bundle path is static state that outlives the test, while the folder belongs to
        // this fixture, so the path is cleared here.
        foundation::Bundle::setMainBundlePath({});
        GLFixture::TearDown();
    }

    struct Frame {
        std::string key;
        double x, y, width, height, offsetX, offsetY;
    };
    // The frames go in as a dictionary under their keys, not as a list, so the play order has to
    // come from the keys themselves.
    void writeSheet(std::string const& name, std::vector<Frame> const& frames) {
        auto list = base::Dictionary::create();
        for (auto const& f : frames) {
            auto entry = base::Dictionary::create();
            entry->setObject("x", f.x);
            entry->setObject("y", f.y);
            entry->setObject("width", f.width);
            entry->setObject("height", f.height);
            entry->setObject("offsetX", f.offsetX);
            entry->setObject("offsetY", f.offsetY);
            list->setObject(f.key, base::Value(entry));
        }
        auto sheet = base::Dictionary::create();
        sheet->setObject("frames", base::Value(list));
        test::writePlist(bundle / (name + ".plist"), *sheet);
    }
    static base::Value offset(double x, double y) {
        auto entry = base::Dictionary::create();
        entry->setObject("offsetX", x);
        entry->setObject("offsetY", y);
        return base::Value(entry);
    }

    // Must stay above the bundle path, whose initializer reads it: members are initialized in the
    // order they are declared.
    test::TempDir dir;
    std::filesystem::path bundle {dir / "bundle"};
    base::Ref<engine::Layer> parent;
};

TEST_F(AnimatedSpriteTest, FramesPlayInCaseBlindKeyOrderAtEightASecond) {
    // The z order goes in as 3.9 and is cut to 3, not rounded to 4.
    auto sprite = AnimatedSprite::init("sheet", 40, 50, parent.get(), 3.9f);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->frameCount(), 3u);
    EXPECT_EQ(sprite->manager()->parent(), parent.get());
    EXPECT_EQ(sprite->getZPos(), 3);
    EXPECT_EQ(sprite->position(), (Point {40, 50}));
    EXPECT_EQ(sprite->fps(), 8);
    // Nothing is shown until the first change.
    EXPECT_EQ(sprite->textureRect().size.width, 0);
    // The index is 0 already, so this counts as no change and the picture's rectangle stays empty.
    sprite->setFrameIndex(0);
    EXPECT_EQ(sprite->textureRect().size.width, 0);

    // Ticks of 1/60 s: the 8th gathers 8/60 >= 1/8 and shows frame 1, "B".
    for (int tick = 1; tick <= 7; ++tick)
        sprite->update(1.0f / 60);
    // Seven ticks gather 7/60, about 0.117 s, just short of the 0.125 s a frame lasts.
    EXPECT_EQ(sprite->getFrameIndex(), 0);
    sprite->update(1.0f / 60);
    EXPECT_EQ(sprite->getFrameIndex(), 1);
    EXPECT_FLOAT_EQ(sprite->textureRect().origin.x, 16);
    // The count starts again from 0, the excess dropped.
    for (int tick = 1; tick <= 7; ++tick)
        sprite->update(1.0f / 60);
    // Had the excess of 8/60 - 1/8 = 1/120 s been kept, these seven ticks would have reached about
    // 1/8 s and changed the frame one tick early.
    EXPECT_EQ(sprite->getFrameIndex(), 1);
    sprite->update(1.0f / 60);
    EXPECT_EQ(sprite->getFrameIndex(), 2);
    EXPECT_FLOAT_EQ(sprite->textureRect().origin.x, 32);
    // One big tick changes one frame only, and wraps after the last.
    sprite->update(10);
    // Ten seconds at 8 a second are worth 80 frames; stepping them all from index 2 would end at
    // 82 % 3 = 1, so 0 proves a single step.
    EXPECT_EQ(sprite->getFrameIndex(), 0);
    EXPECT_FLOAT_EQ(sprite->textureRect().origin.x, 0);
    sprite->destroy();
}

TEST_F(AnimatedSpriteTest, TheRateIsCutToAWholeNumberAndZeroStopsIt) {
    auto sprite = AnimatedSprite::init("sheet", 0, 0, parent.get(), 0);
    // Cut to 2, so a frame lasts 0.5 s: the first quarter second is too little and the second one
    // completes it.
    sprite->setFPS(2.9f);
    EXPECT_EQ(sprite->fps(), 2);
    sprite->update(0.25f);
    EXPECT_EQ(sprite->getFrameIndex(), 0);
    sprite->update(0.25f);
    EXPECT_EQ(sprite->getFrameIndex(), 1);
    sprite->setFPS(0);
    // A hundred seconds pass at rate 0 and the index must stay where it was.
    for (int tick = 0; tick < 100; ++tick)
        sprite->update(1);
    EXPECT_EQ(sprite->getFrameIndex(), 1);
    sprite->destroy();
}

TEST_F(AnimatedSpriteTest, ASingleFrameNeverAdvancesAndStepsWrapBothWays) {
    auto single = AnimatedSprite::init("single", 0, 0, parent.get(), 0);
    // Five seconds are far more than a frame's time, but with one frame there is nothing to change
    // to, so the rectangle is never set either.
    single->update(5);
    EXPECT_EQ(single->getFrameIndex(), 0);
    EXPECT_EQ(single->textureRect().size.width, 0) << "still nothing shown";

    auto sprite = AnimatedSprite::init("sheet", 0, 0, parent.get(), 0);
    // Stepping back from index 0 lands on the last frame, 3 - 1 = 2, and the step forward from
    // there returns to 0.
    sprite->prevFrame();
    EXPECT_EQ(sprite->getFrameIndex(), 2);
    sprite->nextFrame();
    EXPECT_EQ(sprite->getFrameIndex(), 0);
    sprite->setFrameIndex(1);
    EXPECT_FLOAT_EQ(sprite->textureRect().origin.x, 16);
    single->destroy();
    sprite->destroy();
}

TEST_F(AnimatedSpriteTest, TheAnchorComesFromTheLastFrameInKeyOrderAndTheEffectsOffset) {
    // The last frame "c" has no offset of its own; the effect list gives (-10, 6):
    // x = -10 / 16 + 0.5, y = 6 / 20.
    auto sprite = AnimatedSprite::init("sheet", 0, 0, parent.get(), 0);
    EXPECT_EQ(sprite->globalOffset(), (Point {-10, 6}));
    sprite->nextFrame();
    // This comes to -0.125 and 0.3. The offset (2, 4) of frame "a" plays no part: added in, it
    // would give 0 and 0.5.
    EXPECT_FLOAT_EQ(sprite->anchorPoint().x, -10.0f / 16 + 0.5f);
    EXPECT_FLOAT_EQ(sprite->anchorPoint().y, 6.0f / 20);

    // A name missing from the list has no offset; an offset of minus half the width
    // puts the anchor's x at 0.
    auto plain = AnimatedSprite::init("single", 0, 0, parent.get(), 0);
    EXPECT_EQ(plain->globalOffset(), (Point {0, 0}));
    // Here the offset is passed in directly: -8 / 16 + 0.5 = 0.
    auto shifted = AnimatedSprite::init("single", 0, 0, parent.get(), 0, {-8, 0});
    shifted->updateAnchorPoint();
    EXPECT_FLOAT_EQ(shifted->anchorPoint().x, 0);
    for (auto* s : {sprite.get(), plain.get(), shifted.get()})
        s->destroy();
}

TEST_F(AnimatedSpriteTest, PictureRectanglesOfUnknownKeysAreMarked) {
    auto sprite = AnimatedSprite::init("sheet", 0, 0, parent.get(), 0);
    EXPECT_EQ(sprite->getPicRect("B"), engine::makeRect(16, 0, 16, 20));
    // Looking up a key minds its case although the sorting doesn't, so "b" is unknown and gives
    // the marker rectangle.
    EXPECT_EQ(sprite->getPicRect("b"), engine::makeRect(-1, -1, 0, 0));
    // A key the sheet lacks is ignored and the count stays at 3.
    sprite->addFrame("nope");
    EXPECT_EQ(sprite->frameCount(), 3u);
    sprite->destroy();
}

TEST_F(AnimatedSpriteTest, TheBatchNodeMovesInItsParentAndGoesOnDestroy) {
    auto sprite = AnimatedSprite::init("sheet", 0, 0, parent.get(), 5);
    auto other = engine::SceneNode::node();
    parent->addChild(other, 7);
    // From 5 to 9 the batch node passes its sibling at 7, so it must become the last child.
    sprite->updateZPos(9);
    EXPECT_EQ(sprite->getZPos(), 9);
    EXPECT_EQ(parent->children().back().get(), sprite->manager());

    sprite->setStroke(true);
    sprite->setStrokeSize(2);
    EXPECT_TRUE(sprite->manager()->stroke());
    EXPECT_FLOAT_EQ(sprite->manager()->strokeSize(), 2);

    sprite->runAction(engine::FadeTo::actionWithDuration(1, 0));
    auto tick = [](int frames) {
        for (int i = 0; i < frames; ++i)
            engine::ActionManager::sharedManager().tick(0.1f);
    };
    // The fade takes 1 s. Half a second passes while paused and must not count; the same half
    // second after resume shows.
    sprite->pause();
    tick(5);
    EXPECT_EQ(sprite->opacity(), 255);
    sprite->resume();
    tick(5);
    EXPECT_LT(sprite->opacity(), 255);
    sprite->stop();
    EXPECT_EQ(sprite->numberOfRunningActions(), 0);

    sprite->destroy();
    // The child left is the plain node added above; destroy took out the batch node alone.
    EXPECT_EQ(parent->children().size(), 1u);
    EXPECT_EQ(sprite->manager(), nullptr);
    // Destroying twice must do no harm, even though the batch node is gone by now.
    sprite->destroy();
}

}
