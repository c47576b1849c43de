/*
 * Turns the ad service's tagged binary reply into maps of ad blocks, images, hooks, themes, image
 * codes and state callbacks. A reply is read block by block into a private parser, and its maps
 * move into the receiving parser under the class lock only once the end-of-message block has been
 * read. That block also hands the private parser to the file cache, from which the old instance is
 * later decoded. The order of blocks matters: extra hook properties, theme extensions and app
 * descriptions change only entries that earlier blocks have already put in the maps.
 */
#include <ads/kestrel/KestrelAdParser.hpp>

#include <ads/kestrel/KestrelAdAssignment.hpp>
#include <ads/kestrel/KestrelAdCoding.hpp>
#include <ads/kestrel/KestrelAdProperties.hpp>
#include <ads/kestrel/KestrelBlockReader.hpp>
#include <base/SharedInstance.hpp>

#include <analytics/KestrelFileCache.hpp>
#include <analytics/KestrelImageCache.hpp>
#include <analytics/KestrelUtil.hpp>

#include <foundation/Format.hpp>
#include <foundation/KeyedArchiver.hpp>
#include <foundation/KeyedUnarchiver.hpp>

#include <foundation/Strings.hpp>

#include <charconv>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

namespace ads::kestrel {

using analytics::KestrelUtil;

namespace {

// The two process-wide parsers; read and replaced under the class lock.
struct CurrentTag;
struct OldTag;
using CurrentParser = base::SharedInstance<KestrelAdParser, CurrentTag>;
using OldParser = base::SharedInstance<KestrelAdParser, OldTag>;

// A number key of an archived map, or none when the text is not a whole number of
// the key's type.
template<typename T> std::optional<T> keyNumber(std::string const& text) {
    // The text is parsed in the widest type first, so that a number too large for T is seen as
    // such and not cut down to a wrong key.
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "12" passes, while "12a" and an empty text give none.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    // For an 8-bit key "255" is accepted, but "300" and "-1" give none.
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
        return std::nullopt;
    return T(value);
}

// Gives each entry its key as decimal text, because the archive's maps are keyed by strings;
// keyNumber turns the text back into a number on decoding. An 8-bit key 7 becomes "7", not the
// character with code 7.
template<typename K, typename T>
std::vector<std::pair<std::string, base::Ref<T>>> textKeyed(std::map<K, base::Ref<T>> const& map) {
    std::vector<std::pair<std::string, base::Ref<T>>> entries;
    entries.reserve(map.size());
    for (auto const& [key, value] : map)
        entries.emplace_back(std::to_string(key), value);
    return entries;
}

}

// The lock is recursive because guarded methods call each other: reinitInstances holds it while
// recreateOldInstance and then oldInstance take it again. With a plain lock that chain would block
// itself.
foundation::RecursiveLock& KestrelAdParser::classLock() {
    static foundation::RecursiveLock lock;
    return lock;
}

// Makes an empty parser without installing it as a shared one; parseData relies on this to fill a
// parser nobody else can reach.
base::Ref<KestrelAdParser> KestrelAdParser::create() {
    registerKestrelAdCoding();
    auto parser = base::make<KestrelAdParser>();
    parser->initMemberVariables(false);
    return parser;
}

// Creates the current parser on first use. Check and install happen under one hold of the lock, so
// two threads cannot each install a parser of their own.
base::Ref<KestrelAdParser> KestrelAdParser::instance() {
    std::lock_guard lock(classLock());
    auto parser = CurrentParser::current();
    if (!parser) {
        parser = create();
        CurrentParser::install(parser);
        KestrelAdAssignment::createInstance();
    }
    return parser;
}

// Decodes the archived parser on first use and keeps it. The result is null when there is no file
// cache or it yields no parser, so callers must check it. Without a file cache nothing is
// installed, and the next call tries again.
base::Ref<KestrelAdParser> KestrelAdParser::oldInstance() {
    std::lock_guard lock(classLock());
    auto parser = OldParser::current();
    if (!parser) {
        registerKestrelAdCoding();
        if (auto cache = analytics::KestrelFileCache::instance()) {
            parser = cache->get<KestrelAdParser>(parserArchiveName);
            OldParser::install(parser);
        }
        KestrelAdAssignment::createInstance();
    }
    return parser;
}

// Drops the kept parser first, since oldInstance reads the archive only when none is installed.
// References that callers already hold stay valid but go on showing the earlier data.
base::Ref<KestrelAdParser> KestrelAdParser::recreateOldInstance() {
    std::lock_guard lock(classLock());
    OldParser::reset();
    return oldInstance();
}

// Looks at the current parser without creating one, so asking has no side effect; with no parser
// yet the answer is false.
bool KestrelAdParser::isAdParserFinished() {
    std::lock_guard lock(classLock());
    auto parser = CurrentParser::current();
    return parser && parser->adParsingPhase_ > 0;
}

void KestrelAdParser::resetInstances() {
    std::lock_guard lock(classLock());
    CurrentParser::reset();
    OldParser::reset();
}

// Puts the parser in its state before a reply: empty maps, version 1 and phase 0, which means that
// no complete reply has been taken in. The delegate is left as it is.
void KestrelAdParser::initMemberVariables(bool internetAvailable) {
    adBlockMap_.clear();
    imageMap_.clear();
    canvasMap_ = base::Dictionary::create();
    hookMap_.clear();
    themeMap_.clear();
    imageCodeMap_.clear();
    adStateCallbackMap_.clear();
    versionId_ = 1;
    internetAvailable_ = internetAvailable;
    adParsingPhase_ = 0;
}

// Unlike initMemberVariables this leaves the canvas map null and the version unset, and does not
// touch the phase or the connection flag. Encoding copes with the null map by writing an empty
// dictionary.
void KestrelAdParser::releaseMemberVariables() {
    adBlockMap_.clear();
    imageMap_.clear();
    canvasMap_ = nullptr;
    hookMap_.clear();
    themeMap_.clear();
    imageCodeMap_.clear();
    adStateCallbackMap_.clear();
    versionId_.reset();
}

// Empties this parser and reloads the old one from the archive in one step under the lock, so
// other threads that take the lock never see one done without the other.
void KestrelAdParser::reinitInstances(bool internetAvailable) {
    std::lock_guard lock(classLock());
    initMemberVariables(internetAvailable);
    recreateOldInstance();
}

// ---- archive

base::Ref<KestrelAdParser> KestrelAdParser::initWithCoder(foundation::KeyedUnarchiver& coder) {
    // A decoded parser has had no reply: no connection yet, and no delegate.
    auto parser = base::make<KestrelAdParser>();
    // Set before decoding, so that an archive without a canvas dictionary still leaves a usable
    // empty one.
    parser->canvasMap_ = base::Dictionary::create();
    parser->versionId_ = decodeOptionalNumber<std::int32_t>(coder, "versionId");
    // An entry whose key does not fit an 8-bit id is left out, and the rest of the map is still
    // decoded.
    for (auto const& [key, block] : coder.decodeObjectMapForKey<KestrelAdBlock>("adBlockMap")) {
        if (auto id = keyNumber<std::uint8_t>(key))
            parser->adBlockMap_[*id] = block;
    }
    if (auto canvases = coder.decodeObjectForKey("canvasMap").dictionaryRef())
        parser->canvasMap_ = canvases;
    for (auto const& [name, hook] : coder.decodeObjectMapForKey<KestrelAdHook>("hookMap"))
        parser->hookMap_[name] = hook;
    for (auto const& [key, theme] : coder.decodeObjectMapForKey<KestrelAdTheme>("themeMap")) {
        if (auto id = keyNumber<std::uint8_t>(key))
            parser->themeMap_[*id] = theme;
    }
    if (auto const* codes = coder.decodeObjectForKey("imageCodeMap").dictionary()) {
        for (auto const& [key, imageId] : *codes) {
            // Both halves of the pair are checked: the key must be a 16-bit number and the value a
            // number, otherwise the pair is passed over.
            auto code = keyNumber<std::int16_t>(key);
            if (code && imageId.isNumber())
                parser->imageCodeMap_[*code] = imageId.longLongValue();
        }
    }
    // The phase is reduced to the two values in use, so an archived 7 becomes 1 and an archived -3
    // becomes 0.
    int phase = coder.decodeIntForKey("adParsingPhase");
    parser->adParsingPhase_ = phase > 0 ? 1 : 0;
    for (auto const& [key, callbacks] :
        coder.decodeObjectMapForKey<KestrelAdStateCallbackSet>("adStateCallbackMap"))
        parser->adStateCallbackMap_[key] = callbacks;
    return parser;
}

void KestrelAdParser::encodeWithCoder(foundation::KeyedArchiver& coder) {
    // The shared parsers change under the class lock; a private one is not shared.
    std::lock_guard lock(classLock());
    // The keys written from here on must match those in initWithCoder. The image map is not among
    // them: pictures are kept through the image cache, and a decoded parser starts with no images
    // in memory.
    encodeOptional(coder, versionId_, "versionId");
    coder.encodeObject(textKeyed(adBlockMap_), "adBlockMap");
    coder.encodeObject(
        base::Value(canvasMap_ ? canvasMap_ : base::Dictionary::create()), "canvasMap");
    coder.encodeObject(hookMap_, "hookMap");
    coder.encodeObject(textKeyed(themeMap_), "themeMap");
    auto codes = base::Dictionary::create();
    for (auto const& [code, imageId] : imageCodeMap_)
        codes->setObject(std::to_string(code), imageId);
    coder.encodeObject(base::Value(codes), "imageCodeMap");
    coder.encodeInt(adParsingPhase_, "adParsingPhase");
    coder.encodeObject(adStateCallbackMap_, "adStateCallbackMap");
}

std::string KestrelAdParser::description() const {
    return foundation::format("<KestrelAdParser: %p>", static_cast<void const*>(this));
}

// ---- parsing

std::uint8_t const* KestrelAdParser::parseData(std::uint8_t const* data, std::size_t bufferLength) {
    KestrelUtil::debugLog("KestrelAdLoop: %d bytes passed to adParser", int(bufferLength));
    // This parser is emptied before the reply is read. If the reply then turns out to be
    // incomplete, it stays empty at phase 0, and the earlier data can be had only through the old
    // instance.
    reinitInstances(true);

    // The reply goes into a parser of its own, which no other thread can see, and
    // reaches this one only when it is complete.
    auto parsed = create();
    parsed->internetAvailable_ = true;
    // The private parser needs the delegate too, because an error block is reported from within
    // the parsing.
    parsed->adDelegate_ = adDelegate_;
    std::uint8_t const* stop = nullptr;
    // A missing or shorter buffer is not parsed at all; stop stays null and the reply counts as
    // incomplete.
    if (data && bufferLength >= 12)
        stop = parsed->processTaggedFile(data, bufferLength);

    // Both tests are needed. A reply that simply runs out between two blocks gives a non-null
    // stop, but its phase is still 0 because no end-of-message block was read.
    bool complete = stop && parsed->adParsingPhase_ == 1;
    if (complete) {
        // The lock is held only for moving the maps, not for the parsing, so readers are not kept
        // waiting while images are decoded.
        std::lock_guard lock(classLock());
        adoptMaps(*parsed);
        KestrelUtil::debugLog("KestrelClips: Finished parsing ad data");
    } else {
        KestrelUtil::debugLog("KestrelClips: ad data incomplete or not present");
    }
    // Called after the lock taken above is released, so the delegate's work does not run under it.
    sendDelegate(complete);
    // A non-null result tells where reading stopped, not that the data was adopted; the delegate
    // call or the phase tells that.
    return stop;
}

// The caller must hold the class lock. The maps are moved, not copied, so the parsed object must
// not be used for lookups afterwards.
void KestrelAdParser::adoptMaps(KestrelAdParser& parsed) {
    adBlockMap_ = std::move(parsed.adBlockMap_);
    imageMap_ = std::move(parsed.imageMap_);
    canvasMap_ = std::move(parsed.canvasMap_);
    hookMap_ = std::move(parsed.hookMap_);
    themeMap_ = std::move(parsed.themeMap_);
    imageCodeMap_ = std::move(parsed.imageCodeMap_);
    adStateCallbackMap_ = std::move(parsed.adStateCallbackMap_);
    versionId_ = parsed.versionId_;
    internetAvailable_ = true;
    adParsingPhase_ = 1;
}

// Makes one call per finished parse, or none when no delegate is set.
void KestrelAdParser::sendDelegate(bool available) const {
    if (!adDelegate_)
        return;
    if (available)
        adDelegate_->dataAvailable();
    else
        adDelegate_->dataUnavailable();
}

// Walks over blocks made of a 2-byte tag, a 4-byte length and that many bytes of content, with the
// highest byte first. The bytes 00 05 00 00 00 03 announce tag 5 with 3 bytes of content, so the
// next block starts 9 bytes further on. The result is the position after the last block read, or
// null when the data is malformed.
std::uint8_t const* KestrelAdParser::processTaggedFile(
    std::uint8_t const* data, std::size_t bufferLength) {
    if (!data)
        return nullptr;
    auto const* p = data;
    auto const* end = data + bufferLength;
    while (true) {
        std::size_t remaining = std::size_t(end - p);
        // Running out exactly between two blocks is not an error here, but the phase stays 0 and
        // parseData treats the reply as incomplete.
        if (remaining < 1)
            return p;
        if (remaining < 2) {
            KestrelUtil::debugLog("KestrelAdLoop: Ad reply ends inside a block tag");
            return nullptr;
        }
        auto tag = std::uint16_t((unsigned(p[0]) << 8) | p[1]);
        p += 2;
        // A tag with nothing after it ends the walk without being dispatched, even when it is the
        // end-of-message tag.
        if (p == end)
            return p;
        if (end - p < 4) {
            KestrelUtil::debugLog("KestrelAdLoop: Ad reply ends inside the length of tag %x", tag);
            return nullptr;
        }
        std::uint32_t length = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16)
            | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
        p += 4;
        // The length is compared with the bytes that remain. Adding it to p first could carry the
        // pointer past the buffer for a length such as 0xFFFFFFFF.
        if (length > std::size_t(end - p)) {
            KestrelUtil::debugLog(
                "KestrelAdLoop: Ad block %x of %u bytes runs past the reply", tag, length);
            return nullptr;
        }
        // The reader gets only this block's range, so a handler that reads too far fails within
        // its own block and does not take in bytes of the next one.
        KestrelBlockReader block(p, p + length);
        bool finished = false;
        if (!dispatch(tag, block, finished)) {
            KestrelUtil::debugLog("KestrelAdLoop: Malformed ad block %x; reply dropped", tag);
            return nullptr;
        }
        // The step uses the declared length, not what the handler consumed. Extra bytes at the end
        // of a block and whole blocks with unknown tags are passed over this way.
        p += length;
        if (finished)
            return p;
    }
}

