/*
 * Draws trees of views with fixed-function OpenGL ES, keeping each view's rasterized content in a
 * texture until its version, size or scale changes. screenCover finds the last view that hides the
 * whole screen and digests what shows from there on; renderWindows takes that cover and skips the
 * drawing beneath it. For each root, renderTree saves the GL state, sets up a projection in screen
 * points and lets drawView walk down the tree, composing matrix, opacity and clip and calling
 * drawContent. Textures are kept per view serial number, and sweep drops those that have gone
 * unused. Rendering and releasing need the GL context.
 */
#include <engine/ViewRenderer.hpp>
#include <graphics/DrawState.hpp>
#include <ui/Animator.hpp>
#include <ui/Application.hpp>
#include <ui/GraphicsContext.hpp>
#include <ui/Layer.hpp>
#include <ui/Window.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <type_traits>
#include <vector>

namespace engine {

namespace {

// Renders unused for longer than this lose their textures.
constexpr std::uint64_t keepUnusedFor = 8;

using graphics::AffineTransform;

// Everything a draw changes, read before and put back after.
class SavedState {
public:
    SavedState() {
        graphics::DrawState::issueHeldDraws();
        // Read before the pushes below change the matrix mode.
        glGetIntegerv(GL_MATRIX_MODE, &matrixMode_);
        blend_ = glIsEnabled(GL_BLEND);
        texture2D_ = glIsEnabled(GL_TEXTURE_2D);
        scissor_ = glIsEnabled(GL_SCISSOR_TEST);
        depth_ = glIsEnabled(GL_DEPTH_TEST);
        cull_ = glIsEnabled(GL_CULL_FACE);
        alphaTest_ = glIsEnabled(GL_ALPHA_TEST);
        vertexArray_ = glIsEnabled(GL_VERTEX_ARRAY);
        texCoordArray_ = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
        colorArray_ = glIsEnabled(GL_COLOR_ARRAY);
        normalArray_ = glIsEnabled(GL_NORMAL_ARRAY);
        glGetIntegerv(GL_BLEND_SRC, &blendSrc_);
        glGetIntegerv(GL_BLEND_DST, &blendDst_);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer_);
        glGetIntegerv(GL_SCISSOR_BOX, scissorBox_);
        glGetFloatv(GL_CURRENT_COLOR, color_);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode_);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack_);
        // Only these two array pointers are saved, as drawQuad sets no others.
        readPointer(GL_VERTEX_ARRAY_POINTER, GL_VERTEX_ARRAY_SIZE, GL_VERTEX_ARRAY_TYPE,
            GL_VERTEX_ARRAY_STRIDE, GL_VERTEX_ARRAY_BUFFER_BINDING, vertex_);
        readPointer(GL_TEXTURE_COORD_ARRAY_POINTER, GL_TEXTURE_COORD_ARRAY_SIZE,
            GL_TEXTURE_COORD_ARRAY_TYPE, GL_TEXTURE_COORD_ARRAY_STRIDE,
            GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING, texCoord_);
        // Projection and modelview have separate stacks, so each is pushed in its own mode; the
        // destructor must pop both to keep them balanced.
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
    }

    ~SavedState() {
        // Held draws are issued before the matrices and the state change under them.
        graphics::DrawState::issueHeldDraws();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        // Set only after both pops, which need modes of their own.
        glMatrixMode(GLenum(matrixMode_));
        set(GL_BLEND, blend_);
        set(GL_TEXTURE_2D, texture2D_);
        set(GL_SCISSOR_TEST, scissor_);
        set(GL_DEPTH_TEST, depth_);
        set(GL_CULL_FACE, cull_);
        set(GL_ALPHA_TEST, alphaTest_);
        setClient(GL_COLOR_ARRAY, colorArray_);
        setClient(GL_NORMAL_ARRAY, normalArray_);
        glBlendFunc(GLenum(blendSrc_), GLenum(blendDst_));
        glBindTexture(GL_TEXTURE_2D, GLuint(texture_));
        glScissor(scissorBox_[0], scissorBox_[1], scissorBox_[2], scissorBox_[3]);
        glColor4f(color_[0], color_[1], color_[2], color_[3]);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, envMode_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, unpack_);
        // glVertexPointer and glTexCoordPointer record the buffer bound at the time of the call,
        // so each pointer's own buffer is bound first. The plain binding goes back after both.
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(vertex_.buffer));
        glVertexPointer(vertex_.size, GLenum(vertex_.type), vertex_.stride, vertex_.pointer);
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(texCoord_.buffer));
        glTexCoordPointer(
            texCoord_.size, GLenum(texCoord_.type), texCoord_.stride, texCoord_.pointer);
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer_));
        setClient(GL_VERTEX_ARRAY, vertexArray_);
        setClient(GL_TEXTURE_COORD_ARRAY, texCoordArray_);
        // Put back behind the record's back.
        graphics::DrawState::forget();
    }

    SavedState(SavedState const&) = delete;
    SavedState& operator=(SavedState const&) = delete;

