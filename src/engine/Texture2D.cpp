/*
 * Turns raw pixels, decoded images, alpha masks and PVRTC data into GL textures and draws them as
 * four-corner strips. An image is first planned (pixel format, padded sides), then its pixels are
 * converted into a zero-filled buffer of those sides, which is uploaded at once or, for a deferred
 * texture, when its name is first asked for. Content size and largest coordinates are kept beside
 * the padded sides, so drawing leaves the padding out. Three process-wide settings steer
 * filtering, format and padding. Held draws are issued before a texture's parameters or deferred
 * pixels change, since those draws belong to the earlier state.
 */
#include <engine/Describe.hpp>
#include <engine/HeldQuads.hpp>
#include <engine/PVRTCDecoder.hpp>
#include <engine/PVRTexture.hpp>
#include <engine/Texture2D.hpp>

#include <graphics/DrawState.hpp>

#include <base/Exception.hpp>
#include <base/Log.hpp>
#include <base/Verify.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace engine {

namespace {

// One-shot: makeBound takes the value and clears it in the same step, so it affects a single
// texture. The PVRTC factories do not look at it.
std::atomic<bool> aliasNextInit {false};
std::atomic<Texture2DPixelFormat> defaultAlphaFormat {Texture2DPixelFormat::RGBA8888};
std::atomic<ImagePadding> padding {ImagePadding::Automatic};

// Whether the current context takes texture sides that are not powers of two, with
// clamped edges and without mipmaps as image textures are made.
bool contextTakesAnySide() {
    // Either extension name is enough, since desktop and embedded contexts announce the ability
    // under different names.
    return graphics::gles::hasExtension("GL_OES_texture_npot")
        || graphics::gles::hasExtension("GL_ARB_texture_non_power_of_two");
}

// The pair of GL codes that describes a pixel layout to glTexImage2D. The uploads below pass the
// format a second time as the internal format, as OpenGL ES requires the two to match.
struct Upload {
    GLenum format;
    GLenum type;
};

// Returns false and leaves the output untouched for a code outside the five, which can arise
// because the enum is passed around as an integer code. Callers that accept a format from outside
// must test the result before they create a GL name.
bool uploadOf(Texture2DPixelFormat format, Upload& upload) {
    switch (format) {
    case Texture2DPixelFormat::RGBA8888:
        upload = {GL_RGBA, GL_UNSIGNED_BYTE};
        return true;
    case Texture2DPixelFormat::RGB565:
        upload = {GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
        return true;
    case Texture2DPixelFormat::A8:
        upload = {GL_ALPHA, GL_UNSIGNED_BYTE};
        return true;
    case Texture2DPixelFormat::RGBA4444:
        upload = {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4};
        return true;
    case Texture2DPixelFormat::RGB5A1:
        upload = {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1};
        return true;
    }
    return false;
}

// Rows of 1 or 2 pixels of the 8- and 16-bit formats are not 4-byte aligned:
// upload packed rows, then put back what the context had.
class PackedRows {
public:
    PackedRows() {
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &previous_);
        // With an alignment of 4, GL would take each row of a 3-pixel A8 image as 4 bytes, so the
        // second row would start one byte late and the last could be read past the buffer's end.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    ~PackedRows() { glPixelStorei(GL_UNPACK_ALIGNMENT, previous_); }
    PackedRows(PackedRows const&) = delete;
    PackedRows& operator=(PackedRows const&) = delete;

private:
    // 4 is GL's initial alignment, so the destructor has a valid value to put back even if the
    // query writes nothing.
    GLint previous_ {4};
};

// The share of a padded side that holds content, used as the largest texture coordinate: 402
// pixels in a side of 512 give about 0.785. A side of 0 gives 0 instead of a division by zero.
float coverage(float content, unsigned pixels) {
    return pixels == 0 ? 0.0f : content / static_cast<float>(pixels);
}

// Adding 127 before the division rounds to the nearest value: channel 200 at alpha 128 is 25600,
// plus 127 is 25727, and divided by 255 gives 100. Alpha 255 returns the channel unchanged and
// alpha 0 gives 0.
std::uint8_t premultiplied(std::uint8_t channel, std::uint8_t alpha) {
    return static_cast<std::uint8_t>((channel * alpha + 127) / 255);
}

// The image in the first rows of a padded RGBA buffer, colours premultiplied by
// alpha: what drawing it into a premultiplied bitmap context gives. For RGB565
// the alpha byte is skipped, which leaves the colours as if over black.
std::vector<std::uint8_t> paddedRGBA(
    graphics::Image const& image, unsigned width, unsigned height) {
    // The zero fill is what makes the padding transparent; the loops below write the image's own
    // pixels and nothing to the right of or below them.
    std::vector<std::uint8_t> buffer(std::size_t(width) * height * 4, 0);
    bool straight = image.alphaInfo() == graphics::AlphaInfo::Last
        || image.alphaInfo() == graphics::AlphaInfo::First;
    bool opaque = !image.hasAlpha();
    // B, G, R pixels hold their red where R, G, B ones hold their blue.
    int const red = image.format() == graphics::Image::Format::BGRA8 ? 2 : 0;
    // Maps each target channel to its source byte: {0, 1, 2} for R, G, B pixels and {2, 1, 0} for
    // B, G, R ones, so the buffer is R, G, B, A either way.
    int const order[3] = {red, 1, 2 - red};
    for (int y = 0; y < image.height(); ++y) {
        std::uint8_t const* source = image.row(y);
        // Rows start at multiples of the padded width, not the image's, so each row skips the
        // padding. The image must therefore be no wider or higher than the given sides, or the
        // writes would leave the buffer.
        std::uint8_t* target = buffer.data() + std::size_t(y) * width * 4;
        for (int x = 0; x < image.width(); ++x, source += 4, target += 4) {
            // The fourth byte of an image without alpha is not read as alpha; such pixels count as
            // fully opaque.
            std::uint8_t alpha = opaque ? 255 : source[3];
            for (int c = 0; c < 3; ++c) {
                auto channel = source[order[c]];
                // Channels that already carry their alpha are copied as they are, because
                // multiplying again would darken the half-transparent edges.
                target[c] = straight ? premultiplied(channel, alpha) : channel;
            }
            target[3] = alpha;
        }
    }
    return buffer;
}

// The one-byte counterpart of paddedRGBA: it keeps the alpha of each pixel and drops the colours,
// with the same zero padding and the same need for sides at least as large as the image's.
std::vector<std::uint8_t> paddedAlpha(
    graphics::Image const& image, unsigned width, unsigned height) {
    std::vector<std::uint8_t> buffer(std::size_t(width) * height, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            buffer[std::size_t(y) * width + x] = image.pixel(x, y).a;
    }
    return buffer;
}

// Packs each group of four bytes into one 16-bit value, so the result is half as long. The input
// must be in R, G, B, A order, as paddedRGBA writes it.
template<typename Convert>
std::vector<std::uint8_t> to16Bit(std::vector<std::uint8_t> const& rgba, Convert convert) {
    std::vector<std::uint8_t> out(rgba.size() / 2);
    for (std::size_t i = 0, o = 0; i < rgba.size(); i += 4, o += 2) {
        std::uint16_t value
            = convert(graphics::Rgba {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]});
        // GL reads 16-bit pixels in the machine's own byte order.
        std::memcpy(out.data() + o, &value, sizeof value);
    }
    return out;
}

}