// Hands a block to its handler. False means malformed and makes processTaggedFile drop the whole
// reply, while an unknown tag returns true so that the blocks after it are still read.
bool KestrelAdParser::dispatch(std::uint16_t tag, KestrelBlockReader& block, bool& finished) {
    switch (tag) {
    case tagVersion:
        return processVersionChunk(block);
    case tagAd:
        return processAdChunk(block);
    case tagImage:
        return processImageChunk(block);
    case tagHook:
        return processHookChunk(block);
    case tagEndOfMessage:
        // The result is not looked at: a reply that cannot be archived still counts as complete.
        // The phase set next is what parseData checks, and finished stops the walk, so bytes after
        // this block are not read.
        processEndOfMessageChunk(block);
        adParsingPhase_ = 1;
        finished = true;
        return true;
    case tagError:
        return processErrorChunk(block);
    case tagAdTheme:
        return processAdThemeChunk(block);
    case tagAuxImageInfo:
        return processAuxImageInfoChunk(block);
    case tagProperty:
        return processPropertyChunk(block);
    case tagAuxHookInfo:
        return processAuxHookInfoChunk(block);
    case tagAdThemeExtension:
        return processAdThemeExtensionChunk(block);
    case tagAppDescriptionAndPrice:
        return processAppDescriptionAndPriceChunk(block);
    case tagAdStateCallback:
        return processAdStateCallbackBlockTag(block);
    default:
        KestrelUtil::debugLog("KestrelAdLoop: Skipping unrecognized ad tag %x\n", tag);
        return true;
    }
}