private:
    // The arguments of one array pointer call with the buffer it was made under. When the buffer
    // is not 0, pointer is an offset into that buffer and not an address.
    struct Pointer {
        void* pointer {nullptr};
        GLint size {4};
        GLint type {GL_FLOAT};
        GLint stride {0};
        GLint buffer {0};
    };

    static void readPointer(
        GLenum pointer, GLenum size, GLenum type, GLenum stride, GLenum buffer, Pointer& out) {
        glGetPointerv(pointer, &out.pointer);
        glGetIntegerv(size, &out.size);
        glGetIntegerv(type, &out.type);
        glGetIntegerv(stride, &out.stride);
        glGetIntegerv(buffer, &out.buffer);
    }
    static void set(GLenum cap, GLboolean on) {
        if (on)
            glEnable(cap);
        else
            glDisable(cap);
    }
    static void setClient(GLenum array, GLboolean on) {
        if (on)
            glEnableClientState(array);
        else
            glDisableClientState(array);
    }

    GLint matrixMode_ {GL_MODELVIEW};
    GLboolean blend_, texture2D_, scissor_, depth_, cull_, alphaTest_;
    GLboolean vertexArray_, texCoordArray_, colorArray_, normalArray_;
    // These are GL's initial values; a query that fails writes nothing and leaves them in place.
    GLint blendSrc_ {GL_ONE}, blendDst_ {GL_ZERO};
    GLint texture_ {0};
    GLint arrayBuffer_ {0};
    GLint scissorBox_[4] {};
    GLfloat color_[4] {1, 1, 1, 1};
    GLint envMode_ {GL_MODULATE};
    GLint unpack_ {4};
    Pointer vertex_;
    Pointer texCoord_;
};

// GL reads the array column by column, so x becomes a*x + c*y + tx and y becomes b*x + d*y + ty. A
// move by (10, 20) puts 10 and 20 at indices 12 and 13.
void loadMatrix(AffineTransform const& m) {
    GLfloat values[16] = {m.a, m.b, 0, 0, m.c, m.d, 0, 0, 0, 0, 1, 0, m.tx, m.ty, 0, 1};
    glLoadMatrixf(values);
}

