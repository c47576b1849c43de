#include <base/Log.hpp>
#include <foundation/AwaitedWork.hpp>
#include <foundation/Clock.hpp>
#include <foundation/NotificationCenter.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Thread.hpp>
#include <media/MemoryPages.hpp>
#include <media/MovieDecoder.hpp>
#include <media/MoviePicturePool.hpp>
#include <media/MovieTeardown.hpp>
#include <media/PreparedMovieProcess.hpp>
#include <ui/Color.hpp>
#include <ui/GraphicsContext.hpp>
#include <ui/ImageView.hpp>
#include <ui/MoviePlayerController.hpp>
#include <ui/Screen.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>
#include <utility>

#include <sys/mman.h>

namespace ui {

namespace {

double now() {
    return foundation::Clock::current().monotonic();
}

// On simulated time a frame waits for its picture, so that a run shows the same
// pictures however fast the machine decodes.
bool onSimulatedTime() {
    return dynamic_cast<foundation::ManualClock const*>(&foundation::Clock::current()) != nullptr;
}

constexpr double pictureWait = 2;
// How soon a start that found its picture not ready, or the decoder busy, looks again.
constexpr double startRetry = 0.002;
// The longest a play from a parked picture waits for the view to draw it.
constexpr double parkedDrawWait = 1;
// How often a movie prepared and not playing looks for the picture it parks at, and how long that
// picture waits unplayed before the movie parks: a movie played soon after it is prepared (the
// intro, half a second on) plays in the process that prepared it.
constexpr double parkLook = 0.02;
constexpr double parkAfter = 3;

// Error codes of the finish notification's "error".
constexpr long cannotOpen = 1;
constexpr long damaged = 2;
constexpr long networkFailure = 3;

base::Value errorInfo(long code, std::string description) {
    return base::Dictionary::create({{"domain", MoviePlayerController::ErrorDomain}, {"code", code},
        {"localizedDescription", std::move(description)}});
}

std::mutex openerMutex;
MoviePlayerController::Opener installedOpener;

// The installed opener, if any.
MoviePlayerController::Opener currentOpener() {
    std::lock_guard lock(openerMutex);
    return installedOpener;
}

ContentMode contentModeFor(MovieScalingMode mode) {
    switch (mode) {
    case MovieScalingMode::None:
        return ContentMode::Center;
    case MovieScalingMode::AspectFit:
        return ContentMode::ScaleAspectFit;
    case MovieScalingMode::AspectFill:
        return ContentMode::ScaleAspectFill;
    case MovieScalingMode::Fill:
        return ContentMode::ScaleToFill;
    }
    return ContentMode::ScaleAspectFit;
}

}

base::Ref<MoviePictureView> MoviePictureView::create() {
    auto view = base::make<MoviePictureView>();
    view->setUserInteractionEnabled(false);
    view->setClipsToBounds(true);
    return view;
}

namespace {

// Count pixels of B, G, R bytes to B, G, R, X, every X 255.
void unpackPixels(std::uint8_t const* from, std::uint8_t* to, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, from += 3, to += 4) {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        to[3] = 255;
    }
}

}

graphics::Image const& MoviePictureView::picture() const {
    unpack();
    return picture_;
}

void MoviePictureView::setPicture(graphics::Image picture) {
    replacePicture(std::move(picture));
}

graphics::Image MoviePictureView::replacePicture(graphics::Image picture) {
    // A packed picture was never a decoder's buffer: it is dropped, and none is answered.
    packed_ = {};
    auto replaced = std::exchange(picture_, std::move(picture));
    pictureDrawn_ = false;
    ++version_;
    setNeedsDisplay();
    return replaced;
}

void MoviePictureView::setPictureKeptPacked(graphics::Image picture) {
    std::size_t const count = std::size_t(picture.width()) * std::size_t(picture.height());
    auto const pixels = picture.pixels();
    bool packs = count > 0 && picture.format() == graphics::Image::Format::BGRA8
        && !picture.hasAlpha() && pixels.size() == count * 4;
    for (std::size_t i = 3; packs && i < pixels.size(); i += 4)
        packs = pixels[i] == 255;
    if (!packs) {
        setPicture(std::move(picture));
        return;
    }
    // Packed where it lies, each pixel's three bytes written before any later pixel is read: no
    // new memory is made for it. The pages past its three bytes a pixel go back to the system.
    Packed packed {picture.width(), picture.height(), {}};
    setPicture({});
    packed.bgr = picture.takePixels();
    std::uint8_t* const bytes = packed.bgr.data();
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i * 3] = bytes[i * 4];
        bytes[i * 3 + 1] = bytes[i * 4 + 1];
        bytes[i * 3 + 2] = bytes[i * 4 + 2];
    }
    packed.bgr.resize(count * 3);
    media::adviseWholePages(bytes + count * 3, packed.bgr.capacity() - count * 3, MADV_DONTNEED);
    packed_ = std::move(packed);
}