// The result is always opaque. For example 0x00FF8000 gives red 1, green 128/255 (about 0.5) and
// blue 0.
ui::Color KestrelAdParser::parseColor(std::uint32_t value) {
    // Lowest byte first: blue, green, red; the top byte is not used.
    int components[4] = {int(value & 0xff), int((value >> 8) & 0xff), int((value >> 16) & 0xff),
        int((value >> 24) & 0xff)};
    return ui::Color::colorWithRed(float(components[2] / 255.0), float(components[1] / 255.0),
        float(components[0] / 255.0), 1);
}

// All three fields are read before the style is checked. A null style therefore still moves the
// reader past them, which the theme extension needs to stay in step when it meets an unknown
// theme. The style is changed only if every read succeeded.
void KestrelAdParser::parseFontSizeColor(KestrelAdTextStyle* style, KestrelBlockReader& block) {
    auto font = block.str16();
    auto size = block.i16();
    auto color = block.u32();
    if (!style || !block.ok())
        return;
    style->setFont(std::move(font));
    style->setFontSize(size);
    style->setFontColor(parseColor(color));
}

// As with the text style, a null target still uses up its 8 bytes.
void KestrelAdParser::parseDimension(KestrelAdDimension* dimension, KestrelBlockReader& block) {
    auto width = block.i32();
    auto height = block.i32();
    if (!dimension || !block.ok())
        return;
    dimension->setWidth(width);
    dimension->setHeight(height);
}

