/*
 * Turns pixels, encoded bytes, files and resource names into images, and remembers the named ones.
 * Every route ends in imageWithBitmap, which brings the bitmap to premultiplied RGBA: imageNamed
 * picks a path and passes it to imageWithContentsOfFile, which decodes it first. The resulting
 * pixels are held through a shared pointer to const, so a stretchable copy costs only a small
 * object. The surface for drawing is made from them later, on the first call of surface().
 */
#include <base/SharedValue.hpp>
#include <foundation/Bundle.hpp>
#include <ui/Device.hpp>
#include <ui/Image.hpp>
#include <ui/ImageSurface.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace ui {

namespace {

struct Lookup {
    std::string tabletPath;
    std::map<std::string, base::Ref<Image>, std::less<>> cache;
};

// Filled as images are asked for; the shared instances' reset empties it.
using Images = base::SharedValue<Lookup>;

// A main bundle at /apps/Main gives /apps/bundle-ipad when no path is configured.
std::string tabletFolder() {
    auto const& configured = Images::get().tabletPath;
    if (!configured.empty())
        return configured;
    std::filesystem::path main = foundation::Bundle::mainBundle().bundlePath();
    return (main.parent_path() / "bundle-ipad").string();
}

// Name and extension, split at the last dot of the last path component.
std::pair<std::string, std::string> split(std::string_view name) {
    auto slash = name.rfind('/');
    auto dot = name.rfind('.');
    // A dot before the last slash belongs to a folder, and a leading dot starts a name: "v1.2/a"
    // and ".a" both stay whole and get "png", while "x/a.b.jpg" splits into "x/a.b" and "jpg".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)
        || dot == 0)
        return {std::string(name), "png"};
    return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

}

// The bitmap, and the surface it is drawn from once it has been drawn.
struct Image::Pixels {
    explicit Pixels(graphics::Image image)
        : bitmap(std::move(image)) { }

    graphics::Image const bitmap;
    mutable std::once_flag converted;
    // Declared after bitmap so that it is destroyed first, as a surface laid over the bitmap's own
    // bytes needs.
    mutable std::unique_ptr<ImageSurface const> surface;
};

// A zero, negative or NaN scale becomes 1, since size() divides by it.
Image::Image(std::shared_ptr<Pixels const> pixels, float scale)
    : pixels_(std::move(pixels))
    , scale_(scale > 0 ? scale : 1) {
}

graphics::Image const& Image::bitmap() const {
    return pixels_->bitmap;
}

ImageSurface const& Image::surface() const {
    // Callers arriving during the conversion wait for it to end. If it throws, the flag stays
    // unset and the next call tries again.
    std::call_once(pixels_->converted,
        [this] { pixels_->surface = std::make_unique<ImageSurface const>(pixels_->bitmap); });
    return *pixels_->surface;
}

base::Ref<Image> Image::imageWithBitmap(graphics::Image bitmap, float scale) {
    if (bitmap.isEmpty())
        return nullptr;
    if (bitmap.format() == graphics::Image::Format::BGRA8)
        bitmap = bitmap.withFormat(graphics::Image::Format::RGBA8);
    if (bitmap.format() == graphics::Image::Format::A8) {
        // A mask draws as black with its alpha.
        graphics::Image rgba(bitmap.width(), bitmap.height());
        for (int y = 0; y < bitmap.height(); ++y) {
            for (int x = 0; x < bitmap.width(); ++x)
                rgba.setPixel(x, y, {0, 0, 0, bitmap.pixel(x, y).a});
        }
        bitmap = std::move(rgba);
    }
    // Done last, on the final layout: a pixel {255, 0, 0, 128} becomes about {128, 0, 0, 128}.
    bitmap.premultiplyAlpha();
    return base::make<Image>(std::make_shared<Pixels const>(std::move(bitmap)), scale);
}

base::Ref<Image> Image::imageWithContentsOfFile(std::string const& path) {
    auto bitmap = graphics::Image::decodeFile(path);
    return bitmap ? imageWithBitmap(std::move(*bitmap)) : nullptr;
}

base::Ref<Image> Image::imageWithData(std::span<std::uint8_t const> bytes) {
    auto bitmap = graphics::Image::decode(bytes);
    return bitmap ? imageWithBitmap(std::move(*bitmap)) : nullptr;
}

base::Ref<Image> Image::imageNamed(std::string_view name) {
    if (name.empty())
        return nullptr;
    auto& state = Images::edit();
    bool tabletDevice = Device::currentDevice().isPad();
    // The device kind is part of the key because one name can lead to different files on a tablet
    // and a phone.
    std::string key = (tabletDevice ? "tablet:" : "phone:") + std::string(name);
    if (auto it = state.cache.find(key); it != state.cache.end())
        return it->second;

    auto [base, extension] = split(name);
    std::vector<std::string> names;
    if (tabletDevice && !base.ends_with("_iPad"))
        names.push_back(base + "_iPad");
    names.push_back(base);

    auto& main = foundation::Bundle::mainBundle();
    base::Ref<foundation::Bundle> tablet;
    if (tabletDevice)
        tablet = foundation::Bundle::bundleWithPath(tabletFolder());
    // Names are the outer loop, so an "_iPad" picture in the main bundle beats a plain one in the
    // tablet folder; swapping the loops would reverse that.
    for (auto const& candidate : names) {
        for (foundation::Bundle* bundle : {tablet.get(), &main}) {
            if (!bundle)
                continue;
            auto path = bundle->pathForResource(candidate, extension);
            if (!path)
                continue;
            // A file that exists but does not decode doesn't end the search; the next place is
            // tried.
            if (auto image = imageWithContentsOfFile(*path)) {
                // Stored under the name as asked for, not the candidate found, so "a" and "a.png"
                // take separate entries.
                state.cache[key] = image;
                return image;
            }
        }
    }
    return nullptr;
}

void Image::setTabletBundlePath(std::string path) {
    Images::edit().tabletPath = std::move(path);
}

void Image::purgeCache() {
    Images::edit().cache.clear();
}

graphics::Size Image::size() const {
    return {float(bitmap().width()) / scale_, float(bitmap().height()) / scale_};
}

// The new caps replace this image's own rather than adding to them, and negative ones count as 0.
base::Ref<Image> Image::stretchableImageWithLeftCapWidth(int leftCap, int topCap) const {
    auto copy = base::make<Image>(pixels_, scale_);
    copy->leftCap_ = std::max(leftCap, 0);
    copy->topCap_ = std::max(topCap, 0);
    return copy;
}

}
