#include "DirectorFixture.hpp"
#include "NodeHelpers.hpp"

#include <engine/IntervalAction.hpp>
#include <engine/Layer.hpp>
#include <support/GLFixture.hpp>
#include <ui/MoviePlayerController.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using engine::Color4B;
using engine::ColorLayer;
using engine::Director;
using engine::makeRect;
using engine::Point;
using graphics::Rgba;

namespace {

// Draws through the director onto an RGBA8 surface and reads its pixels back.
class DirectorRenderTest : public test::DirectorTest {
protected:
    engine::Director& attachedRGBA() { return attached(engine::PixelFormatRGBA8888); }

    // The pixel at (x, y) from the bottom-left, the engine's way up.
    static Rgba pixel(int x, int y) {
        auto* view = Director::sharedDirector().openGLView();
        view->setCurrentContext();
        auto image = view->drawable()->readPixels(x, y, 1, 1);
        return image ? image->pixel(0, 0) : Rgba {};
    }

    static void expectNear(Rgba actual, Rgba expected, int tolerance = 2) {
        EXPECT_TRUE(test::colorNear(actual, expected, tolerance));
    }
};

// Draws itself with GL: what it shows is not the view renderer's to know.
class SelfDrawnView : public ui::View {
public:
    using View::View;
    bool drawsWithGL() const override { return true; }