void KestrelAdParser::parseLocation(KestrelAdLocation* location, KestrelBlockReader& block) {
    auto x = block.i32();
    auto y = block.i32();
    if (!location || !block.ok())
        return;
    location->setX(x);
    location->setY(y);
}

// The version is stored only after a full read, so a block that is too short leaves the earlier
// value.
bool KestrelAdParser::processVersionChunk(KestrelBlockReader& block) {
    auto version = block.i32();
    if (!block.ok())
        return false;
    versionId_ = version;
    return true;
}

bool KestrelAdParser::processAdChunk(KestrelBlockReader& block) {
    // Two strings, four ids and the cookie length at the least.
    constexpr std::size_t smallestAd = 8 + 8 + 2 + 2 + 8 + 8 + 1;
    auto adBlockId = block.u8();
    auto adCount = block.u16();
    // The count is checked against the block's size before any memory is reserved for it. An ad
    // takes at least 37 bytes, so a claimed 1000 ads need 37,000 bytes.
    if (!block.ok() || !block.canHold(adCount, smallestAd))
        return false;
    auto list = KestrelAdBlock::create();
    list->ads().reserve(adCount);
    // A second block with the same id replaces the first. The list is entered before it is filled;
    // if a later ad is cut short, the false result drops the private parser together with the
    // half-filled list.
    adBlockMap_[adBlockId] = list;
    for (int i = 0; i < adCount; ++i) {
        auto adId = block.i64();
        auto projectId = block.i64();
        auto adText = block.str16();
        auto advertiser = block.str16();
        auto canvasId = block.i64();
        auto imageId = block.i64();
        if (!block.ok())
            return false;
        // The id is used only after the check above, because a failed read yields no real id.
        cachedImageToMemory(imageId);
        // The length is a single byte, so a cookie has at most 255 bytes and may be empty.
        auto cookieSize = block.u8();
        auto cookie = block.bytes(cookieSize);
        if (!block.ok())
            return false;
        auto ad = KestrelAd::create();
        ad->setAdId(adId);
        ad->setProjectId(projectId);
        ad->setAdText(std::move(adText));
        ad->setAdvertiser(std::move(advertiser));
        ad->setCanvasId(canvasId);
        ad->setImageId(imageId);
        ad->setAdCookieSize(cookieSize);
        ad->setAdCookie(base::Bytes(cookie.begin(), cookie.end()));
        list->ads().push_back(std::move(ad));
    }
    return true;
}

