#pragma once

#include <base/Object.hpp>
#include <base/Ref.hpp>
#include <base/Value.hpp>
#include <foundation/Timer.hpp>
#include <foundation/URLConnection.hpp>
#include <graphics/Geometry.hpp>
#include <graphics/Image.hpp>
#include <media/MovieMakingThread.hpp>
#include <media/MovieReader.hpp>
#include <ui/Forward.hpp>
#include <ui/View.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace media {
class MovieDecoder;
class MovieSoundOutput;
class PreparedMovieProcess;
}

namespace ui {

// The movie player's states and settings, numbered as the platform numbers them.
enum class MoviePlaybackState {
    Stopped = 0,
    Playing = 1,
    Paused = 2,
    Interrupted = 3,
    SeekingForward = 4,
    SeekingBackward = 5,
};

struct MovieLoadState {
    static constexpr unsigned Unknown = 0;
    static constexpr unsigned Playable = 1;
    static constexpr unsigned PlaythroughOK = 2;
    static constexpr unsigned Stalled = 4;
};

enum class MovieFinishReason {
    PlaybackEnded = 0,
    PlaybackError = 1,
    UserExited = 2,
};

enum class MovieControlStyle {
    None = 0,
    Embedded = 1,
    Fullscreen = 2,
};

enum class MovieControlMode {
    Default = 0,
    VolumeOnly = 1,
    Hidden = 2,
};

enum class MovieScalingMode {
    None = 0,
    AspectFit = 1,
    AspectFill = 2,
    Fill = 3,
};

enum class MovieSourceType {
    Unknown = 0,
    File = 1,
    Streaming = 2,
};

// Shows a movie's current picture, scaled into its bounds as the player's scaling mode
// says, over black; nothing before the first picture. Made by the player.
//
// The mode places the movie's natural size (its pixels counted as points) in the bounds; the
// picture fills that place whatever its own size, its edges on whole pixels. A picture whose
// size is the place's in pixels (pictureSize, which the player asks the decoder for) is drawn
// 1:1; one of another size (the movie's own where that is smaller, or one decoded before the
// view changed size) is scaled into it.
class MoviePictureView : public View {
public:
    static base::Ref<MoviePictureView> create();

    // The picture on show; a picture kept packed is unpacked first.
    graphics::Image const& picture() const;
    bool hasPicture() const { return !picture_.isEmpty() || packed_.width > 0; }
    void setPicture(graphics::Image picture);
    // Shows picture and answers the one it replaces, whose pixels the caller may reuse.
    graphics::Image replacePicture(graphics::Image picture);
    // Shows picture, kept at three bytes a pixel where it is opaque B, G, R, X with every X at
    // 255 (a movie's picture): a picture that may wait long before it is drawn (a parked
    // player's). Drawn 1:1 on whole pixels, it is drawn from that, the same pixels as picture's;
    // any other drawing, or picture(), unpacks it whole first (the same bytes). Any other
    // picture is kept as it is. Replaced, a packed picture answers none.
    void setPictureKeptPacked(graphics::Image picture);
    // Whether the picture on show is kept packed (not asked for, nor drawn but 1:1).
    bool isPicturePacked() const { return packed_.width > 0; }
    // Whether the picture on show has been drawn since it was set.
    bool isPictureDrawn() const { return pictureDrawn_; }
    MovieScalingMode scalingMode() const { return scalingMode_; }
    void setScalingMode(MovieScalingMode mode);
    // The movie's size in pixels, which the scaling mode places; until one is set (0 x 0),
    // the picture's own size.
    graphics::Size naturalSize() const { return naturalSize_; }
    void setNaturalSize(graphics::Size size);

    // Where the picture shows in the view's coordinates, drawn at scale pixels a point: the
    // place the scaling mode gives the natural size, its edges rounded to whole pixels.
    graphics::Rect pictureRect(float scale) const;
    // The size in pixels a picture is drawn 1:1 in pictureRect at the scale the view was last
    // drawn at (the screen's before its first drawing), never larger than the natural size
    // (the view scales up, never the decoder); 0 x 0 while the view or the natural size is
    // empty.
    media::MovieSize pictureSize() const;

    std::uint64_t contentVersion() const override { return version_; }
    void drawRect(GraphicsContext& context, graphics::Rect rect) override;
    // With a picture, every pixel of the bounds is the picture's (opaque) or the black
    // around it.
    bool drawsBoundsOpaque() const override { return hasPicture(); }

private:
    // A picture's B, G, R bytes, its X bytes (all 255) left out.
    struct Packed {
        int width {0};
        int height {0};
        graphics::Image::Pixels bgr;
    };
    void unpack() const;