// The quad in the current colour, with the texture of that name over it (none for 0).
void drawQuad(graphics::Rect const& r, GLuint texture) {
    using graphics::DrawState;
    GLfloat x0 = r.minX(), x1 = r.maxX(), y0 = r.minY(), y1 = r.maxY();
    // The corners run in triangle strip order, and the texture coordinates follow the same order,
    // so the first uploaded row lands on minY, the upper edge in renderTree's projection.
    GLfloat vertices[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
    static GLfloat const coordinates[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    DrawState::takeArrays();
    // vertices lives on the stack and GL keeps just its address, so the draw must be made before
    // this function returns.
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    if (texture) {
        DrawState::set(DrawState::Texture2D | DrawState::VertexArray | DrawState::TexCoordArray);
        DrawState::bindTexture(texture);
        glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
    } else {
        DrawState::set(DrawState::VertexArray);
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// Premultiplied colour scaled by alpha.
void setColor(ui::Color const& color, float alpha) {
    // The colour's own alpha counts as well: half-transparent red drawn at alpha 0.5 gives a =
    // 0.25 and the colour (0.25, 0, 0, 0.25).
    float a = color.alpha() * alpha;
    graphics::DrawState::setColor(color.red() * a, color.green() * a, color.blue() * a, a);
}

// True without rotation or skew, so that a rectangle maps to an axis-aligned one. Scales pass,
// negative ones too; a quarter turn does not.
bool isUpright(AffineTransform const& m) {
    return std::fabs(m.b) < 1e-5f && std::fabs(m.c) < 1e-5f;
}

// How a view's coordinates map into its superview's, from what is on screen, with a
// running page transition folded in.
AffineTransform localTransform(ui::View::Presentation const& p,
    std::optional<ui::TransitionState> const& transition, float& alpha) {
    // The middle of the bounds goes to the origin first, so that transition and transform act
    // about it, and then to the view's centre. With bounds (0, 0, 100, 50) and centre (200, 100),
    // the corner (0, 0) goes to (-50, -25) and ends at (150, 75).
    float midX = p.bounds.midX(), midY = p.bounds.midY();
    auto m = AffineTransform::makeTranslation(-midX, -midY);
    if (transition) {
        float t = transition->progress;
        float w = p.bounds.size.width, h = p.bounds.size.height;
        using Kind = ui::TransitionState::Kind;
        switch (transition->kind) {
        // The width is scaled by |cos(pi t)|: 1 at the start, about 0.71 at t = 0.25, 1 again at
        // the end. At t = 0.5 it is held at 0.001, so the matrix never collapses to zero width.
        // Both directions look the same.
        case Kind::FlipFromLeft:
        case Kind::FlipFromRight:
            // The view turns edge-on half way and back, showing its new look.
            m = AffineTransform::concat(m,
                AffineTransform::makeScale(
                    std::fmax(0.001f, std::fabs(std::cos(float(M_PI) * t))), 1));
            break;
        case Kind::MoveIn:
        case Kind::Push: {
            // The offset is the part of the way still to go: a view 320 wide coming from the right
            // stands at dx = 240 when t is 0.25 and at 0 when t is 1. Since y grows downwards,
            // coming from the top means a negative dy.
            float dx = 0, dy = 0;
            switch (transition->subtype) {
            case ui::Transition::Subtype::FromRight:
                dx = w * (1 - t);
                break;
            case ui::Transition::Subtype::FromLeft:
                dx = -w * (1 - t);
                break;
            case ui::Transition::Subtype::FromTop:
                dy = -h * (1 - t);
                break;
            case ui::Transition::Subtype::FromBottom:
                dy = h * (1 - t);
                break;
            }
            m = AffineTransform::concat(m, AffineTransform::makeTranslation(dx, dy));
            break;
        }
        // Kinds without a case above fade in. The factor goes into the caller's alpha, so in
        // drawView the subviews fade along, and in lastHider an unfinished fade keeps the view
        // from counting as opaque.
        default:
            alpha *= t;
            break;
        }
    }
    if (!p.transform.isIdentity())
        m = AffineTransform::concat(m, p.transform);
    return AffineTransform::concat(m, AffineTransform::makeTranslation(p.center.x, p.center.y));
}

// The key names what a mask's pixels depend on. Colour is left out on purpose: masks are drawn in
// white and tinted when used, so a new colour or opacity needs no new mask. Values that agree to
// three decimals share a key.
std::string maskKey(char const* kind, graphics::Size size, float radius, float width, float scale) {
    char key[160];
    std::snprintf(key, sizeof key, "%s %.3f %.3f %.3f %.3f %.3f", kind, double(size.width),
        double(size.height), double(radius), double(width), double(scale));
    return key;
}

}

// What one render knows: where points land in pixels, and the scissor box in force.
struct ViewRenderer::Frame {
    // The viewport is x, y, width and height in pixels, with y counted from the bottom.
    GLint viewport[4] {};
    // Pixels per screen point: a viewport 640 pixels wide showing 320 points gives 2.
    float scaleX {1};
    float scaleY {1};
    bool clipping {false};
    // In screen points, y down.
    graphics::Rect clip;
};

namespace {

// Sets the scissor box to frame's clip (whole pixels inside it, counted from the bottom as
// GL counts), or turns the scissor test off when frame does not clip.
void applyScissor(ViewRenderer::Frame const& frame) {
    if (!frame.clipping) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    auto const& box = frame.clip;
    // Each edge goes to the nearest pixel: minX 10.3 at scale 2 is 20.6 and becomes 21. Because
    // edges are rounded and not widths, two clips that share an edge meet without gap or overlap.
    int left = int(std::floor(float(frame.viewport[0]) + box.minX() * frame.scaleX + 0.5f));
    int right = int(std::floor(float(frame.viewport[0]) + box.maxX() * frame.scaleX + 0.5f));
    int top = int(std::floor(box.minY() * frame.scaleY + 0.5f));
    int bottom = int(std::floor(box.maxY() * frame.scaleY + 0.5f));
    glEnable(GL_SCISSOR_TEST);
    // For a viewport at y 0 and 960 high, a clip from 20 to 120 points at scale 2 has top 40 and
    // bottom 240, so GL's box starts at 960 - 240 = 720 and is 200 high. A negative size would be
    // a GL error, hence the floor of 0.
    glScissor(left, frame.viewport[1] + frame.viewport[3] - bottom, std::max(0, right - left),
        std::max(0, bottom - top));
}

}

ViewRenderer::ViewRenderer() = default;

ViewRenderer::~ViewRenderer() {
    releaseTextures();
}

// Tells of the last rasterization: false for a view with no entry, which includes one that sweep
// has dropped, and for one whose drawRect drew nothing.
bool ViewRenderer::drewContent(ui::View const& view) const {
    auto found = entries_.find(view.serialNumber());
    return found != entries_.end() && found->second.hasContent;
}

std::size_t ViewRenderer::textureCount() const {
    std::size_t count = 0;
    // Name 0 means no texture, so an entry adds between 0 and 3.
    for (auto const& [serial, entry] : entries_)
        count += (entry.content.name != 0) + (entry.backgroundMask.name != 0)
            + (entry.borderMask.name != 0);
    return count;
}

// Resetting the whole record along with the name makes the next upload generate a new texture, and
// makes a mask's old key stop matching.
void ViewRenderer::deleteTexture(Texture& texture) {
    if (texture.name)
        graphics::DrawState::deleteTextures(1, &texture.name);
    texture = {};
}

void ViewRenderer::releaseTextures() {
    for (auto& [serial, entry] : entries_) {
        deleteTexture(entry.content);
        deleteTexture(entry.backgroundMask);
        deleteTexture(entry.borderMask);
    }
    entries_.clear();
    scratch_.reset();
}

void ViewRenderer::sweep() {
    // An entry last used at count 10 stays through count 18 and goes at 19. The count rises once
    // per root drawn, not once per frame, so two windows use up two counts a frame. Adding on the
    // left avoids the unsigned wrap that a subtraction would meet at low counts.
    if (scratchUsed_ + keepUnusedFor < renderCount_)
        scratch_.reset();
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.lastUsed + keepUnusedFor < renderCount_) {
            deleteTexture(it->second.content);
            deleteTexture(it->second.backgroundMask);
            deleteTexture(it->second.borderMask);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

GLuint ViewRenderer::upload(
    Texture& texture, std::string const& key, ui::GraphicsContext const& context) {
    // cairo's premultiplied ARGB32 words are the bytes B, G, R, A on a little-endian machine:
    // GL takes them as they are when it takes BGRA. Either way the texels are premultiplied,
    // as the blending (one, one minus source alpha) expects.
    bool bgra = std::endian::native == std::endian::little && takesBGRA_.value_or(false)
        && !convertsPixels_;
    // Declared outside the branch because pixels points into it until GL has copied the data.
    graphics::Image converted;
    std::uint8_t const* pixels = nullptr;
    if (bgra) {
        pixels = context.pixelBytes().data();
    } else {
        converted = context.makeImage();
        pixels = converted.pixels().data();
    }
    GLenum format = bgra ? GL_BGRA_EXT : GL_RGBA;
    int width = context.pixelWidth(), height = context.pixelHeight();
    bool fresh = !texture.name;
    if (fresh)
        glGenTextures(1, &texture.name);
    graphics::DrawState::bindTexture(texture.name);
    // Parameters belong to the texture name, so they are set once. The default minifying filter
    // expects mipmaps, and none are uploaded here; without GL_LINEAR the texture would be
    // incomplete and not be sampled. Clamping keeps the edges from blending with the opposite
    // side.
    if (fresh) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // Storage that already fits is overwritten in place; another size or pixel format needs it
    // specified anew. The format is compared too, since the choice between BGRA and RGBA can
    // differ from one upload to the next.
    if (texture.width == width && texture.height == height && texture.format == format) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, pixels);
    } else {
        // ES takes the internal format equal to the pixels' format.
        glTexImage2D(
            GL_TEXTURE_2D, 0, GLint(format), width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
        texture.width = width;
        texture.height = height;
        texture.format = format;
    }
    // Recorded once the pixels are handed over, for drawContent to compare on later renders.
    texture.key = key;
    return texture.name;
}

// One context serves all content rasterization in turn. The caller must upload its pixels before
// asking again, because the next call clears or replaces them.
ui::GraphicsContext& ViewRenderer::contentContext(graphics::Size size, float scale) {
    scratchUsed_ = renderCount_;
    if (scratch_ && scratch_->size() == size && scratch_->scale() == scale) {
        scratch_->clear();
    } else {
        // Released before the new one is made, so that two pixel buffers are not held at once.
        scratch_.reset();
        scratch_ = std::make_unique<ui::GraphicsContext>(size, scale);
    }
    return *scratch_;
}

namespace {

// The last view, in the order they are drawn, of view and its subviews that covers screen with
// opaque pixels: its own background (square, opaque) or its content (drawsBoundsOpaque) over
// all of screen, upright, at full alpha from the window down, inside every clip above it. Null
// when none does.
ui::View* lastHider(ui::View& view, AffineTransform const& parent, graphics::Rect const& screen) {
    if (view.isHidden())
        return nullptr;
    auto presentation = view.presentation();
    float alpha = presentation.alpha;
    auto matrix = AffineTransform::concat(
        localTransform(presentation, ui::Animator::shared().transition(view), alpha), parent);
    // Ends the search for the whole subtree: subviews inherit the opacity and the turn, so none of
    // them could cover the screen with opaque, upright pixels.
    if (alpha < 1 || !isUpright(matrix))
        return nullptr;
    auto const box = matrix.apply(presentation.bounds);
    bool const covers = box.minX() <= screen.minX() && box.minY() <= screen.minY()
        && box.maxX() >= screen.maxX() && box.maxY() >= screen.maxY();
    // A view that clips and does not cover the screen keeps its subviews from covering it.
    if (!view.clipsToBounds() || covers) {
        // Only read here: the walk changes no view, so the list is not copied. The subviews
        // are drawn after the view, the last of them last.
        auto const& subviews = view.subviews();
        // Subviews are drawn over this view and the last one on top, so searching backwards,
        // before looking at the view itself, finds the last hider first.
        for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
            if (auto* hider = lastHider(**it, matrix, screen))
                return hider;
        }
    }
    // A view drawn with GL draws neither background nor content of the renderer's.
    if (covers && !view.drawsWithGL()) {
        // Rounded corners would leave what lies beneath visible, so only a square background
        // counts.
        bool const squareBackground
            = presentation.backgroundColor.alpha() >= 1 && view.layer().cornerRadius() <= 0;
        if (squareBackground || view.drawsBoundsOpaque())
            return &view;
    }
    return nullptr;
}

std::vector<ui::View*> visibleWindows() {
    std::vector<ui::View*> windows;
    for (auto* window : ui::Application::sharedApplication().windows()) {
        if (window && !window->isHidden())
            windows.push_back(window);
    }
    return windows;
}

// The last view of the visible windows, in the order they are drawn, that hides all of screen.
ui::View* screenHider(graphics::Size screenSize) {
    // Written as a negated comparison so that a NaN size is refused as well.
    if (!(screenSize.width > 0 && screenSize.height > 0))
        return nullptr;
    graphics::Rect const screen {{0, 0}, screenSize};
    auto const windows = visibleWindows();
    // Layout can move and resize views, so all windows are laid out before any is measured.
    for (auto* window : windows)
        window->layoutIfNeeded();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (auto* hider = lastHider(**it, AffineTransform::identity(), screen))
            return hider;
    }
    return nullptr;
}

// A 64-bit FNV-1a digest of what a frame puts on the screen.
class FrameDigest {
public:
    // Hashes the raw bytes of the value, which is why the type must be trivially copyable. The
    // order of the calls matters: the same values added in another order give another digest.
    template<typename T> void add(T const& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        auto const* bytes = reinterpret_cast<unsigned char const*>(&value);
        for (std::size_t i = 0; i < sizeof value; ++i)
            value_ = (value_ ^ bytes[i]) * 1099511628211ull;
    }
    // Overload resolution prefers this to the template, so a colour is hashed by its channels and
    // not by its bytes.
    void add(ui::Color const& color) {
        add(color.red());
        add(color.green());
        add(color.blue());
        add(color.alpha());
    }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ {14695981039346656037ull};
};

// Folds into digest what view and its subviews draw from hider on (the views drawn before it are
// hidden under it), in the order they are drawn, with everything the drawing reads: which views,
// their presentation, running transition, content version and layer. False when a view drawn
// with GL shows from hider on: what it draws is not the renderer's to know.
bool digestDrawing(ui::View& view, ui::View const* hider, bool& reached, FrameDigest& digest) {
    if (view.isHidden())
        return true;
    // reached is shared through the whole walk and across windows: once the hider is met, each
    // visible view after it in drawing order is digested, including those outside its subtree.
    if (&view == hider)
        reached = true;
    if (reached) {
        if (view.drawsWithGL())
            return false;
        auto const presentation = view.presentation();
        digest.add(view.serialNumber());
        digest.add(presentation.center);
        digest.add(presentation.bounds);
        digest.add(presentation.transform);
        digest.add(presentation.alpha);
        digest.add(presentation.backgroundColor);
        if (auto transition = ui::Animator::shared().transition(view)) {
            digest.add(transition->kind);
            digest.add(transition->subtype);
            digest.add(transition->progress);
        }
        // The version stands in for the content's pixels, as it does in drawContent, so nothing
        // has to be rasterized to compare two frames.
        digest.add(view.contentVersion());
        digest.add(view.layer().cornerRadius());
        digest.add(view.layer().borderWidth());
        digest.add(view.layer().borderColor());
        digest.add(view.clipsToBounds());
        // The count records the shape of the tree, so the same views nested differently do not
        // give the same digest.
        digest.add(view.subviews().size());
    }
    auto const& subviews = view.subviews();
    // Goes in drawing order, which reached relies on, and stops at the first view that cannot be
    // digested.
    return std::all_of(subviews.begin(), subviews.end(),
        [&](auto const& subview) { return digestDrawing(*subview, hider, reached, digest); });
}

}

// Without a hider, or with a GL-drawn view showing, the cover is returned with no digest in
// drawing. The hider is still set in the second case, so drawing beneath it can be skipped even
// then.
ScreenCover ViewRenderer::screenCover(graphics::Size screenSize) {
    ScreenCover cover;
    cover.hider = screenHider(screenSize);
    if (!cover.hider)
        return cover;
    FrameDigest digest;
    digest.add(screenSize);
    GLint viewport[4] {};
    // The same views give other pixels in another viewport, so it belongs in the digest.
    glGetIntegerv(GL_VIEWPORT, viewport);
    digest.add(viewport);
    bool reached = false;
    for (auto* window : visibleWindows()) {
        if (!digestDrawing(*window, cover.hider, reached, digest))
            return cover;
    }
    cover.drawing = digest.value();
    return cover;
}

void ViewRenderer::renderWindows(graphics::Size screenSize, ScreenCover const& cover) {
    // Set before drawing, because renderUnder clears it again when the hider turns out not to be
    // met.
    lastFrame_ = cover.drawing;
    renderUnder(cover.hider, visibleWindows(), screenSize);
}

void ViewRenderer::render(ui::View& root, graphics::Size screenSize) {
    base::Ref<ui::View> keep(&root);
    // A single tree drawn by itself is not the frame that a digest from screenCover describes.
    lastFrame_.reset();
    root.layoutIfNeeded();
    // Read after the layout, which may change the root's frame.
    if (screenSize.width <= 0 || screenSize.height <= 0)
        screenSize = root.frame().size;
    if (screenSize.width <= 0 || screenSize.height <= 0)
        return;
    renderUnder(
        lastHider(root, AffineTransform::identity(), {{0, 0}, screenSize}), {&root}, screenSize);
}

// Draws the roots in order with hider_ and underCover_ as the state of the walk. underCover_ means
// that the hider is still to come; drawView clears it on meeting the hider, and it stays cleared
// for the roots that follow. The hider is compared by address and not dereferenced.
void ViewRenderer::renderUnder(
    ui::View const* hider, std::vector<ui::View*> const& roots, graphics::Size screenSize) {
    // Drawing runs the views' own code, which may drop the last other reference to a root that is
    // still to be drawn.
    std::vector<base::Ref<ui::View>> const keep(roots.begin(), roots.end());
    hider_ = hider;
    underCover_ = hider != nullptr;
    for (auto* root : roots)
        renderTree(*root, screenSize);
    if (underCover_) {
        // The hider was not met on the way (a drawing moved it): the roots are drawn whole.
        lastFrame_.reset();
        // The first pass drew no content, as no view came out from under the cover, so the second
        // does not blend over an earlier copy.
        hider_ = nullptr;
        underCover_ = false;
        for (auto* root : roots)
            renderTree(*root, screenSize);
    }
    hider_ = nullptr;
}

void ViewRenderer::renderTree(ui::View& root, graphics::Size screenSize) {
    // Repeated here because drawing an earlier root may have changed this one since the callers
    // laid it out.
    root.layoutIfNeeded();
    if (screenSize.width <= 0 || screenSize.height <= 0)
        screenSize = root.frame().size;
    if (screenSize.width <= 0 || screenSize.height <= 0)
        return;
    ++renderCount_;
    // Asked on the first render, when a GL context is current, and remembered from then on.
    if (!takesBGRA_)
        takesBGRA_ = graphics::gles::hasExtension("GL_EXT_texture_format_BGRA8888");

    // Must stay declared before run: locals are destroyed in reverse order, and this one has to
    // act last.
    SavedState saved;
    // The views' draws keep the record; the run's end puts its defaults back, and the
    // saved state then what was there before.
    graphics::DrawState::Run run;
    Frame frame;
    glGetIntegerv(GL_VIEWPORT, frame.viewport);
    frame.scaleX = float(frame.viewport[2]) / screenSize.width;
    frame.scaleY = float(frame.viewport[3]) / screenSize.height;

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Passing the height as bottom and 0 as top turns y downwards: (0, 0) is the upper left corner
    // of the viewport and one unit is one screen point.
    glOrthof(0, screenSize.width, screenSize.height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_BLEND);
    // For premultiplied colours: source plus destination times one minus source alpha.
    graphics::DrawState::setBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_SCISSOR_TEST);
    // With no buffer bound, the pointers drawQuad passes are read as client addresses and not as
    // buffer offsets.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    graphics::DrawState::set(graphics::DrawState::VertexArray);
    glDisableClientState(GL_NORMAL_ARRAY);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // Texels take four bytes, so rows of any width meet this alignment without padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

    drawView(root, AffineTransform::identity(), 1, frame);
    // Comes after the drawing, when the entries used in this render already carry its count.
    sweep();
    graphics::gles::checkError("ViewRenderer::render");
}