void MoviePictureView::unpack() const {
    if (packed_.width <= 0)
        return;
    auto const packed = std::exchange(packed_, {});
    std::size_t const count = std::size_t(packed.width) * std::size_t(packed.height);
    graphics::Image::Pixels bgra(count * 4);
    unpackPixels(packed.bgr.data(), bgra.data(), count);
    picture_ = graphics::Image(packed.width, packed.height, graphics::Image::Format::BGRA8,
        graphics::AlphaInfo::NoneSkipFirst, std::move(bgra));
}

void MoviePictureView::setScalingMode(MovieScalingMode mode) {
    if (mode == scalingMode_)
        return;
    scalingMode_ = mode;
    ++version_;
    setNeedsDisplay();
}

void MoviePictureView::setNaturalSize(graphics::Size size) {
    if (size == naturalSize_)
        return;
    naturalSize_ = size;
    ++version_;
    setNeedsDisplay();
}

graphics::Rect MoviePictureView::pictureRect(float scale) const {
    graphics::Size content = naturalSize_;
    if ((content.width <= 0 || content.height <= 0) && packed_.width > 0)
        content = {float(packed_.width), float(packed_.height)};
    else if (content.width <= 0 || content.height <= 0)
        content = {float(picture_.width()), float(picture_.height())};
    auto const place = rectForContentMode(contentModeFor(scalingMode_), content, bounds());
    if (!(scale > 0))
        return place;
    // The view's pixels start at its bounds' origin.
    auto const origin = bounds().origin;
    auto edge = [scale](float at, float from) {
        return from + float(std::round(double(at - from) * scale) / scale);
    };
    float const left = edge(place.minX(), origin.x);
    float const top = edge(place.minY(), origin.y);
    return {{left, top}, {edge(place.maxX(), origin.x) - left, edge(place.maxY(), origin.y) - top}};
}

media::MovieSize MoviePictureView::pictureSize() const {
    auto const size = bounds().size;
    if (!(naturalSize_.width >= 1 && naturalSize_.height >= 1 && size.width > 0 && size.height > 0))
        return {};
    float const scale = drawnScale_ > 0 ? drawnScale_ : Screen::mainScreen().scale();
    auto const place = pictureRect(scale);
    auto pixels = [scale](float points, float natural) {
        return int(std::clamp(std::lround(double(points) * scale), 1L, long(natural)));
    };
    return {pixels(place.size.width, naturalSize_.width),
        pixels(place.size.height, naturalSize_.height)};
}

void MoviePictureView::drawRect(GraphicsContext& context, graphics::Rect rect) {
    drawnScale_ = context.scale();
    if (!hasPicture())
        return;
    pictureDrawn_ = true;
    auto const place = pictureRect(context.scale());
    context.setFillColor(Color::blackColor());
    // An opaque picture drawn wholly over whole pixels hides what lies under it: only the parts
    // of rect outside it are black, rather than all of it filled first and mostly painted over.
    bool const opaque = packed_.width > 0 || !picture_.hasAlpha();
    bool const hides = opaque && context.alpha() >= 1 && !context.hasShadow()
        && context.coversWholePixels(place);
    if (!hides) {
        context.fillRect(rect);
    } else {
        float const top = std::clamp(place.minY(), rect.minY(), rect.maxY());
        float const bottom = std::clamp(place.maxY(), top, rect.maxY());
        float const left = std::clamp(place.minX(), rect.minX(), rect.maxX());
        float const right = std::clamp(place.maxX(), left, rect.maxX());
        graphics::Rect const bars[] = {{rect.origin, {rect.size.width, top - rect.minY()}},
            {{rect.minX(), bottom}, {rect.size.width, rect.maxY() - bottom}},
            {{rect.minX(), top}, {left - rect.minX(), bottom - top}},
            {{right, top}, {rect.maxX() - right, bottom - top}}};
        context.beginPath();
        for (auto const& bar : bars) {
            if (bar.size.width > 0 && bar.size.height > 0)
                context.addRect(bar);
        }
        if (!context.isPathEmpty())
            context.fillPath();
    }
    // A packed picture drawn 1:1 on whole pixels is written into the context's pixels from its
    // three bytes a pixel: the same pixels as the whole picture's, with no picture's worth of
    // memory made at its show. Any other way it is unpacked whole first.
    if (packed_.width > 0
        && !(hides && context.drawPacked(packed_.bgr, packed_.width, packed_.height, place)))
        unpack();
    if (!picture_.isEmpty())
        context.drawImage(picture_, place);
}

base::Ref<MoviePlayerController> MoviePlayerController::create(std::string contentURL) {
    return base::make<MoviePlayerController>(std::move(contentURL));
}

MoviePlayerController::MoviePlayerController(std::string contentURL)
    : contentURL_(std::move(contentURL))
    // The maker starts (if none runs) as the player is made, on the making thread: the player's
    // first movie then waits only for its process's copy, and the player's thread for nothing.
    , makerHold_(media::MakerHoldOnMakingThread::make()) {
}

// An open on its worker thread, and the player that waits for it: null once none does
// (the player is gone, stopped or given other content). The player is read and cleared on
// the main thread only; the worker only holds the record, and its open watches stop, which
// is set when the player is cleared.
struct MoviePlayerController::Opening {
    MoviePlayerController* player;
    std::atomic<bool> stop {false};
};

