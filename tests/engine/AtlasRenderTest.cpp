/*
 * Checks on screen, and in the quads themselves, how sprite batches, tile nodes and sprite sheets
 * use a texture. Most tests build a manager or node on tiles.png, the strip of coloured tiles
 * written in SetUp, draw it with drawScene and compare single pixels read through rgb with the
 * colours the geometry predicts. Changes made between two draws must show in the second. Draw
 * calls are measured as the difference of a running counter. The sheet tests go from a property
 * list to frames and an image path, and one of them draws a frame too.
 */
#include "TextureRenderFixture.hpp"

#include <engine/AtlasNode.hpp>
#include <engine/AtlasSprite.hpp>
#include <engine/AtlasSpriteManager.hpp>
#include <engine/SpriteSheet.hpp>

#include <base/Exception.hpp>
#include <support/BuildPaths.hpp>

#include <gtest/gtest.h>

using namespace engine;
using graphics::Rgba;
using namespace test::colours;

namespace {

class AtlasRenderTest : public test::TextureRenderTest {
protected:
    void SetUp() override {
        TextureRenderTest::SetUp();
        writeTileRow();
    }

    // Tiles lie side by side along the top edge of the sheet, so tile(2) is x 16 to 24. The tests
    // rely on their order: 0 red, 1 green, 2 blue, 3 white.
    Rect tile(int index) const { return makeRect(float(index * 8), 0, 8, 8); }
};

TEST_F(AtlasRenderTest, TextureCoordinatesComeFromTheRectangleAndFlips) {
    auto texture = Texture2D::initWithImage(test::solidImage(512, 256, white));
    auto manager = AtlasSpriteManager::spriteManagerWithTexture(texture);
    // The rectangle (64, 32, 32, 32) on a 512 x 256 texture gives left 64 / 512 = 0.125, right 96
    // / 512 = 0.1875, top 32 / 256 = 0.125 and bottom 64 / 256 = 0.25. Coordinates grow downwards,
    // so the bottom corners hold the larger second value. A flip swaps the coordinates between
    // corners.
    struct Case {
        bool flipX, flipY;
        Tex2F bl, br, tl, tr;
    } const cases[] = {
        {false, false, {0.125f, 0.25f}, {0.1875f, 0.25f}, {0.125f, 0.125f}, {0.1875f, 0.125f}},
        {true, false, {0.1875f, 0.25f}, {0.125f, 0.25f}, {0.1875f, 0.125f}, {0.125f, 0.125f}},
        {false, true, {0.125f, 0.125f}, {0.1875f, 0.125f}, {0.125f, 0.25f}, {0.1875f, 0.25f}},
        {true, true, {0.1875f, 0.125f}, {0.125f, 0.125f}, {0.1875f, 0.25f}, {0.125f, 0.25f}},
    };
    for (auto const& c : cases) {
        auto sprite = manager->createSpriteWithRect(makeRect(64, 32, 32, 32));
        sprite->setFlipX(c.flipX);
        sprite->setFlipY(c.flipY);
        auto const& q = sprite->quad();
        EXPECT_EQ(q.bl.texCoords, c.bl) << c.flipX << c.flipY;
        EXPECT_EQ(q.br.texCoords, c.br) << c.flipX << c.flipY;
        EXPECT_EQ(q.tl.texCoords, c.tl) << c.flipX << c.flipY;
        EXPECT_EQ(q.tr.texCoords, c.tr) << c.flipX << c.flipY;
    }
    // The texture's padded size counts, not its content, with either padding.
    for (auto padding : {ImagePadding::PowerOfTwo, ImagePadding::Automatic}) {
        // The padding is a static setting of Texture2D, so it has to be chosen before the sheet is
        // made.
        Texture2D::setImagePadding(padding);
        auto sheet = Texture2D::initWithImage(test::solidImage(300, 200, white));
        ASSERT_TRUE(sheet);
        // If the texture were no larger than the image, dividing by either size would give the
        // same result and the checks below would prove nothing. With sides of 512 x 256, the right
        // edge is 256 / 512 = 0.5, not 256 / 300.
        ASSERT_GT(sheet->pixelsWide(), 300u);
        ASSERT_GT(sheet->pixelsHigh(), 200u);
        auto padded = AtlasSpriteManager::spriteManagerWithTexture(sheet);
        auto sprite = padded->createSpriteWithRect(makeRect(0, 0, 256, 128));
        EXPECT_EQ(sprite->quad().tr.texCoords, (Tex2F {256.0f / float(sheet->pixelsWide()), 0}));
        EXPECT_EQ(sprite->quad().bl.texCoords, (Tex2F {0, 128.0f / float(sheet->pixelsHigh())}));
        // The sheet is premultiplied, so opacity sets the colour too.
        EXPECT_TRUE(sprite->doesOpacityModifyRGB());
    }
}

TEST_F(AtlasRenderTest, ABatchDrawsItsSpritesInZOrderWithOneCall) {
    // Starting with room for 4 quads makes the atlas grow while the twenty sprites are added.
    auto manager = AtlasSpriteManager::spriteManagerWithFile("tiles.png", 4);
    // Twenty overlapping sprites; the one with the highest z is on top.
    std::vector<base::Ref<AtlasSprite>> sprites;
    for (int i = 0; i < 20; ++i) {
        auto sprite = manager->createSpriteWithRect(tile(i % 3));
        sprite->setPosition({float(10 + i * 4), 20});
        sprites.push_back(sprite);
        // z falls from 20 for sprite 0 to 1 for sprite 19, so each new sprite goes in front of
        // those already in the list and shifts their quads.
        manager->addChild(sprite, 20 - i);
    }
    EXPECT_EQ(manager->totalSprites(), 20u);
    EXPECT_GE(manager->textureAtlas()->capacity(), 20u);
    // The counter is shared by all atlases and keeps running, so only its difference across the
    // draw says anything about this batch.
    auto before = TextureAtlas::drawCallCount();
    drawScene(*manager);
    EXPECT_EQ(TextureAtlas::drawCallCount() - before, 1u);
    // Sprite i covers x from 6 + 4i to 14 + 4i; the lower i, the higher z, so at
    // x = 13 sprite 0 (red) covers sprites 1 (green) and 2 (blue).
    EXPECT_TRUE(near(rgb(13, 20), red));
    // Sprite 0 ends at x = 14, so at 15 sprite 1 (10 to 18) is on top, and at 19 sprite 2 (14 to
    // 22). The sprites end at y = 24, which leaves (10, 25) black.
    EXPECT_TRUE(near(rgb(15, 20), green));
    EXPECT_TRUE(near(rgb(19, 20), blue));
    EXPECT_TRUE(near(rgb(10, 25), black));

    // Raise the last sprite above all others: it now covers its neighbour.
    manager->reorderChild(sprites[19].get(), 100);
    drawScene(*manager);
    // Sprite 18 (red, 78 to 86) and sprite 19 (82 to 90) share x = 85. Before the reorder sprite
    // 18 had the higher z and would have shown red here.
    EXPECT_TRUE(near(rgb(85, 20), green)); // sprite 19 is tile 1
    sprites[19]->setPosition({13, 20});
    drawScene(*manager);
    EXPECT_TRUE(near(rgb(13, 20), green));
}

TEST_F(AtlasRenderTest, TransformFlipAndColourReachTheScreen) {
    auto manager = AtlasSpriteManager::spriteManagerWithFile("tiles.png");
    auto sprite = manager->createSpriteWithRect(makeRect(4, 0, 8, 8)); // half red, half green
    manager->addChild(sprite, 0);
    sprite->setPosition({40, 40}); // covers (36, 36) to (44, 44)
    drawScene(*manager);
    EXPECT_TRUE(near(rgb(37, 40), red));
    EXPECT_TRUE(near(rgb(42, 40), green));
    // Only the image turns over: the sprite still covers 36 to 44, with its halves exchanged.
    sprite->setFlipX(true);
    drawScene(*manager);
    EXPECT_TRUE(near(rgb(37, 40), green));
    EXPECT_TRUE(near(rgb(42, 40), red));
    sprite->setScale(2); // (32, 32) to (48, 48)
    drawScene(*manager);
    EXPECT_TRUE(near(rgb(33, 47), green));
    EXPECT_TRUE(near(rgb(31, 40), black));
    // The tint multiplies each channel. Green (0, 255, 0) times (255, 0, 0) leaves nothing, while
    // the red half keeps its full value.
    sprite->setColor({255, 0, 0});
    drawScene(*manager);
    EXPECT_TRUE(near(rgb(33, 47), black)); // green tinted red
    EXPECT_TRUE(near(rgb(46, 33), red));
    sprite->setVisible(false);
    drawScene(*manager);
    EXPECT_TRUE(near(rgb(46, 33), black));
}

// Sprites of a batch draw in their own colours whether they share one or not.
TEST_F(AtlasRenderTest, SpritesSharingAColourDrawAsSpritesOfSeveralColoursDo) {
    auto manager = AtlasSpriteManager::spriteManagerWithFile("tiles.png");
    std::vector<base::Ref<AtlasSprite>> sprites;
    for (int i = 0; i < 3; ++i) {
        // Red, green and white tiles, passing over the blue one: on white the tint shows
        // unaltered, which the check at (60, 20) needs.
        auto sprite = manager->createSpriteWithRect(tile(i == 2 ? 3 : i));
        sprite->setPosition({float(20 + i * 20), 20});
        sprite->setColor({255, 160, 40});
        manager->addChild(sprite);
        sprites.push_back(sprite);
    }
    // The three sprites cover x 16 to 64 and y 16 to 24. Four more pixels on each side also catch
    // anything drawn beyond their edges.
    auto region = [this] {
        std::vector<Rgba> out;
        for (int y = 12; y < 28; ++y) {
            for (int x = 12; x < 68; ++x)
                out.push_back(rgb(x, y));
        }
        return out;
    };
    drawScene(*manager);
    auto shared = region();
    EXPECT_TRUE(near(rgb(60, 20), {255, 160, 40, 255})); // the white tile, tinted

    // A fourth sprite of its own colour.
    auto blueOne = manager->createSpriteWithRect(tile(3));
    // The new sprite covers x 96 to 104, outside the compared region, so the region must come out
    // identical although the batch now holds two colours.
    blueOne->setPosition({100, 20});
    blueOne->setColor({0, 0, 255});
    manager->addChild(blueOne);
    drawScene(*manager);
    EXPECT_EQ(region(), shared);
    EXPECT_TRUE(near(rgb(100, 20), blue));
    // Drawing must not leave the colour array enabled, since GL state carries over into whatever
    // is drawn next.
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
}

TEST_F(AtlasRenderTest, TheOutlineMovesAndRecoloursOnlyTheFirstSprite) {
    auto manager = AtlasSpriteManager::spriteManagerWithFile("tiles.png");
    auto first = manager->createSpriteWithRect(tile(3)); // white
    auto second = manager->createSpriteWithRect(tile(3));
    // The lower z puts this sprite into quad 0, the one that gets the outline.
    manager->addChild(first, 0);
    manager->addChild(second, 1);
    first->setPosition({30, 30}); // (26, 26) to (34, 34)
    second->setPosition({90, 30}); // (86, 26) to (94, 34)
    manager->setStroke(true);
    manager->setStrokeColor({0, 0, 255});
    manager->setStrokeSize(3);
    auto before = TextureAtlas::drawCallCount();
    drawScene(*manager);
    // A batch without a stroke takes one call, so the outline accounts for the other eight.
    EXPECT_EQ(TextureAtlas::drawCallCount() - before, 9u);
    // A stroke of 3 widens the square from 26 to 34 into 23 to 37. The points lie 2 pixels left of
    // the edge and diagonally past the top right corner; the middle stays white because the sprite
    // itself lies over its outline.
    EXPECT_TRUE(near(rgb(24, 30), blue));
    EXPECT_TRUE(near(rgb(36, 36), blue));
    EXPECT_TRUE(near(rgb(30, 30), white));
    // The same distance from the second sprite's edge, where an outline would show blue.
    EXPECT_TRUE(near(rgb(84, 30), black));
    EXPECT_TRUE(near(rgb(90, 30), white));
    // The first quad is back as it was.
    auto const& q = manager->textureAtlas()->quads()[0];
    EXPECT_EQ(q.bl.vertices, (Vertex3F {26, 26, 0}));
    EXPECT_EQ(q.bl.colors, (Color4B {255, 255, 255, 255}));
}

// Tiles of the sheet in a row, one per item.
class TileRow : public AtlasNode {
public:
    // Fills one quad per item. The screen position moves on 8 pixels each time, while the texture
    // column wraps after itemsPerRow: with 4 in a row, item 5 takes column 1, left = 0.25. The
    // quads' own colours stay zero, as the tiles are expected in the node's colour.
    void updateAtlasValues() override {
        for (int i = 0; i < count_; ++i) {
            float left = texStepX() * float(i % itemsPerRow()), right = left + texStepX();
            V3F_C4B_T2F_Quad q {};
            q.bl = {{float(i * 8), 0, 0}, {}, {left, texStepY()}};
            q.br = {{float(i * 8 + 8), 0, 0}, {}, {right, texStepY()}};
            q.tl = {{float(i * 8), 8, 0}, {}, {left, 0}};
            q.tr = {{float(i * 8 + 8), 8, 0}, {}, {right, 0}};
            textureAtlas()->updateQuad(q, std::size_t(i));
        }
    }

private:
    int count_;

