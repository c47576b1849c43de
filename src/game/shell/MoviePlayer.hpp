#pragma once

#include <base/Forward.hpp>
#include <base/Ref.hpp>
#include <base/WeakRef.hpp>
#include <foundation/NotificationCenter.hpp>
#include <ui/Application.hpp>
#include <ui/Button.hpp>
#include <ui/MoviePlayerViewController.hpp>

#include <functional>
#include <string>

namespace game {

// The one movie player of the program: plays a file of the bundle full screen in the
// key window with an optional overlay above it, and calls a callback when the movie
// ends. While the controls are enabled it turns the status bar to landscape and
// restores it when the player goes. One per process once made; main thread.
class MoviePlayer final : public base::Object {
public:
    // A shared instance, made on first use.
    static MoviePlayer& sharedManager();
    // Removes the player and forgets the callback (tests).
    static void resetSharedManager();

    ~MoviePlayer() override;

    // Makes the player for the file, or gives the existing one the new file (the same file
    // again changes nothing).
    void setContentPath(std::string const& path);
    // Has the player start the decoding process its movie will play in, before the movie is
    // known (the intro, as the game loads), making the player when there is none: the process
    // loads FFmpeg's libraries and confines itself meanwhile. The player's: it goes with it.
    void prepareDecodingProcess();
    // Loads the movie ahead of play: its decoding process is handed it and opens it.
    void prepareToPlay();
    // The view shown above the movie (not retained).
    void setOverlayView(ui::View* view) { _overlayView = view; }
    void removeOverlayView();
    void enableController(bool enable) { _bEnableController = enable; }
    void play();
    void stop();
    // Puts the player's view, and the overlay above it, over the key window.
    void updateOrientation();
    void removePlayer();
    void setMovieFinishedCallBack(std::function<void()> callback) {
        callback_ = std::move(callback);
    }
    void removeMovieFinishedCallBack() { callback_ = {}; }

    ui::MoviePlayerController* player() const { return _pMoviePlayerController.get(); }
    ui::View* overlayView() const { return _overlayView.get(); }

private:
    friend base::Factory;
    MoviePlayer();

    void movieFinishedCallback();

    base::Ref<ui::MoviePlayerViewController> _pMoviePlayerViewController;
    base::Ref<ui::MoviePlayerController> _pMoviePlayerController;
    base::WeakRef<ui::View> _overlayView;
    bool _bEnableController {true};
    bool _bChangedOrientation {false};
    ui::InterfaceOrientation _originalOrientation {ui::InterfaceOrientation::LandscapeRight};
    std::function<void()> callback_;
    foundation::ObservationToken finished_;
};

// The intro movie's screen: presented modally, it plays the movie over the game with a
// Skip button in its lower right corner and dismisses itself when the movie ends or is
// skipped, calling its finish callback once. The game skips the intro and shows it only
// when asked to on the command line ("--intro"). Main thread.
class MoviePlayerViewController : public ui::ViewController {
public:
    static base::Ref<MoviePlayerViewController> create();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void playMovie();
    void playMoiveDidFinished();
    // Called once, when the movie ends.
    void setMovieFinishedCallBack(std::function<void()> callback) {
        callback_ = std::move(callback);
    }
    // Ends the movie, only while it plays.
    void skipOnClick();
    bool isPlaying() const { return _isPlaying; }
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;
    // The Skip button (skipOnClick), once the view is loaded.
    ui::Button* skipButton() const { return skipButton_.get(); }

protected:
    friend base::Factory;
    MoviePlayerViewController();
    ~MoviePlayerViewController() override;

private:
    bool bCanRotate {true};
    std::function<void()> callback_;
    bool _isPlaying {false};
    bool _failedBeforePlay {false};
    base::Ref<ui::Button> skipButton_;
};

// The command line's request to play the intro movie when the game starts, before the
// title: the intro screen is otherwise never shown. Main thread.
class IntroMovieRequest {
public:
    IntroMovieRequest() = delete;

    // "--intro": true, and the request is recorded. Anything else: false.
    static bool parseArgument(char const* argument);
    static constexpr char const* usage
        = "  --intro             play the intro movie before the title (its Skip button\n"
          "                      ends it early)\n";
    static bool isRequested();
    static void setRequested(bool requested);
};

}