void ViewRenderer::drawView(
    ui::View& view, AffineTransform const& parent, float parentAlpha, Frame& frame) {
    if (view.isHidden())
        return;
    auto presentation = view.presentation();
    // Opacity multiplies down the tree, and localTransform may lower it further: parent 0.5, own
    // 0.8 and a fade half way give 0.2.
    float alpha = parentAlpha * presentation.alpha;
    auto transition = ui::Animator::shared().transition(view);
    auto matrix = AffineTransform::concat(localTransform(presentation, transition, alpha), parent);
    // At 0.001 a full channel adds about a quarter of one step out of 255, so the view and its
    // subviews are skipped.
    if (alpha <= 0.001f)
        return;

    loadMatrix(matrix);
    // Cleared before the choice below, so that the hider itself is drawn.
    if (&view == hider_)
        underCover_ = false;
    if (underCover_)
        keepContent(view);
    else
        drawContent(view, presentation, alpha, frame);

    if (view.subviews().empty())
        return;
    // A copy, so that this view's clip reaches its subviews but not its siblings.
    Frame inner = frame;
    // A scissor box cannot be turned, so a rotated or skewed view adds no clip and its subviews
    // keep the outer one. The view's own content is already drawn by now and is not cut by its own
    // clip.
    bool clips = view.clipsToBounds() && isUpright(matrix);
    if (clips) {
        auto box = matrix.apply(presentation.bounds);
        if (frame.clipping) {
            // Nested clips intersect: an outer clip from 0 to 100 and a box from 60 to 150 leave
            // 60 to 100. Boxes that do not meet end with size 0, which lets nothing through.
            float x0 = std::fmax(box.minX(), frame.clip.minX()),
                  y0 = std::fmax(box.minY(), frame.clip.minY());
            float x1 = std::fmin(box.maxX(), frame.clip.maxX()),
                  y1 = std::fmin(box.maxY(), frame.clip.maxY());
            box = {{x0, y0}, {std::fmax(0.0f, x1 - x0), std::fmax(0.0f, y1 - y0)}};
        }
        inner.clipping = true;
        inner.clip = box;
        applyScissor(inner);
    }
    // Copied, unlike in lastHider, because the views' drawing code runs inside this loop and may
    // change the list.
    auto subviews = view.subviews();
    for (auto const& subview : subviews)
        drawView(*subview, matrix, alpha, inner);
    // Puts the outer clip back for the siblings drawn next.
    if (clips)
        applyScissor(frame);
}