int bytesPerPixel(Texture2DPixelFormat format) {
    switch (format) {
    case Texture2DPixelFormat::RGBA8888:
        return 4;
    case Texture2DPixelFormat::A8:
        return 1;
    case Texture2DPixelFormat::RGB565:
    case Texture2DPixelFormat::RGBA4444:
    case Texture2DPixelFormat::RGB5A1:
        return 2;
    }
    return 0;
}

// Red takes the top 5 bits, green 6 and blue 5; alpha is dropped. For example (255, 128, 0)
// becomes 31 << 11 | 32 << 5 | 0, which is 0xFC00.
std::uint16_t convertToRGB565(graphics::Rgba p) {
    return static_cast<std::uint16_t>((p.r >> 3) << 11 | (p.g >> 2) << 5 | (p.b >> 3));
}

// Each channel keeps its upper four bits, one hex digit each with red highest: (255, 128, 0, 255)
// becomes 0xF80F.
std::uint16_t convertToRGBA4444(graphics::Rgba p) {
    return static_cast<std::uint16_t>(
        (p.r >> 4) << 12 | (p.g >> 4) << 8 | (p.b >> 4) << 4 | (p.a >> 4));
}

// Alpha is left with a single bit, so 127 becomes transparent and 128 opaque.
std::uint16_t convertToRGB5A1(graphics::Rgba p) {
    return static_cast<std::uint16_t>(
        (p.r >> 3) << 11 | (p.g >> 3) << 6 | (p.b >> 3) << 1 | (p.a >> 7));
}