    // Lets base::make reach the private constructor.
    friend base::Factory;

    // The update is called from this constructor because a virtual call made in the base
    // constructor would run AtlasNode's version. By now the base part and count_, which the update
    // reads, are set up.
    TileRow(int count)
        : AtlasNode("tiles.png", 8, 8, count)
        , count_(count) {
        updateAtlasValues();
    }
};

TEST_F(AtlasRenderTest, AnAtlasNodeDrawsItsTilesInItsColour) {
    auto row = base::make<TileRow>(4);
    EXPECT_EQ(row->itemsPerRow(), 4);
    EXPECT_EQ(row->itemsPerColumn(), 1);
    // The sheet is 32 x 8, so one tile spans 8 / 32 of its width and its whole height.
    EXPECT_FLOAT_EQ(row->texStepX(), 0.25f);
    EXPECT_FLOAT_EQ(row->texStepY(), 1.0f);
    EXPECT_TRUE(row->doesOpacityModifyRGB());
    EXPECT_EQ(row->blendFunc(), defaultBlendFunc);
    drawScene(*row);
    EXPECT_TRUE(near(rgb(4, 4), red));
    EXPECT_TRUE(near(rgb(12, 4), green));
    EXPECT_TRUE(near(rgb(20, 4), blue));
    EXPECT_TRUE(near(rgb(28, 4), white));
    row->setOpacity(128);
    // With premultiplied alpha, opacity is written into the colour as well. The blend does not
    // scale by alpha again, so the white tile shows 128 over black rather than about 64.
    EXPECT_EQ(row->color(), (Color3B {128, 128, 128}));
    drawScene(*row);
    EXPECT_TRUE(near(rgb(28, 4), {128, 128, 128, 255}));

    auto plain = AtlasNode::atlasWithTileFile("tiles.png", 8, 8, 2);
    // Written out rather than with a throw macro because both the name and the reason of the
    // exception are checked. FAIL catches an update that returns normally.
    try {
        plain->updateAtlasValues();
        FAIL() << "the abstract update ran";
    } catch (base::Exception const& e) {
        EXPECT_EQ(e.name(), "AtlasNode:Abstract");
        EXPECT_EQ(e.reason(), "updateAtlasValue not overriden");
    }
    // A missing image gives a node with no items per row instead of an error, and drawing it must
    // still come through.
    auto missing = AtlasNode::atlasWithTileFile("absent.png", 8, 8, 2);
    EXPECT_EQ(missing->itemsPerRow(), 0);
    drawScene(*missing);
}

// The generated art of the build's bundle, when it has been built.
TEST_F(AtlasRenderTest, ARealSheetFromTheBuildBundleDraws) {
    std::filesystem::path bundle = std::filesystem::path(build_paths::buildDir()) / "bundle";
    if (!std::filesystem::exists(bundle / "BUN001.plist"))
        GTEST_SKIP() << "the bundle has not been generated";
    foundation::Bundle::setMainBundlePath(bundle.string());
    // Cleared after the bundle path changes, so that nothing kept from the previous bundle answers
    // for the new one.
    StaticFileCache::clearCache();
    auto sheet = SpriteSheet::sheetWithName("BUN001");
    ASSERT_TRUE(sheet);
    auto names = sheet->frameNames();
    // front() on an empty list is undefined, so the test has to stop here.
    ASSERT_FALSE(names.empty());
    auto frame = sheet->frameNamed(names.front());
    ASSERT_TRUE(frame);
    EXPECT_GT(frame->rect.size.width, 0);
    auto manager = sheet->spriteManager(1);
    ASSERT_TRUE(manager->texture());
    auto sprite = manager->createSpriteWithRect(frame->rect);
    manager->addChild(sprite, 0);
    // Anchor and position at zero put the frame's lower left corner at the origin of the screen.
    sprite->setAnchorPoint({0, 0});
    sprite->setPosition({0, 0});
    drawScene(*manager);
    // The art is not known in advance, so the test only asks for more than 100 pixels that differ
    // from the opaque black background.
    int drawn = 0;
    auto image = this->image();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            drawn += image.pixel(x, y) != Rgba {0, 0, 0, 255} ? 1 : 0;
    }
    EXPECT_GT(drawn, 100);
}

