/*
 * Maps string keys to shared textures and fills the map on a miss: a name is resolved to a path,
 * the file is decoded and premultiplied, and a texture is made and stored. PVR files go to
 * Texture2D undecoded, and in-memory images skip the file steps. The map is used under dictLock,
 * which is recursive because the loading methods call one another while holding it. Loads that
 * fail are not stored, so a later request tries again. addImageAsync moves only reading and
 * decoding to a worker and returns to the main run loop to touch the map and make the texture.
 */
#include <engine/Director.hpp>
#include <engine/FileUtils.hpp>
#include <engine/StaticFileCache.hpp>
#include <engine/TextureMgr.hpp>

#include <base/Log.hpp>
#include <base/SharedInstance.hpp>
#include <base/Verify.hpp>
#include <foundation/Paths.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Sandbox.hpp>
#include <foundation/Thread.hpp>
#include <graphics/Image.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>

namespace engine {

namespace {

// Whether a manager is alive, for the constructor's check.
bool constructed = false;

// The size check comes first because the subtraction would wrap round for a text shorter than the
// suffix.
bool endsWith(std::string const& text, std::string_view suffix) {
    return text.size() >= suffix.size()
        && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string lowercase(std::string text) {
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char may hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The image of a file's bytes as decode() gives it.
std::optional<graphics::Image> decodeBytes(std::span<std::uint8_t const> bytes) {
    auto image = graphics::Image::decode(bytes);
    if (image)
        image->premultiplyAlpha();
    return image;
}

std::optional<graphics::Image> decode(std::string const& path) {
    auto local = FileUtils::localPath(path);
    if (!local)
        return std::nullopt;
    auto image = graphics::Image::decodeFile(*local);
    // The device's decoder hands the program premultiplied bitmaps.
    if (image)
        image->premultiplyAlpha();
    return image;
}

// The place in the data folder for a name: its last component, which may not
// lead out of the folder.
std::optional<std::string> dataFolderCandidate(std::string const& path) {
    std::string last = foundation::lastPathComponent(path);
    // Either of these would name the folder itself instead of a file in it.
    if (last.empty() || last == "/")
        return std::nullopt;
    return foundation::Sandbox::safeJoin(FileUtils::dataFolderPath(), last);
}

}

TextureMgr& TextureMgr::sharedTextureMgr() {
    return base::SharedInstance<TextureMgr>::get();
}

base::Ref<TextureMgr> TextureMgr::makeShared() {
    // The director's end releases the cache, as it does the scheduler.
    Director::setTextureCachePurger(&TextureMgr::purgeSharedTextureMgr);
    return base::make<TextureMgr>();
}

void TextureMgr::purgeSharedTextureMgr() {
    base::SharedInstance<TextureMgr>::reset();
}

TextureMgr::TextureMgr() {
    // The destructor clears the flag, so a purge followed by a new instance passes. A reference to
    // the old manager held across the purge would keep it alive and make this check fail.
    VERIFY_MSG(!constructed, "Attempted to allocate a second instance of a singleton.");
    constructed = true;
}

TextureMgr::~TextureMgr() {
    constructed = false;
}

std::string TextureMgr::addressKey(void const* address) {
    // Eight digits are the least, not the most: 0x1234 gives "00001234", and a longer address
    // gives more. The buffer holds the 16 digits of a 64-bit value and the terminator.
    char text[24];
    std::snprintf(text, sizeof text, "%08lX",
        static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(address)));
    return text;
}

Texture2DPixelFormat TextureMgr::pixelFormatForName(std::string const& name) {
    return endsWith(name, ".jpg") ? Texture2DPixelFormat::RGB565 : Texture2DPixelFormat::RGBA4444;
}

// The data folder is tried both when the name has no resolved path and when the resolved file does
// not decode. This runs on the worker thread of addImageAsync, so it must stay free of the
// manager's members.
std::optional<graphics::Image> TextureMgr::loadImage(
    std::optional<std::string> const& resolved, std::string const& name) {
    if (resolved) {
        if (auto image = decode(*resolved))
            return image;
    }
    // A name the bundle lacks has no resolved path: look for the name itself.
    auto candidate = dataFolderCandidate(resolved ? *resolved : name);
    // With an error code, exists reports a failure as false instead of throwing.
    std::error_code error;
    if (candidate && std::filesystem::exists(*candidate, error))
        return decode(*candidate);
    return std::nullopt;
}

base::Ref<Texture2D> TextureMgr::cacheImage(
    std::string const& name, std::optional<graphics::Image> const& image) {
    // The format is a class-wide default, so it has to be set before each texture is made, and it
    // stays set afterwards. Callers hold dictLock across both steps.
    Texture2D::setDefaultAlphaPixelFormat(pixelFormatForName(name));
    auto texture = Texture2D::initWithImage(image ? &*image : nullptr);
    if (texture)
        textures[name] = texture;
    return texture;
}

base::Ref<Texture2D> TextureMgr::addImage(std::string const& name) {
    std::lock_guard lock(dictLock);
    if (auto found = textures.find(name); found != textures.end()) {
        // Asked for by name to be drawn: a texture loaded ahead uploads now, while its
        // user is being made, rather than in the middle of the frame that first draws it.
        if (found->second->uploadIsPending())
            found->second->name();
        return found->second;
    }
    auto resolved = StaticFileCache::sharedCache().pathForResource(name);
    if (endsWith(lowercase(name), ".pvr")) {
        // The data folder stands in only for a name that does not resolve. The texture is cached
        // under this path and not under the name, so a repeated request usually misses in the
        // lookup above and is answered by addPVRTCImage.
        auto path = resolved ? resolved : dataFolderCandidate(name);
        if (!path) {
            base::logLine("TextureMgr: no PVR file " + name);
            return nullptr;
        }
        return addPVRTCImage(*path);
    }
    return cacheImage(name, loadImage(resolved, name));
}

base::Ref<Texture2D> TextureMgr::addImageUploadedOnFirstUse(std::string const& name) {
    std::lock_guard lock(dictLock);
    if (auto found = textures.find(name); found != textures.end())
        return found->second;
    // This takes dictLock a second time on the same thread, which the recursive mutex allows.
    if (endsWith(lowercase(name), ".pvr"))
        return addImage(name);
    // The places addImage reads, in its order.
    auto resolved = StaticFileCache::sharedCache().pathForResource(name);
    // At most two paths are collected, the resolved file before the data folder, and the first one
    // that decodes wins.
    std::vector<std::string> paths;
    if (resolved) {
        if (auto local = FileUtils::localPath(*resolved))
            paths.push_back(*local);
    }
    if (auto candidate = dataFolderCandidate(resolved ? *resolved : name)) {
        if (auto local = FileUtils::localPath(*candidate))
            paths.push_back(*local);
    }
    for (auto const& path : paths) {
        std::error_code error;
        if (!std::filesystem::exists(path, error))
            continue;
        auto bytes = FileUtils::readFile(path);
        // Decoding now shows that the file is readable before the texture is promised; a file that
        // does not decode lets the loop go on to the next path.
        auto image = bytes ? decodeBytes(*bytes) : std::nullopt;
        if (!image)
            continue;
        // The bytes are moved only after the decode that reads them. Shared ownership keeps them
        // alive as long as the closure, and copies of the closure share one buffer.
        auto kept = std::make_shared<std::vector<std::uint8_t> const>(std::move(*bytes));
        Texture2D::setDefaultAlphaPixelFormat(pixelFormatForName(name));
        auto texture = Texture2D::initWithImageUploadedOnFirstUse(
            *image, [kept] { return decodeBytes(*kept); });
        if (texture)
            textures[name] = texture;
        return texture;
    }
    // With no readable file, an empty image takes the same failure path as in addImage.
    return cacheImage(name, std::nullopt);
}

base::Ref<Texture2D> TextureMgr::addPVRTCImage(std::string const& path) {
    std::lock_guard lock(dictLock);
    if (auto found = textures.find(path); found != textures.end())
        return found->second;
    auto local = FileUtils::localPath(path);
    auto texture = local ? Texture2D::initWithPVRTCFile(*local) : nullptr;
    // A file that did not load gives a texture with no GL name: caching it would
    // keep the image from ever loading once the file is there.
    if (!texture || texture->name() == 0) {
        base::logLine("TextureMgr: cannot load the PVR file " + path);
        return nullptr;
    }
    textures[path] = texture;
    return texture;
}

base::Ref<Texture2D> TextureMgr::addPVRTCImage(
    std::string const& name, int bpp, bool hasAlpha, unsigned width) {
    // The check precedes the lookup, so a wrong bpp is caught even for a cached name. On a hit
    // bpp, hasAlpha and width play no further part.
    VERIFY_MSG(bpp == 2 || bpp == 4, "TextureMgr: bpp must be either 2 or 4");
    std::lock_guard lock(dictLock);
    if (auto found = textures.find(name); found != textures.end())
        return found->second;
    auto local = FileUtils::localPath(FileUtils::fullPathFromRelativePath(name));
    auto bytes = local ? FileUtils::readFile(*local) : std::nullopt;
    if (!bytes) {
        base::logLine("TextureMgr: cannot read the PVRTC data " + name);
        return nullptr;
    }
    auto texture = Texture2D::initWithPVRTCData(*bytes, 0, bpp, hasAlpha, width);
    if (texture)
        textures[name] = texture;
    return texture;
}

base::Ref<Texture2D> TextureMgr::addCGImage(graphics::Image const& image, std::string const& key) {
    std::lock_guard lock(dictLock);
    // A known key answers without looking at the image, so a changed image needs a new key or a
    // removeTexture first.
    if (auto found = textures.find(key); found != textures.end())
        return found->second;
    auto texture = Texture2D::initWithImage(image);
    if (texture)
        textures[key] = texture;
    return texture;
}

namespace {

// FNV-1a over the size and the pixels.
std::uint64_t imagePrint(graphics::Image const& image) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    auto mix = [&hash](std::uint8_t byte) {
        hash = (hash ^ byte) * 0x100000001b3ull;
    };
    // The sides go in first, four bytes each with the lowest first (300 gives 0x2C, 0x01, 0, 0),
    // so that images of 2 by 8 and 4 by 4 with equal pixel bytes are hashed from different input.
    for (int dimension : {image.width(), image.height()}) {
        for (int shift = 0; shift < 32; shift += 8)
            mix(std::uint8_t(unsigned(dimension) >> shift));
    }
    for (auto byte : image.pixels())
        mix(byte);
    return hash;
}

}

base::Ref<Texture2D> TextureMgr::addCGImage(graphics::Image const& image) {
    auto key = addressKey(&image);
    // Each call hashes all the pixels, even when the texture is cached, so the cost grows with the
    // image. It is done before the lock is taken.
    auto print = imagePrint(image);
    std::lock_guard lock(dictLock);
    if (auto found = textures.find(key); found != textures.end()) {
        auto recorded = addressedImages.find(key);
        // A key with no record was not cached by this overload, and its texture is returned as it
        // is. Records stay when textures are removed, but they are consulted only once the key is
        // found in textures.
        if (recorded == addressedImages.end() || recorded->second == print)
            return found->second;
    }
    auto texture = Texture2D::initWithImage(image);
    if (texture) {
        // Replacing an entry drops just the cache's reference; whoever holds the earlier texture
        // keeps it.
        textures[key] = texture;
        addressedImages[key] = print;
    }
    return texture;
}

void TextureMgr::addImageAsync(
    std::string const& name, base::Ref<base::Object> target, AsyncObject::Selector selector) {
    VERIFY_MSG(selector, "Argument must be non-nil");
    // On a hit the selector runs before this method returns, so callers must be ready for it
    // during the call.
    if (auto texture = cachedTexture(name)) {
        selector(texture.get());
        return;
    }
    auto async = base::make<AsyncObject>();
    async->setTarget(std::move(target));
    async->setSelector(std::move(selector));
    async->setData(name);
    // The lookup tables are the main thread's: resolve before leaving it.
    auto resolved = StaticFileCache::sharedCache().pathForResource(name);
    // The closure holds async, and through it the target, until the work is done. It does not
    // capture this, because the manager may be purged while the worker runs.
    bool started = foundation::Thread::detach([async, resolved] {
        // The image sits behind a shared pointer so that passing the closure to the run loop does
        // not copy its pixels.
        auto image
            = std::make_shared<std::optional<graphics::Image>>(loadImage(resolved, async->data()));
        foundation::RunLoop::main().perform([async, image] {
            auto& manager = sharedTextureMgr();
            base::Ref<Texture2D> texture;
            {
                std::lock_guard lock(manager.dictLock);
                // The name may have been loaded on the main thread while the worker was decoding.
                // Taking that texture keeps one texture per name, and the decoded image is
                // dropped.
                texture = manager.cachedTexture(async->data());
                if (!texture)
                    texture = manager.cacheImage(async->data(), *image);
            }
            // The inner block has released the lock by now, so the selector does not run under it.
            async->selector()(texture.get());
        });
    });
    // When no thread starts, the image is loaded here and the selector still gets its call, before
    // this method returns.
    if (!started)
        async->selector()(addImage(name).get());
}

void TextureMgr::removeAllTextures() {
    std::lock_guard lock(dictLock);
    textures.clear();
}

void TextureMgr::removeUnusedTextures() {
    std::lock_guard lock(dictLock);
    // The keys are copied first, so erasing entries does not disturb the loop.
    auto keys = this->keys();
    for (auto const& key : keys) {
        auto found = textures.find(key);
        // A count of 1 is the map's own reference. A texture cached under two keys counts at least
        // 2 and stays, even if nobody else holds it.
        if (found != textures.end() && found->second->retainCount() == 1)
            textures.erase(found);
    }
}

void TextureMgr::removeTexture(Texture2D const* texture) {
    if (!texture)
        return;
    std::lock_guard lock(dictLock);
    // The whole map is searched because one texture may sit under several keys. The pointer is
    // compared but not followed, so it does not matter that an erase may destroy the texture.
    std::erase_if(textures, [texture](auto const& entry) { return entry.second.get() == texture; });
}

base::Ref<Texture2D> TextureMgr::cachedTexture(std::string const& key) const {
    std::lock_guard lock(dictLock);
    auto found = textures.find(key);
    // The reference is copied while the lock is held, so the texture outlives a later removal from
    // the cache.
    return found == textures.end() ? nullptr : found->second;
}

std::vector<std::string> TextureMgr::keys() const {
    std::lock_guard lock(dictLock);
    std::vector<std::string> result;
    // The names come out in ascending order, as std::map keeps them.
    for (auto const& entry : textures)
        result.push_back(entry.first);
    return result;
}

std::size_t TextureMgr::count() const {
    std::lock_guard lock(dictLock);
    return textures.size();
}

}
