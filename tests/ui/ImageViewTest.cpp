/*
 * Checks how pictures are found by name and cached, how bitmaps become images, and how image
 * views, spinners and progress bars answer for their state. The lookup tests share a fixture that
 * writes one-pixel-high pictures of differing widths, points the main bundle at them and empties
 * the image cache, so a width tells which file a name led to. The bundle path, the cache and the
 * device idiom are shared by the whole process, so each must be set before a lookup that depends
 * on it. The animation tests move a manual clock by hand and compare the displayed image or the
 * content version before and after.
 */
#include <base/SharedInstance.hpp>
#include <foundation/Bundle.hpp>
#include <foundation/Clock.hpp>
#include <support/TempDir.hpp>
#include <ui/ActivityIndicatorView.hpp>
#include <ui/Device.hpp>
#include <ui/GraphicsContext.hpp>
#include <ui/Image.hpp>
#include <ui/ImageView.hpp>
#include <ui/ProgressView.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

using graphics::makeRect;
using ui::Image;
using ui::ImageView;

namespace {

// The assertion here returns from this helper only; a picture that cannot be written marks the
// test failed, but the caller runs on.
void writePicture(std::filesystem::path const& path, int width) {
    std::filesystem::create_directories(path.parent_path());
    graphics::Image picture(width, 1);
    picture.setPixel(0, 0, {255, 255, 255, 255});
    ASSERT_TRUE(picture.writePNG(path));
}

// A bundle and its tablet folder side by side, each picture told apart by its width.
class NamedImages : public ::testing::Test {
protected:
    // The widths must stay distinct, or a case could pass on the wrong file. Only the bundle's
    // path is set: the tablet folder has to be found from it, as its sibling with "-ipad" added.
    void SetUp() override {
        writePicture(folder / "bundle/plain.png", 1);
        writePicture(folder / "bundle/both.png", 2);
        writePicture(folder / "bundle/both_iPad.png", 3);
        writePicture(folder / "bundle-ipad/both.png", 4);
        writePicture(folder / "bundle-ipad/tabletonly.png", 5);
        writePicture(folder / "bundle/sub/nested.png", 6);
        writePicture(folder / "bundle-ipad/tablet_iPad.png", 7);
        writePicture(folder / "bundle/tablet_iPad.png", 8);
        // This file exists but holds no picture, so a lookup gets past finding it and must still
        // answer null when decoding fails.
        std::ofstream(folder / "bundle/broken.png") << "not a picture";
        foundation::Bundle::setMainBundlePath((folder / "bundle").string());
        // The tests use the same names, so a picture cached by an earlier one could otherwise
        // answer here.
        Image::purgeCache();
    }
    // The path is static and outlives the fixture, so it is emptied for the tests that follow.
    void TearDown() override { foundation::Bundle::setMainBundlePath({}); }

    // Reads the bitmap's width, not the image's size, since the size is divided by the scale. A
    // null image becomes nullopt, which lets a table row expect a miss.
    static std::optional<int> widthOf(std::string const& name) {
        auto image = Image::imageNamed(name);
        return image ? std::optional<int>(image->bitmap().width()) : std::nullopt;
    }

    test::TempDir folder;
};

}