// What an open brings back to the main thread: the movie's reader and, for a movie with sound, the
// output its sound plays on, opened on the open's thread; or, for a play from a parked picture, the
// decoder made there of both, decoding on from the parked picture already.
struct MoviePlayerController::Opened {
    std::unique_ptr<media::MovieReader> reader;
    std::unique_ptr<media::MovieSoundOutput> output;
    std::unique_ptr<media::MovieDecoder> decoder;
    // The size the decoder's pictures are asked at.
    media::MovieSize size;
};

// A play from a parked picture, as its open sees it: the size the view shows the pictures at, and
// the parked picture's time.
struct MoviePlayerController::PlayOn {
    media::MovieSize size;
    double parkedTime;
};

void MoviePlayerController::setOpener(Opener opener) {
    std::lock_guard lock(openerMutex);
    installedOpener = std::move(opener);
}

MoviePlayerController::~MoviePlayerController() {
    stopParking();
    stopClock();
    cancelDownload();
    cancelOpen();
    letGoOfDecoder();
    media::MovieTeardown::shared().tearDown(std::move(process_));
}

// The picture on show is in one of the decoder's buffers: it comes off the view and goes back
// to the decoder's pool, whose pages then go back to the system with the decoder's. Both go to
// the teardown thread (media/MovieTeardown.hpp), which gives the picture back and destroys the
// decoder there: its sound output disposed of, its decoding thread's work awaited, its process
// ended and reaped and the movie's pages returned, none of it on this thread. Nothing of the
// decoder's threads calls into the player, so nothing is left to cut here; its sound was paused
// with the clock.
void MoviePlayerController::letGoOfDecoder() {
    unpark();
    graphics::Image::Pixels pixels;
    // A picture kept packed was never the decoder's: it is dropped.
    if (pictureView_ && pictureView_->hasPicture())
        pixels = pictureView_->replacePicture({}).takePixels();
    if (decoder_ || !pixels.empty()) {
        media::MovieTeardown::shared().give(
            [decoder = std::shared_ptr<media::MovieDecoder>(std::move(decoder_)),
                pixels = std::move(pixels)]() mutable {
                if (decoder && !pixels.empty())
                    decoder->giveBack(std::move(pixels));
                else if (!pixels.empty())
                    media::MoviePicturePool::release(pixels);
                decoder.reset();
            });
    }
    shownPictureTime_ = -1;
    pictureSize_ = {};
}

void MoviePlayerController::askForPictureSize() {
    auto const size = pictureView()->pictureSize();
    if (!decoder_ || size == pictureSize_)
        return;
    pictureSize_ = size;
    decoder_->setPictureSize(size);
}

void MoviePlayerController::post(char const* name, base::Value userInfo) {
    // The pending notification keeps the player alive until it is out.
    foundation::RunLoop::current().perform(
        [player = base::Ref<MoviePlayerController>(this), name, userInfo = std::move(userInfo)] {
            foundation::NotificationCenter::defaultCenter().postNotification(
                name, player.get(), userInfo);
        });
}

View* MoviePlayerController::view() {
    if (!view_) {
        view_ = View::create();
        backgroundView_ = View::create();
        pictureView_ = MoviePictureView::create();
        pictureView_->setScalingMode(scalingMode_);
        unsigned const fill = Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight;
        backgroundView_->setAutoresizingMask(fill);
        pictureView_->setAutoresizingMask(fill);
        view_->addSubview(backgroundView_);
        view_->addSubview(pictureView_);
    }
    return view_.get();
}

View* MoviePlayerController::backgroundView() {
    view();
    return backgroundView_.get();
}

MoviePictureView* MoviePlayerController::pictureView() {
    view();
    // The view may have been sized since the picture's view was laid in it.
    auto const bounds = view_->bounds();
    if (backgroundView_->frame() != bounds)
        backgroundView_->setFrame(bounds);
    if (pictureView_->frame() != bounds)
        pictureView_->setFrame(bounds);
    return pictureView_.get();
}

bool MoviePlayerController::isRemote() const {
    return contentURL_.starts_with("http://") || contentURL_.starts_with("https://");
}

std::string MoviePlayerController::localPath() const {
    if (contentURL_.starts_with("file://"))
        return contentURL_.substr(7);
    return contentURL_;
}

void MoviePlayerController::setContentURL(std::string url) {
    // A process not handed a movie yet is no movie's: the new content takes it.
    auto process = process_ && !process_->isHandedMovie() ? std::move(process_) : nullptr;
    stop();
    process_ = std::move(process);
    cancelDownload();
    contentURL_ = std::move(url);
    ++content_;
    preparing_ = false;
    prepared_ = false;
    info_ = {};
    data_.reset();
    loadState_ = MovieLoadState::Unknown;
    post(NowPlayingMovieDidChangeNotification);
}

std::size_t MoviePlayerController::decodedPictureBytes() const {
    return decoder_ ? decoder_->queuedPictureBytes() : 0;
}

void MoviePlayerController::prepareDecodingProcess() {
    if (!process_ && !decoder_)
        process_ = media::PreparedMovieProcess::startElsewhere();
}

