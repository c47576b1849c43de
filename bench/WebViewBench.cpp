// The frame cost of a visible web view: a 480 x 320 window drawn headless by the view
// renderer with a 320 x 240 web view in it showing a page through the browser engine, one
// frame every 1/60 s of real time (the pause is not measured). A frame is what the program's
// loop does for it: one pass of the main run loop (GLib's context turned, a fresh picture of
// the page asked for every tenth of a second and drawn into the view's bitmap when it comes)
// and the renderer's drawing of the window, ended by glFinish. Two pages: a still one, and
// one whose box moves by a CSS animation. The peer is the same window with a plain view of the
// same size and colour in place of the web view.
//
// The time is the main thread's CPU time per frame; the engine's web process draws the page in
// its own process, not counted. The engine needs a display: without DISPLAY the program starts
// an Xvfb of its own.

#include "Compare.hpp"
#include "HeadlessTarget.hpp"

#include <engine/ViewRenderer.hpp>
#include <foundation/RunLoop.hpp>
#include <graphics/GLES.hpp>
#include <graphics/Surface.hpp>
#include <support/VirtualDisplay.hpp>
#include <ui/Application.hpp>
#include <ui/WebView.hpp>
#include <ui/Window.hpp>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr int Width = 480;
constexpr int Height = 320;
constexpr auto FramePeriod = std::chrono::microseconds(16667);

// The X server for the engine (one of its own without DISPLAY), then one headless context
// with a framebuffer, both kept for the program.
struct Context {
    std::unique_ptr<test::VirtualDisplay> display;
    base::Ref<graphics::Surface> surface;

    Context() {
        if (!std::getenv("DISPLAY")) {
            display = std::make_unique<test::VirtualDisplay>(1024, 768);
            bench::require(!display->name().empty(), "an Xvfb for the browser engine");
            display->useInThisProcess();
        }
        ui::WebView::useBrowserEngine(true);
        bench::require(ui::WebKitPage::start(), "the browser engine on the display");
        surface = bench::headlessTarget(Width, Height);
    }
};

Context& context() {
    static Context made;
    return made;
}

std::string const stillPage
    = "<html><body style='margin:0;background:#f0e0c0;font:16px sans-serif'>"
      "<h1 style='color:#803060'>Offers</h1><p>Install an app and earn Pet Points.</p>"
      "<div style='width:120px;height:60px;background:#3060c0'></div></body></html>";
std::string const movingPage
    = "<html><head><style>@keyframes slide { from { left: 0 } to { left: 200px } }"
      "#box { position: absolute; top: 80px; width: 120px; height: 60px; background: #3060c0;"
      "animation: slide 1s linear infinite alternate }</style></head>"
      "<body style='margin:0;background:#f0e0c0'><div id='box'></div></body></html>";

// Frames paced at 60 a second; only the frames' own work is measured.
template<typename Frame> void runFrames(benchmark::State& state, Frame&& frame) {
    auto next = std::chrono::steady_clock::now();
    for (auto _ : state) {
        frame();
        glFinish();
        state.PauseTiming();
        next += FramePeriod;
        std::this_thread::sleep_until(next);
        if (std::chrono::steady_clock::now() > next + FramePeriod)
            next = std::chrono::steady_clock::now();
        state.ResumeTiming();
    }
}

bench::Body windowWith(std::string page) {
    return [page](benchmark::State& state) {
        context();
        auto window = ui::Window::create(graphics::makeRect(0, 0, Width, Height));
        window->makeKeyAndVisible();
        engine::ViewRenderer renderer;
        base::Ref<ui::View> shown;
        if (page.empty()) {
            shown = ui::View::create(graphics::makeRect(80, 40, 320, 240));
            shown->setBackgroundColor(ui::Color::colorWithRed(0.94f, 0.88f, 0.75f));
        } else {
            auto web = ui::WebView::create(graphics::makeRect(80, 40, 320, 240));
            bench::require(web->hasBrowserEngine(), "a web view with the browser engine");
            web->loadHTMLString(page, "http://bench.invalid/");
            bench::require(foundation::RunLoop::main().runUntil(
                               [&] {
                                   return !web->isLoading()
                                       && web->stringByEvaluatingJavaScriptFromString(
                                              "document.readyState")
                                       == "complete";
                               },
                               30),
                "the page loaded");
            shown = web;
        }
        window->addSubview(shown);
        // Drawn a while first, so the page's first pictures are in.
        for (int i = 0; i < 30; ++i) {
            foundation::RunLoop::main().runPending();
            renderer.render(*window);
            std::this_thread::sleep_for(FramePeriod);
        }
        runFrames(state, [&] {
            foundation::RunLoop::main().runPending();
            glClear(GL_COLOR_BUFFER_BIT);
            renderer.render(*window);
        });
        shown->removeFromSuperview();
        renderer.releaseTextures();
        foundation::RunLoop::main().runPending();
    };
}

[[maybe_unused]] bool const registered = [] {
    bench::compare(
        "WebView/frame/still page", windowWith(stillPage), {{"plain view", windowWith({})}});
    bench::compare(
        "WebView/frame/moving page", windowWith(movingPage), {{"plain view", windowWith({})}});
    return true;
}();

}