// On a tablet the "_iPad" name is tried before the plain one, and for that name the tablet folder
// comes before the bundle: "both.png" gives 3 rather than 4, and "tablet.png" gives 7 rather than
// 8. A phone tries neither the suffix nor the tablet folder, but finds a suffixed file when asked
// for it by its full name.
TEST_F(NamedImages, PhonesAndTabletsLookInTheirOwnOrder) {
    struct Case {
        char const* name;
        std::optional<int> phone;
        std::optional<int> tablet;
    };
    // A name may leave out its extension or go into a subfolder. The one with ".." leads to a file
    // that exists, yet is refused because it climbs out of the bundle.
    Case const cases[] = {
        {"plain.png", 1, 1},
        {"plain", 1, 1},
        {"both.png", 2, 3},
        {"tabletonly.png", std::nullopt, 5},
        {"tablet.png", std::nullopt, 7},
        {"both_iPad.png", 3, 3},
        {"sub/nested.png", 6, 6},
        {"../bundle/plain.png", std::nullopt, std::nullopt},
        {"broken.png", std::nullopt, std::nullopt},
        {"missing.png", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (auto const& c : cases) {
        // The same name is looked up for both idioms with no purge between, so the phone's cached
        // answer must not serve the tablet: "both.png" has to go from 2 to 3.
        ui::Device::currentDevice().setUserInterfaceIdiom(ui::Device::Idiom::Phone);
        EXPECT_EQ(widthOf(c.name), c.phone) << "phone " << c.name;
        ui::Device::currentDevice().setUserInterfaceIdiom(ui::Device::Idiom::Pad);
        EXPECT_EQ(widthOf(c.name), c.tablet) << "tablet " << c.name;
    }
}

TEST_F(NamedImages, TheSharedInstancesResetEmptiesTheCache) {
    auto first = Image::imageNamed("plain.png");
    ASSERT_TRUE(first);
    base::resetSharedInstances();
    // The reset took the main bundle's path with it.
    foundation::Bundle::setMainBundlePath((folder / "bundle").string());
    auto again = Image::imageNamed("plain.png");
    ASSERT_TRUE(again);
    // Holding the first image keeps its address in use, so a different pointer proves that a new
    // object was made.
    EXPECT_NE(again.get(), first.get());
}

TEST_F(NamedImages, NamedImagesAreCachedUntilPurged) {
    auto first = Image::imageNamed("plain.png");
    ASSERT_TRUE(first);
    EXPECT_EQ(Image::imageNamed("plain.png").get(), first.get());
    Image::purgeCache();
    EXPECT_NE(Image::imageNamed("plain.png").get(), first.get());

    // A picture that appears later is found: misses are not cached.
    EXPECT_FALSE(Image::imageNamed("late.png"));
    writePicture(folder / "bundle/late.png", 9);
    EXPECT_TRUE(Image::imageNamed("late.png"));
}

TEST(Image, BitmapsBecomePremultipliedAndMasksTurnBlack) {
    // Premultiplying scales red by the alpha: 200 * 128 / 255 is about 100.4, hence the tolerance
    // of 1 for rounding.
    graphics::Image straight(
        1, 1, graphics::Image::Format::RGBA8, graphics::AlphaInfo::Last, {200, 100, 0, 128});
    auto image = Image::imageWithBitmap(straight);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->bitmap().isPremultiplied());
    EXPECT_NEAR(image->bitmap().pixel(0, 0).r, 100, 1);

    // An alpha-only bitmap carries no colour, so it becomes RGBA with black pixels that keep the
    // mask's alpha.
    graphics::Image mask(2, 1, graphics::Image::Format::A8);
    mask.setPixel(1, 0, {0, 0, 0, 255});
    auto masked = Image::imageWithBitmap(mask);
    EXPECT_EQ(masked->bitmap().format(), graphics::Image::Format::RGBA8);
    EXPECT_EQ(masked->bitmap().pixel(1, 0), (graphics::Rgba {0, 0, 0, 255}));
    EXPECT_FALSE(Image::imageWithBitmap(graphics::Image()));
    // The second argument is the scale: 8 by 4 pixels at 2 pixels a point make a size of 4 by 2.
    EXPECT_EQ(Image::imageWithBitmap(graphics::Image(8, 4), 2)->size(), (graphics::Size {4, 2}));
    std::uint8_t const junk[] = {1, 2, 3};
    EXPECT_FALSE(Image::imageWithData(junk));
}

TEST(ImageView, ShowsItsImageSizedToItAndItsHighlightedImageWhenHighlighted) {
    auto normal = Image::imageWithBitmap(graphics::Image(30, 20));
    auto lit = Image::imageWithBitmap(graphics::Image(30, 20));
    auto view = ImageView::imageViewWithImage(normal, lit);
    EXPECT_EQ(view->frame(), makeRect(0, 0, 30, 20));
    EXPECT_FALSE(view->isUserInteractionEnabled());
    EXPECT_EQ(view->displayedImage(), normal.get());
    // The content version tells whether a view must be drawn again, so switching to the
    // highlighted image has to change it.
    auto version = view->contentVersion();
    view->setHighlighted(true);
    EXPECT_EQ(view->displayedImage(), lit.get());
    EXPECT_NE(view->contentVersion(), version);
}

TEST(ImageView, CyclesItsAnimationImagesByTheClockForItsRepeatCount) {
    foundation::ScopedManualClock clock;
    auto still = Image::imageWithBitmap(graphics::Image(1, 1));
    std::vector<base::Ref<Image>> frames;
    for (int i = 0; i < 3; ++i)
        frames.push_back(Image::imageWithBitmap(graphics::Image(1, 1)));
    auto view = ImageView::imageViewWithImage(still);
    view->setAnimationImages(frames);
    view->setAnimationDuration(0.3);
    view->setAnimationRepeatCount(2);
    view->startAnimating();
    EXPECT_TRUE(view->isAnimating());

    struct Step {
        double advance;
        Image* expected;
    };
    // Three frames in 0.3 s last 0.1 s each, and two rounds end at 0.6 s. The steps add up to
    // 0.05, 0.15, 0.25, 0.35 and 0.65 s: the middle of each frame, the first frame again in the
    // second round, then the still image once the rounds are over. Stopping at the middles keeps
    // rounding from choosing a neighbouring frame.
    Step const steps[] = {{0.05, frames[0].get()}, {0.1, frames[1].get()}, {0.1, frames[2].get()},
        {0.1, frames[0].get()}, {0.3, still.get()}};
    std::optional<std::uint64_t> version;
    for (auto const& step : steps) {
        clock->advance(step.advance);
        EXPECT_EQ(view->displayedImage(), step.expected);
        // Each frame is a drawing of its own.
        if (version) {
            EXPECT_NE(view->contentVersion(), *version);
        }
        version = view->contentVersion();
    }
    // Nothing has called stopAnimating: the view works out from the clock that its rounds are
    // over.
    EXPECT_FALSE(view->isAnimating());

    // Without a repeat count it cycles until stopped; a default duration is 1/30 s a frame.
    view->setAnimationRepeatCount(0);
    view->setAnimationDuration(0);
    view->startAnimating();
    // A round now takes 3/30 = 0.1 s, so 100 s are 1000 whole rounds and the remaining one and a
    // half frames land in the middle of the second.
    clock->advance(100.0 + 1.5 / 30);
    EXPECT_EQ(view->displayedImage(), frames[1].get());
    view->stopAnimating();
    EXPECT_EQ(view->displayedImage(), still.get());
}

TEST(ImageView, DrawsItsImageWhereTheContentModeSays) {
    graphics::Image red(4, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x)
            red.setPixel(x, y, {255, 0, 0, 255});
    }
    auto view = ImageView::imageViewWithImage(Image::imageWithBitmap(red));
    view->setFrame(makeRect(0, 0, 10, 10));
    // Centred, the 4 by 4 picture covers 3 to 7 on both axes of the 10 by 10 view, so (5, 5) is
    // red and (1, 1) stays clear. A mode that stretched it would colour both.
    view->setContentMode(ui::ContentMode::Center);
    ui::GraphicsContext context({10, 10});
    view->drawRect(context, view->bounds());
    auto out = context.makeImage();
    EXPECT_EQ(out.pixel(5, 5), (graphics::Rgba {255, 0, 0, 255}));
    EXPECT_EQ(out.pixel(1, 1).a, 0);
}

