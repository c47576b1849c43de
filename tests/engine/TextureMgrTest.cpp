/*
 * Exercises the shared texture cache end to end: files are written into temporary resource
 * folders, loaded by name, and the resulting textures, keys and reference counts are checked, with
 * some drawn to confirm their pixels. Names are looked up in the bundle first and then in the data
 * folder, and a failed load leaves no entry behind. Textures are reference counted, so clearing
 * the cache drops its own references while sprites keep theirs. Background loads report back
 * through the main run loop, which the tests have to run themselves.
 */
#include "TextureRenderFixture.hpp"

#include <engine/Director.hpp>
#include <engine/Sprite.hpp>
#include <engine/TextureMgr.hpp>

#include <foundation/RunLoop.hpp>
#include <foundation/Thread.hpp>
#include <support/LogCapture.hpp>

#include <gtest/gtest.h>

using namespace engine;
using graphics::Rgba;
namespace pvr = test::pvr;

namespace {

class TextureMgrTest : public test::TextureRenderTest {
protected:
    // Fetched anew on each use, because purging destroys the shared instance and a kept reference
    // would dangle.
    TextureMgr& cache() { return TextureMgr::sharedTextureMgr(); }

    // PNG data is written whatever the extension of the name, which lets a test give a ".jpg" name
    // to a PNG.
    void inBundle(std::string const& name, graphics::Image const& image) {
        test::writePNG(resources->bundle() / name, image);
    }
    void inDataFolder(std::string const& name, graphics::Image const& image) {
        test::writePNG(resources->dataFolder() / name, image);
    }