// Doubles from 1 until the side reaches the size: 402 gives 512, 512 stays, 0 gives 1. The loop
// stops at the highest bit because one more shift would make the side 0 and the loop endless; a
// size above that bit is returned unchanged.
unsigned nextPowerOfTwo(unsigned size) {
    unsigned side = 1;
    while (side < size && side != 0x80000000u)
        side <<= 1;
    return side < size ? size : side;
}

// With any side allowed, 402 becomes 403 while 256 stays 256; otherwise 402 becomes 512. An image
// side no larger than 1024 is never padded beyond 1024 in either mode.
unsigned paddedImageSide(unsigned size, bool anySide) {
    if (!anySide)
        return nextPowerOfTwo(size);
    return nextPowerOfTwo(size) == size ? size : size + 1;
}

// Leaves the new texture bound, which initWithData relies on for the glTexImage2D that follows.
// The filter has to be set here because GL's default minifying filter expects mipmaps, and a
// texture without them would be incomplete.
base::Ref<Texture2D> Texture2D::makeBound() {
    auto texture = base::make<Texture2D>();
    glGenTextures(1, &texture->name_);
    graphics::DrawState::bindTexture(texture->name_);
    if (aliasNextInit.exchange(false))
        texture->setAliasTexParameters();
    else
        texture->setAntiAliasTexParameters();
    return texture;
}

// The format and the data length are checked before makeBound, so a refused call creates no GL
// name and does not use up the alias flag. Colours are marked as not premultiplied; initWithImage
// corrects that afterwards for images with alpha.
base::Ref<Texture2D> Texture2D::initWithData(std::span<std::uint8_t const> data,
    Texture2DPixelFormat format, unsigned width, unsigned height, Size contentSize) {
    Upload upload {};
    if (!uploadOf(format, upload))
        throw base::Exception(base::InternalInconsistencyException, "");
    VERIFY_MSG(data.size() >= std::size_t(width) * height * bytesPerPixel(format),
        "Texture2D: fewer pixel bytes than the texture holds");
    auto texture = makeBound();
    {
        PackedRows packed;
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(upload.format),
            static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, upload.format,
            upload.type, data.data());
    }
    graphics::gles::checkError("Texture2D initWithData");
    texture->size_ = contentSize;
    texture->width_ = width;
    texture->height_ = height;
    texture->format_ = format;
    texture->maxS_ = coverage(contentSize.width, width);
    texture->maxT_ = coverage(contentSize.height, height);
    texture->hasPremultipliedAlpha_ = false;
    return texture;
}