    mutable graphics::Image picture_;
    mutable Packed packed_;
    MovieScalingMode scalingMode_ {MovieScalingMode::AspectFit};
    graphics::Size naturalSize_;
    // The scale the view was last drawn at; 0 before its first drawing.
    float drawnScale_ {0};
    bool pictureDrawn_ {false};
    std::uint64_t version_ {1};

    friend base::Factory;
    MoviePictureView() = default;
};

// The movie player: plays a movie file, or an http(s) URL loaded whole through the URL
// loading system, with FFmpeg's libraries (media::MovieReader and media::MovieDecoder).
// Its view shows the pictures at the movie's rate on the run loop's clock, scaled by
// the scaling mode; the sound goes to the media library's OpenAL output. Pictures and
// sound are decoded on the decoder's thread and handed over without the frame waiting
// for it; a picture's buffer goes back to the decoder once the next one replaces it on
// screen, to be converted into again, and the picture on show goes back with it when the
// player lets go of the decoder (at a stop, at other content, when the player goes): the last
// picture stays on screen after the movie ends until then. The movie's header is read when it
// loads, on a worker thread of its own, so that a movie whose header is slow to read (a large or
// hostile download, a slow disk) never holds up a frame; the load notifications come once it has
// been read. On simulated time (a manual clock: tests, off-screen runs) a frame waits, two seconds
// at most, for the picture of its moment, so that the same run shows the same pictures.
//
// The movie's clock starts when the picture it starts from is decoded, and that picture goes on
// screen as it does: until then (a decoding process slow to start, a seek) the playback time
// holds where play or the seek put it and the sound waits, so that no picture of the movie's
// start is passed over unseen. A stream that ends or fails first, or whose decoding waits on the
// clock, starts it anyway.
//
// Each movie decodes in a decoding process of its own (media::MovieReader), which belongs to the
// player. Its making (the maker's start and greeting, the copy asked of it, the movie handed to
// it) runs on the making thread (media/MovieMakingThread.hpp), and the open waits for it on its
// worker: the player's making, prepareToPlay and play return at once, and a maker that is slow,
// stopped, silent or starving costs the game no frame; the movie plays once its process is made
// (started anew, the log says why, where the maker made none in its bounds) or ends in its error.
// A player that goes while its process is being made leaves the process's end to the making
// thread. prepareToPlay starts the process and, for a file, hands it the movie at once, so that it
// opens the movie and rehearses its first picture while the header is read (prepareDecodingProcess
// starts it earlier still, before the movie is known). Prepared and not playing, the player
// decodes the movie up to the picture it will start from and no further; once that picture has
// waited a few seconds unplayed it parks: it keeps that picture on its view, lets the decoder and
// its process go, and starts a decoding process ahead (prepareDecodingProcess: a copy of the
// maker, loaded and confined, not handed the movie, so that it holds nothing of it), so that a
// movie waiting for its play (a video ad, perhaps all day) holds that one picture and an idle
// copy of the maker, while one played soon after it is prepared (the intro) plays on in the
// process that prepared it. Play from a parked picture opens the movie in the process that
// waited, that picture on show, and the process decodes from the movie's start, the parked
// picture passed over as it comes again. The clock waits at the parked picture until the picture
// is on the screen (the first look after the view drew it; at most a second for a view not drawn)
// and the next one is decoded, and then runs from the later of the play and the parked picture's
// moment on the screen when the next picture's time has not come since, else from that picture,
// shown at once (on simulated time it runs from the parked picture once the movie is
// open again, the frame waiting for the picture as ever): every picture after the parked one
// shows in turn at its time, none passed over, and the sound starts with the clock, from where it
// stands. A stop ends the process, whether the movie played or was only loaded, and so does other
// content once it has a movie and the player's end: no process waits for a movie that will not
// play. What the player lets go of (its decoder with the picture on show, its process) is torn
// down on the teardown thread (media/MovieTeardown.hpp), so that the call that lets go of it
// returns at once: the sound output's disposal, the decoding thread's end, the process's end and
// reaping and the return of the movie's pages happen there.
//
// It posts the platform's notifications, with the player as sender, on the default
// notification centre, each on a pass of the run loop after the call that caused it:
// - play (or prepareToPlay) loads: once the header is read, LoadStateDidChange (playable
//   and playthrough), ContentPreloadDidFinish and DurationAvailable; a file that does not exist or
//   is no movie ends it with PlaybackDidFinish, reason PlaybackError and an "error";
// - playing: PlaybackStateDidChange; at the end of the movie PlaybackStateDidChange
//   and PlaybackDidFinish with reason PlaybackEnded; a stream found damaged or cut
//   off ends it, when playback reaches the damage, with reason PlaybackError, and so does a
//   decoding that fails or does not answer in time (media::MovieReader's bounds), never with
//   PlaybackEnded, even when the movie's duration comes first (the step under way then decides,
//   and the movie ends once it is over, whatever steps follow it); the log gets a line of each
//   movie that fails, with why. The end
//   is the movie's duration; a movie that does not give one ends a picture's time after
//   the last picture or sound decoded, and at MovieReader::maxSeconds at the latest;
// - pause and stop change the state quietly apart from PlaybackStateDidChange; stop
//   lets go of the decoder and the picture on show and ends the decoding process, before play
//   as after, and play afterwards opens the movie again;
// - finishPlayback (the user's Done button) and failPlayback end the movie at once; a load
//   under way ends with it, so that nothing of the load follows PlaybackDidFinish, and an
//   open under way is told to stop, so that its work ends soon too.
// The user info of PlaybackDidFinish holds the reason under
// PlaybackDidFinishReasonUserInfoKey and, for errors, a dictionary with "domain",
// "code" and "localizedDescription" under "error". Main thread only.
class MoviePlayerController : public base::Object, private foundation::URLConnectionDelegate {
public:
    static constexpr char const* PlaybackDidFinishNotification
        = "MPMoviePlayerPlaybackDidFinishNotification";
    static constexpr char const* PlaybackDidFinishReasonUserInfoKey
        = "MPMoviePlayerPlaybackDidFinishReasonUserInfoKey";
    static constexpr char const* ErrorUserInfoKey = "error";
    static constexpr char const* PlaybackStateDidChangeNotification
        = "MPMoviePlayerPlaybackStateDidChangeNotification";
    static constexpr char const* LoadStateDidChangeNotification
        = "MPMoviePlayerLoadStateDidChangeNotification";
    static constexpr char const* ContentPreloadDidFinishNotification
        = "MPMoviePlayerContentPreloadDidFinishNotification";
    static constexpr char const* DurationAvailableNotification
        = "MPMovieDurationAvailableNotification";
    static constexpr char const* ScalingModeDidChangeNotification
        = "MPMoviePlayerScalingModeDidChangeNotification";
    static constexpr char const* NowPlayingMovieDidChangeNotification
        = "MPMoviePlayerNowPlayingMovieDidChangeNotification";
    static constexpr char const* WillEnterFullscreenNotification
        = "MPMoviePlayerWillEnterFullscreenNotification";
    static constexpr char const* DidEnterFullscreenNotification
        = "MPMoviePlayerDidEnterFullscreenNotification";
    static constexpr char const* WillExitFullscreenNotification
        = "MPMoviePlayerWillExitFullscreenNotification";
    static constexpr char const* DidExitFullscreenNotification
        = "MPMoviePlayerDidExitFullscreenNotification";
    static constexpr char const* ErrorDomain = "MediaPlayerErrorDomain";

