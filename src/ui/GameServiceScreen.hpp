#pragma once

#include <ui/Label.hpp>
#include <ui/ViewController.hpp>

#include <string>
#include <vector>

namespace ui {

// The game service's own full-screen page: a title bar with a "Done" button over a
// list of lines, one per entry the service keeps for the signed-in player: its name on
// the left and, when it has one, its value (a score, a percent) at the right. The
// subclasses (the leaderboard and achievement screens) give the title and the lines
// and tell their delegate when the player is done. Main thread only.
class GameServiceScreen : public ViewController {
public:
    struct Line {
        std::string text;
        // Shown right-aligned on the line; none when empty.
        std::string value;
    };

    void loadView() override;
    // The lines as last shown (read when the view loads and each time it appears), each
    // as "text: value", or its text alone when it has no value.
    std::vector<std::string> lines() const;
    // What the "Done" button does: tells the delegate, which dismisses the screen.
    virtual void done() = 0;

    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) override;
    void viewWillAppear(bool animated) override;

protected:
    GameServiceScreen() = default;
    virtual std::string screenTitle() const = 0;
    virtual std::vector<Line> currentLines() const = 0;

private:
    void showLines();

    std::vector<Line> lines_;
    std::vector<base::Ref<Label>> rows_;
};

}