    friend base::Factory;
};

// Paints the director's framebuffer green behind the director's back, as no frame would.
void paintOverTheFramebuffer() {
    Director::sharedDirector().openGLView()->setCurrentContext();
    GLfloat clear[4] {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
}

constexpr Rgba blue {0, 0, 255, 255};
constexpr Rgba red {255, 0, 0, 255};
constexpr Rgba green {0, 255, 0, 255};
constexpr Rgba black {0, 0, 0, 255};

}

TEST_F(DirectorRenderTest, DrawsAColourLayerAndItsNestedNodesAsTheyMove) {
    attachedRGBA();
    auto scene = engine::Scene::node();
    scene->addChild(ColorLayer::layerWithColor(Color4B {0, 0, 255, 255}), -1);
    auto parent = ColorLayer::layerWithColor(Color4B {255, 0, 0, 255}, 200, 100);
    parent->setPosition({40, 40});
    auto child = ColorLayer::layerWithColor(Color4B {0, 255, 0, 255}, 40, 40);
    child->setPosition({20, 20});
    parent->addChild(child);
    scene->addChild(parent);
    auto veil = ColorLayer::layerWithColor(Color4B {255, 255, 255, 128}, 100, 80);
    veil->setPosition({300, 200});
    scene->addChild(veil, 5);
    Director::sharedDirector().runWithScene(scene);
    frame();

    expectNear(pixel(20, 20), blue);
    expectNear(pixel(460, 300), blue);
    expectNear(pixel(50, 130), red);
    expectNear(pixel(230, 50), red);
    expectNear(pixel(80, 80), green);
    expectNear(pixel(250, 90), blue);
    // Translucent layers blend by their alpha over what is below.
    expectNear(pixel(350, 240), Rgba {128, 128, 255, 255}, 3);

    // The parent's move carries its child: one second later both are 100 points right.
    parent->runAction(engine::MoveBy::actionWithDuration(1, Point {100, 0}));
    frame(61);
    expectNear(pixel(50, 130), blue);
    expectNear(pixel(150, 130), red);
    expectNear(pixel(80, 80), blue);
    expectNear(pixel(180, 80), green);
    expectNear(pixel(330, 50), red);
}

TEST_F(DirectorRenderTest, EveryFrameStartsFromTheClearColour) {
    auto& director = attachedRGBA();
    auto scene = engine::Scene::node();
    scene->addChild(ColorLayer::layerWithColor(Color4B {255, 0, 0, 255}));
    director.runWithScene(scene);
    frame();
    expectNear(pixel(240, 160), red);
    director.replaceScene(engine::Scene::node());
    frame();
    expectNear(pixel(240, 160), black);
}

TEST_F(DirectorRenderTest, APausedDirectorStillDrawsChanges) {
    auto& director = attachedRGBA();
    auto scene = engine::Scene::node();
    auto layer = ColorLayer::layerWithColor(Color4B {255, 0, 0, 255});
    scene->addChild(layer);
    director.runWithScene(scene);
    frame();
    director.pause();
    layer->setColor({0, 255, 0});
    foundation::RunLoop::main().runFor(0.3);
    expectNear(pixel(240, 160), green);
}

TEST_F(DirectorRenderTest, TheLandscapeOrientationTurnsTheSceneOntoAPortraitSurface) {
    auto& director = Director::sharedDirector();
    director.setPixelFormat(engine::PixelFormatRGBA8888);
    director.setDeviceOrientation(engine::DeviceOrientationLandscapeLeft);
    director.attachInView(window.get(), makeRect(0, 0, 320, 480));
    ASSERT_EQ(director.winSize(), (engine::Size {480, 320}));
    auto scene = engine::Scene::node();
    scene->addChild(ColorLayer::layerWithColor(Color4B {0, 0, 255, 255}), -1);
    // The scene's lower-left corner, 100 x 50 points.
    scene->addChild(ColorLayer::layerWithColor(Color4B {255, 0, 0, 255}, 100, 50));
    director.runWithScene(scene);
    frame();
    // (x, y) of the scene lands on (y, 480 - x) of the surface.
    expectNear(pixel(25, 430), red);
    expectNear(pixel(25, 50), blue);
    expectNear(pixel(75, 430), blue);
}

// A view over the whole screen that hides it (an opaque square background, upright, at full
// alpha from the window down, or a movie's picture) keeps the scene under it from being drawn,
// the screen showing the view as before; any view that lets the scene show anywhere leaves it
// drawn.
TEST_F(DirectorRenderTest, TheSceneIsNotDrawnUnderAViewThatHidesAllOfTheScreen) {
    auto& director = attachedRGBA();
    auto scene = engine::Scene::node();
    scene->addChild(ColorLayer::layerWithColor(Color4B {255, 0, 0, 255}));
    std::vector<std::string> journal;
    auto journalling = base::make<test::JournalNode>("scene", &journal);
    scene->addChild(journalling);
    window->makeKeyAndVisible();
    auto draws = [&journal] { return std::count(journal.begin(), journal.end(), "scene:draw"); };
    director.runWithScene(scene);
    auto const screen = engine::makeRect(0, 0, 480, 320);
    auto blueView = [](graphics::Rect frame) {
        auto view = ui::View::create(frame);
        view->setBackgroundColor(ui::Color::blueColor());
        return view;
    };
    struct Case {
        char const* name;
        // Puts the case's views on the window; answers the one that may cover the screen.
        std::function<base::Ref<ui::View>(ui::Window&)> place;
        bool hides;
    };
    // A blue view over frame, changed by change, alone on the window.
    auto blueOver = [&](graphics::Rect frame, std::function<void(ui::View&)> change = {}) {
        return [=](ui::Window& on) {
            auto view = blueView(frame);
            if (change)
                change(*view);
            on.addSubview(view);
            return view;
        };
    };
    Case const cases[] {
        {"an opaque background over all of it", blueOver(screen), true},
        {"the same at half alpha", blueOver(screen, [](ui::View& view) { view.setAlpha(0.5f); }),
            false},
        {"a translucent background",
            blueOver(screen,
                [](ui::View& view) {
                    view.setBackgroundColor(ui::Color::colorWithRed(0, 0, 1, 0.9f));
                }),
            false},
        {"a point short of the screen", blueOver(engine::makeRect(0, 0, 479, 320)), false},
        {"rounded corners",
            blueOver(screen, [](ui::View& view) { view.layer().setCornerRadius(8); }), false},
        {"hidden", blueOver(screen, [](ui::View& view) { view.setHidden(true); }), false},
        {"inside a smaller view that clips it",
            [&](ui::Window& on) {
                auto parent = ui::View::create(engine::makeRect(0, 0, 200, 200));
                parent->setClipsToBounds(true);
                parent->addSubview(blueView(screen));
                on.addSubview(parent);
                return parent;
            },
            false},
        {"inside a larger clear view, faded",
            [&](ui::Window& on) {
                auto parent = ui::View::create(engine::makeRect(-10, -10, 500, 340));
                parent->setAlpha(0.99f);
                parent->addSubview(blueView(engine::makeRect(10, 10, 480, 320)));
                on.addSubview(parent);
                return parent;
            },
            false},
        {"a movie's picture over all of it",
            [&](ui::Window& on) {
                auto view = ui::MoviePictureView::create();
                view->setFrame(screen);
                graphics::Image::Pixels pixels(64 * 64 * 4, 0);
                for (std::size_t i = 0; i < pixels.size(); i += 4)
                    pixels[i] = pixels[i + 3] = 255; // B, G, R, X: blue
                view->setPicture(graphics::Image(64, 64, graphics::Image::Format::BGRA8,
                    graphics::AlphaInfo::NoneSkipFirst, std::move(pixels)));
                on.addSubview(view);
                return base::Ref<ui::View>(view);
            },
            true},
        {"a movie's view before its first picture",
            [&](ui::Window& on) {
                auto view = ui::MoviePictureView::create();
                view->setFrame(screen);
                on.addSubview(view);
                return base::Ref<ui::View>(view);
            },
            false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = c.place(*window);
        auto const before = draws();
        frame();
        EXPECT_EQ(draws() == before, c.hides);
        if (c.hides)
            expectNear(pixel(240, 160), blue);
        view->removeFromSuperview();
        frame();
        EXPECT_GT(draws(), before) << "the scene drawn again once the view went";
        expectNear(pixel(240, 160), red);
    }
    // The node writes to the journal as it goes: it goes while the journal is there.
    scene->removeChild(journalling.get(), engine::Cleanup::Yes);
}

// While the views that hide the screen would draw just what the last frame showed, the frame is
// kept rather than drawn again: counted as presented, the framebuffer (and the screen) left with
// its pixels. Any change those views would show draws the frame; a change under the view that
// hides the screen does not.
TEST_F(DirectorRenderTest, AFrameThatWouldShowTheLastOneAgainIsKept) {
    auto& director = attachedRGBA();
    auto scene = engine::Scene::node();
    scene->addChild(ColorLayer::layerWithColor(Color4B {255, 0, 0, 255}));
    window->makeKeyAndVisible();
    director.runWithScene(scene);
    struct Views {
        base::Ref<ui::View> hider;
        base::Ref<ui::View> mark;
    };
    struct Case {
        char const* name;
        std::function<void(Views&, ui::Window&)> change;
        bool drawn;
    };
    Case const cases[] {
        {"nothing changed", [](Views&, ui::Window&) {}, false},
        {"a view over it moved",
            [](Views& v, ui::Window&) { v.mark->setFrame(engine::makeRect(30, 10, 40, 40)); },
            true},
        {"its colour",
            [](Views& v, ui::Window&) { v.mark->setBackgroundColor(ui::Color::whiteColor()); },
            true},
        {"its content", [](Views& v, ui::Window&) { v.mark->setNeedsDisplay(); }, true},
        {"its alpha", [](Views& v, ui::Window&) { v.mark->setAlpha(0.5f); }, true},
        {"hidden", [](Views& v, ui::Window&) { v.mark->setHidden(true); }, true},
        {"the hiding view's colour",
            [](Views& v, ui::Window&) { v.hider->setBackgroundColor(ui::Color::blackColor()); },
            true},
        {"a view added over it",
            [](Views&, ui::Window& on) {
                on.addSubview(ui::View::create(engine::makeRect(100, 100, 10, 10)));
            },
            true},
        {"a view added under the hiding view",
            [](Views&, ui::Window& on) {
                auto under = ui::View::create(engine::makeRect(100, 100, 10, 10));
                under->setBackgroundColor(ui::Color::whiteColor());
                on.insertSubviewAtIndex(under, 0);
            },
            false},
        {"a view that draws itself with GL over it",
            [](Views&, ui::Window& on) {
                on.addSubview(base::make<SelfDrawnView>(engine::makeRect(100, 100, 10, 10)));
            },
            true},
        {"the hiding view gone", [](Views& v, ui::Window&) { v.hider->removeFromSuperview(); },
            true},
    };
    auto const engineViews = window->subviews();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto hider = ui::View::create(engine::makeRect(0, 0, 480, 320));
        hider->setBackgroundColor(ui::Color::blueColor());
        auto mark = ui::View::create(engine::makeRect(10, 10, 40, 40));
        mark->setBackgroundColor(ui::Color::redColor());
        window->addSubview(hider);
        window->addSubview(mark);
        Views views {hider, mark};
        frame();
        expectNear(pixel(240, 160), blue);
        // Kept: nothing to draw.
        paintOverTheFramebuffer();
        auto before = presented();
        frame();
        EXPECT_GT(presented(), before);
        expectNear(pixel(240, 160), green);

        c.change(views, *window);
        before = presented();
        frame();
        EXPECT_GT(presented(), before);
        EXPECT_EQ(!test::colorNear(pixel(240, 160), green, 2), c.drawn) << pixel(240, 160);
        for (auto const& view : std::vector<base::Ref<ui::View>>(window->subviews())) {
            if (std::find(engineViews.begin(), engineViews.end(), view) == engineViews.end())
                view->removeFromSuperview();
        }
        frame();
    }
}