namespace {

// What an image's texture is: its format, its padded sides and whether its colours are
// premultiplied.
struct ImagePlan {
    Texture2DPixelFormat format;
    unsigned width;
    unsigned height;
    // The image's sides before padding, from which the largest texture coordinates are computed.
    Size contentSize;
    bool hasAlpha;
};

// Decides everything about an image texture without touching its pixels, so the immediate and the
// deferred factory arrive at the same format and sides. An empty result means the reason has
// already been logged.
std::optional<ImagePlan> planFor(graphics::Image const* image) {
    if (!image || image->isEmpty()) {
        base::logLine("Image is Null");
        return std::nullopt;
    }
    bool hasAlpha = image->hasAlpha();
    Texture2DPixelFormat format;
    // An image without a colour space is a mask and keeps just its alpha. Having 8 bits per
    // component is enough for the default alpha format, even when the image is opaque.
    if (!image->hasColorSpace())
        format = Texture2DPixelFormat::A8;
    else if (hasAlpha || image->bitsPerComponent() >= 8)
        format = Texture2D::defaultAlphaPixelFormat();
    else
        format = Texture2DPixelFormat::RGB565;

    // The limit below is tested on the power-of-two side, whichever padding is in force, so
    // acceptance does not depend on the driver: 1000 counts as 1024 and passes, 1025 counts as
    // 2048 and is refused.
    auto imageWidth = static_cast<unsigned>(image->width());
    auto imageHeight = static_cast<unsigned>(image->height());
    // Images come from downloads too: a picture too big for a texture is refused,
    // not a reason to stop the program.
    if (nextPowerOfTwo(imageWidth) > Texture2D::maxImageSide
        || nextPowerOfTwo(imageHeight) > Texture2D::maxImageSide) {
        char text[80];
        std::snprintf(text, sizeof text, "Image is bigger than the supported %u x %u",
            Texture2D::maxImageSide, Texture2D::maxImageSide);
        base::logLine(text);
        return std::nullopt;
    }
    // A power-of-two side costs the driver up to four times the image's pixels (a
    // 402 x 412 character sheet takes 512 x 512).
    bool anySide = Texture2D::imagePadding() == ImagePadding::Automatic && contextTakesAnySide();
    return ImagePlan {format, paddedImageSide(imageWidth, anySide),
        paddedImageSide(imageHeight, anySide),
        {static_cast<float>(image->width()), static_cast<float>(image->height())}, hasAlpha};
}

// Used for immediate and deferred uploads alike, so both hand GL the same bytes. The 16-bit
// formats go through the RGBA buffer first and are therefore premultiplied before they are
// truncated.
std::vector<std::uint8_t> pixelsFor(graphics::Image const& image, ImagePlan const& plan) {
    switch (plan.format) {
    case Texture2DPixelFormat::A8:
        return paddedAlpha(image, plan.width, plan.height);
    case Texture2DPixelFormat::RGBA8888:
        return paddedRGBA(image, plan.width, plan.height);
    case Texture2DPixelFormat::RGB565:
        return to16Bit(paddedRGBA(image, plan.width, plan.height), convertToRGB565);
    case Texture2DPixelFormat::RGBA4444:
        return to16Bit(paddedRGBA(image, plan.width, plan.height), convertToRGBA4444);
    case Texture2DPixelFormat::RGB5A1:
        return to16Bit(paddedRGBA(image, plan.width, plan.height), convertToRGB5A1);
    }
    // Reached when the format is a code outside the five, which setDefaultAlphaPixelFormat stores
    // without checking.
    throw base::Exception(base::InternalInconsistencyException, "Invalid pixel format");
}

}

base::Ref<Texture2D> Texture2D::initWithImage(graphics::Image const* image) {
    auto plan = planFor(image);
    if (!plan)
        return nullptr;
    auto texture = initWithData(
        pixelsFor(*image, *plan), plan->format, plan->width, plan->height, plan->contentSize);
    // The buffer holds premultiplied colours whenever the image has alpha, also for
    // an image decoded with straight alpha; saying otherwise would blend its edges
    // by alpha a second time.
    texture->hasPremultipliedAlpha_ = plan->hasAlpha;
    return texture;
}