    // initWithContentURL: a URL ("file://...", "http://...") or a file path.
    static base::Ref<MoviePlayerController> create(std::string contentURL);

    ~MoviePlayerController() override;

    std::string const& contentURL() const { return contentURL_; }
    // Stops the movie and takes another: NowPlayingMovieDidChange.
    void setContentURL(std::string url);

    // The view the movie shows in, made on first use, with a background view behind
    // the picture and the picture's own view above it.
    View* view();
    View* backgroundView();
    MoviePictureView* pictureView();

    // Loads the movie: starts its decoding process (a file is handed to it at once), both on the
    // making thread, and reads its header on a worker thread once the process is made. Returns
    // at once.
    void prepareToPlay();
    bool isPreparedToPlay() const { return prepared_; }
    // Starts the decoding process the player's next movie will decode in, when it has none: for
    // a movie about to be loaded whose content is not known yet (the intro, as the game loads).
    // The process is made on the making thread, and loads FFmpeg's libraries and confines itself
    // meanwhile; prepareToPlay hands it the movie. Content set before then keeps it. Returns at
    // once.
    void prepareDecodingProcess();
    // Whether the player holds a decoding process started ahead that no open has taken yet.
    bool hasDecodingProcessAhead() const { return process_ != nullptr; }
    void play();
    void pause();
    void stop();