// A view drawn under the hider is not drawn: what it keeps stays for when it shows again.
void ViewRenderer::keepContent(ui::View const& view) {
    // Marks the entry as used so that sweep spares it. A view that has never been drawn gets no
    // entry here.
    if (auto found = entries_.find(view.serialNumber()); found != entries_.end())
        found->second.lastUsed = renderCount_;
}

void ViewRenderer::drawContent(
    ui::View& view, ui::View::Presentation const& p, float alpha, Frame& frame) {
    // Only this view's background, content and border are left out; drawView still goes on to its
    // subviews.
    if (view.drawsWithGL())
        return;
    auto size = p.bounds.size;
    if (size.width <= 0 || size.height <= 0)
        return;
    auto& entry = entries_[view.serialNumber()];
    entry.lastUsed = renderCount_;
    // The larger of the two scales, so that the texture is not stretched along either axis.
    float scale = std::fmax(frame.scaleX, frame.scaleY);
    auto const& layer = view.layer();
    // A corner cannot exceed half the shorter side: radius 30 on a 100 by 40 view becomes 20.
    float radius = std::fmin(layer.cornerRadius(), std::fmin(size.width, size.height) / 2);

    // Background.
    if (!p.backgroundColor.isClear()) {
        setColor(p.backgroundColor, alpha);
        if (radius <= 0) {
            drawQuad(p.bounds, 0);
        } else {
            auto key = maskKey("background", size, radius, 0, scale);
            if (entry.backgroundMask.key != key) {
                // Masks get a short-lived context of their own, which leaves the scratch context
                // at the size the content uses.
                ui::GraphicsContext mask(size, scale);
                mask.setFillColor(ui::Color::whiteColor());
                mask.fillRoundedRect({{0, 0}, size}, radius);
                upload(entry.backgroundMask, key, mask);
            }
            drawQuad(p.bounds, entry.backgroundMask.name);
        }
    }

    // Content.
    auto version = view.contentVersion();
    // Moving, fading or transforming a view leaves all of these alone, so its texture is just
    // drawn again. The empty key marks an entry that has not been rasterized yet, whatever its
    // other fields hold.
    if (entry.version != version || entry.size != size || entry.scale != scale
        || entry.content.key.empty()) {
        auto& context = contentContext(size, scale);
        // Puts the origin of the bounds at the texture's corner: with origin (0, 100), a point
        // drawn at y 120 lands 20 points down.
        context.translateCTM(-p.bounds.origin.x, -p.bounds.origin.y);
        view.drawRect(context, p.bounds);
        ++rasterizations_;
        // This is the version read before drawRect ran, so a change made while drawing leads to
        // another rasterization on the next render.
        entry.version = version;
        entry.size = size;
        entry.scale = scale;
        entry.hasContent = context.hasDrawn();
        if (entry.hasContent) {
            upload(entry.content, "content", context);
        } else {
            // A view that draws nothing holds no texture. deleteTexture clears the key, so the
            // marker must be set after it; with an empty key drawRect would run again on each
            // render.
            deleteTexture(entry.content);
            entry.content.key = "empty";
        }
    }
    if (entry.hasContent && entry.content.name) {
        // The texels are premultiplied already, so white scaled by alpha fades all four channels
        // evenly.
        setColor(ui::Color::whiteColor(), alpha);
        drawQuad(p.bounds, entry.content.name);
    }

    // Border.
    if (layer.borderWidth() > 0 && !layer.borderColor().isClear()) {
        auto key = maskKey("border", size, radius, layer.borderWidth(), scale);
        if (entry.borderMask.key != key) {
            ui::GraphicsContext mask(size, scale);
            // Held to half the shorter side, beyond which the inset below would turn the rectangle
            // inside out.
            float w = std::fmin(layer.borderWidth(), std::fmin(size.width, size.height) / 2);
            mask.setStrokeColor(ui::Color::whiteColor());
            mask.setLineWidth(w);
            // A stroke is centred on its path, so the path is moved in by half the width to keep
            // the border inside the bounds. On a 100 by 50 view, width 4 gives a path at (2, 2) of
            // 96 by 46, covering 0 to 4 along the edge; radius 10 becomes 8 on the path and 10 at
            // the outer edge.
            mask.strokeRoundedRect(graphics::Rect {{0, 0}, size}.insetBy(w / 2, w / 2),
                std::fmax(0.0f, radius - w / 2));
            upload(entry.borderMask, key, mask);
        }
        // Drawn after the content and so on top of it, but beneath the subviews, which drawView
        // draws later.
        setColor(layer.borderColor(), alpha);
        drawQuad(p.bounds, entry.borderMask.name);
    }
}

}