    graphics::Image const white = test::solidImage(4, 4, {255, 255, 255, 255});
};

TEST_F(TextureMgrTest, ImagesAreCachedUnderTheNameAsPassed) {
    inBundle("bg.png", white);
    auto first = cache().addImage("bg.png");
    ASSERT_TRUE(first);
    EXPECT_EQ(cache().keys(), (std::vector<std::string> {"bg.png"}));
    // The second request must return the very same object, not an equal texture loaded again.
    EXPECT_EQ(cache().addImage("bg.png").get(), first.get());
    // The cache holds one reference; the caller the other.
    EXPECT_EQ(first->retainCount(), 2);
}

TEST_F(TextureMgrTest, JpegNamesLoadAsRGB565AndTheRestAsRGBA4444) {
    // The format follows the name as passed, whatever the file holds.
    inBundle("bg.jpg", white);
    inBundle("bg.png", white);
    inBundle("BG.JPG", white);
    EXPECT_EQ(cache().addImage("bg.jpg")->pixelFormat(), Texture2DPixelFormat::RGB565);
    EXPECT_EQ(cache().addImage("bg.png")->pixelFormat(), Texture2DPixelFormat::RGBA4444);
    EXPECT_EQ(cache().addImage("BG.JPG")->pixelFormat(), Texture2DPixelFormat::RGBA4444);
    // The names are compared as written, so three files with identical pixels make three entries.
    EXPECT_EQ(cache().count(), 3u);
}

TEST_F(TextureMgrTest, AMissingImageIsLoggedAndNotCached) {
    test::LogCapture log;
    EXPECT_FALSE(cache().addImage("nowhere.png"));
    EXPECT_TRUE(log.contains("Image is Null"));
    EXPECT_EQ(cache().count(), 0u);
    // A failure is not remembered: once the file exists, the same name loads.
    inBundle("nowhere.png", white);
    EXPECT_TRUE(cache().addImage("nowhere.png"));
}

TEST_F(TextureMgrTest, ACorruptImageIsLoggedAndGivesNoTexture) {
    // Half a PNG still begins with a valid signature, so this reaches a later stage of decoding
    // than the text and empty files do.
    auto png = *white.encodePNG();
    png.resize(png.size() / 2);
    test::writeBytes(resources->bundle() / "half.png", png);
    test::writeText(resources->bundle() / "text.png", "not an image");
    test::writeBytes(resources->bundle() / "empty.png", {});
    test::LogCapture log;
    for (auto name : {"half.png", "text.png", "empty.png", ""}) {
        EXPECT_FALSE(cache().addImage(name)) << name;
    }
    EXPECT_EQ(cache().count(), 0u);
    // At least one line for each of the four names, the empty one included.
    EXPECT_GE(log.lines().size(), 4u);
    EXPECT_TRUE(log.contains("Image is Null"));
}

TEST_F(TextureMgrTest, NamesTheBundleLacksAreFoundInTheDataFolder) {
    inDataFolder("pack_visitor.png", test::solidImage(2, 2, {255, 0, 0, 255}));
    auto texture = cache().addImage("pack_visitor.png");
    ASSERT_TRUE(texture);
    // The size identifies the file that was read, since the white image used elsewhere is 4 x 4.
    EXPECT_EQ(texture->contentSize(), (Size {2, 2}));
    EXPECT_TRUE(cache().cachedTexture("pack_visitor.png"));
    // A folder in the name counts only by its last component.
    inDataFolder("thumb.png", white);
    EXPECT_TRUE(cache().addImage("themes/thumb.png"));
    // The device's own path to the folder works too.
    inDataFolder("device.png", white);
    EXPECT_TRUE(cache().addImage("/var/mobile/Library/Marrowby/device.png"));
}

TEST_F(TextureMgrTest, AnUnreadableBundleImageIsRetriedInTheDataFolder) {
    test::writeText(resources->bundle() / "theme_bg.png", "damaged");
    inDataFolder("theme_bg.png", test::solidImage(8, 2, {0, 255, 0, 255}));
    auto texture = cache().addImage("theme_bg.png");
    ASSERT_TRUE(texture);
    // Only the data folder's copy is 8 x 2, so the size shows that the failed decode went on to
    // the second folder instead of giving up.
    EXPECT_EQ(texture->contentSize(), (Size {8, 2}));
}

TEST_F(TextureMgrTest, NamesCannotReachOutsideTheDataFolder) {
    // The image is real and readable, so a null result below means that the lookup did not reach
    // it.
    test::writePNG(resources->home() / "secret.png", white);
    test::LogCapture log;
    EXPECT_FALSE(cache().addImage("../../secret.png"));
    EXPECT_FALSE(cache().addImage(".."));
}

TEST_F(TextureMgrTest, TheTabletTakesItsOwnArt) {
    inBundle("shop.png", test::solidImage(4, 4, {255, 0, 0, 255}));
    test::writePNG(
        resources->tabletBundle() / "shop.png", test::solidImage(8, 8, {255, 0, 0, 255}));
    // Both bundles hold shop.png in different sizes, so the size tells which was read. The idiom
    // has to be set before the load, since a cached name would be answered without looking at the
    // files.
    ui::Device::currentDevice().setUserInterfaceIdiom(ui::Device::Idiom::Pad);
    EXPECT_EQ(cache().addImage("shop.png")->contentSize(), (Size {8, 8}));
}

TEST_F(TextureMgrTest, ImagesLoadedAheadKeepTheirFileUntilFirstUse) {
    inBundle("sheet.png", test::solidImage(3, 2, {255, 0, 0, 255}));
    auto texture = cache().addImageUploadedOnFirstUse("sheet.png");
    ASSERT_TRUE(texture);
    // Format and size are known before the upload, so layout code can use the texture without
    // forcing one.
    EXPECT_TRUE(texture->uploadIsPending());
    EXPECT_EQ(texture->pixelFormat(), Texture2DPixelFormat::RGBA4444);
    EXPECT_EQ(texture->contentSize(), (Size {3, 2}));
    // Looking in the cache does not trigger the upload, and neither does asking again for a
    // deferred load; drawing or addImage does.
    EXPECT_EQ(cache().cachedTexture("sheet.png").get(), texture.get());
    EXPECT_TRUE(texture->uploadIsPending());
    EXPECT_EQ(cache().addImageUploadedOnFirstUse("sheet.png").get(), texture.get());
    // The bytes were read when it was loaded: the file may go.
    std::filesystem::remove(resources->bundle() / "sheet.png");
    auto sprite = Sprite::spriteWithTexture(texture);
    // With the anchor at the corner, the 3 x 2 image starts at (10, 10), which puts the pixel read
    // at (11, 11) inside it.
    sprite->setAnchorPoint({0, 0});
    sprite->setPosition({10, 10});
    drawScene(*sprite);
    EXPECT_FALSE(texture->uploadIsPending());
    EXPECT_TRUE(near(rgb(11, 11), {255, 0, 0, 255}));

    // Asked for by name, it uploads before it is handed over.
    inBundle("staff.png", white);
    auto staff = cache().addImageUploadedOnFirstUse("staff.png");
    ASSERT_TRUE(staff);
    // The same object is returned, now uploaded: addImage completes the pending entry instead of
    // loading a second texture.
    EXPECT_EQ(cache().addImage("staff.png").get(), staff.get());
    EXPECT_FALSE(staff->uploadIsPending());

    // Where addImage reads, as it reads: the data folder after a damaged bundle file,
    // JPEG names in RGB565.
    test::writeText(resources->bundle() / "theme_bg.png", "damaged");
    inDataFolder("theme_bg.png", test::solidImage(8, 2, {0, 255, 0, 255}));
    inBundle("photo.jpg", white);
    auto theme = cache().addImageUploadedOnFirstUse("theme_bg.png");
    ASSERT_TRUE(theme);
    EXPECT_EQ(theme->contentSize(), (Size {8, 2}));
    EXPECT_EQ(cache().addImageUploadedOnFirstUse("photo.jpg")->pixelFormat(),
        Texture2DPixelFormat::RGB565);

    // Nothing readable: null, logged, not cached.
    test::LogCapture log;
    test::writeText(resources->bundle() / "text.png", "not an image");
    for (auto name : {"text.png", "nowhere.png", ""})
        EXPECT_FALSE(cache().addImageUploadedOnFirstUse(name)) << name;
    EXPECT_TRUE(log.contains("Image is Null"));
    // The four are sheet.png, staff.png, theme_bg.png and photo.jpg; the three failed names added
    // nothing.
    EXPECT_EQ(cache().count(), 4u);
}

TEST_F(TextureMgrTest, PVRNamesAreCachedUnderTheResolvedPath) {
    auto modulation = pvr::modulation4({{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}});
    // At 4 bits per pixel a PVRTC block covers 4 x 4 pixels in 8 bytes, so an 8 x 8 image needs
    // four blocks.
    auto data = pvr::repeat(pvr::block(modulation, pvr::opaqueColours(31, 0, 0, 0, 0, 31)), 4);
    auto path = resources->bundle() / "title.PVR";
    test::writeBytes(path, pvr::file(8, 8, 0x19, data));
    auto texture = cache().addImage("title.PVR");
    ASSERT_TRUE(texture);
    // Unlike other images, the key is the full path and not the name passed. The upper-case
    // extension is still recognised as PVR, whereas "BG.JPG" is not treated as a JPEG name.
    EXPECT_EQ(cache().keys(), (std::vector<std::string> {path.string()}));
    // Found again through the path, without the file.
    std::filesystem::remove(path);
    EXPECT_EQ(cache().addImage("title.PVR").get(), texture.get());

    test::LogCapture log;
    test::writeText(resources->bundle() / "broken.pvr", "not a PVR file");
    EXPECT_FALSE(cache().addImage("broken.pvr"));
    EXPECT_FALSE(cache().addImage("absent.pvr"));
    // Neither the damaged nor the absent file leaves an entry, so title.PVR is still alone.
    EXPECT_EQ(cache().count(), 1u);
}

TEST_F(TextureMgrTest, RawPVRTCDataIsCachedUnderTheName) {
    auto data = pvr::repeat(pvr::block(0, pvr::opaqueColours(31, 0, 0, 0, 0, 31)), 4);
    test::writeBytes(resources->bundle() / "raw.pvrtc", data);
    // Raw data has no header to describe it, so the caller must supply the layout; the four blocks
    // above match an 8 x 8 image at 4 bits per pixel.
    auto texture = cache().addPVRTCImage("raw.pvrtc", 4, true, 8);
    ASSERT_TRUE(texture);
    EXPECT_EQ(cache().cachedTexture("raw.pvrtc").get(), texture.get());
    test::LogCapture log;
    EXPECT_FALSE(cache().addPVRTCImage("none.pvrtc", 4, true, 8));
    // A missing file is an ordinary failure and gives null, but a bpp of 3 is a broken
    // precondition and aborts. raw2.pvrtc is not written at all, so the bpp check does not depend
    // on the file being found.
    EXPECT_DEATH(cache().addPVRTCImage("raw2.pvrtc", 3, true, 8), "bpp must be either 2 or 4");
}

TEST_F(TextureMgrTest, InMemoryImagesAreSharedByAddress) {
    auto image = test::solidImage(2, 2, {0, 0, 255, 255});
    // Equal pixels at another address: the third sprite must not share, because the key comes from
    // the address and not from the content.
    auto other = test::solidImage(2, 2, {0, 0, 255, 255});
    auto first = Sprite::spriteWithCGImage(image);
    auto second = Sprite::spriteWithCGImage(image);
    auto third = Sprite::spriteWithCGImage(other);
    EXPECT_EQ(first->texture(), second->texture());
    EXPECT_NE(first->texture(), third->texture());
    EXPECT_EQ(cache().cachedTexture(TextureMgr::addressKey(&image)).get(), first->texture());
    // An explicit name replaces the address as the key, so this makes a second entry for an image
    // that is already cached by address.
    EXPECT_EQ(cache().addCGImage(image, "named").get(), cache().addCGImage(image, "named").get());
}

TEST_F(TextureMgrTest, AnotherImageAtAnAddressGetsATextureOfItsOwn) {
    // An image gone and a new one made at its address: the same object given new pixels.
    auto image = test::solidImage(2, 2, {0, 0, 255, 255});
    auto blue = Sprite::spriteWithCGImage(image);
    // Assignment replaces the pixels but not the object, so &image and its key stay the same and a
    // lookup by key alone would return the blue texture.
    image = test::solidImage(2, 2, {255, 0, 0, 255});
    auto red = Sprite::spriteWithCGImage(image);
    // The blue sprite still holds its texture, so the red one cannot have been given the same
    // address by chance.
    EXPECT_NE(red->texture(), blue->texture());
    EXPECT_EQ(cache().cachedTexture(TextureMgr::addressKey(&image)).get(), red->texture());
    EXPECT_EQ(Sprite::spriteWithCGImage(image)->texture(), red->texture()) << "still shared";
    red->setPosition({10, 10});
    drawScene(*red);
    EXPECT_TRUE(near(rgb(10, 10), {255, 0, 0, 255}));

    // The size has to be part of the check as well: both images are plain red, and just the width
    // differs, 3 against 2.
    image = test::solidImage(3, 2, {255, 0, 0, 255});
    EXPECT_NE(cache().addCGImage(image).get(), red->texture()) << "same pixels, another size";
}

TEST_F(TextureMgrTest, PurgesKeepTexturesThatNodesHold) {
    inBundle("held.png", white);
    inBundle("loose.png", white);
    auto sprite = Sprite::spriteWithFile("held.png");
    // The returned reference is dropped at the end of this statement, leaving the cache as the
    // sole holder, which is what makes the texture unused.
    cache().addImage("loose.png");
    cache().removeUnusedTextures();
    EXPECT_EQ(cache().keys(), (std::vector<std::string> {"held.png"}));

    // This clears entries whether or not they are in use, but it gives up just the cache's
    // reference, so the sprite's texture survives.
    cache().removeAllTextures();
    EXPECT_EQ(cache().count(), 0u);
    ASSERT_TRUE(sprite->texture());
    // The name is no longer known, so the file is loaded again. From here two separate textures of
    // held.png exist, and the old sprite is not switched to the new one.
    auto again = Sprite::spriteWithFile("held.png");
    EXPECT_NE(again->texture(), sprite->texture());

    // The old sprite still draws its own texture.
    sprite->setPosition({10, 10});
    drawScene(*sprite);
    EXPECT_TRUE(near(rgb(10, 10), {255, 255, 255, 255}));
}

TEST_F(TextureMgrTest, RemovingATextureDropsEveryKeyOfIt) {
    auto image = test::solidImage(2, 2, {0, 0, 255, 255});
    auto texture = cache().addCGImage(image, "one");
    // The image is a temporary that is gone after this line; the entry lives on because the cache
    // holds the texture.
    cache().addCGImage(test::solidImage(1, 1, {}), "two");
    cache().removeTexture(texture.get());
    EXPECT_EQ(cache().keys(), (std::vector<std::string> {"two"}));
    // Null is accepted and removes nothing.
    cache().removeTexture(nullptr);
    EXPECT_EQ(cache().count(), 1u);
}

TEST_F(TextureMgrTest, PurgingTheCacheMakesANewOne) {
    inBundle("a.png", white);
    cache().addImage("a.png");
    TextureMgr::purgeSharedTextureMgr();
    // This call to cache() creates the replacement instance, and the death test below depends on
    // it: constructing another aborts because one is already alive.
    EXPECT_EQ(cache().count(), 0u);
    EXPECT_DEATH(
        base::make<TextureMgr>(), "Attempted to allocate a second instance of a singleton.");
}

TEST_F(TextureMgrTest, EndingTheDirectorReleasesTheCache) {
    inBundle("a.png", white);
    auto texture = cache().addImage("a.png");
    EXPECT_EQ(texture->retainCount(), 2);
    Director::sharedDirector().end();
    // One reference was the cache's and one is the local variable's, so a count of 1 shows that
    // end() released the cache and that the texture outlives it.
    EXPECT_EQ(texture->retainCount(), 1);
    EXPECT_EQ(cache().count(), 0u);
    Director::purgeSharedDirector();
}

// Background loads

class Receiver : public base::Object {
public:
    // Counted so that a test can tell an answer of null from no answer yet, which received alone
    // cannot show.
    int calls {0};
    bool onMainThread {false};
    base::Ref<Texture2D> received;