// What a deferred texture keeps until its first use: the way to get the image back, and the
// unpadded sides that image must have.
struct Texture2D::Pending {
    ImageReload reload;
    int imageWidth;
    int imageHeight;
};

base::Ref<Texture2D> Texture2D::initWithImageUploadedOnFirstUse(
    graphics::Image const& image, ImageReload reload) {
    auto plan = planFor(&image);
    if (!plan)
        return nullptr;
    // The format is checked now because uploadPending does not look at the result of uploadOf; a
    // bad code has to fail here, before the texture exists.
    Upload upload {};
    if (!uploadOf(plan->format, upload))
        throw base::Exception(base::InternalInconsistencyException, "");
    // Everything initWithData does but the upload, in the same order.
    auto texture = makeBound();
    graphics::gles::checkError("Texture2D initWithImageUploadedOnFirstUse");
    texture->size_ = plan->contentSize;
    texture->width_ = plan->width;
    texture->height_ = plan->height;
    texture->format_ = plan->format;
    texture->maxS_ = coverage(plan->contentSize.width, plan->width);
    texture->maxT_ = coverage(plan->contentSize.height, plan->height);
    texture->hasPremultipliedAlpha_ = plan->hasAlpha;
    texture->pending_
        = std::make_unique<Pending>(Pending {std::move(reload), image.width(), image.height()});
    return texture;
}

// Called by name() while pixels are pending. It is const because asking for a name is, which is
// why pending_ is mutable.
void Texture2D::uploadPending() const {
    // Taking the pending state out first makes this a single attempt: a later name() returns at
    // once, whether the reload succeeds or fails, and a call made during the upload cannot start
    // it again.
    auto pending = std::move(pending_);
    auto image = pending->reload ? pending->reload() : std::nullopt;
    std::vector<std::uint8_t> pixels;
    // The sides must match exactly, because the buffer is sized from the first image and a larger
    // one would be written past its end.
    if (image && image->width() == pending->imageWidth && image->height() == pending->imageHeight) {
        // The plan is rebuilt from the texture's own fields instead of by planFor: the default
        // format or the padding setting may have changed since, while callers have already seen
        // these sides and coordinates.
        ImagePlan plan {format_, width_, height_, size_, hasPremultipliedAlpha_};
        pixels = pixelsFor(*image, plan);
        // Frees the decoded image before the upload, so it does not take up memory alongside the
        // driver's copy.
        image.reset();
    } else {
        // Transparent rather than without pixels, which would draw the quads in their
        // colour.
        base::logLine("Texture2D: the image of texture " + std::to_string(name_)
            + " could not be read again; it stays transparent");
        pixels.assign(std::size_t(width_) * height_ * std::size_t(bytesPerPixel(format_)), 0);
    }
    Upload upload {};
    uploadOf(format_, upload);
    // Asked for by whoever binds or compares names: the binding in force stays.
    GLuint previous = 0;
    // GL itself is asked when DrawState cannot tell which texture is bound.
    if (!graphics::DrawState::boundTexture(previous)) {
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        previous = static_cast<GLuint>(bound);
    }
    // Held quads of this texture are drawn with the pixels they were handed over with.
    graphics::DrawState::issueHeldDraws();
    graphics::DrawState::bindTexture(name_);
    {
        PackedRows packed;
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(upload.format),
            static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), 0, upload.format,
            upload.type, pixels.data());
    }
    graphics::gles::checkError("Texture2D upload on first use");
    // The name may have been asked for in the middle of other drawing, so the caller finds the
    // texture it had bound still in place.
    graphics::DrawState::bindTexture(previous);
}

