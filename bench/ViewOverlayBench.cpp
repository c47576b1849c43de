// The view system's overlay drawn over the scene on the phone's screen (480 x 320 points
// at scale 2, 960 x 640 pixels), with one full-screen view whose content changes every
// frame as a playing movie's picture does: its drawRect paints a 960 x 640 BGRA picture,
// the renderer uploads the bitmap as a texture and draws it, glFinish ends the frame.
//
// Ours uploads cairo's bytes as they are (BGRA) into the texture kept from the frame
// before. Peers: the same renderer converting every pixel to RGBA before the upload (what
// a context without BGRA textures gets), and drawRect alone into a new bitmap (the floor:
// what the drawing costs before any upload). Main-thread CPU time per frame.

#include "Compare.hpp"
#include "HeadlessTarget.hpp"

#include <engine/ViewRenderer.hpp>
#include <graphics/GLES.hpp>
#include <graphics/Image.hpp>
#include <graphics/Surface.hpp>
#include <ui/GraphicsContext.hpp>
#include <ui/View.hpp>

#include <cstdint>
#include <vector>

namespace {

constexpr int Width = 960;
constexpr int Height = 640;
constexpr float Scale = 2;

// A picture of the screen's size that changes with every frame, drawn to fill the view.
class PictureView : public ui::View {
public:
    using ui::View::View;

    void nextPicture() {
        ++frame_;
        auto* bytes = picture_.pixels().data();
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x, bytes += 4) {
                bytes[0] = std::uint8_t(x + frame_);
                bytes[1] = std::uint8_t(y);
                bytes[2] = std::uint8_t(x ^ y);
                bytes[3] = 255;
            }
        }
        setNeedsDisplay();
    }

    void drawRect(ui::GraphicsContext& context, graphics::Rect) override {
        context.drawImage(picture_, bounds());
    }

private:
    friend base::Factory;

    graphics::Image picture_ {Width, Height, graphics::Image::Format::BGRA8};
    int frame_ {0};
};

struct Context {
    base::Ref<graphics::Surface> surface = bench::headlessTarget(Width, Height);
};

Context& context() {
    static Context shared;
    return shared;
}

bench::Body overlay(bool converts) {
    return [converts](benchmark::State& state) {
        context();
        bench::require(graphics::gles::hasExtension("GL_EXT_texture_format_BGRA8888"),
            "a context that takes BGRA textures");
        auto view
            = base::make<PictureView>(graphics::makeRect(0, 0, Width / Scale, Height / Scale));
        engine::ViewRenderer renderer;
        renderer.setConvertsPixels(converts);
        for (auto _ : state) {
            state.PauseTiming();
            view->nextPicture();
            state.ResumeTiming();
            glClear(GL_COLOR_BUFFER_BIT);
            renderer.render(*view);
            glFinish();
        }
        bench::require(renderer.rasterizationCount() == std::uint64_t(state.iterations()),
            "the view drawn every frame");
        renderer.releaseTextures();
    };
}

void drawingAlone(benchmark::State& state) {
    auto view = base::make<PictureView>(graphics::makeRect(0, 0, Width / Scale, Height / Scale));
    for (auto _ : state) {
        state.PauseTiming();
        view->nextPicture();
        state.ResumeTiming();
        ui::GraphicsContext bitmap(view->bounds().size, Scale);
        view->drawRect(bitmap, view->bounds());
        benchmark::DoNotOptimize(bitmap.pixelBytes().data());
    }
}

[[maybe_unused]] bool const registered = [] {
    bench::compare("ViewOverlay/960x640 picture every frame", overlay(false),
        {{"converted to RGBA", overlay(true)}, {"drawRect alone", drawingAlone}});
    return true;
}();

}