// Decodes the pictures sent with the reply, keeps them by id and passes them to the image cache. A
// record takes at least 22 bytes, which bounds the count before the loop starts.
bool KestrelAdParser::processImageChunk(KestrelBlockReader& block) {
    constexpr std::size_t smallestImage = 8 + 4 + 4 + 2 + 4;
    auto imageCount = block.u16();
    if (!block.ok() || !block.canHold(imageCount, smallestImage))
        return false;
    for (int i = 0; i < imageCount; ++i) {
        auto imageId = block.i64();
        if (!block.ok())
            return false;
        if (imageId < 0) {
            KestrelUtil::debugLog(
                "KestrelAdLoop: Skip processing image block with bad imageId[%lld]", imageId);
            // A negative id ends this block but not the reply: images read before it stay, the
            // rest of the block is skipped, and the walk goes on with the next block.
            return true;
        }
        auto width = block.i32();
        auto height = block.i32();
        auto mimeFormat = block.str16();
        auto imageDataSize = block.u32();
        auto bytes = block.bytes(imageDataSize);
        if (!block.ok())
            return false;
        // The record has been read in full by now, so leaving out a picture that does not decode
        // still puts the reader at the start of the next one.
        auto picture = ui::Image::imageWithData(bytes);
        if (!picture) {
            KestrelUtil::debugLog(
                "KestrelAdLoop: Image with imageId[%lld] does not decode; left out", imageId);
            continue;
        }
        auto image = KestrelAdImage::create();
        image->setImageId(imageId);
        image->setWidth(width);
        image->setHeight(height);
        image->setMimeFormat(std::move(mimeFormat));
        image->setImageDataSize(std::int32_t(imageDataSize));
        image->setImage(std::move(picture));
        // Id 0 is read and decoded like the others but enters neither the map nor the cache.
        if (imageId == 0) {
            KestrelUtil::debugLog(
                "KestrelAdLoop: Parsed image with imageId[%lld] not added to map", imageId);
            continue;
        }
        imageMap_[imageId] = image;
        // The image is cached under its id as decimal text, 42 as "42". This happens as soon as it
        // is read and does not wait for the end of the reply.
        if (auto cache = analytics::KestrelImageCache::instance()) {
            if (auto archived = image->archivedData())
                cache->save(base::Value(std::move(*archived)), std::to_string(imageId));
        }
    }
    return true;
}