TEST(ActivityIndicatorView, HidesWhileStoppedAndTurnsByTheClock) {
    foundation::ScopedManualClock clock;
    auto spinner = ui::ActivityIndicatorView::create(ui::ActivityIndicatorViewStyle::WhiteLarge);
    // No frame was given, so this size comes from the style.
    EXPECT_EQ(spinner->frame().size, (graphics::Size {37, 37}));
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    auto version = spinner->contentVersion();
    // No call changes the spinner between the two readings, so the new version comes from the
    // clock alone.
    clock->advance(1.5 / 12);
    EXPECT_NE(spinner->contentVersion(), version);
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    // The setting acts at once on a spinner that is already stopped, without another start and
    // stop.
    spinner->setHidesWhenStopped(false);
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_EQ(ui::ActivityIndicatorView::create(ui::ActivityIndicatorViewStyle::Gray)->color(),
        ui::Color::grayColor());
}

TEST(ProgressView, KeepsItsProgressBetweenZeroAndOne) {
    auto bar = ui::ProgressView::create();
    struct Case {
        float set;
        float expected;
    };
    // NaN compares false with both bounds, so a plain clamp could let it through; it has to come
    // out as 0.
    Case const cases[]
        = {{0.5f, 0.5f}, {2, 1}, {-1, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (auto const& c : cases) {
        bar->setProgress(c.set);
        EXPECT_EQ(bar->progress(), c.expected) << c.set;
    }
    // The bar takes the width offered but keeps its own height, here 9 although 0 was offered.
    EXPECT_EQ(bar->sizeThatFits({200, 0}), (graphics::Size {200, 9}));
}
