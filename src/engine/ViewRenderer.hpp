#pragma once

#include <graphics/Forward.hpp>
#include <graphics/GLES.hpp>
#include <graphics/Geometry.hpp>
#include <ui/GraphicsContext.hpp>
#include <ui/View.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

// How the visible windows cover a screen, read once a frame (ViewRenderer::screenCover). hider is
// the last of their views, in the order they are drawn, that hides all of it: upright and
// wholly opaque (nothing over it from the window down fading it), covering all of it; what
// lies under it need not be drawn. drawing is a digest of what the windows draw from hider
// on (which views, where they are, how they look, their content's version, their
// animation's step); none without a hider or with a view that draws itself with GL among
// them. Good until the views change.
struct ScreenCover {
    ui::View const* hider {nullptr};
    std::optional<std::uint64_t> drawing;
};

// Draws view trees with OpenGL ES 1.1 over what the framebuffer already holds (the
// engine's scene), in the same context: back to front, each view with what is on screen
// now (its presentation: animated geometry, alpha, transform and background colour).
// A view's own content (what drawRect draws) is rasterised with cairo into a texture and
// kept until its content version or size changes; plain backgrounds are coloured quads,
// rounded backgrounds and borders tinted masks. clipsToBounds clips the subviews with the
// scissor box while the view's transform keeps its edges upright (otherwise they are not
// clipped). A view that draws itself with GL is left alone; its subviews are drawn over.
//
// The GL state it changes (matrices, blending, textures, client arrays, scissor, colour)
// is put back as it was. Made, used and destroyed on the thread of one context, which
// must be current; releaseTextures (or destroying the renderer) must run with that
// context current too, or after the context is gone.
class ViewRenderer {
public:
    ViewRenderer();
    ~ViewRenderer();
    ViewRenderer(ViewRenderer const&) = delete;
    ViewRenderer& operator=(ViewRenderer const&) = delete;

    // Draws root and its subviews onto the current viewport, which shows screenSize points
    // (the window's size unless given). Lays out views that need it first. What a view that
    // hides all of the screen covers (the views drawn before it) is not drawn.
    void render(ui::View& root, graphics::Size screenSize = {});
    // How the visible windows cover a screen of screenSize points (ScreenCover).
    static ScreenCover screenCover(graphics::Size screenSize);
    // Draws every visible window of the application, in the order they were made, but for
    // what cover's hider covers (the windows' cover read this frame, before any of them is
    // drawn).
    void renderWindows(graphics::Size screenSize, ScreenCover const& cover);
    // Whether the windows, covered as cover says, would draw what the last renderWindows drew
    // (the framebuffer holds it still): drawing it again would change no pixel, and a frame
    // loop that drew nothing else may leave the screen as it is.
    bool showsLastFrame(ScreenCover const& cover) const {
        return cover.drawing && cover.drawing == lastFrame_;
    }

    // Deletes every texture kept.
    void releaseTextures();

    // Where the context takes BGRA textures (GL_EXT_texture_format_BGRA8888), a view's
    // pixels go to GL as cairo drew them; elsewhere they are converted to RGBA first. Both
    // put the same premultiplied texels on the screen. For tests and benchmarks: convert
    // even where BGRA is taken.
    void setConvertsPixels(bool converts) { convertsPixels_ = converts; }

    // For tests and diagnostics: textures kept, and how many times views were rasterised.
    std::size_t textureCount() const;
    std::uint64_t rasterizationCount() const { return rasterizations_; }
    // Whether the view's own drawing (its drawRect) put anything on the screen when it was
    // last rasterised; false for a view not drawn yet.
    bool drewContent(ui::View const& view) const;

    struct Frame;

private:
    struct Texture {
        GLuint name {0};
        std::string key;
        // What its storage holds, so that pixels of the same size replace it in place.
        int width {0};
        int height {0};
        GLenum format {0};
    };
    struct Entry {
        Texture content;
        bool hasContent {false};
        std::uint64_t version {0};
        graphics::Size size;
        float scale {0};
        Texture backgroundMask;
        Texture borderMask;
        std::uint64_t lastUsed {0};
    };

    // Draws roots in turn but for what hider covers: nothing until the drawing reaches it.
    void renderUnder(
        ui::View const* hider, std::vector<ui::View*> const& roots, graphics::Size screenSize);
    void renderTree(ui::View& root, graphics::Size screenSize);
    void drawView(
        ui::View& view, graphics::AffineTransform const& parent, float parentAlpha, Frame& frame);
    void keepContent(ui::View const& view);
    void drawContent(
        ui::View& view, ui::View::Presentation const& presentation, float alpha, Frame& frame);
    GLuint upload(Texture& texture, std::string const& key, ui::GraphicsContext const& context);
    // A transparent context of size and scale: the one kept from the last content drawn,
    // cleared, when it has that size, else a new one kept in its place.
    ui::GraphicsContext& contentContext(graphics::Size size, float scale);
    void deleteTexture(Texture& texture);
    void sweep();

    std::unordered_map<std::uint64_t, Entry> entries_;
    // The bitmap content was drawn into last, kept while views of its size redraw.
    std::unique_ptr<ui::GraphicsContext> scratch_;
    std::uint64_t scratchUsed_ {0};
    // Whether the context takes BGRA textures, read on the first render.
    std::optional<bool> takesBGRA_;
    bool convertsPixels_ {false};
    std::uint64_t renderCount_ {0};
    std::uint64_t rasterizations_ {0};
    // While a render draws: the view that hides the screen, and whether the drawing has yet
    // to reach it (what it draws until then is covered).
    ui::View const* hider_ {nullptr};
    bool underCover_ {false};
    // What the last renderWindows drew, when a view hid the screen.
    std::optional<std::uint64_t> lastFrame_;
};

}