bool KestrelAdParser::processHookChunk(KestrelBlockReader& block) {
    constexpr std::size_t smallestHook = 2 + 1 + 1;
    auto hookCount = block.u32();
    // The count has 32 bits, so this check also keeps the loop from running for a number of hooks
    // the block has no room for, at 4 bytes or more each.
    if (!block.ok() || !block.canHold(hookCount, smallestHook))
        return false;
    for (std::uint32_t i = 0; i < hookCount; ++i) {
        auto name = block.str16();
        auto adBlockId = block.u8();
        auto themeId = block.u8();
        if (!block.ok())
            return false;
        // A name that is not text cannot be asked for.
        if (!name)
            continue;
        auto hook = KestrelAdHook::create();
        hook->setName(name);
        hook->setAdBlockId(adBlockId);
        hook->setThemeId(themeId);
        // A name sent twice keeps the later hook.
        hookMap_[*name] = std::move(hook);
    }
    return true;
}

// Runs on the private parser, before its maps are moved away. A missing cache is no failure:
// without the file cache nothing is saved, and without the image cache only the parser is.
bool KestrelAdParser::processEndOfMessageChunk(KestrelBlockReader&) {
    auto fileCache = analytics::KestrelFileCache::instance();
    if (!fileCache) {
        KestrelUtil::debugLog("KestrelAdLoop: No file cache; ad data not archived");
        return true;
    }
    fileCache->save(base::Ref<KestrelAdParser>(this), parserArchiveName);
    if (auto imageCache = analytics::KestrelImageCache::instance())
        fileCache->save(imageCache, imageCacheArchiveName);
    return true;
}

// A well-formed error block returns true, so reading goes on with the next block; only an
// unreadable one drops the reply.
bool KestrelAdParser::processErrorChunk(KestrelBlockReader& block) {
    auto errorCode = block.u16();
    auto message = block.str16();
    if (!block.ok())
        return false;
    KestrelUtil::debugLog("KestrelAdLoop: Parse errorCode[%d]", int(errorCode));
    KestrelUtil::debugLog("KestrelAdLoop: Parse error[%@]", message);
    if (adDelegate_)
        adDelegate_->dataUnavailable();
    return true;
}

// Reads the themes with their portrait text styles; the landscape styles and the geometry come in
// the extension block. A theme takes at least 43 bytes, so a count of 3 needs 129.
bool KestrelAdParser::processAdThemeChunk(KestrelBlockReader& block) {
    constexpr std::size_t smallestTheme = 1 + 2 + 8 + 8 + 3 * (2 + 2 + 4);
    auto themeCount = block.u8();
    if (!block.ok() || !block.canHold(themeCount, smallestTheme))
        return false;
    for (int i = 0; i < themeCount; ++i) {
        auto theme = KestrelAdTheme::create();
        auto themeId = block.u8();
        auto sellMessage = block.str16();
        auto portraitImageId = block.i64();
        if (!block.ok())
            return false;
        cachedImageToMemory(portraitImageId);
        auto landscapeImageId = block.i64();
        if (!block.ok())
            return false;
        cachedImageToMemory(landscapeImageId);
        // The three styles belong to the new theme and are filled in place in the order of the
        // data. The theme enters the map only after the check below, so a theme cut short is not
        // stored.
        parseFontSizeColor(theme->portraitSellMessageTextStyle().get(), block);
        parseFontSizeColor(theme->portraitAppNameTextStyle().get(), block);
        parseFontSizeColor(theme->portraitAdvertiserTextStyle().get(), block);
        if (!block.ok())
            return false;
        theme->setThemeId(themeId);
        theme->setSellMessage(std::move(sellMessage));
        theme->setPortraitAdImageId(portraitImageId);
        theme->setLandscapeAdImageId(landscapeImageId);
        themeMap_[themeId] = std::move(theme);
    }
    return true;
}

// Links each 16-bit image code to an image id. Entries have a fixed size of 10 bytes, and a
// repeated code keeps the last id.
bool KestrelAdParser::processAuxImageInfoChunk(KestrelBlockReader& block) {
    constexpr std::size_t entrySize = 8 + 2;
    auto entryCount = block.u32();
    if (!block.ok() || !block.canHold(entryCount, entrySize))
        return false;
    for (std::uint32_t i = 0; i < entryCount; ++i) {
        auto imageId = block.i64();
        auto imageCode = block.i16();
        if (!block.ok())
            return false;
        cachedImageToMemory(imageId);
        imageCodeMap_[imageCode] = imageId;
    }
    return true;
}