// The mask is uploaded without padding, so its sides become the texture's. The content size may be
// smaller: a box 100 wide in a mask 128 wide gives a maxS of 0.78125.
base::Ref<Texture2D> Texture2D::initWithMask(graphics::Image const& mask, Size contentSize) {
    VERIFY_MSG(mask.format() == graphics::Image::Format::A8, "Texture2D: a mask must be A8");
    return initWithData(mask.pixels(), Texture2DPixelFormat::A8,
        static_cast<unsigned>(mask.width()), static_cast<unsigned>(mask.height()), contentSize);
}

base::Ref<Texture2D> Texture2D::initWithPVRTCFile(std::string const& path) {
    auto texture = base::make<Texture2D>();
    auto pvr = PVRTexture::pvrTextureWithContentsOfFile(path);
    if (pvr) {
        // The GL name passes to the texture, whose destructor deletes it. The loader must be told
        // to leave the name alone before it is released below, or the texture would be left with a
        // deleted one.
        pvr->setRetainName(true);
        texture->name_ = pvr->name();
        texture->width_ = pvr->width();
        texture->height_ = pvr->height();
        texture->size_ = {static_cast<float>(pvr->width()), static_cast<float>(pvr->height())};
        texture->maxS_ = 1;
        texture->maxT_ = 1;
        // The software decoder hands over straight alpha, as the files hold it.
        texture->hasPremultipliedAlpha_ = false;
        pvr = nullptr;
        texture->setAntiAliasTexParameters();
    }
    return texture;
}

base::Ref<Texture2D> Texture2D::initWithPVRTCData(
    std::span<std::uint8_t const> data, int level, int bpp, bool, unsigned length) {
    if (bpp != 2 && bpp != 4) {
        base::logLine("Texture2D: PVRTC data of " + std::to_string(bpp) + " bits per pixel");
        return nullptr;
    }
    // Widening to size_t first keeps the product from overflowing in 32 bits. PVRTC has a smallest
    // block count, hence the floor: side 4 at 4 bits comes to 8 bytes but needs 32, while side 16
    // at 4 bits needs 128.
    std::size_t size = std::max<std::size_t>(std::size_t(length) * length * bpp / 8, 32);
    if (data.size() < size) {
        base::logLine("Texture2D: PVRTC data of " + std::to_string(data.size())
            + " bytes for a side of " + std::to_string(length));
        return nullptr;
    }
    // Just the bytes of this level go to the decoder; anything after them is ignored.
    auto decoded = decodePVRTC(data.first(size), length, length, bpp);
    if (!decoded) {
        base::logLine(
            "Texture2D: PVRTC data for a side of " + std::to_string(length) + " cannot be decoded");
        return nullptr;
    }
    // The texture is created after decoding has succeeded, so the failures above have no GL name
    // to clean up.
    auto texture = base::make<Texture2D>();
    glGenTextures(1, &texture->name_);
    // This also binds the new name, which the upload below depends on.
    texture->setAntiAliasTexParameters();
    {
        PackedRows packed;
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, static_cast<GLsizei>(length),
            static_cast<GLsizei>(length), 0, GL_RGBA, GL_UNSIGNED_BYTE, decoded->data());
    }
    graphics::gles::checkError("Texture2D initWithPVRTCData");
    texture->size_ = {static_cast<float>(length), static_cast<float>(length)};
    texture->width_ = length;
    texture->height_ = length;
    texture->maxS_ = 1;
    texture->maxT_ = 1;
    return texture;
}

// Uses name_ rather than name(), so a texture that was never drawn is not uploaded just to be
// deleted. Name 0, left by a PVR file that did not load, is skipped.
Texture2D::~Texture2D() {
    if (name_)
        graphics::DrawState::deleteTextures(1, &name_);
}

