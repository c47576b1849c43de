#include "ScreenCatalogue.hpp"

#include <engine/Director.hpp>
#include <engine/EAGLView.hpp>
#include <engine/Label.hpp>
#include <engine/Layer.hpp>
#include <engine/Menu.hpp>
#include <engine/MenuItem.hpp>
#include <engine/Scene.hpp>
#include <engine/SceneNode.hpp>
#include <engine/TextureNode.hpp>
#include <engine/ViewRenderer.hpp>
#include <foundation/AwaitedWork.hpp>
#include <foundation/Bundle.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Sandbox.hpp>
#include <foundation/UserDefaults.hpp>
#include <game/interface/CCPurchaseDialog.hpp>
#include <game/interface/CCTabBar.hpp>
#include <game/interface/Interface.hpp>
#include <game/progression/QuestReport.hpp>
#include <game/shell/AlertPresenter.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/QuillabyAppDelegate.hpp>
#include <game/store/StoreDisplay.hpp>
#include <game/store/StoreItem.hpp>
#include <graphics/Font.hpp>
#include <graphics/GLES.hpp>
#include <support/BuildPaths.hpp>
#include <ui/AlertView.hpp>
#include <ui/Application.hpp>
#include <ui/Button.hpp>
#include <ui/Device.hpp>
#include <ui/GraphicsContext.hpp>
#include <ui/ImageView.hpp>
#include <ui/Label.hpp>
#include <ui/MoviePlayerController.hpp>
#include <ui/Screen.hpp>
#include <ui/ScrollView.hpp>
#include <ui/Window.hpp>

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