TEST_F(AtlasRenderTest, SheetsReadTheirFramesFromTheList) {
    auto frames = base::Dictionary::create();
    auto entry = [](float x, float y, float w, float h, float ox, float oy) {
        auto d = base::Dictionary::create();
        d->setObject("x", x);
        d->setObject("y", y);
        d->setObject("width", w);
        d->setObject("height", h);
        d->setObject("offsetX", ox);
        d->setObject("offsetY", oy);
        return base::Value(d);
    };
    frames->setObject("b.png", entry(8, 0, 8, 8, 1, -2));
    frames->setObject("A.png", entry(0, 0, 8, 8, 0, 0));
    // Not a dictionary: the name is still listed, but asking for the frame gives nothing, just as
    // for a name that is absent.
    frames->setObject("c.png", 5);
    auto list = base::Dictionary::create();
    list->setObject("frames", frames);
    test::writeList(resources->bundle() / "tiles.plist", list);

    auto sheet = SpriteSheet::sheetWithName("tiles");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->imagePath(), (resources->bundle() / "tiles.png").string());
    // The names come back in order, although b.png was put in before A.png.
    EXPECT_EQ(sheet->frameNames(), (std::vector<std::string> {"A.png", "b.png", "c.png"}));
    auto b = sheet->frameNamed("b.png");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->rect, makeRect(8, 0, 8, 8));
    EXPECT_EQ(b->offset, (Point {1, -2}));
    EXPECT_FALSE(sheet->frameNamed("c.png"));
    EXPECT_FALSE(sheet->frameNamed("d.png"));
    EXPECT_FALSE(SpriteSheet::sheetWithName("nothing"));

    // A pack's sheet in the data folder.
    test::writeList(resources->dataFolder() / "visitor.plist", list);
    auto pack = SpriteSheet::sheetWithName("visitor");
    ASSERT_TRUE(pack);
    // The image is looked for beside the list, in the folder where the list was found.
    EXPECT_EQ(pack->imagePath(), (resources->dataFolder() / "visitor.png").string());
}

}