    MoviePlaybackState playbackState() const { return state_; }
    unsigned loadState() const { return loadState_; }
    double duration() const { return prepared_ ? info_.duration : 0; }
    double currentPlaybackTime() const;
    // Moves to seconds (within the movie): the picture there shows on the next frame.
    void setCurrentPlaybackTime(double seconds);
    // The picture's size in pixels, once loaded.
    graphics::Size naturalSize() const;

    bool shouldAutoplay() const { return shouldAutoplay_; }
    void setShouldAutoplay(bool autoplay) { shouldAutoplay_ = autoplay; }
    MovieControlStyle controlStyle() const { return controlStyle_; }
    void setControlStyle(MovieControlStyle style) { controlStyle_ = style; }
    MovieControlMode movieControlMode() const { return controlMode_; }
    void setMovieControlMode(MovieControlMode mode) { controlMode_ = mode; }
    MovieScalingMode scalingMode() const { return scalingMode_; }
    void setScalingMode(MovieScalingMode mode);
    MovieSourceType movieSourceType() const { return sourceType_; }
    void setMovieSourceType(MovieSourceType type) { sourceType_ = type; }
    bool isFullscreen() const { return fullscreen_; }
    void setFullscreen(bool fullscreen, bool animated = false);
    bool useApplicationAudioSession() const { return useApplicationAudioSession_; }
    void setUseApplicationAudioSession(bool use) { useApplicationAudioSession_ = use; }

    // Ends the movie now, as the user's Done button does (UserExited) or the stream's
    // end would.
    void finishPlayback(MovieFinishReason reason = MovieFinishReason::PlaybackEnded);
    // Ends the movie now with an error, as a broken stream does.
    void failPlayback(long code, std::string description);

    // Whether a decoder is open (loaded and not stopped since).
    bool hasDecoder() const { return decoder_ != nullptr; }
    // Whether the player is parked: prepared and not played, its view showing the picture it
    // starts from, with no decoder; once played, until the movie's next picture replaces it.
    bool isParked() const { return parked_; }
    // The time in the movie of the picture on show (the parked one's while parked); -1 without
    // one.
    double shownPictureTime() const { return shownPictureTime_; }
    // The bytes of the pictures decoded and waiting to be shown: what the player holds of its
    // movie ahead of the moment (0 without a decoder).
    std::size_t decodedPictureBytes() const;
    // The most a movie loaded over the network may weigh.
    static constexpr std::size_t maximumDownloadBytes = 256u << 20;

    // Opens a movie: data when it is not null, else the file at path; null with *error set
    // when it cannot. Players call it on a worker thread, never on the main one. stop is set
    // (from the main thread) when the player no longer waits for the open, which should then
    // end soon, as media::MovieReader's open does when given it. An installed opener is given
    // no decoding process: the one the player started ahead is ended as the open starts.
    using Opener = std::function<std::unique_ptr<media::MovieReader>(std::string const& path,
        std::shared_ptr<std::vector<std::uint8_t> const> const& data, std::atomic<bool> const& stop,
        std::string* error)>;
    // The opener of the opens that start from now on (tests make an open slow with one); an
    // empty one restores the movie reader's own.
    static void setOpener(Opener opener);

private:
    struct Opening;
    struct Opened;
    struct PlayOn;

    void post(char const* name, base::Value userInfo = {});
    void load();
    // Starts reading the content's header on a worker thread; opened() takes the reader.
    void beginOpen();
    void opened(Opened result, std::string const& error);
    void cancelOpen();
    void startPlaying();
    // Runs the frame timer, and the clock from position_ once the picture there is decoded (for a
    // play from the parked picture, the one after it), played at playedAt.
    void runClock(double playedAt);
    // Starts the frame timer over, its frames from now on a frame apart.
    void restartFrames();
    void startClock(double since);
    // When a parked movie's clock runs from, the picture after the parked one decoded at next.
    double parkedClockSince(std::optional<double> next) const;
    // One frame: the picture of the moment, and the end when it has come.
    void tick();
    // A frame a moment from now (startRetry), unless one is due already: for a picture awaited.
    void tickAgainSoon();
    // A frame seconds from now, unless one is due already.
    void tickIn(double seconds);
    void setState(MoviePlaybackState state);
    void end(MovieFinishReason reason, base::Value error);
    void stopClock();
    // Takes the picture on show off the view, its buffer back to the decoder, and lets go of
    // the decoder.
    void letGoOfDecoder();
    // Prepared and not playing: once the decoder has held the picture the movie will start from
    // for a few seconds, the view keeps that picture, the decoder and its process go and a
    // process is started ahead, so that a movie waiting for its play (a video ad waiting for its
    // show, perhaps all day) holds one picture and an idle process. Play opens the movie in it and
    // plays on from the picture.
    void parkOnceReady();
    void stopParking();
    // The view no longer shows the parked picture as the one the movie starts from.
    void unpark();
    bool parkedPictureShown();
    void playOnFromParked();
    // Asks the decoder for pictures at the size the view shows them at, when it changed.
    void askForPictureSize();
    void cancelDownload();
    std::string localPath() const;
    bool isRemote() const;