void MoviePlayerController::prepareToPlay() {
    // Loaded already, or loading; after a stop, which let go of the decoder, it loads again.
    if (preparing_ || decoder_)
        return;
    preparing_ = true;
    // The process starts loading now, and a file is handed to it at once: by the time the open
    // asks, it has opened the movie and rehearsed its first picture.
    prepareDecodingProcess();
    if (process_ && !isRemote() && !contentURL_.empty())
        process_->handMovie(localPath());
    if (isRemote()) {
        load();
        return;
    }
    // The open starts on the loop's next pass, as a download does.
    foundation::RunLoop::current().perform(
        [player = base::Ref<MoviePlayerController>(this), content = content_] {
            if (player->content_ == content && player->preparing_ && !player->opening_)
                player->beginOpen();
        });
}

// A network movie comes whole through the URL loading system, then plays from memory.
void MoviePlayerController::load() {
    cancelDownload();
    download_.clear();
    downloadFailed_ = false;
    connection_ = foundation::URLConnection::create(foundation::URLRequest(contentURL_), this);
}

void MoviePlayerController::cancelDownload() {
    if (connection_)
        std::exchange(connection_, nullptr)->cancel();
}

void MoviePlayerController::didReceiveResponse(
    foundation::URLConnection&, foundation::URLResponse const& response) {
    if (response.statusCode() >= 400)
        downloadFailed_ = true;
}

void MoviePlayerController::didReceiveData(foundation::URLConnection&, base::Bytes const& data) {
    if (downloadFailed_)
        return;
    if (download_.size() + data.size() > maximumDownloadBytes) {
        downloadFailed_ = true;
        download_.clear();
        return;
    }
    download_.insert(download_.end(), data.begin(), data.end());
}

void MoviePlayerController::connectionDidFinishLoading(foundation::URLConnection&) {
    connection_ = nullptr;
    if (!preparing_)
        return;
    if (downloadFailed_) {
        preparing_ = false;
        playRequested_ = false;
        end(MovieFinishReason::PlaybackError,
            errorInfo(networkFailure, "The movie could not be loaded"));
        return;
    }
    data_ = std::make_shared<std::vector<std::uint8_t> const>(std::exchange(download_, {}));
    beginOpen();
}

void MoviePlayerController::didFailWithError(
    foundation::URLConnection&, foundation::URLError const& error) {
    connection_ = nullptr;
    download_.clear();
    if (!preparing_)
        return;
    preparing_ = false;
    playRequested_ = false;
    end(MovieFinishReason::PlaybackError, errorInfo(networkFailure, error.localizedDescription));
}

void MoviePlayerController::beginOpen() {
    cancelOpen();
    if (!data_ && (isRemote() || contentURL_.empty())) {
        opened({}, "The movie could not be opened");
        return;
    }
    auto opening = std::make_shared<Opening>();
    opening->player = this;
    opening_ = opening;
    // The open takes the process started ahead (work handed to a thread is copied: it travels in
    // a shared holder); an installed opener is given none, and it is ended here.
    auto opener = currentOpener();
    // Parked, the movie's pictures are asked at the size the view shows them at, known now: the
    // rows' memory they come through is made while the process opens the movie.
    std::optional<PlayOn> playOn;
    if (parked_ && info_.hasVideo) {
        auto const size = pictureView()->pictureSize();
        if (process_)
            process_->setRowsAtOpen(media::MovieReader::conversionBytes(size.width, size.height));
        // Played from it, the movie's decoder is made on the open's thread as soon as the movie is
        // open, so that the decoding of the pictures after the parked one does not wait for the
        // main thread's next turn (a frame being drawn).
        if (state_ == MoviePlaybackState::Playing)
            playOn = PlayOn {size, parkedPictureTime_};
    }
    auto process = std::make_shared<std::unique_ptr<media::PreparedMovieProcess>>(
        opener ? nullptr : std::move(process_));
    media::MovieTeardown::shared().tearDown(std::move(process_));
    // The headless runner waits for the open before it moves the clock on. The open holds the
    // maker while it may ask it for the movie's process, whatever becomes of the player.
    auto mark = std::make_shared<foundation::AwaitedWork>();
    // A movie known to have sound (opened before, parked) has its output opened beside the open,
    // on a thread of its own, rather than after it: the output's opening, long on a busy machine,
    // is then not on the way to the movie's next picture.
    bool const soundBeside = prepared_ && info_.hasAudio;
    bool const started = foundation::Thread::detach([opening, mark, opener, process,
                                                        hold = makerHold_,
                                                        path = data_ ? std::string() : localPath(),
                                                        data = data_, soundBeside, playOn] {
        auto result = std::make_shared<Opened>();
        std::thread beside;
        if (soundBeside)
            beside = std::thread([result] { result->output = media::MovieSoundOutput::open(); });
        std::string error;
        std::unique_ptr<media::MovieReader> reader;
        if (opener)
            reader = opener(path, data, opening->stop, &error);
        else if (data)
            reader
                = media::MovieReader::openData(data, &error, &opening->stop, std::move(*process));
        else
            reader
                = media::MovieReader::openFile(path, &error, &opening->stop, std::move(*process));
        if (!reader && error.empty())
            error = "The movie could not be opened";
        // The sound's output is opened here too, off the main thread: its opening waits on
        // the audio device.
        if (beside.joinable())
            beside.join();
        else if (reader && reader->info().hasAudio && !opening->stop)
            result->output = media::MovieSoundOutput::open();
        // A movie that has no sound after all lets go of its output here.
        if (!(reader && reader->info().hasAudio))
            result->output.reset();
        if (reader && playOn && reader->info().hasVideo && !opening->stop) {
            reader->setPictureSize(playOn->size);
            reader->passOverPicturesThrough(playOn->parkedTime);
            result->decoder = std::make_unique<media::MovieDecoder>(
                std::move(reader), false, std::move(result->output));
            result->size = playOn->size;
        }
        result->reader = std::move(reader);
        // Work handed to the loop is copied: what was opened travels in a shared holder.
        foundation::RunLoop::main().perform([opening, result, error] {
            if (auto* player = opening->player) {
                player->opening_ = nullptr;
                player->opened(std::move(*result), error);
                return;
            }
            // No player waits for it: its process is ended and its output disposed of off this
            // thread.
            auto& teardown = media::MovieTeardown::shared();
            teardown.tearDown(std::move(result->decoder));
            teardown.tearDown(std::move(result->reader));
            teardown.tearDown(std::move(result->output));
        });
        mark->finish();
    });
    if (!started) {
        opening_ = nullptr;
        opened({}, "The movie could not be opened");
    }
}