namespace {

// The four corners of a strip, in strip order, held with the quads of the draws around
// (which move them by the CPU's part of the model-view matrix); in the colour given, or
// in the current colour with the colour array off when there is none.
void drawStrip(GLuint name, GLfloat const (&vertices)[8], GLfloat const (&coordinates)[8],
    Color4B const* colour = nullptr) {
    V3F_C4B_T2F corners[4];
    for (std::size_t i = 0; i < 4; ++i) {
        corners[i].vertices = {vertices[i * 2], vertices[i * 2 + 1], 0};
        corners[i].texCoords = {coordinates[i * 2], coordinates[i * 2 + 1]};
    }
    // Corners that cannot show are dropped before the bind, which saves a state change.
    if (!HeldQuads::mayShow(corners, 1))
        return;
    graphics::DrawState::bindTexture(name);
    HeldQuads::draw(corners, 1, colour);
}

}

void Texture2D::drawAtPoint(Point point) const {
    drawAtPointIn(point, nullptr);
}

void Texture2D::drawAtPoint(Point point, Color4B colour) const {
    drawAtPointIn(point, &colour);
}

// The strip has the size of the content, not of the padded texture: a width of 512 with a maxS of
// 402/512 draws 402 wide. Changing maxS or maxT therefore changes the drawn size as well as the
// part shown.
void Texture2D::drawAtPointIn(Point point, Color4B const* colour) const {
    float w = static_cast<float>(width_) * maxS_;
    float h = static_cast<float>(height_) * maxT_;
    // The corners run bottom left, bottom right, top left, top right, with y pointing up. The
    // bottom pair takes maxT because row 0 of the pixels is the image's top.
    GLfloat const coordinates[] = {0, maxT_, maxS_, maxT_, 0, 0, maxS_, 0};
    GLfloat const vertices[]
        = {point.x, point.y, point.x + w, point.y, point.x, point.y + h, point.x + w, point.y + h};
    drawStrip(name(), vertices, coordinates, colour);
}

// Stretches the content to fill the rectangle, whatever the texture's own size; the padding stays
// outside the coordinates.
void Texture2D::drawInRect(Rect rect) const {
    float x = rect.origin.x, y = rect.origin.y;
    float w = rect.size.width, h = rect.size.height;
    GLfloat const coordinates[] = {0, maxT_, maxS_, maxT_, 0, 0, maxS_, 0};
    GLfloat const vertices[] = {x, y, x + w, y, x, y + h, x + w, y + h};
    drawStrip(name(), vertices, coordinates);
}

// Leaves the texture bound, which the factories rely on. It goes by name_, so setting parameters
// does not trigger a deferred upload; GL keeps parameters with the texture name and accepts them
// before any pixels.
void Texture2D::setTexParameters(TexParams const& params) const {
    // Held quads are drawn with the parameters they were handed over with.
    graphics::DrawState::issueHeldDraws();
    graphics::DrawState::bindTexture(name_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(params.minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(params.magFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(params.wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(params.wrapT));
}

void Texture2D::setAliasNextInit(bool alias) {
    aliasNextInit.store(alias);
}

bool Texture2D::getAliasNextInit() {
    return aliasNextInit.load();
}

// Applies to images planned from now on; a texture waiting for its upload keeps the format it was
// given.
void Texture2D::setDefaultAlphaPixelFormat(Texture2DPixelFormat format) {
    defaultAlphaFormat.store(format);
}

Texture2DPixelFormat Texture2D::defaultAlphaPixelFormat() {
    return defaultAlphaFormat.load();
}

void Texture2D::setImagePadding(ImagePadding imagePadding) {
    padding.store(imagePadding);
}

ImagePadding Texture2D::imagePadding() {
    return padding.load();
}

// Prints name_ directly, so describing a texture does not upload its pending pixels.
std::string Texture2D::description() const {
    char text[160];
    std::snprintf(text, sizeof text,
        " | Name = %u | Dimensions = %ux%u | Coordinates = (%.2f, %.2f)>", name_, width_, height_,
        static_cast<double>(maxS_), static_cast<double>(maxT_));
    return "<" + className(*this) + " = " + objectAddress(this) + text;
}

}