namespace test {

// --- the game ---

GameSession::GameSession(bool pad)
    : pad_(pad)
    , previousBundle_(foundation::Bundle::mainBundle().bundlePath())
    , previousTerminate_(std::get_terminate()) {
    // The director outlives a game's end (a program ends with it); an earlier session's,
    // paused as that game resigned, would never tick this one's scenes.
    engine::Director::purgeSharedDirector();
    std::filesystem::create_directories(home());
    foundation::Bundle::setMainBundlePath(std::string(build_paths::buildDir()) + "/bundle");
    foundation::Sandbox::setRoot(home().string());
    foundation::UserDefaults::resetStandardUserDefaults();
    clock_ = std::make_unique<foundation::ScopedManualClock>();
    ui::Device::currentDevice().setUserInterfaceIdiom(
        pad ? ui::Device::Idiom::Pad : ui::Device::Idiom::Phone);
    graphics::SurfaceOptions options;
    options.widthPoints = int(screen().width);
    options.heightPoints = int(screen().height);
    surface_ = graphics::Surface::createHeadless(options);
    if (!surface_)
        return;
    game::AlertPresenter::setShared(&game::AlertPresenter::viewPresenter());
    delegate_ = std::make_unique<game::QuillabyAppDelegate>();
    auto& application = ui::Application::sharedApplication();
    ui::Screen::mainScreen().setSurface(surface_);
    application.setDelegate(delegate_.get());
    application.finishLaunching();
    application.becomeActive();
}

GameSession::~GameSession() {
    if (delegate_) {
        auto& application = ui::Application::sharedApplication();
        application.resignActive();
        application.terminate();
        application.setDelegate(nullptr);
        ui::Screen::mainScreen().setSurface(nullptr);
    }
    game::AlertPresenter::setShared(nullptr);
    // The launch put the game's terminate handler over the one it found, chained to it: that one
    // comes back, so that a later launch chains to it and not to the game's own handler.
    std::set_terminate(previousTerminate_);
    foundation::Bundle::setMainBundlePath(previousBundle_);
    foundation::Sandbox::setRoot({});
}

ui::Window* GameSession::window() const {
    return ui::Application::sharedApplication().keyWindow();
}

void GameSession::frames(int count) {
    // The game draws a frame each time its director's timer fires, and drawing on the CPU is
    // what a catalogue run spends its time on: the director draws one frame in four, the game
    // still moving on by the same simulated time.
    auto& director = engine::Director::sharedDirector();
    if (!coarse_ && director.isAnimating() && !director.isPaused()) {
        director.setAnimationInterval(frameStep);
        coarse_ = true;
    }
    if (count <= 0)
        return;
    int steps = std::max(1, int(std::lround(count / (60 * frameStep))));
    double each = count / 60.0 / steps;
    for (int i = 0; i < steps; ++i) {
        if (auto* key = window())
            key->layoutIfNeeded();
        foundation::AwaitedWork::waitForPending(10);
        foundation::RunLoop::main().runFor(each);
    }
}

bool GameSession::frameUntil(std::function<bool()> const& condition, int limit) {
    for (int i = 0; i < limit; ++i) {
        if (condition())
            return true;
        frames(1);
    }
    return condition();
}

void GameSession::tap(float x, float y) {
    auto touch = [&](ui::TouchPhase phase) {
        if (auto* key = window()) {
            base::Ref<ui::Window> keep(key);
            key->injectTouch(phase, {x, y}, 1, foundation::Clock::current().monotonic());
        }
    };
    touch(ui::TouchPhase::Began);
    frames(2);
    touch(ui::TouchPhase::Ended);
    frames(3);
}

bool GameSession::tapTheTitle() {
    for (int attempt = 0; attempt < 3; ++attempt) {
        tap(screen().width / 2, screen().height * 5 / 8);
        if (frameUntil(
                [] {
                    return game::GameGlobals::shared().curProgramState
                        == game::ProgramStateMainMenu;
                },
                600))
            return true;
    }
    return false;
}

namespace {

ui::Button* findButton(ui::View* view, std::string const& title) {
    if (!view || view->isHidden())
        return nullptr;
    if (auto* button = dynamic_cast<ui::Button*>(view); button && button->currentTitle() == title)
        return button;
    for (auto const& sub : view->subviews())
        if (auto* found = findButton(sub.get(), title))
            return found;
    return nullptr;
}

}

// Where a node's picture lies on a screen of that height (points from the top-left).
engine::Rect boxOnScreen(engine::SceneNode* node, float screenHeight) {
    auto size = node->contentSize();
    auto world
        = node->nodeToWorldTransform().apply(engine::makeRect(0, 0, size.width, size.height));
    return engine::makeRect(world.origin.x, screenHeight - world.origin.y - world.size.height,
        world.size.width, world.size.height);
}

engine::Rect GameSession::screenBox(engine::SceneNode* node) const {
    return boxOnScreen(node, screen().height);
}

void GameSession::tapNode(engine::SceneNode* node) {
    auto size = node->contentSize();
    auto centre = node->nodeToWorldTransform().apply(
        engine::makeRect(size.width / 2, size.height / 2, 0, 0));
    tap(centre.origin.x, screen().height - centre.origin.y);
}

bool GameSession::tapButton(std::string const& title) {
    for (auto* w : ui::Application::sharedApplication().windows()) {
        if (auto* button = findButton(w, title)) {
            auto box = button->convertRectToView(button->bounds(), nullptr);
            tap(box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2);
            return true;
        }
    }
    return false;
}

graphics::Image GameSession::render() const {
    auto& director = engine::Director::sharedDirector();
    auto* view = director.openGLView();
    if (!view)
        return {};
    view->setCurrentContext();
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, view->framebuffer());
    auto pixels = view->surfaceSize();
    glViewport(0, 0, GLsizei(pixels.width), GLsizei(pixels.height));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushMatrix();
    director.applyLandscape();
    if (auto* scene = director.runningScene())
        scene->visit();
    glPopMatrix();
    view->drawWindowsOver(ui::Screen::mainScreen().bounds().size);
    int width = int(screen().width);
    int height = int(screen().height);
    std::vector<std::uint8_t> raw(std::size_t(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    graphics::Image::Pixels rows(raw.size());
    for (int y = 0; y < height; ++y)
        std::copy_n(raw.begin() + std::ptrdiff_t(y) * width * 4, width * 4,
            rows.begin() + std::ptrdiff_t(height - 1 - y) * width * 4);
    for (std::size_t i = 3; i < rows.size(); i += 4)
        rows[i] = 255;
    return graphics::Image(width, height, graphics::Image::Format::RGBA8,
        graphics::AlphaInfo::NoneSkipLast, std::move(rows));
}

// --- the checks ---

namespace {

using Box = engine::Rect;

double channel(std::uint8_t value) {
    double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(graphics::Rgba p) {
    return 0.2126 * channel(p.r) + 0.7152 * channel(p.g) + 0.0722 * channel(p.b);
}

double contrast(graphics::Rgba a, graphics::Rgba b) {
    double la = luminance(a);
    double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

int difference(graphics::Rgba a, graphics::Rgba b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// A rectangle of whole pixels of the screen, top-left origin.
struct Pixels {
    int x0 {0}, y0 {0}, x1 {0}, y1 {0};
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

Pixels clampTo(Box box, int width, int height) {
    Pixels p;
    p.x0 = std::clamp(int(std::floor(box.origin.x)) - 2, 0, width);
    p.y0 = std::clamp(int(std::floor(box.origin.y)) - 2, 0, height);
    p.x1 = std::clamp(int(std::ceil(box.origin.x + box.size.width)) + 2, 0, width);
    p.y1 = std::clamp(int(std::ceil(box.origin.y + box.size.height)) + 2, 0, height);
    return p;
}

Box unite(Box a, Box b) {
    float x0 = std::min(a.origin.x, b.origin.x);
    float y0 = std::min(a.origin.y, b.origin.y);
    float x1 = std::max(a.origin.x + a.size.width, b.origin.x + b.size.width);
    float y1 = std::max(a.origin.y + a.size.height, b.origin.y + b.size.height);
    return engine::makeRect(x0, y0, x1 - x0, y1 - y0);
}

Box intersection(Box a, Box b) {
    float x0 = std::max(a.origin.x, b.origin.x);
    float y0 = std::max(a.origin.y, b.origin.y);
    float x1 = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
    float y1 = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
    if (x1 <= x0 || y1 <= y0)
        return {};
    return engine::makeRect(x0, y0, x1 - x0, y1 - y0);
}

float area(Box b) {
    return std::max(0.0f, b.size.width) * std::max(0.0f, b.size.height);
}

std::string describe(Box b) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.0f,%.0f %.0fx%.0f)", b.origin.x, b.origin.y, b.size.width,
        b.size.height);
    return text;
}

// Something drawn on the screen: a node of the scene or a view, in drawing order.
struct Drawn {
    engine::SceneNode* node {nullptr};
    ui::View* view {nullptr};
    // Where it is on the screen (points, top-left origin).
    Box box;
    // Whether it draws pixels of its own (a picture, a colour, a text).
    bool paints {false};
    std::string name;
};

bool isAncestor(engine::SceneNode* maybe, engine::SceneNode* node) {
    for (auto* n = node ? node->parent() : nullptr; n; n = n->parent())
        if (n == maybe)
            return true;
    return false;
}

bool isAncestor(ui::View* maybe, ui::View* view) {
    for (auto* v = view ? view->superview() : nullptr; v; v = v->superview())
        if (v == maybe)
            return true;
    return false;
}

std::string textOf(engine::SceneNode* node) {
    if (auto* label = dynamic_cast<engine::Label*>(node))
        return label->getText();
    return {};
}

std::string shortText(std::string text) {
    for (auto& c : text)
        if (c == '\n')
            c = ' ';
    if (text.size() > 40)
        text = text.substr(0, 37) + "...";
    return "\"" + text + "\"";
}

class Scan {
public:
    Scan(engine::Size screen, engine::ViewRenderer const* renderer)
        : screen_(screen)
        , renderer_(renderer) { }

    void scene(engine::SceneNode* node, bool shown) {
        if (!node)
            return;
        bool visible = shown && node->visible();
        if (!visible)
            return;
        auto& children = node->children();
        std::size_t i = 0;
        for (; i < children.size() && (!children[i] || children[i]->zOrder() < 0); ++i)
            scene(children[i].get(), visible);
        add(node);
        for (; i < children.size(); ++i)
            scene(children[i].get(), visible);
    }

    void views(ui::View* view, ui::View* glView) {
        if (!view || view->isHidden() || view->alpha() <= 0.01f)
            return;
        if (view == glView) {
            sceneAt_ = drawn.size();
            return;
        }
        Drawn d;
        d.view = view;
        d.box = view->convertRectToView(view->bounds(), nullptr);
        if (auto* w = view->window(); w && w != view)
            d.box = w->convertRectToView(d.box, nullptr);
        auto* label = dynamic_cast<ui::Label*>(view);
        auto* image = dynamic_cast<ui::ImageView*>(view);
        // A movie's picture is drawn by its view, with no colour or image of its own; a view
        // that draws itself (a dimmer's gradient) paints what it drew.
        d.paints = view->backgroundColor().alpha() > 0.02f || (image && image->image())
            || (label && !label->text().empty()) || dynamic_cast<ui::MoviePictureView*>(view)
            || (renderer_ && renderer_->drewContent(*view));
        d.name
            = label ? "view label " + shortText(label->text()) : std::string(typeid(*view).name());
        drawn.push_back(d);
        for (auto& sub : view->subviews())
            views(sub.get(), glView);
    }

    std::vector<Drawn> drawn;
    std::size_t sceneAt_ {0};

private:
    void add(engine::SceneNode* node) {
        Drawn d;
        d.node = node;
        d.box = boxOnScreen(node, screen_.height);
        auto* texture = dynamic_cast<engine::TextureProtocol*>(node);
        auto* colour = dynamic_cast<engine::ColorLayer*>(node);
        d.paints = (texture && texture->texture()) || (colour && colour->opacity() > 0)
            || !textOf(node).empty();
        std::string text = textOf(node);
        d.name = text.empty() ? std::string(typeid(*node).name()) : "label " + shortText(text);
        drawn.push_back(d);
    }

    engine::Size screen_;
    engine::ViewRenderer const* renderer_ {nullptr};
};

// Hides what it is given and shows it again when it goes.
class Hidden {
public:
    void hide(Drawn const& d) {
        if (d.node && d.node->visible()) {
            d.node->setVisible(false);
            nodes_.push_back(d.node);
        }
        if (d.view && !d.view->isHidden()) {
            d.view->setHidden(true);
            views_.push_back(d.view);
        }
    }
    ~Hidden() {
        for (auto* n : nodes_)
            n->setVisible(true);
        for (auto* v : views_)
            v->setHidden(false);
    }

private:
    std::vector<engine::SceneNode*> nodes_;
    std::vector<ui::View*> views_;
};

// Hides the text of a scene label or a view label: a label outlined in another colour is
// drawn in its outline colour (its outline stays), others are not drawn.
class TextHidden {
public:
    explicit TextHidden(Drawn const& d) {
        // (An outline of the text's own colour is part of the glyphs.)
        if (auto* label = dynamic_cast<engine::Label*>(d.node);
            label && label->stroke() && label->strokeColor() != label->color()) {
            label_ = label;
            colour_ = label->color();
            label->setColor(label->strokeColor());
        } else if (auto* view = dynamic_cast<ui::Label*>(d.view)) {
            view_ = view;
            textColour_ = view->textColor();
            view->setTextColor(ui::Color::clearColor());
        } else if (d.node) {
            node_ = d.node;
            node_->setVisible(false);
        }
    }
    ~TextHidden() {
        if (label_)
            label_->setColor(colour_);
        if (view_)
            view_->setTextColor(textColour_);
        if (node_)
            node_->setVisible(true);
    }

private:
    engine::Label* label_ {nullptr};
    engine::Color3B colour_ {};
    ui::Label* view_ {nullptr};
    ui::Color textColour_ {};
    engine::SceneNode* node_ {nullptr};
};

// What lies behind a text drawn with an outline of another colour: the picture with the whole
// label, outline and all, left out. A text reads by its fill; an outline only rims it, so the
// fill is weighed against what is behind the text, not against the outline. None for a text
// without such an outline (its hidden picture already shows what is behind it).
std::optional<graphics::Image> behindOutlinedText(GameSession const& session, Drawn const& d) {
    auto* label = dynamic_cast<engine::Label*>(d.node);
    if (!label || !label->stroke() || label->strokeColor() == label->color())
        return std::nullopt;
    label->setVisible(false);
    auto picture = session.render();
    label->setVisible(true);
    return picture;
}

float pointSize(Drawn const& d) {
    if (auto* label = dynamic_cast<engine::Label*>(d.node)) {
        auto t = label->nodeToWorldTransform();
        return label->fontSize() * std::sqrt(std::fabs(t.a * t.d - t.b * t.c));
    }
    if (auto* label = dynamic_cast<ui::Label*>(d.view))
        return label->fontForWidth(label->bounds().size.width)->pointSize();
    return 0;
}

// The box the text is drawn in, when it has one, and whether its text fits it.
std::string cutByOwnBox(Drawn const& d) {
    if (auto* label = dynamic_cast<engine::Label*>(d.node)) {
        auto box = label->dimensions();
        if (box.width <= 0 || box.height <= 0)
            return {};
        auto text = label->getTextSize();
        if (text.width > box.width + 1 || text.height > box.height + 1) {
            char figure[96];
            std::snprintf(figure, sizeof figure, "its text %.0fx%.0f is cut by its box %.0fx%.0f",
                text.width, text.height, box.width, box.height);
            return figure;
        }
    }
    if (auto* label = dynamic_cast<ui::Label*>(d.view)) {
        auto layout = label->layoutForRect(label->bounds());
        std::size_t kept = 0;
        bool ellipsis = false;
        for (auto const& line : layout.lines()) {
            kept += line.text.size();
            ellipsis = ellipsis || line.ellipsis;
        }
        if (ellipsis)
            return "its text ends in an ellipsis in its box";
        std::size_t letters = 0;
        for (unsigned char c : label->text())
            letters += (c & 0xc0) != 0x80 && c != '\n' && c != ' ';
        std::size_t keptLetters = 0;
        for (auto const& line : layout.lines())
            for (auto c : line.text)
                keptLetters += c != u' ' && c != u'\n';
        if (keptLetters + 1 < letters)
            return "lines of its text are cut by its box";
    }
    return {};
}

// The panel the text belongs in: its nearest ancestor with a picture, else the screen.
Box panelOf(
    Drawn const& d, std::vector<Drawn> const& drawn, engine::Size screen, std::string& name) {
    Box whole = engine::makeRect(0, 0, screen.width, screen.height);
    name = "the screen";
    if (d.node) {
        for (auto* n = d.node->parent(); n; n = n->parent()) {
            auto it = std::find_if(
                drawn.begin(), drawn.end(), [n](Drawn const& x) { return x.node == n; });
            if (it == drawn.end())
                continue;
            if (dynamic_cast<engine::TextureProtocol*>(n) && it->paints && area(it->box) > 0) {
                name = "its panel " + describe(it->box);
                return intersection(it->box, whole);
            }
        }
    }
    if (d.view) {
        for (auto* v = d.view->superview(); v; v = v->superview()) {
            auto it = std::find_if(
                drawn.begin(), drawn.end(), [v](Drawn const& x) { return x.view == v; });
            if (it == drawn.end())
                continue;
            if (it->paints || v->clipsToBounds()) {
                name = "its parent view " + describe(it->box);
                return intersection(it->box, whole);
            }
        }
    }
    return whole;
}

// The plate a text is drawn on: of what its parent holds (the text's siblings and their
// children), drawn before the text, the last that paints under at least half of its glyphs
// and is smaller than the text's panel. Another text is no plate. None: drawn.size().
std::size_t plateOf(std::size_t text, Box glyphs, Box panel, std::vector<Drawn> const& drawn) {
    auto const& d = drawn[text];
    auto* parentNode = d.node ? d.node->parent() : nullptr;
    auto* parentView = d.view ? d.view->superview() : nullptr;
    for (std::size_t j = text; j-- > 0;) {
        auto const& under = drawn[j];
        if (!under.paints)
            continue;
        bool sibling = (parentNode && under.node && isAncestor(parentNode, under.node)
                           && !isAncestor(d.node, under.node))
            || (parentView && under.view && isAncestor(parentView, under.view)
                && !isAncestor(d.view, under.view));
        if (!sibling)
            continue;
        if (!textOf(under.node).empty() || dynamic_cast<ui::Label*>(under.view))
            continue;
        if (auto* rgba = dynamic_cast<engine::RGBAProtocol*>(under.node);
            rgba && rgba->opacity() < 16)
            continue;
        if (area(under.box) * 2 > area(panel))
            continue;
        if (area(intersection(under.box, glyphs)) * 2 < area(glyphs))
            continue;
        return j;
    }
    return drawn.size();
}

std::string ratio(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f:1", value);
    return text;
}

bool interfaceButton(engine::SceneNode* node) {
    auto* interface = game::GameGlobals::shared().interface.get();
    for (int slot = 0; interface && slot < game::Interface::buttonSlots; ++slot)
        if (node && interface->button(slot) == node)
            return true;
    return false;
}

bool disabledButtonTitle(ui::View* view) {
    if (!dynamic_cast<ui::Label*>(view))
        return false;
    for (auto* v = view->superview(); v; v = v->superview())
        if (auto* button = dynamic_cast<ui::Button*>(v))
            return !button->isEnabled();
    // A label laid on a disabled button beside it (a package's figures on its greyed plate)
    // fades with the button.
    if (auto* parent = view->superview()) {
        auto frame = view->frame();
        for (auto const& sibling : parent->subviews()) {
            auto* button = dynamic_cast<ui::Button*>(sibling.get());
            if (!button || button->isEnabled() || button->isHidden())
                continue;
            auto plate = button->frame();
            if (frame.origin.x >= plate.origin.x && frame.origin.y >= plate.origin.y
                && frame.origin.x + frame.size.width <= plate.origin.x + plate.size.width
                && frame.origin.y + frame.size.height <= plate.origin.y + plate.size.height)
                return true;
        }
    }
    return false;
}

// Whether a node, or a node that holds it, is moving (a car passing in the street, a note
// sliding in): the window's edge may cut it on its way.
bool moving(engine::SceneNode* node) {
    for (auto* n = node; n; n = n->parent())
        if (n->numberOfRunningActions() > 0)
            return true;
    return false;
}

bool inAlert(ui::View* view) {
    for (auto* v = view; v; v = v->superview())
        if (dynamic_cast<ui::AlertView*>(v))
            return true;
    return false;
}

struct TouchArea {
    Box box;
    std::string name;
};

// Whether a view lies partly or wholly out of a clipping view above it (a row scrolled out of
// its list): such a view is not on show as a whole.
bool clippedByAncestor(Drawn const& d, engine::Size screen) {
    if (!d.view)
        return false;
    for (auto* v = d.view->superview(); v; v = v->superview()) {
        if (!v->clipsToBounds() && !dynamic_cast<ui::ScrollView*>(v))
            continue;
        Box clip = v->convertRectToView(v->bounds(), nullptr);
        clip = intersection(clip, engine::makeRect(0, 0, screen.width, screen.height));
        if (area(intersection(clip, d.box)) + 0.5f < area(d.box))
            return true;
    }
    return false;
}

// Whether a node is drawn faded out (a button waiting to fade in): not on show.
bool fadedOut(Drawn const& d) {
    auto* rgba = dynamic_cast<engine::RGBAProtocol*>(d.node);
    return rgba && rgba->opacity() < 16;
}

// A picture that something on show belongs to: a sprite with a texture or an image view.
bool isPicture(Drawn const& d) {
    if (!d.paints || fadedOut(d))
        return false;
    if (auto* texture = dynamic_cast<engine::TextureProtocol*>(d.node))
        return texture->texture() != nullptr && textOf(d.node).empty();
    if (auto* image = dynamic_cast<ui::ImageView*>(d.view))
        return image->image() != nullptr;
    return false;
}

// The tab bar draws its tabs clipped to a band below the screen's top edge: a retracted tab
// shows only its lower part there, by design.
bool inTabBar(engine::SceneNode* node) {
    for (auto* n = node; n; n = n->parent())
        if (dynamic_cast<game::CCTabBar*>(n))
            return true;
    return false;
}

// A node of one of the theme strip's items: the strip scrolls sideways, and the themes on
// either side of the ones in view run on past the window's edges, there to be dragged in.
bool inScrollingStrip(engine::SceneNode* node) {
    for (auto* n = node; n; n = n->parent())
        if (dynamic_cast<game::StoreItem*>(n) && dynamic_cast<game::StoreDisplay*>(n->parent()))
            return true;
    return false;
}

bool holds(Drawn const& outer, Drawn const& inner) {
    return (outer.node && inner.node && isAncestor(outer.node, inner.node))
        || (outer.view && inner.view && isAncestor(outer.view, inner.view));
}

// The name of a button with its text (a label it holds, or a view button's title).
std::string buttonName(Drawn const& d) {
    std::string name = d.name;
    if (d.node)
        for (auto& child : d.node->children())
            if (!textOf(child.get()).empty())
                name += " " + shortText(textOf(child.get()));
    if (auto* view = dynamic_cast<ui::Button*>(d.view))
        name += " " + shortText(view->currentTitle());
    return name;
}

// A panel by its name and the first text it holds.
std::string dialogName(std::vector<Drawn> const& drawn, std::size_t panel) {
    for (std::size_t j = panel + 1; j < drawn.size(); ++j) {
        if (!holds(drawn[panel], drawn[j]))
            continue;
        if (auto text = textOf(drawn[j].node); !text.empty())
            return drawn[panel].name + " " + shortText(text);
        if (auto* label = dynamic_cast<ui::Label*>(drawn[j].view))
            return drawn[panel].name + " " + shortText(label->text());
    }
    return drawn[panel].name;
}

// Two dialogs (pictures that hold a button of their own, whatever their size) on show at
// once, one drawn over the other and the lower one peeking out from under it: the player sees
// both, and answering one only uncovers the other. One is shown, then the other, whatever dims
// the lower one between them. A dialog wholly under another is the next to show, not on show
// yet.
void overlappingDialogs(std::vector<Drawn> const& drawn, std::vector<std::size_t> const& buttons,
    std::function<void(std::string)> const& fail) {
    std::vector<std::size_t> dialogs;
    for (std::size_t p = 0; p < drawn.size(); ++p)
        if (isPicture(drawn[p]) && std::any_of(buttons.begin(), buttons.end(), [&](std::size_t b) {
                return holds(drawn[p], drawn[b]);
            }))
            dialogs.push_back(p);
    for (std::size_t a = 0; a < dialogs.size(); ++a) {
        for (std::size_t b = a + 1; b < dialogs.size(); ++b) {
            auto const& lower = drawn[dialogs[a]];
            auto const& upper = drawn[dialogs[b]];
            if (holds(lower, upper) || holds(upper, lower))
                continue;
            Box overlap = intersection(lower.box.insetBy(2, 2), upper.box.insetBy(2, 2));
            if (area(overlap) <= 0)
                continue;
            Box covered = intersection(lower.box, upper.box.insetBy(-2, -2));
            if (area(covered) + 0.5f >= area(lower.box))
                continue;
            fail("the panel " + dialogName(drawn, dialogs[b]) + " " + describe(upper.box)
                + " is drawn over the panel " + dialogName(drawn, dialogs[a]) + " "
                + describe(lower.box) + ", which peeks out from under it: both wait for an answer"
                + " at once");
        }
    }
}

// A button of the view system belongs to a screen of the view system: a picture or a painted
// view of its own drawn under it. One that lies straight on the game's scene, with nothing of
// the view system behind it, is left over from a screen that has gone.
void strayViewButtons(std::vector<Drawn> const& drawn, std::size_t firstOnShow, ui::View* glView,
    engine::Size size, std::function<void(std::string)> const& fail) {
    Box window = engine::makeRect(0, 0, size.width, size.height);
    for (std::size_t i = firstOnShow; i < drawn.size(); ++i) {
        auto const& d = drawn[i];
        auto* button = dynamic_cast<ui::Button*>(d.view);
        if (!button || !button->isEnabled() || clippedByAncestor(d, size)
            || area(intersection(d.box, window)) <= 0)
            continue;
        float x = d.box.midX();
        float y = d.box.midY();
        bool onScreenOfItsOwn = false;
        for (std::size_t k = 0; k < i && !onScreenOfItsOwn; ++k) {
            auto const& under = drawn[k];
            if (!under.view || !under.paints || under.view == glView
                || isAncestor(under.view, glView))
                continue;
            auto const& b = under.box;
            onScreenOfItsOwn = x >= b.origin.x && x <= b.origin.x + b.size.width && y >= b.origin.y
                && y <= b.origin.y + b.size.height;
        }
        if (!onScreenOfItsOwn)
            fail("the button " + buttonName(d) + " " + describe(d.box)
                + " lies on the game's scene with no screen of its own behind it");
    }
}
}

ScreenInspector::ScreenInspector(GameSession& session, std::string screen)
    : session_(session)
    , screen_(std::move(screen)) {
}

std::vector<Finding> ScreenInspector::inspect() {
    std::vector<Finding> findings;
    auto fail = [&](std::string what) { findings.push_back({screen_, std::move(what)}); };
    auto size = session_.screen();
    int width = int(size.width);
    int height = int(size.height);
    auto& director = engine::Director::sharedDirector();

    // Drawn first, so that the renderer knows which views drew something of their own.
    picture_ = session_.render();
    auto* sceneView = director.openGLView();
    Scan scan(size, sceneView ? sceneView->viewRenderer() : nullptr);
    scan.scene(director.runningScene(), true);
    for (auto* window : ui::Application::sharedApplication().windows())
        if (window && !window->isHidden())
            scan.views(window, director.openGLView());
    auto& drawn = scan.drawn;

    for (std::size_t i = 0; i < drawn.size(); ++i) {
        auto const& d = drawn[i];
        std::string text = d.node
            ? textOf(d.node)
            : (dynamic_cast<ui::Label*>(d.view) ? dynamic_cast<ui::Label*>(d.view)->text()
                                                : std::string());
        if (text.find_first_not_of(" \n\t") == std::string::npos)
            continue;
        if (d.node) {
            // A label inside another label's text (a bitmap font's letters) is the text itself.
            if (auto* parentText = d.node->parent(); parentText && !textOf(parentText).empty())
                continue;
        }
        if (auto* rgba = dynamic_cast<engine::RGBAProtocol*>(d.node); rgba && rgba->opacity() < 16)
            continue;
        // A greyed-out button of the interface is inactive: its grey text is meant to fade.
        if (auto* button = dynamic_cast<engine::RGBAProtocol*>(d.node ? d.node->parent() : nullptr);
            button && interfaceButton(d.node->parent())
            && button->color() == engine::Color3B {128, 128, 128})
            continue;
        // So is the title of a disabled view button (the prize wheel's "Spin!" with no token).
        if (disabledButtonTitle(d.view))
            continue;
        // A row scrolled partly or wholly out of its clipping view is not on show.
        if (clippedByAncestor(d, size))
            continue;
        std::string name = d.name;
        Box onScreen = intersection(d.box, engine::makeRect(0, 0, size.width, size.height));
        if (area(onScreen) <= 0)
            continue;

        // Everything drawn after the text, except what contains it.
        auto* glView = director.openGLView();
        auto contains = [&](Drawn const& later) {
            return (later.node && isAncestor(later.node, d.node))
                || (later.view && isAncestor(later.view, d.view))
                || (d.node && later.view
                    && (later.view == glView || isAncestor(later.view, glView)))
                || (d.node && later.node && isAncestor(d.node, later.node))
                || (d.view && later.view && isAncestor(d.view, later.view));
        };
        std::optional<Hidden> above;
        above.emplace();
        for (std::size_t j = i + 1; j < drawn.size(); ++j)
            if (!contains(drawn[j]))
                above->hide(drawn[j]);
        graphics::Image shown = session_.render();
        graphics::Image hidden;
        {
            TextHidden off(d);
            hidden = session_.render();
        }
        Pixels region = clampTo(onScreen, width, height);
        int strongest = 0;
        for (int y = region.y0; y < region.y1; ++y)
            for (int x = region.x0; x < region.x1; ++x)
                strongest = std::max(strongest, difference(shown.pixel(x, y), hidden.pixel(x, y)));
        ++checked_;
        if (strongest < 12) {
            fail(name + ": the text does not show at all (contrast 1.00:1)");
            continue;
        }
        // The glyphs: pixels that change by at least half the most any changes. The text's
        // colour is what the most changed pixels show (edge pixels only blend it with what is
        // behind); the figure is its contrast against what is behind each glyph pixel, reached
        // by four glyph pixels in five.
        std::vector<std::pair<int, int>> glyphs;
        Box glyphBox {};
        bool anyGlyph = false;
        double sums[3] = {0, 0, 0};
        int solid = 0;
        for (int y = region.y0; y < region.y1; ++y) {
            for (int x = region.x0; x < region.x1; ++x) {
                auto on = shown.pixel(x, y);
                int change = difference(on, hidden.pixel(x, y));
                if (change * 4 >= strongest) {
                    Box px = engine::makeRect(float(x), float(y), 1, 1);
                    glyphBox = anyGlyph ? unite(glyphBox, px) : px;
                    anyGlyph = true;
                }
                if (change * 2 >= strongest)
                    glyphs.push_back({x, y});
                if (change * 10 >= strongest * 9) {
                    sums[0] += on.r;
                    sums[1] += on.g;
                    sums[2] += on.b;
                    ++solid;
                }
            }
        }
        graphics::Rgba ink {std::uint8_t(sums[0] / solid + 0.5),
            std::uint8_t(sums[1] / solid + 0.5), std::uint8_t(sums[2] / solid + 0.5), 255};
        auto behind = behindOutlinedText(session_, d);
        graphics::Image const& ground = behind ? *behind : hidden;
        std::vector<double> figures;
        for (auto [x, y] : glyphs)
            figures.push_back(contrast(ink, ground.pixel(x, y)));
        std::sort(figures.begin(), figures.end());
        double figure = figures[figures.size() / 5];
        contrasts_[name] = figure;
        float points = pointSize(d);
        double needed = points >= 18 ? 3.0 : 4.5;
        if (figure + 1e-9 < needed) {
            char pt[32];
            std::snprintf(pt, sizeof pt, "%.0f pt", points);
            fail(name + ": contrast " + ratio(figure) + " (" + pt + ", needs " + ratio(needed)
                + ")");
        }

        // Inside its panel and its own box.
        std::string panelName;
        Box panel = panelOf(d, drawn, size, panelName);
        Box inside = intersection(glyphBox, panel.insetBy(-1.5f, -1.5f));
        if (area(inside) + 0.5f < area(glyphBox))
            fail(name + ": the text " + describe(glyphBox) + " runs out of " + panelName);
        if (auto cut = cutByOwnBox(d); !cut.empty())
            fail(name + ": " + cut);
        // Glyphs on the outermost pixels of the window run on past its edge.
        if (glyphBox.origin.x <= 0 || glyphBox.origin.y <= 0
            || glyphBox.origin.x + glyphBox.size.width >= float(width)
            || glyphBox.origin.y + glyphBox.size.height >= float(height))
            fail(name + ": the text " + describe(glyphBox) + " is cut by the window's edge");
        // A text on a plate (a count on its badge, a balance on its bar) stays on it.
        if (auto plate = plateOf(i, glyphBox, panel, drawn); plate < drawn.size()) {
            Box on = intersection(glyphBox, drawn[plate].box.insetBy(-1.5f, -1.5f));
            if (area(on) + 0.5f < area(glyphBox))
                fail(name + ": the text " + describe(glyphBox) + " runs off its plate "
                    + drawn[plate].name + " " + describe(drawn[plate].box));
        }

        // With everything drawn, the glyphs still show.
        above.reset();
        graphics::Image const& full = picture_;
        int changed = 0;
        for (auto [x, y] : glyphs)
            changed += difference(full.pixel(x, y), shown.pixel(x, y)) > 24;
        if (changed * 10 > int(glyphs.size())) {
            // Whether the glyphs change when only that (with what it holds) is drawn above.
            auto drawsOver = [&](std::size_t k) {
                auto const& over = drawn[k];
                auto related = [&](Drawn const& x) {
                    return (x.node && over.node
                               && (x.node == over.node || isAncestor(x.node, over.node)
                                   || isAncestor(over.node, x.node)))
                        || (x.view && over.view
                            && (x.view == over.view || isAncestor(x.view, over.view)
                                || isAncestor(over.view, x.view)));
                };
                graphics::Image with;
                {
                    Hidden others;
                    for (std::size_t j = i + 1; j < drawn.size(); ++j)
                        if (!contains(drawn[j]) && !related(drawn[j]))
                            others.hide(drawn[j]);
                    with = session_.render();
                }
                int changedHere = 0;
                for (auto [x, y] : glyphs)
                    changedHere += difference(with.pixel(x, y), shown.pixel(x, y)) > 24;
                return changedHere * 10 > int(glyphs.size());
            };
            // What is drawn above, over the text.
            std::string cover;
            bool behindScreen = false;
            for (std::size_t j = i + 1; j < drawn.size(); ++j) {
                auto const& later = drawn[j];
                if (!later.paints || contains(later)
                    || area(intersection(later.box, glyphBox)) <= 0)
                    continue;
                // A dimmer or a panel over most of the screen, or an alert (which takes every
                // touch until it is answered), drawn over the glyphs: the text belongs to the
                // screen behind. A large picture clear where the text is does not hide it.
                if (area(later.box) >= 0.55f * size.width * size.height || inAlert(later.view)) {
                    if (drawsOver(j)) {
                        behindScreen = true;
                        break;
                    }
                    continue;
                }
                if (cover.empty() && drawsOver(j))
                    cover = later.name + " " + describe(later.box);
            }
            if (behindScreen) {
                --checked_;
                findings.erase(
                    std::remove_if(findings.begin(), findings.end(),
                        [&](Finding const& f) { return f.what.rfind(name + ":", 0) == 0; }),
                    findings.end());
                continue;
            }
            char share[32];
            std::snprintf(share, sizeof share, "%d%%", changed * 100 / int(glyphs.size()));
            fail(name + ": " + share + " of the text is covered by "
                + (cover.empty() ? std::string("something drawn above it") : cover));
        }
    }

    Box window = engine::makeRect(0, 0, size.width, size.height);
    // A backdrop (a room, a dimmer, a screen of its own) covers most of the window: what is
    // drawn before it belongs to the screen behind.
    auto backdrop = [&](Drawn const& d) {
        return d.paints && !fadedOut(d)
            && area(intersection(d.box, window)) >= 0.55f * area(window);
    };
    // A screen of the view system over the window (a presented screen, a movie) hides
    // everything drawn before it, the game's scene and the views over it: none of that is on
    // show or takes a touch.
    std::size_t firstOnShow = 0;
    for (std::size_t k = 0; k < drawn.size(); ++k) {
        auto* view = drawn[k].view;
        if (view && view != director.openGLView() && !isAncestor(view, director.openGLView())
            && backdrop(drawn[k]))
            firstOnShow = k;
    }

    // Touch areas of buttons.
    std::vector<TouchArea> areas;
    for (auto const& d : drawn) {
        if (auto* item = dynamic_cast<engine::MenuItem*>(d.node); item && item->isEnabled()) {
            auto* menu = dynamic_cast<engine::Menu*>(item->parent());
            if (!menu)
                continue;
            auto r = item->rect();
            auto t = menu->nodeToWorldTransform();
            Box world = t.apply(r);
            Box box
                = engine::makeRect(world.origin.x, size.height - world.origin.y - world.size.height,
                    world.size.width, world.size.height);
            std::string label;
            for (auto& child : item->children())
                if (!textOf(child.get()).empty())
                    label = " " + shortText(textOf(child.get()));
            areas.push_back({box, "menu item" + label + " " + describe(box)});
        }
    }
    // A screen of the view system over the whole scene, or an alert, takes every touch: the
    // scene's buttons behind it do not count.
    bool viewsInFront = std::any_of(drawn.begin(), drawn.end(), [&](Drawn const& d) {
        return d.view && d.view != director.openGLView()
            && ((d.paints && area(d.box) >= 0.55f * size.width * size.height)
                || dynamic_cast<ui::AlertView*>(d.view));
    });
    if (viewsInFront)
        areas.clear();
    // An alert takes every touch until it is answered: only its own buttons count then.
    bool alertShown
        = std::any_of(drawn.begin(), drawn.end(), [](Drawn const& d) { return inAlert(d.view); });
    for (std::size_t i = firstOnShow; i < drawn.size(); ++i) {
        auto const& d = drawn[i];
        if (alertShown && !inAlert(d.view))
            continue;
        if (auto* button = dynamic_cast<ui::Button*>(d.view);
            button && button->isEnabled() && button->isUserInteractionEnabled()) {
            std::string title = button->currentTitle();
            areas.push_back({d.box,
                "button" + (title.empty() ? std::string() : " " + shortText(title)) + " "
                    + describe(d.box)});
        }
    }
    auto* interface = viewsInFront ? nullptr : game::GameGlobals::shared().interface.get();
    if (interface) {
        for (int slot = 0; slot < game::Interface::buttonSlots; ++slot) {
            auto* sprite = interface->button(slot);
            if (!sprite)
                continue;
            auto it = std::find_if(
                drawn.begin(), drawn.end(), [sprite](Drawn const& x) { return x.node == sprite; });
            if (it == drawn.end())
                continue;
            std::string label;
            for (auto& child : sprite->children())
                if (!textOf(child.get()).empty())
                    label = " " + shortText(textOf(child.get()));
            areas.push_back({it->box, "button" + label + " " + describe(it->box)});
        }
    }
    // Buttons wholly off the screen take no touches.
    areas.erase(
        std::remove_if(areas.begin(), areas.end(),
            [&](TouchArea const& t) {
                return area(intersection(t.box, engine::makeRect(0, 0, size.width, size.height)))
                    <= 0;
            }),
        areas.end());
    for (std::size_t a = 0; a < areas.size(); ++a)
        for (std::size_t b = a + 1; b < areas.size(); ++b) {
            Box overlap = intersection(areas[a].box.insetBy(1, 1), areas[b].box.insetBy(1, 1));
            if (area(overlap) > 0)
                fail("the touch areas of " + areas[a].name + " and " + areas[b].name + " overlap");
        }

    // Everything on show lies inside the window: a picture partly on the screen is cut by its
    // edge (one wholly off the screen waits to slide in). A text is held to its glyphs above.
    for (std::size_t i = firstOnShow; i < drawn.size(); ++i) {
        auto const& d = drawn[i];
        if (!d.paints || fadedOut(d) || clippedByAncestor(d, size) || !textOf(d.node).empty()
            || dynamic_cast<ui::Label*>(d.view) || inTabBar(d.node) || inScrollingStrip(d.node)
            || moving(d.node))
            continue;
        Box on = intersection(d.box, window);
        if (area(on) <= 0 || backdrop(d))
            continue;
        Box inner = d.box.insetBy(2, 2);
        if (area(intersection(inner, window)) + 0.5f < area(inner))
            fail(d.name + " " + describe(d.box) + " is cut by the window's edge");
    }

    // Buttons stay off the panels they are not part of. The buttons: menu items, view buttons
    // and the interface's own; a panel: a picture that holds a text or a button, smaller than
    // a backdrop. A button drawn over another panel, or a panel drawn over a button with no
    // backdrop between them (a dialog over its dimmer is a screen of its own), overlap.
    std::vector<std::size_t> buttons;
    std::set<engine::SceneNode*> interfaceSprites;
    if (auto* hud = game::GameGlobals::shared().interface.get()) {
        for (int slot = 0; slot < game::Interface::buttonSlots; ++slot)
            interfaceSprites.insert(hud->button(slot));
        for (auto* sprite : {hud->pauseButton(), hud->helpButton(), hud->nextDayButton()})
            interfaceSprites.insert(sprite);
        if (auto* dialog = hud->purchaseDialog())
            for (auto* sprite :
                {dialog->buttonOK(), dialog->buttonCancel(), dialog->buttonPoints()})
                interfaceSprites.insert(sprite);
        if (auto* report = hud->questReport())
            interfaceSprites.insert(report->buttonOK());
        interfaceSprites.erase(nullptr);
    }
    for (std::size_t i = firstOnShow; i < drawn.size(); ++i) {
        auto const& d = drawn[i];
        if (fadedOut(d) || clippedByAncestor(d, size) || area(intersection(d.box, window)) <= 0)
            continue;
        auto* item = dynamic_cast<engine::MenuItem*>(d.node);
        auto* button = dynamic_cast<ui::Button*>(d.view);
        if ((item && item->isEnabled()) || (button && button->isEnabled())
            || interfaceSprites.count(d.node))
            buttons.push_back(i);
    }
    std::vector<bool> panel(drawn.size(), false);
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        bool content = std::find(buttons.begin(), buttons.end(), i) != buttons.end()
            || !textOf(drawn[i].node).empty() || dynamic_cast<ui::Label*>(drawn[i].view);
        if (!content)
            continue;
        for (std::size_t k = 0; k < drawn.size(); ++k)
            if (k != i && holds(drawn[k], drawn[i]) && isPicture(drawn[k]) && !backdrop(drawn[k]))
                panel[k] = true;
    }
    for (std::size_t b : buttons) {
        for (std::size_t p = 0; p < drawn.size(); ++p) {
            if (!panel[p] || p == b || holds(drawn[p], drawn[b]) || holds(drawn[b], drawn[p]))
                continue;
            // Two buttons are weighed by their touch areas above.
            if (std::find(buttons.begin(), buttons.end(), p) != buttons.end())
                continue;
            Box overlap = intersection(drawn[b].box.insetBy(2, 2), drawn[p].box.insetBy(2, 2));
            if (area(overlap) <= 0)
                continue;
            std::size_t from = std::min(b, p);
            std::size_t to = std::max(b, p);
            bool screenBetween = false;
            for (std::size_t k = from + 1; k < to && !screenBetween; ++k)
                screenBetween = backdrop(drawn[k]);
            if (screenBetween)
                continue;
            fail("the button " + buttonName(drawn[b]) + " " + describe(drawn[b].box)
                + (b > p ? " is drawn over the panel " : " lies under the panel ") + drawn[p].name
                + " " + describe(drawn[p].box));
        }
    }
    overlappingDialogs(drawn, buttons, fail);
    strayViewButtons(drawn, firstOnShow, director.openGLView(), size, fail);
    return findings;
}

// --- the contact sheet ---

bool writeContactSheet(
    std::vector<std::filesystem::path> const& folders, std::filesystem::path const& sheet) {
    std::vector<std::filesystem::path> pictures;
    for (auto const& folder : folders) {
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error))
            continue;
        std::vector<std::filesystem::path> found;
        for (auto const& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.path().extension() == ".png")
                found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        pictures.insert(pictures.end(), found.begin(), found.end());
    }
    if (pictures.empty())
        return false;
    constexpr int cellWidth = 480;
    constexpr int cellHeight = 360;
    constexpr int caption = 22;
    constexpr int columns = 4;
    int rows = int((pictures.size() + columns - 1) / columns);
    cairo_surface_t* target = cairo_image_surface_create(
        CAIRO_FORMAT_RGB24, columns * cellWidth, rows * (cellHeight + caption));
    cairo_t* cr = cairo_create(target);
    auto captionFont = graphics::Font::boldSystemFontOfSize(15);
    cairo_set_source_rgb(cr, 0.18, 0.18, 0.2);
    cairo_paint(cr);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        double x = double(i % columns) * cellWidth;
        double y = double(i / columns) * (cellHeight + caption);
        cairo_surface_t* picture = cairo_image_surface_create_from_png(pictures[i].c_str());
        if (cairo_surface_status(picture) == CAIRO_STATUS_SUCCESS) {
            double w = cairo_image_surface_get_width(picture);
            double h = cairo_image_surface_get_height(picture);
            double k = std::min((cellWidth - 8) / w, (cellHeight - 8) / h);
            cairo_save(cr);
            cairo_translate(cr, x + (cellWidth - w * k) / 2, y + 4);
            cairo_scale(cr, k, k);
            cairo_set_source_surface(cr, picture, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        cairo_surface_destroy(picture);
        std::string name
            = pictures[i].parent_path().filename().string() + " " + pictures[i].stem().string();
        // The name in the game's own bold type: cairo's toy fonts would go through fontconfig,
        // whose patterns cairo keeps for good.
        ui::GraphicsContext label({float(cellWidth), float(caption)});
        label.setFillColor(ui::Color::whiteColor());
        label.drawTextAtPoint(name, {8, 2}, captionFont.get());
        cairo_set_source_surface(cr, cairo_get_target(label.cairo()), x, y + cellHeight);
        cairo_paint(cr);
    }
    cairo_destroy(cr);
    // The devices' runs may write the sheet at the same time: each writes its own file and
    // moves it into place.
    auto temporary = sheet;
    temporary += "." + std::to_string(::getpid()) + ".part";
    bool written = cairo_surface_write_to_png(target, temporary.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(target);
    std::error_code error;
    if (written)
        std::filesystem::rename(temporary, sheet, error);
    return written && !error;
}

}