bool KestrelAdParser::processPropertyChunk(KestrelBlockReader& block) {
    // Read only to move the reader on to the next field; the value is not kept.
    block.u16();
    auto bannerRotationProperty = block.u16();
    auto bannerRotationDelaySeconds = block.u32();
    auto cacheUpdateTimestamp = block.i64();
    auto portraitAdsMaxShown = block.i8();
    auto landscapeAdsMaxShown = block.i8();
    auto portraitAdsShownAtStart = block.str16();
    auto landscapeAdsShownAtStart = block.str16();
    if (!block.ok())
        return false;
    KestrelUtil::debugLog(
        "KestrelAdLoop: Banner rotation property[%d]", int(bannerRotationProperty));
    // These settings are static and do not wait for adoptMaps, so they take effect even if a later
    // block makes the reply fail. That is why all fields are read and checked before the first one
    // is set.
    KestrelAdProperties::setBannerRefreshInSeconds(bannerRotationDelaySeconds);
    KestrelAdProperties::setCacheUpdateTimestamp(cacheUpdateTimestamp);
    if (auto cache = analytics::KestrelImageCache::instance())
        cache->setCacheUpdateTimestamp(KestrelAdProperties::getCacheUpdateTimestamp());
    KestrelAdProperties::setPortraitAdsMaxShown(portraitAdsMaxShown);
    KestrelAdProperties::setLandscapeAdsMaxShown(landscapeAdsMaxShown);
    // A text that is absent gives none without an attempt to convert it.
    auto number = [](std::optional<std::string> const& text) -> std::optional<double> {
        return text ? KestrelUtil::convertStrToNum(*text) : std::nullopt;
    };
    KestrelAdProperties::setPortraitAdsShownAtStart(number(portraitAdsShownAtStart));
    KestrelAdProperties::setLandscapeAdsShownAtStart(number(landscapeAdsShownAtStart));
    return true;
}

// Sets extra properties on hooks that an earlier hook block has defined; it does not create hooks.
bool KestrelAdParser::processAuxHookInfoChunk(KestrelBlockReader& block) {
    constexpr std::size_t smallestEntry = 2 + 2;
    constexpr std::size_t propertySize = 2 + 8;
    auto hookCount = block.u16();
    if (!block.ok() || !block.canHold(hookCount, smallestEntry))
        return false;
    for (int i = 0; i < hookCount; ++i) {
        auto name = block.str16();
        auto propertyCount = block.u16();
        // Each property takes 10 bytes, so 3 properties need 30. The count is checked per hook
        // because every hook brings its own.
        if (!block.ok() || !block.canHold(propertyCount, propertySize))
            return false;
        // Stays null for an unknown or unreadable name. The properties are then still read below,
        // as the next hook's name follows right after them.
        KestrelAdHook* hook = nullptr;
        if (name) {
            auto found = hookMap_.find(*name);
            if (found != hookMap_.end())
                hook = found->second.get();
        }
        for (int j = 0; j < propertyCount; ++j) {
            auto key = block.u16();
            auto value = block.i64();
            if (!block.ok())
                return false;
            // Other property keys are read and ignored.
            if (hook && key == clickActionProperty)
                hook->setClickAction(value);
        }
    }
    return true;
}