void MoviePlayerController::cancelOpen() {
    if (!opening_)
        return;
    auto opening = std::exchange(opening_, nullptr);
    opening->player = nullptr;
    opening->stop = true;
}

void MoviePlayerController::opened(Opened result, std::string const& error) {
    auto reader = std::move(result.reader);
    preparing_ = false;
    if (!reader && !result.decoder) {
        playRequested_ = false;
        end(MovieFinishReason::PlaybackError, errorInfo(cannotOpen, error));
        return;
    }
    info_ = reader ? reader->info() : result.decoder->info();
    if (parked_) {
        // The parked picture stays on show until the movie shows the next.
        media::MovieTeardown::shared().tearDown(std::move(decoder_));
        pictureSize_ = {};
    } else {
        letGoOfDecoder();
    }
    // The pictures come at the size the view shows them at from the first.
    pictureView()->setNaturalSize({float(info_.width), float(info_.height)});
    // Opened again after a stop, the movie is known already: only play goes on.
    bool const first = !prepared_;
    bool const plays = playRequested_ || (first && shouldAutoplay_);
    if (result.decoder) {
        // Made on the open's thread for a play from the parked picture, at the size the view
        // showed the pictures at then (a view sized since asks for its own at the next frame),
        // passing over the parked picture: moved elsewhere since, it starts there.
        decoder_ = std::move(result.decoder);
        pictureSize_ = result.size;
        if (!parked_)
            decoder_->seek(position_);
    } else {
        pictureSize_ = pictureView()->pictureSize();
        reader->setPictureSize(pictureSize_);
        // Played on from its parked picture, which is on show: the decoding process decodes it
        // again on its way to the next, and neither converts nor hands it over.
        if (parked_)
            reader->passOverPicturesThrough(parkedPictureTime_);
        // Prepared ahead of its play, the movie decodes no further than its first picture until
        // it plays: a video ad may wait for its show for the rest of the day.
        decoder_ = std::make_unique<media::MovieDecoder>(
            std::move(reader), !plays, std::move(result.output));
        if (position_ > 0)
            decoder_->seek(position_);
    }
    if (first) {
        prepared_ = true;
        loadState_ = MovieLoadState::Playable | MovieLoadState::PlaythroughOK;
        if (sourceType_ == MovieSourceType::Unknown)
            sourceType_ = isRemote() ? MovieSourceType::Streaming : MovieSourceType::File;
        post(LoadStateDidChangeNotification);
        post(ContentPreloadDidFinishNotification);
        post(DurationAvailableNotification);
    }
    if (state_ == MoviePlaybackState::Playing && parked_)
        playOnFromParked();
    else if (plays)
        startPlaying();
    else if (info_.hasVideo) {
        parkReadySince_ = -1;
        parkTimer_ = foundation::Timer::scheduledTimer(
            parkLook, [this](foundation::Timer&) { parkOnceReady(); }, true);
    }
}

