#pragma once

#include <base/Ref.hpp>
#include <engine/Geometry.hpp>
#include <foundation/Clock.hpp>
#include <graphics/Image.hpp>
#include <graphics/Surface.hpp>
#include <support/TempDir.hpp>

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class SceneNode;
}
namespace ui {
class View;
class Window;
}
namespace game {
class QuillabyAppDelegate;
}

namespace test {

// The real game in this process, as the program runs it off-screen: the generated bundle, a
// fresh sandbox, an off-screen surface of the phone's (or the tablet's) screen at one pixel
// a point, the application delegate launched, and play on simulated time, 1/60 s a frame.
class GameSession {
public:
    explicit GameSession(bool pad);
    ~GameSession();
    GameSession(GameSession const&) = delete;
    GameSession& operator=(GameSession const&) = delete;

    bool pad() const { return pad_; }
    engine::Size screen() const {
        return pad_ ? engine::Size {1024, 768} : engine::Size {480, 320};
    }

    // Play for count sixtieths of a second: the window's layout, the run loop.
    void frames(int count);
    // Frames until the condition holds, at most limit; false when it never did.
    bool frameUntil(std::function<bool()> const& condition, int limit = 900);
    // A tap at a point of the screen (points from the top-left), and a few frames after it.
    void tap(float x, float y);
    // The title's tap, to the main menu; false when the menu never came. The title takes it
    // once the loading that threads do for it is done, which a loaded machine can hold back: a
    // tap not taken is given again.
    bool tapTheTitle();
    // A tap on the middle of a node of the scene.
    void tapNode(engine::SceneNode* node);
    // Where a node's picture lies on the screen (points from the top-left).
    engine::Rect screenBox(engine::SceneNode* node) const;
    // A tap on the middle of the visible view button of that title; false when there is none.
    bool tapButton(std::string const& title);

    ui::Window* window() const;
    // Draws what is on the screen now, without moving play on, and reads it back (rows from
    // the top, one pixel a point).
    graphics::Image render() const;

    std::filesystem::path home() const { return dir_ / "home"; }

private:
    bool pad_;
    TempDir dir_;
    std::string previousBundle_;
    std::unique_ptr<foundation::ScopedManualClock> clock_;
    base::Ref<graphics::Surface> surface_;
    std::unique_ptr<game::QuillabyAppDelegate> delegate_;
    // The process's terminate handler before the launch.
    std::terminate_handler previousTerminate_;
    bool coarse_ {false};
    // The director's frame interval in the catalogue's runs.
    static constexpr double frameStep = 1.0 / 15;
};

// One finding on one screen: a text that does not read, does not fit or is covered, or a
// button whose touch area another button covers.
struct Finding {
    std::string screen;
    std::string what;
};

// The checks of one screen. Every visible text of the scene (labels) and of the view system
// (labels of views) is drawn hidden and shown, with everything drawn above it hidden too:
// the pixels that change are its glyphs, and the contrast of the shown pixels against the
// hidden ones is the figure (a text outlined in another colour is hidden by drawing its fill
// in the outline's colour, so its glyphs are its fill; the fill is weighed against what is
// behind the whole text, its outline left out). The figure is the contrast that four glyph pixels
// in five reach; it must be 4.5:1, or 3:1 for text of 18 points or more. The glyphs must lie inside
// the text's panel (its nearest ancestor with a picture, else the screen), within the text's
// own box, and on its plate when it is drawn on one (a picture beside it in its parent, drawn
// before it, under half its glyphs or more, smaller than the panel); with everything drawn, the
// glyphs must still show (a text that a dimmer or a panel over most of the screen draws over
// belongs to the screen behind and is left out; one clear where the text is does not count). The
// touch areas of buttons (menu items, the interface's
// buttons, view buttons) must not overlap. Everything on show lies inside the window: a picture
// partly on the screen is cut by its edge, a text's glyphs do not reach its outermost pixels.
// A button stays off the panels (pictures that hold a text or a button) it is not part of,
// unless a backdrop lies between the two. Two dialogs (pictures that hold a button of their
// own) are not on show at once with one peeking out from under the other, whatever lies
// between them. A button of the view system lies on a screen of the view system, not straight
// on the game's scene.
class ScreenInspector {
public:
    ScreenInspector(GameSession& session, std::string screen);

    std::vector<Finding> inspect();
    // The picture of the screen as drawn, for the contact sheet.
    graphics::Image const& picture() const { return picture_; }
    // How many texts were checked.
    int textsChecked() const { return checked_; }
    // The contrast each text checked reached, by its name ("label \"Day Report\"").
    std::map<std::string, double> const& contrasts() const { return contrasts_; }

private:
    GameSession& session_;
    std::string screen_;
    graphics::Image picture_;
    int checked_ {0};
    std::map<std::string, double> contrasts_;
};

// The contact sheet: every picture of a folder (and its neighbour folders listed), scaled to
// fit cells of a grid, with the picture's name under it, written as one PNG.
bool writeContactSheet(
    std::vector<std::filesystem::path> const& folders, std::filesystem::path const& sheet);

}