    void textureLoaded(Texture2D* texture) {
        ++calls;
        onMainThread = foundation::Thread::isMainThread();
        received = base::Ref<Texture2D>(texture);
    }

protected:
    // The constructor is protected, so base::make needs this friendship to create a Receiver.
    friend base::Factory;

    Receiver() = default;
};

TEST_F(TextureMgrTest, BackgroundLoadsFinishOnTheMainRunLoop) {
    inBundle("async.png", test::solidImage(2, 2, {255, 0, 0, 255}));
    auto receiver = base::make<Receiver>();
    // The callback captures a plain pointer, which adds no reference of its own. It stays valid
    // because receiver lives until the end of the test, after the answer has come.
    Receiver* target = receiver.get();
    cache().addImageAsync(
        "async.png", receiver, [target](Texture2D* t) { target->textureLoaded(t); });
    // Still zero even if the loading thread has already finished: the answer waits for the main
    // run loop, which has not run since the request.
    EXPECT_EQ(receiver->calls, 0);
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return receiver->calls > 0; }, 10));
    EXPECT_EQ(receiver->calls, 1);
    EXPECT_TRUE(receiver->onMainThread);
    ASSERT_TRUE(receiver->received);
    EXPECT_EQ(cache().cachedTexture("async.png").get(), receiver->received.get());
    EXPECT_EQ(receiver->received->pixelFormat(), Texture2DPixelFormat::RGBA4444);

    // A cached name answers at once.
    cache().addImageAsync(
        "async.png", receiver, [target](Texture2D* t) { target->textureLoaded(t); });
    // The count rises without running the loop, so for a cached name the callback runs inside
    // addImageAsync. Callers must be ready for it before the call returns.
    EXPECT_EQ(receiver->calls, 2);
    // Waits for the loading thread to finish, so that it does not run on into the next test.
    EXPECT_TRUE(foundation::Thread::waitForDetachedThreads(10));
}

TEST_F(TextureMgrTest, ABackgroundLoadOfAMissingImageAnswersNothing) {
    auto receiver = base::make<Receiver>();
    Receiver* target = receiver.get();
    test::LogCapture log;
    cache().addImageAsync(
        "missing.png", receiver, [target](Texture2D* t) { target->textureLoaded(t); });
    // A failed load still calls back, with null, so a caller that counts its outstanding loads
    // does not wait forever. The callback must therefore check its argument.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return receiver->calls > 0; }, 10));
    EXPECT_FALSE(receiver->received);
    EXPECT_EQ(cache().count(), 0u);
    EXPECT_TRUE(foundation::Thread::waitForDetachedThreads(10));
}

}
