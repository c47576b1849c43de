/*
 * Gives transition tests a window, a director and a clock they control, and scenes whose life
 * cycle and picture can be checked. A test attaches a window, runs PatternScene objects that write
 * to the shared journal, steps time with frame() and then reads the journal or the pixels. The
 * engine's singletons outlive a test, so they are reset both before and after each one.
 */
#pragma once

#include <engine/ActionManager.hpp>
#include <engine/Director.hpp>
#include <engine/EAGLView.hpp>
#include <engine/Layer.hpp>
#include <engine/Scene.hpp>
#include <engine/Scheduler.hpp>
#include <engine/TouchDispatcher.hpp>
#include <foundation/Clock.hpp>
#include <foundation/Random.hpp>
#include <foundation/RunLoop.hpp>
#include <graphics/Image.hpp>
#include <ui/Application.hpp>
#include <ui/Screen.hpp>
#include <ui/Window.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test {

// What scenes report, in order.
struct Journal {
    std::vector<std::string> entries;

    void add(std::string entry) { entries.push_back(std::move(entry)); }
    // Hands the entries over and leaves the journal empty, so each check sees only what happened
    // since the last one.
    std::vector<std::string> take() { return std::exchange(entries, {}); }
};

// A scene that writes its life cycle into a journal and shows a pattern of coloured
// rectangles: a cols x rows checkerboard of two colours.
class PatternScene final : public engine::Scene {
public:
    static base::Ref<PatternScene> create(std::string name, Journal& journal, engine::Color4B one,
        engine::Color4B two, int cols = 4, int rows = 3) {
        return base::make<PatternScene>(std::move(name), journal, one, two, cols, rows);
    }

    void onEnter() override {
        // Written before the base call, so the entry stands ahead of anything that call sets off.
        // The other two hooks keep the same order.
        journal_.add("enter " + name_);
        Scene::onEnter();
    }
    void onEnterTransitionDidFinish() override {
        journal_.add("finish " + name_);
        Scene::onEnterTransitionDidFinish();
    }
    void onExit() override {
        journal_.add("exit " + name_);
        Scene::onExit();
    }

private:
    friend base::Factory;

    PatternScene(std::string name, Journal& journal, engine::Color4B one, engine::Color4B two,
        int cols, int rows)
        : name_(std::move(name))
        , journal_(journal) {
        // The cells are sized once, from the scene's size at construction, so attach the director
        // before making a scene. A 480 x 320 scene gets cells of 120 x 106.7.
        engine::Size size = contentSize();
        float w = size.width / float(cols), h = size.height / float(rows);
        for (int i = 0; i < cols; ++i) {
            for (int j = 0; j < rows; ++j) {
                // The bottom-left cell (0, 0) has an even sum and takes the first colour.
                auto cell = engine::ColorLayer::layerWithColor((i + j) % 2 ? two : one, w, h);
                cell->setPosition({float(i) * w, float(j) * h});
                addChild(cell);
            }
        }
    }

    std::string name_;
    // Not owned: the journal must outlive every scene that writes to it.
    Journal& journal_;
};

// A manual clock, a window of the given size in points, an RGBA8888 director attached to it
// and fresh engine singletons; frames run by stepping the main run loop 1/60 s at a time.
class TransitionTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override {
        // The director is purged before the window it was attached to is let go, and while the
        // journal still exists for scenes that report on the way out.
        reset();
        window = nullptr;
    }

    static void reset() {
        engine::Director::purgeSharedDirector();
        auto& dispatcher = engine::TouchDispatcher::sharedDispatcher();
        dispatcher.removeAllDelegates();
        // Creating a transition turns touches off, so a test that stops half-way would otherwise
        // pass that on to the next.
        dispatcher.setDispatchEvents(true);
        foundation::RunLoop::main().reset();
        // A fixed seed gives each test the same random numbers whatever ran before it.
        foundation::srand(1);
    }

    engine::Director& attached(float width, float height) {
        window = ui::Window::create(engine::makeRect(0, 0, width, height));
        auto& director = engine::Director::sharedDirector();
        director.setPixelFormat(engine::PixelFormatRGBA8888);
        director.attachInView(window.get(), engine::makeRect(0, 0, width, height));
        return director;
    }

    static void frame(int count = 1) {
        // Steps one frame at a time rather than in one long run, so the loop sees every 1/60 s
        // tick.
        for (int i = 0; i < count; ++i)
            foundation::RunLoop::main().runFor(1.0 / 60);
    }

    static graphics::Image screen() {
        auto* view = engine::Director::sharedDirector().openGLView();
        // Pixels are read from the current context, so the view's own is selected first. A failed
        // read gives an empty image.
        view->setCurrentContext();
        auto image = view->drawable()->readPixels();
        return image ? *image : graphics::Image();
    }

    // (x, y) from the bottom-left, the engine's way up.
    static graphics::Rgba pixel(int x, int y) {
        auto* view = engine::Director::sharedDirector().openGLView();
        view->setCurrentContext();
        auto image = view->drawable()->readPixels(x, y, 1, 1);
        return image ? image->pixel(0, 0) : graphics::Rgba {};
    }

    // Declared first, so it is built before the window and destroyed after it.
    foundation::ScopedManualClock clock;
    base::Ref<ui::Window> window;
    Journal journal;
};

}