    void didReceiveResponse(foundation::URLConnection&, foundation::URLResponse const&) override;
    void didReceiveData(foundation::URLConnection&, base::Bytes const&) override;
    void connectionDidFinishLoading(foundation::URLConnection&) override;
    void didFailWithError(foundation::URLConnection&, foundation::URLError const&) override;

    std::string contentURL_;
    base::Ref<View> view_;
    base::Ref<View> backgroundView_;
    base::Ref<MoviePictureView> pictureView_;
    base::Ref<foundation::Timer> endTimer_;
    base::Ref<foundation::Timer> frameTimer_;
    // The next look for the picture that starts the clock while it waits for it, or the frame at
    // the time of the one after the parked picture.
    base::Ref<foundation::Timer> startTimer_;
    // The looks for the first picture of a movie prepared and not playing, until it parks, and
    // when they first found it decoded (-1: not yet).
    base::Ref<foundation::Timer> parkTimer_;
    double parkReadySince_ {-1};
    std::unique_ptr<media::MovieDecoder> decoder_;
    // The game's maker of decoding processes, held from the player's making to its end (and by
    // an open under way), so that each of its movies' processes is a copy of it. Taken and let go
    // on the making thread, as the player's process is made there.
    std::shared_ptr<media::MakerHoldOnMakingThread> makerHold_;
    // The decoding process started ahead of the open (made on the making thread), until the open
    // takes it.
    std::unique_ptr<media::PreparedMovieProcess> process_;
    // The picture size the decoder was last asked for.
    media::MovieSize pictureSize_;
    media::MovieInfo info_;
    // A network movie's bytes, once loaded.
    std::shared_ptr<std::vector<std::uint8_t> const> data_;
    base::Ref<foundation::URLConnection> connection_;
    // The open under way, if any.
    std::shared_ptr<Opening> opening_;
    std::vector<std::uint8_t> download_;
    bool downloadFailed_ {false};
    MoviePlaybackState state_ {MoviePlaybackState::Stopped};
    unsigned loadState_ {MovieLoadState::Unknown};
    // Where the movie stands while not playing, and the clock when playing began.
    double position_ {0};
    double playingSince_ {0};
    // Whether the clock, playing, still holds at position_ for the picture of that moment; and
    // when the play came: a play from the parked picture runs the clock from then once the
    // picture after it is decoded in time.
    bool clockWaits_ {false};
    double playedAt_ {-1};
    // When the parked picture was first seen on the screen after the play (-1: not yet): the
    // movie moves on from it a picture's time after that at the earliest.
    double parkedShownAt_ {-1};
    // Whether the view shows the picture a parked movie starts from, taken from the decoder before
    // it went; and that picture's time: the movie opened again decodes it again on its way to the
    // next, which replaces it.
    bool parked_ {false};
    double parkedPictureTime_ {-1};
    double shownPictureTime_ {-1};
    // The decoder's steps taken when playback reached the movie's end while a step was under way:
    // once that step is over the movie ends, whatever steps follow it.
    std::optional<std::uint64_t> endStep_;
    // Counts content changes, so that a load under way for old content is dropped.
    unsigned content_ {0};
    bool preparing_ {false};
    bool prepared_ {false};
    bool playRequested_ {false};
    bool shouldAutoplay_ {true};
    bool fullscreen_ {false};
    bool useApplicationAudioSession_ {true};
    MovieControlStyle controlStyle_ {MovieControlStyle::Embedded};
    MovieControlMode controlMode_ {MovieControlMode::Default};
    MovieScalingMode scalingMode_ {MovieScalingMode::AspectFit};
    MovieSourceType sourceType_ {MovieSourceType::Unknown};

    friend base::Factory;

    explicit MoviePlayerController(std::string contentURL);
};

}