// Adds landscape styles and the geometry of both orientations to themes already in the map. The 18
// pairs of 8 bytes are the six dimensions and locations of the ad and app image, plus a location
// and a dimension for each of six text styles. An entry therefore takes at least 1 + 24 + 144 =
// 169 bytes.
bool KestrelAdParser::processAdThemeExtensionChunk(KestrelBlockReader& block) {
    constexpr std::size_t geometrySize = 18 * 8;
    constexpr std::size_t smallestEntry = 1 + 3 * (2 + 2 + 4) + geometrySize;
    auto themeCount = block.u8();
    if (!block.ok() || !block.canHold(themeCount, smallestEntry))
        return false;
    for (int i = 0; i < themeCount; ++i) {
        // The id byte is read as signed: an id above 127 finds no theme, and the entry
        // is read without effect.
        auto themeId = block.i8();
        KestrelAdTheme* theme = nullptr;
        if (themeId >= 0) {
            auto found = themeMap_.find(std::uint8_t(themeId));
            if (found != themeMap_.end())
                theme = found->second.get();
        }
        // This helper and the two below pass null along when there is no theme, so the parse calls
        // further down consume the same bytes in either case.
        auto style = [&](auto member) -> KestrelAdTextStyle* {
            return theme ? (theme->*member)().get() : nullptr;
        };
        auto location = [](KestrelAdTextStyle* s) { return s ? s->location().get() : nullptr; };
        auto dimension = [](KestrelAdTextStyle* s) { return s ? s->dimension().get() : nullptr; };
        auto* sell = style(&KestrelAdTheme::landscapeSellMessageTextStyle);
        auto* appName = style(&KestrelAdTheme::landscapeAppNameTextStyle);
        auto* advertiser = style(&KestrelAdTheme::landscapeAdvertiserTextStyle);
        auto* portraitSell = style(&KestrelAdTheme::portraitSellMessageTextStyle);
        auto* portraitAppName = style(&KestrelAdTheme::portraitAppNameTextStyle);
        auto* portraitAdvertiser = style(&KestrelAdTheme::portraitAdvertiserTextStyle);
        // The calls from here on follow the layout of the data and must keep their order, since
        // the fields carry no labels: swapping two would put values in the wrong place without any
        // error.
        parseFontSizeColor(sell, block);
        parseFontSizeColor(appName, block);
        parseFontSizeColor(advertiser, block);
        parseDimension(theme ? theme->portraitAdDimension().get() : nullptr, block);
        parseDimension(theme ? theme->portraitAppImageDimension().get() : nullptr, block);
        parseLocation(theme ? theme->portraitAppImageLocation().get() : nullptr, block);
        parseDimension(theme ? theme->landscapeAdDimension().get() : nullptr, block);
        parseDimension(theme ? theme->landscapeAppImageDimension().get() : nullptr, block);
        parseLocation(theme ? theme->landscapeAppImageLocation().get() : nullptr, block);
        // For each orientation, portrait first, all three locations come before all three
        // dimensions.
        for (auto* s : {portraitSell, portraitAppName, portraitAdvertiser})
            parseLocation(location(s), block);
        for (auto* s : {portraitSell, portraitAppName, portraitAdvertiser})
            parseDimension(dimension(s), block);
        for (auto* s : {sell, appName, advertiser})
            parseLocation(location(s), block);
        for (auto* s : {sell, appName, advertiser})
            parseDimension(dimension(s), block);
        if (!block.ok())
            return false;
    }
    return true;
}

bool KestrelAdParser::processAppDescriptionAndPriceChunk(KestrelBlockReader& block) {
    auto adId = block.i64();
    auto description = block.str16();
    auto price = block.i32();
    if (!block.ok())
        return false;
    // The same ad may be listed in several ad blocks, so the search does not stop at the first
    // match. An id found nowhere changes nothing and is not an error.
    for (auto const& [blockId, list] : adBlockMap_) {
        for (auto const& ad : list->ads()) {
            if (ad->adId() == adId) {
                ad->setAppDescription(description);
                ad->setAppPrice(price);
            }
        }
    }
    return true;
}

// Collects the callbacks in sets by the key each callback derives for itself. A callback takes at
// least 12 bytes, so a count of 5 needs 60.
bool KestrelAdParser::processAdStateCallbackBlockTag(KestrelBlockReader& block) {
    constexpr std::size_t smallestCallback = 8 + 1 + 2 + 1;
    auto callbackCount = block.u16();
    if (!block.ok() || !block.canHold(callbackCount, smallestCallback))
        return false;
    for (int i = 0; i < callbackCount; ++i) {
        auto adId = block.i64();
        auto adStateId = block.u8();
        auto callbackUrlBase = block.str16();
        auto adType = block.u8();
        if (!block.ok())
            return false;
        auto callback = KestrelAdStateCallback::create(adId, adStateId, adType, callbackUrlBase);
        // Looking up a new key inserts a null entry, which has to be given a set before the
        // callback is added. Holding a reference puts that set straight into the map.
        auto& set = adStateCallbackMap_[callback->mapKey()];
        if (!set)
            set = KestrelAdStateCallbackSet::create();
        set->add(callback);
    }
    return true;
}

// Reads a 16-bit byte count and that many bytes of text. None has two meanings that callers tell
// apart with ok(): after a failed read it is false, while text that is not valid UTF-8 leaves it
// true and the reader in step.
std::optional<std::string> KestrelBlockReader::str16() {
    auto length = u16();
    auto text = bytes(length);
    if (!ok_)
        return std::nullopt;
    std::string_view view(reinterpret_cast<char const*>(text.data()), text.size());
    // The text ends at its first zero byte.
    if (auto zero = view.find('\0'); zero != std::string_view::npos)
        view = view.substr(0, zero);
    // Checked after the cut, so bytes behind the first zero cannot make the text invalid.
    if (!foundation::isValidUtf8(view))
        return std::nullopt;
    return std::string(view);
}

}