void MoviePlayerController::parkOnceReady() {
    if (!decoder_ || playRequested_ || state_ == MoviePlaybackState::Playing) {
        stopParking();
        return;
    }
    if (!decoder_->readyToStart(position_))
        return;
    if (parkReadySince_ < 0)
        parkReadySince_ = now();
    if (now() - parkReadySince_ < parkAfter)
        return;
    stopParking();
    // A movie that failed or ended before its picture keeps its decoder as it is: its play says
    // so.
    if (decoder_->status() != media::MovieDecoder::Status::Decoding)
        return;
    // The picture is there: taken waiting for the lock the decoding thread may hold a moment
    // (woken by the look that found the picture ready), which a take that does not wait would miss
    // for good, the looks over.
    auto picture = decoder_->takePictureWaiting(position_);
    if (!picture)
        return;
    double const time = picture->time;
    letGoOfDecoder();
    // It may wait for its show all day: kept packed until it is drawn.
    pictureView()->setPictureKeptPacked(
        graphics::Image(picture->width, picture->height, graphics::Image::Format::BGRA8,
            graphics::AlphaInfo::NoneSkipFirst, std::move(picture->bgra)));
    parked_ = true;
    parkedPictureTime_ = time;
    shownPictureTime_ = time;
    // A copy of the maker waits with the picture, loaded and confined, not handed the movie (which
    // it would open and decode into: memory the wait would keep): the play hands it the movie, and
    // it decodes on from the parked picture.
    prepareDecodingProcess();
}

void MoviePlayerController::stopParking() {
    if (parkTimer_)
        std::exchange(parkTimer_, nullptr)->invalidate();
}

void MoviePlayerController::play() {
    if (state_ == MoviePlaybackState::Playing)
        return;
    playRequested_ = true;
    if (prepared_)
        startPlaying();
    else
        prepareToPlay();
}

void MoviePlayerController::startPlaying() {
    if (state_ == MoviePlaybackState::Playing)
        return;
    bool const rewound = info_.duration > 0 && position_ >= info_.duration;
    if (rewound)
        position_ = 0;
    if (!decoder_) {
        // Parked: it plays from now, the parked picture on show, while the movie opens in the
        // process that waited, the clock waiting for the picture after it (playOnFromParked);
        // stopped before, the movie is opened again and plays once it is.
        if (parked_) {
            playedAt_ = now();
            // Drawn before the play, the parked picture is on the screen from it.
            parkedShownAt_ = pictureView()->isPictureDrawn() ? playedAt_ : -1;
            setState(MoviePlaybackState::Playing);
            runClock(playedAt_);
        }
        if (!opening_) {
            preparing_ = true;
            beginOpen();
        }
        return;
    }
    decoder_->setHeldAtFirstPicture(false);
    if (rewound || decoder_->status() != media::MovieDecoder::Status::Decoding) {
        // Played to its end (or its damage) before: decoding starts again where play does.
        decoder_->seek(position_);
    }
    setState(MoviePlaybackState::Playing);
    runClock(now());
}

// The movie opened again for a play from its parked picture: the decoder decodes on from the
// movie's start, the parked picture passed over in the process, and the clock waits at the parked
// picture for the next one (tick), so that no picture after it is passed over while the movie
// opens; it then runs from the play or the parked picture's moment on the screen, whichever came
// later, or later by as much as the next picture came late.
void MoviePlayerController::playOnFromParked() {
    decoder_->setHeldAtFirstPicture(false);
    runClock(playedAt_);
}

void MoviePlayerController::unpark() {
    parked_ = false;
    parkedPictureTime_ = -1;
    parkedShownAt_ = -1;
}

// Whether the parked picture has been on the screen since the play: the clock starts from it
// only once it has, so that the movie's first picture stands its whole time however long the
// frame that first shows it takes (a view coming over the screen draws much in its first frame).
// The play's first look after the view's drawing is the picture's moment on the screen, the
// frame then done. A view on no window is never drawn, and one not drawn within a bound (a
// window whose frames have stopped) does not hold the movie longer.
bool MoviePlayerController::parkedPictureShown() {
    if (parkedShownAt_ >= 0)
        return true;
    auto* const view = pictureView();
    double const at = now();
    if (view->isPictureDrawn() || at - playedAt_ >= parkedDrawWait)
        parkedShownAt_ = at;
    else if (!view->window())
        parkedShownAt_ = playedAt_;
    return parkedShownAt_ >= 0;
}

void MoviePlayerController::runClock(double playedAt) {
    stopClock();
    // The clock holds at position_ until the picture of that moment is decoded: however long
    // the decoding process takes to start or to seek, the movie shows from that picture on.
    // Parked, the picture of that moment is on show already and the decoder passes over it: the
    // clock holds until the next one is decoded. That wait holds the parked picture on show and
    // the sound, while the process that waited opens the movie and decodes its start (the decoder
    // decoding ahead meanwhile, within its bounds), so that nothing after the parked picture is
    // passed over however long that takes.
    clockWaits_ = true;
    playedAt_ = playedAt;
    endStep_.reset();
    restartFrames();
    tick();
}

void MoviePlayerController::restartFrames() {
    if (frameTimer_)
        std::exchange(frameTimer_, nullptr)->invalidate();
    // The timers hold the player only through the pointer; the destructor stops them.
    double const interval = 1 / std::clamp(info_.frameRate, 10.0, 60.0);
    frameTimer_ = foundation::Timer::scheduledTimer(
        interval, [this](foundation::Timer&) { tick(); }, true);
}

// The clock runs from position_ as from since, the sound with it from where the clock stands.
void MoviePlayerController::startClock(double since) {
    clockWaits_ = false;
    playingSince_ = since;
    double const time = currentPlaybackTime();
    // The sound decoded while the clock waited (a parked movie's, from the movie's start) joins
    // the clock where it stands.
    if (time > position_)
        decoder_->dropSoundBefore(time);
    decoder_->setSoundRunning(true);
    if (info_.duration > 0)
        endTimer_ = foundation::Timer::scheduledTimer(
            std::max(0.0, info_.duration - time), [this](foundation::Timer&) { tick(); }, false);
}

// The picture after the parked one is decoded, at its time in the movie next: the clock runs from
// the later of the play and the parked picture's moment on the screen, when that picture's time
// has not come since; when it came before the picture did
// (the movie's open and the decoding of its start took longer than the parked picture's frame),
// from that picture, shown now: the movie then moves on from the parked picture a little later,
// every picture at its time from there and none passed over.
double MoviePlayerController::parkedClockSince(std::optional<double> next) const {
    double const at = now();
    if (!next || playedAt_ < 0)
        return at;
    return std::max({playedAt_, parkedShownAt_, at - std::max(0.0, *next - position_)});
}

void MoviePlayerController::tick() {
    if (state_ != MoviePlaybackState::Playing)
        return;
    bool const simulated = onSimulatedTime();
    // Played from its parked picture, the clock waits for that picture to be on the screen
    // (parkedPictureShown), looked for on every tick from the play, while the movie still opens
    // too: its moment on the screen is the first tick after its drawing.
    bool const shown = simulated || !parked_ || !clockWaits_ || parkedPictureShown();
    if (!decoder_) {
        if (!shown)
            tickAgainSoon();
        return;
    }
    // A view whose size or scale changed gets the pictures decoded from now on at its new
    // size; those queued at the old one show scaled meanwhile, each at its time, rather than
    // being dropped, which would hold the picture before them on show instead.
    askForPictureSize();
    bool const starting = clockWaits_;
    if (starting) {
        // On simulated time the frame waits for the picture rather than trying the decoder's
        // lock, which the decoding thread woken by the wait may hold at that moment.
        bool const ready = simulated ? decoder_->waitForPicture(position_, pictureWait)
                                     : decoder_->readyToStart(position_);
        if (!ready || !shown) {
            // Looked at again in a moment rather than a frame later: the picture is often there
            // already, its decoding thread holding the lock only as it queues it, and a movie
            // shown from a prepared player should start as soon as it is.
            if (!simulated)
                tickAgainSoon();
            return;
        }
        // On simulated time the clock starts now, the frame having waited for the picture.
        startClock(parked_ && !simulated ? parkedClockSince(decoder_->nextPictureTime()) : now());
    }
    double const time = currentPlaybackTime();
    if (simulated)
        decoder_->waitForPicture(time, pictureWait);
    // The picture that starts the clock is there: the frame waits the moment the decoding
    // thread may hold the lock rather than miss it.
    auto picture
        = simulated || starting ? decoder_->takePictureWaiting(time) : decoder_->takePicture(time);
    double const pictureTime = picture ? picture->time : -1;
    if (picture && parked_ && pictureTime <= parkedPictureTime_ + 1e-4) {
        // The parked picture, decoded again on the way to the next: it is on show already.
        decoder_->giveBack(std::move(picture->bgra));
        picture.reset();
    }
    if (picture) {
        shownPictureTime_ = pictureTime;
        // The picture after the parked one starts the frames over: they fall on the pictures'
        // times from there.
        if (parked_ && !simulated)
            restartFrames();
        unpark();
        // The picture it replaces was drawn (or never will be): its buffer is the decoder's
        // again.
        auto replaced = pictureView()->replacePicture(
            graphics::Image(picture->width, picture->height, graphics::Image::Format::BGRA8,
                graphics::AlphaInfo::NoneSkipFirst, std::move(picture->bgra)));
        decoder_->giveBack(replaced.takePixels());
    }
    // The picture after the parked one is decoded and its time not come yet: it is shown at its
    // time rather than at the next frame.
    if (!simulated && parked_ && !clockWaits_) {
        if (auto const next = decoder_->nextPictureTime(); next && *next > time)
            tickIn(*next - time);
    }
    // A step under way when the movie's end comes decides how it ends: a decoding process that
    // answers nothing fails within the reader's bound, and the movie fails with it rather than
    // ending. That step only: the movie ends once it is over, however the decoding goes on.
    // (Read before the status, which is final for the step once it is clear or counted.)
    bool const stepping = decoder_->stepping();
    auto const taken = decoder_->stepsTaken();
    auto const status = decoder_->status();
    // A movie ends at its duration. Without one the stream's end decides, a picture's time
    // after the last picture or sound, and the longest movie the reader plays bounds the
    // wait for it whatever the stream's times say.
    double endsAt = info_.duration;
    if (endsAt <= 0) {
        endsAt = media::MovieReader::maxSeconds;
        if (status == media::MovieDecoder::Status::Ended)
            endsAt = std::min(endsAt, decoder_->endTime() + 1 / info_.frameRate);
    }
    if (status == media::MovieDecoder::Status::Failed
        && (time >= decoder_->endTime() || time >= endsAt)) {
        position_ = time;
        auto error = decoder_->error();
        end(MovieFinishReason::PlaybackError, errorInfo(damaged, error));
        return;
    }
    if (time >= endsAt && status == media::MovieDecoder::Status::Decoding && stepping) {
        if (!endStep_)
            endStep_ = taken;
        if (taken == *endStep_)
            return;
    }
    if (time >= endsAt) {
        position_
            = info_.duration > 0 ? info_.duration : std::min(time, media::MovieReader::maxSeconds);
        end(MovieFinishReason::PlaybackEnded, {});
    }
}

void MoviePlayerController::tickAgainSoon() {
    tickIn(startRetry);
}

void MoviePlayerController::tickIn(double seconds) {
    if (startTimer_)
        return;
    startTimer_ = foundation::Timer::scheduledTimer(
        seconds,
        [this](foundation::Timer&) {
            startTimer_ = nullptr;
            tick();
        },
        false);
}

void MoviePlayerController::pause() {
    if (state_ != MoviePlaybackState::Playing)
        return;
    position_ = currentPlaybackTime();
    stopClock();
    setState(MoviePlaybackState::Paused);
}

void MoviePlayerController::stop() {
    playRequested_ = false;
    preparing_ = false;
    stopParking();
    // The decoding process goes with the movie, whether it played or was only loaded.
    media::MovieTeardown::shared().tearDown(std::move(process_));
    cancelDownload();
    cancelOpen();
    stopClock();
    position_ = 0;
    // The decoder's thread, its pictures and sound go now, the picture on show with them, torn
    // down on the teardown thread; play opens it again.
    letGoOfDecoder();
    setState(MoviePlaybackState::Stopped);
}

double MoviePlayerController::currentPlaybackTime() const {
    if (state_ != MoviePlaybackState::Playing || clockWaits_)
        return position_;
    double time = position_ + (now() - playingSince_);
    return info_.duration > 0 ? std::min(info_.duration, time) : time;
}

void MoviePlayerController::setCurrentPlaybackTime(double seconds) {
    double const limit = info_.duration > 0 ? info_.duration : std::max(0.0, seconds);
    position_ = std::clamp(seconds, 0.0, limit);
    // The parked picture is no longer the one play starts from.
    unpark();
    if (decoder_)
        decoder_->seek(position_);
    if (state_ == MoviePlaybackState::Playing)
        runClock(now());
}

graphics::Size MoviePlayerController::naturalSize() const {
    if (!prepared_)
        return {};
    return {float(info_.width), float(info_.height)};
}

void MoviePlayerController::setScalingMode(MovieScalingMode mode) {
    if (mode == scalingMode_)
        return;
    scalingMode_ = mode;
    if (pictureView_)
        pictureView_->setScalingMode(mode);
    post(ScalingModeDidChangeNotification);
}

void MoviePlayerController::setFullscreen(bool fullscreen, bool) {
    if (fullscreen == fullscreen_)
        return;
    fullscreen_ = fullscreen;
    post(fullscreen ? WillEnterFullscreenNotification : WillExitFullscreenNotification);
    post(fullscreen ? DidEnterFullscreenNotification : DidExitFullscreenNotification);
}

void MoviePlayerController::finishPlayback(MovieFinishReason reason) {
    if (state_ == MoviePlaybackState::Playing)
        position_ = currentPlaybackTime();
    end(reason, {});
}

void MoviePlayerController::failPlayback(long code, std::string description) {
    end(MovieFinishReason::PlaybackError, errorInfo(code, std::move(description)));
}

void MoviePlayerController::setState(MoviePlaybackState state) {
    if (state == state_)
        return;
    state_ = state;
    post(PlaybackStateDidChangeNotification);
}

void MoviePlayerController::end(MovieFinishReason reason, base::Value error) {
    // A load under way ends with the movie, as at a stop: what its download or open would
    // bring (the load notifications, autoplay, a failure's second finish) must not follow
    // the finish.
    preparing_ = false;
    cancelDownload();
    cancelOpen();
    media::MovieTeardown::shared().tearDown(std::move(process_));
    stopClock();
    playRequested_ = false;
    setState(MoviePlaybackState::Stopped);
    // A movie that failed says why in the program's log too: the player's observers may
    // only move on.
    if (reason == MovieFinishReason::PlaybackError) {
        std::string why = "no reason given";
        if (error.isDictionary())
            why = error.dictionary()->objectForKey("localizedDescription").stringValue();
        base::logLine("The movie " + contentURL_ + " failed: " + why);
    }
    auto info = base::Dictionary::create({{PlaybackDidFinishReasonUserInfoKey, int(reason)}});
    info->setObject(ErrorUserInfoKey, std::move(error));
    post(PlaybackDidFinishNotification, std::move(info));
}

void MoviePlayerController::stopClock() {
    clockWaits_ = false;
    if (startTimer_)
        std::exchange(startTimer_, nullptr)->invalidate();
    if (decoder_)
        decoder_->setSoundRunning(false);
    if (endTimer_)
        std::exchange(endTimer_, nullptr)->invalidate();
    if (frameTimer_)
        std::exchange(frameTimer_, nullptr)->invalidate();
}

}
