// What a movie costs, beside what it would cost done directly.
//
// "Movie/full-HD decode and convert": media::MovieDecoder playing a 10 s full-HD movie (made
// here on first use with the bundle generator's writer: H.264, 4 reference frames and 3
// B-frames as an ad's encoder makes it, a moving picture over a textured ground, no sound),
// every picture taken in turn as soon as it is decoded and its buffer handed back as the
// player hands it back; beside FFmpeg doing the same work on the same file with its own
// libraries called directly: libavformat reading it, libavcodec decoding it on one thread as
// the reader does, libswscale converting every picture to RGBA into one buffer. The decoder's
// MovieReader reads and decodes in a decoding process of its own, which sends each picture to
// this one: ours is timed on the CPU time of both processes (this one's, with the decoder's
// thread, and the decoding process's, counted once the decoder's end has reaped it), the peer
// on this process's; and FFmpeg doing it in a fresh process of its own (quillaby-ffmpeg-alone),
// on that process's CPU time from its start to its end. Each run checks that every picture
// came.
//
// "Movie/whole way, ...": a movie taken and drawn as the game shows it: the movie player itself
// (ui::MoviePlayerController on simulated time, whose MovieDecoder hands each picture to its
// ui::MoviePictureView with replacePicture and gets the buffer of the one replaced back), a
// 60-frames-a-second loop that draws the picture's view with drawRect into a ui::GraphicsContext
// of the screen's size whenever it shows a new picture: the phone's 480 x 320 points at scale 2
// and the tablet's 1024 x 768 at scale 1, for the full-HD movie and each intro on its own
// screen. Timed on the CPU time of both processes, this one's (the main thread's drawing, the
// decoder's thread, the open's) and the decoding process's, counted once the player's stop has
// reaped it. Peer: FFmpeg alone in a fresh process (quillaby-ffmpeg-alone), decoding the picture
// stream on one thread and scaling every picture with libswscale to the pixels it covers on the
// screen (the aspect-fit rectangle the view draws it in), in BGRA; on that process's CPU time
// from its start to its end. Each run checks that every picture was shown.
//
// "Movie/first picture, ...": the time from MovieReader::openFile to the reader's first
// picture, on the wall clock: starting the decoding process, FFmpeg's libraries loaded in it,
// the movie's checks and open, the first picture decoded, converted and sent; and, ", a decoding
// process waiting", the same with a process started ahead (media::PreparedMovieProcess, as the
// intro's player starts one as the game loads), loaded, confined and waiting for its movie
// (the wait for it not timed); and, ", a decoding process handed the movie ahead", the same
// process handed the movie ahead (PreparedMovieProcess::handMovie, as the intro's player hands it
// half a second before it plays), the movie opened and its first picture rehearsed in it (the wait
// for that not timed). Peers: FFmpeg alone in this process, which has its libraries
// loaded already, and in a fresh process of its own (quillaby-ffmpeg-alone), from its start to
// the byte it writes once its picture is converted. For the bundle's two intros (phone and
// tablet), the full-HD movie and a 720p ad.
//
// "Movie/first picture from the show, ...": a video ad's first picture from its view's show
// (the Meridian Media ad view's, its movie cached and its player prepared and parked at the
// caching, a decoding process started ahead waiting with it) and the
// intro's from its player's play, each to the picture drawn on its screen, on the wall clock
// (adFromShow and introFirstPictureFromShow below say what comes before each show,
// untimed); beside FFmpeg alone in this process, its libraries loaded, decoding the same first
// picture. The ad's first picture is the parked one; "Movie/second picture from the show, ..."
// times the same show to the movie's second picture drawn, against its time in the movie.
//
// "Movie/draw ...": a ui::MoviePictureView's drawRect drawing a movie's picture into a
// GraphicsContext of the screen's pixels, fitted as the player fits it: the full-HD movie's first
// picture on the phone's screen (480 x 320 points at two pixels a point) and the tablet intro's
// own 1024 x 768 picture 1:1 on the tablet's; the picture in the layout the view takes as it is
// (B, G, R and a byte that means nothing) and, ", RGBA picture", in the reader's, which the view
// converts. Peer: cairo painting the same bytes the same way (the screen black, the bytes
// wrapped with cairo_image_surface_create_for_data, scaled, bilinear). Each run first checks that
// the view draws what cairo paints, to the pixel.
//
// "Movie/level 20 salon day after the intro": the real program, `quillaby --headless --intro
// --salon-day=20`, the intro movie played through the game's own path and then 4200 frames of
// the day (the intro's frames are added to the run), beside the same day without `--intro`; on
// the phone and, with `--ipad`, on the tablet (whose intro is "ZurOziv_Quality_M.mov"). Timed on
// the child's CPU time (user and system, its decoding process's included once it has reaped
// it); its minor page faults and wall time are counters, and so is its resident memory, sampled
// every 20 ms from /proc (ResidentSampler below): the game's own peak, and with the intro the
// decoding process's peak and the most the two held together. What a movie changes in the
// process must not make the game after it slower or larger than the game without it.
//
// "Movie/level 20 salon day after the intro, an ad cached": the same day with the intro before
// it and a Meridian Media video ad cached, its player parked at its first picture and the maker
// of decoding processes waiting, beside the same route without them (salonDayWithAd below). The
// game asks for its banner only after hours, so the run starts in a level-20 salon saved after
// hours, whose banner caches the ad from loopback servers of this process, and taps its way into
// the next day. Counters: the game's and all its children's private memory and memory that is
// no file's page over the day (DaySampler), and the minor page faults of the whole run, with
// those of the children the game leaves to end after it; the rows without the intro report them
// too.

#include "Compare.hpp"
#include "FFmpegAlone.hpp"

#include <ads/meridian/MERJSONAd.hpp>
#include <ads/meridian/MERJSONVideoAdView.hpp>
#include <ads/meridian/MERVideoCache.hpp>
#include <bundlegen/MovieWriter.hpp>
#include <foundation/AwaitedWork.hpp>
#include <foundation/ByteView.hpp>
#include <foundation/Clock.hpp>
#include <foundation/NotificationCenter.hpp>
#include <foundation/PropertyList.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Sandbox.hpp>
#include <graphics/Surface.hpp>
#include <media/MovieChannel.hpp>
#include <media/MovieDecoder.hpp>
#include <media/MovieMakerHold.hpp>
#include <media/MovieReader.hpp>
#include <media/MovieTeardown.hpp>
#include <media/PreparedMovieProcess.hpp>
#include <support/BuildPaths.hpp>
#include <support/GameServerStandIn.hpp>
#include <support/LoopbackServer.hpp>
#include <support/MadeAhead.hpp>
#include <support/ProcFile.hpp>
#include <ui/GraphicsContext.hpp>
#include <ui/ImageSurface.hpp>
#include <ui/ImageView.hpp>
#include <ui/MoviePlayerController.hpp>
#include <ui/Screen.hpp>
#include <ui/Window.hpp>

#include <cairo.h>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace {

constexpr int width = 1920;
constexpr int height = 1080;
constexpr int frameRate = 30;
constexpr int seconds = 10;
constexpr int pictures = frameRate * seconds;

// The build's decoding program, which is not beside this one, unless the run names another.
[[maybe_unused]] int const decoderNamed
    = ::setenv("QUILLABY_MOVIE_DECODER", build_paths::movieDecoder(), 0);

double processSeconds() {
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double threadSeconds() {
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double timeSeconds(timeval const& time) {
    return double(time.tv_sec) + double(time.tv_usec) * 1e-6;
}

// The CPU time (user and system) of the child processes this one has reaped.
double childrenSeconds() {
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return timeSeconds(usage.ru_utime) + timeSeconds(usage.ru_stime);
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A movie as an ad's encoder makes it (H.264, 4 reference frames and 3 B-frames), written once
// into the run's folder under name: a ground of diagonal bands that drift, a block crossing it,
// and with a sound rate a tone.
std::string madeMovie(
    char const* name, int movieWidth, int movieHeight, int movieSeconds, int soundRate) {
    auto file = (bench::runFolder() / name).string();
    bundlegen::MovieWriter::Options options;
    options.width = movieWidth;
    options.height = movieHeight;
    options.frameRate = frameRate;
    options.referenceFrames = 4;
    options.bFrames = 3;
    options.soundRate = soundRate;
    std::string error;
    auto writer = bundlegen::MovieWriter::create(file, options, &error);
    bench::require(writer != nullptr, "a movie writer");
    int const count = frameRate * movieSeconds;
    int const block = movieHeight * 256 / height;
    std::vector<std::uint8_t> rgba(std::size_t(movieWidth) * movieHeight * 4);
    std::vector<float> tone(std::size_t(soundRate / frameRate));
    for (int i = 0; i < count; ++i) {
        int const blockLeft = i * (movieWidth - block) / count;
        int const blockTop = movieHeight * 400 / height;
        for (int y = 0; y < movieHeight; ++y) {
            auto* row = rgba.data() + std::size_t(y) * movieWidth * 4;
            for (int x = 0; x < movieWidth; ++x) {
                bool const inBlock = x >= blockLeft && x < blockLeft + block && y >= blockTop
                    && y < blockTop + block;
                auto const band = std::uint8_t((x + y + i * 4) & 0xff);
                row[x * 4 + 0] = inBlock ? 230 : band;
                row[x * 4 + 1] = inBlock ? 40 : std::uint8_t((x * 3 + i) & 0xff);
                row[x * 4 + 2] = inBlock ? 40 : std::uint8_t(255 - band);
                row[x * 4 + 3] = 255;
            }
        }
        bench::require(writer->addPicture(rgba.data()), "a picture written");
        if (soundRate > 0) {
            for (std::size_t n = 0; n < tone.size(); ++n) {
                double const t = double(i * tone.size() + n) / soundRate;
                tone[n] = float(0.3 * std::sin(2 * M_PI * 440 * t));
            }
            bench::require(writer->addSound(tone), "sound written");
        }
    }
    bench::require(writer->finish(&error), "the movie written");
    return file;
}

// The full-HD movie, without sound.
std::string const& fullHDMovie() {
    static std::string const path = madeMovie("full-hd.mp4", width, height, seconds, 0);
    return path;
}

// A 720p video ad of 15 seconds with its sound.
std::string const& adMovie() {
    static std::string const path = madeMovie("ad-720p.mp4", 1280, 720, 15, 44100);
    return path;
}

// The CPU time of both processes a movie is decoded in, run after run: this one's and that of
// the decoding process, counted among this one's children once its reader's end has reaped it.
struct BothProcesses {
    double decoding {0};
    double total {0};

    // Times work, which must end its movie's reader (and so reap its decoding process), as one
    // run of state.
    template<class Work> void time(benchmark::State& state, Work&& work) {
        double const start = processSeconds();
        double const childrenStart = childrenSeconds();
        work();
        // A player's end hands its decoder's teardown, its process's reaping with it, to the
        // movies' teardown thread.
        media::MovieTeardown::shared().waitUntilDone();
        double const ours = processSeconds() - start;
        double const theirs = childrenSeconds() - childrenStart;
        bench::require(theirs > 0, "the decoding process's CPU time counted");
        decoding += theirs;
        total += ours + theirs;
        state.SetIterationTime(ours + theirs);
    }

    // The part of the CPU time that the decoding process took, as a counter.
    void count(benchmark::State& state) const {
        state.counters["decoding_process_share"] = total > 0 ? decoding / total : 0;
    }
};

void decoderPlays(benchmark::State& state) {
    auto const& path = fullHDMovie();
    BothProcesses both;
    for (auto _ : state) {
        both.time(state, [&] {
            int taken = 0;
            std::string error;
            auto reader = media::MovieReader::openFile(path, &error);
            bench::require(reader != nullptr, "the movie opens");
            bench::require(
                reader->decodingPeakBytes() > 0, "the movie opens in a decoding process");
            {
                media::MovieDecoder decoder(std::move(reader));
                base::PictureBytes shown;
                for (int i = 0; i < pictures; ++i) {
                    double const time = double(i) / frameRate;
                    decoder.waitForPicture(time, 10);
                    if (auto picture = decoder.takePictureWaiting(time)) {
                        ++taken;
                        decoder.giveBack(std::exchange(shown, std::move(picture->bgra)));
                    }
                }
                // The decoder's end ends its reader's decoding process and reaps it.
            }
            bench::require(taken == pictures, "every picture decoded and converted");
        });
    }
    state.counters["pictures"] = pictures;
    both.count(state);
}

// Starts quillaby-ffmpeg-alone with its arguments (a mode, "first" or "all", the movie's path
// and for "all" the size to scale to, if any): the end of the pipe its output goes to, for
// reading, or -1 when it cannot start.
int startFFmpegAlone(std::vector<std::string> const& given, pid_t* child) {
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    char const* program = build_paths::ffmpegAlone();
    std::vector<char*> arguments {const_cast<char*>(program)};
    for (auto const& argument : given)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    int const spawned = posix_spawn(child, program, &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (spawned != 0) {
        close(output[0]);
        return -1;
    }
    return output[0];
}

// FFmpeg's libraries called directly on the same file, into one RGBA buffer.
void ffmpegDecodes(benchmark::State& state) {
    auto const& path = fullHDMovie();
    for (auto _ : state) {
        double const start = processSeconds();
        int const converted = bench::ffmpegDecodeAll(path.c_str());
        state.SetIterationTime(processSeconds() - start);
        bench::require(converted == pictures, "every picture decoded and converted");
    }
    state.counters["pictures"] = pictures;
}

// Every picture of the movie at path decoded in a fresh process of FFmpeg's own, linked to its
// libraries, converted at its size or scaled to width x height: on that process's CPU time, from
// its start (its libraries loaded) to its end. The number of pictures must be expected.
void ffmpegDecodesAllFresh(benchmark::State& state, std::string const& path, int expected,
    int scaledWidth = 0, int scaledHeight = 0) {
    std::vector<std::string> arguments {"all", path};
    if (scaledWidth > 0) {
        arguments.push_back(std::to_string(scaledWidth));
        arguments.push_back(std::to_string(scaledHeight));
    }
    for (auto _ : state) {
        double const childrenStart = childrenSeconds();
        pid_t child = -1;
        int const output = startFFmpegAlone(arguments, &child);
        bench::require(output >= 0, "FFmpeg's process starts");
        std::string said;
        char buffer[64];
        ssize_t got = 0;
        while ((got = read(output, buffer, sizeof buffer)) != 0) {
            if (got > 0)
                said.append(buffer, std::size_t(got));
            else if (errno != EINTR)
                break;
        }
        close(output);
        int status = 0;
        bench::require(waitpid(child, &status, 0) == child, "FFmpeg's process ends");
        state.SetIterationTime(childrenSeconds() - childrenStart);
        bench::require(
            WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::atoi(said.c_str()) == expected,
            "every picture decoded and converted");
    }
    state.counters["pictures"] = expected;
}

// The full-HD movie in a fresh process of FFmpeg's own, converted at its size.
void ffmpegDecodesFresh(benchmark::State& state) {
    ffmpegDecodesAllFresh(state, fullHDMovie(), pictures);
}

// A screen to draw a picture on: the view's size in points and pixels a point.
struct Screen {
    graphics::Size points;
    float scale;
};

Screen const phoneScreen {{480, 320}, 2};
Screen const tabletScreen {{1024, 768}, 1};

// The pixels a movie's pictures cover on the screen, fitted into it whole as the player's view
// fits them (its default scaling mode, aspect fit).
std::pair<int, int> fittedPixels(std::string const& path, Screen screen) {
    std::string error;
    auto reader = media::MovieReader::openFile(path, &error);
    bench::require(reader != nullptr, "the movie opens");
    double const pixelWidth = screen.points.width * screen.scale;
    double const pixelHeight = screen.points.height * screen.scale;
    double const fit
        = std::min(pixelWidth / reader->info().width, pixelHeight / reader->info().height);
    return {int(std::lround(reader->info().width * fit)),
        int(std::lround(reader->info().height * fit))};
}

// The pictures of the movie at path, as FFmpeg decodes them: what the whole way must show.
int picturesOf(std::string const& path) {
    static std::map<std::string, int> counted;
    if (auto known = counted.find(path); known != counted.end())
        return known->second;
    int const converted = bench::ffmpegDecodeAll(path.c_str());
    bench::require(converted > 0, "FFmpeg decodes the movie");
    return counted[path] = converted;
}

// The movie at path played by the movie player on simulated time, its picture's view drawn
// into a context of the screen's whenever it shows a new picture, until the movie ends.
void playerShows(benchmark::State& state, std::string const& path, Screen screen) {
    int const expected = picturesOf(path);
    double drawing = 0;
    BothProcesses both;
    for (auto _ : state) {
        both.time(state, [&] {
            int shown = 0;
            foundation::ScopedManualClock clock;
            auto& loop = foundation::RunLoop::main();
            auto player = ui::MoviePlayerController::create(path);
            player->view()->setFrame({{0, 0}, screen.points});
            auto* view = player->pictureView();
            ui::GraphicsContext context(screen.points, screen.scale);
            // The view drawn once, empty, before the movie opens: it knows the scale of the
            // screen it shows its pictures on from their first, as on a screen of that scale
            // (this program has none, and a view not yet drawn takes the screen's scale, 1).
            view->drawRect(context, view->bounds());
            player->play();
            auto version = view->contentVersion();
            bool played = false;
            // Ten minutes of frames at most, for a movie that never ends.
            for (int frame = 0; frame < 36000; ++frame) {
                foundation::AwaitedWork::waitForPending(30);
                loop.runFor(1.0 / 60);
                if (view->contentVersion() != version && !view->picture().isEmpty()) {
                    ++shown;
                    double const drawStart = threadSeconds();
                    view->drawRect(context, view->bounds());
                    drawing += threadSeconds() - drawStart;
                }
                version = view->contentVersion();
                bool const playing = player->playbackState() == ui::MoviePlaybackState::Playing;
                if (played && !playing)
                    break;
                played = played || playing;
            }
            bench::require(played, "the movie plays");
            // The decoder goes with its decoding process, which is reaped; the notifications
            // still to come hold the player until they are out.
            player->stop();
            while (loop.runPending()) { }
            bench::require(shown == expected, "every picture shown");
        });
    }
    double const runs = double(state.iterations());
    state.counters["pictures"] = expected;
    both.count(state);
    // The main thread's CPU time drawing a picture's view, in milliseconds.
    state.counters["draw_ms"] = runs > 0 ? drawing / runs / expected * 1000 : 0;
}

// FFmpeg alone in a fresh process, scaling every picture to the pixels it covers on the screen.
void ffmpegShows(benchmark::State& state, std::string const& path, Screen screen) {
    auto const [fittedWidth, fittedHeight] = fittedPixels(path, screen);
    ffmpegDecodesAllFresh(state, path, picturesOf(path), fittedWidth, fittedHeight);
    state.counters["width"] = fittedWidth;
    state.counters["height"] = fittedHeight;
}

// Waits until the decoding process started ahead is confined and waits on its socket: its
// system-call filter installed and the process asleep reading its socket, for its movie or,
// handed it ahead, for its first request, its movie taken (its second filter installed) and its
// first picture rehearsed. Its status is read every 5 ms, a small file, so that the wait costs
// this process little.
void awaitSpare(int spare, bool handed) {
    bench::require(spare > 0, "a decoding process started ahead");
    auto const folder = "/proc/" + std::to_string(spare);
    for (int tries = 0; tries < 4000; ++tries) {
        std::string const text = test::procFileText(folder + "/status");
        std::ifstream channel(folder + "/wchan");
        std::string sleeping;
        std::getline(channel, sleeping);
        if (text.find("\nSeccomp:\t2") != std::string::npos
            && text.find("\nState:\tS") != std::string::npos
            && (!handed || text.find("\nSeccomp_filters:\t2") != std::string::npos)
            && sleeping.starts_with("unix_stream"))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    bench::require(false, "the decoding process started ahead ready");
}

// Steps reader past its sound and empty steps to its first picture; the step it stops at.
media::MovieReader::Step stepToFirstPicture(
    media::MovieReader& reader, media::MoviePicture& picture) {
    media::MovieSound sound;
    auto step = reader.next(&picture, &sound);
    while (step == media::MovieReader::Step::Sound || step == media::MovieReader::Step::More)
        step = reader.next(&picture, &sound);
    return step;
}

// How the decoding process of a first picture's open is there: started by the open; started
// ahead and waiting, loaded and confined, as the game starts one as it loads; or started ahead and
// handed the movie ahead, as the intro's is half a second before it plays.
enum class Ahead { None, Waiting, Handed };

// The time from MovieReader::openFile to the reader's first picture, on the wall clock; the
// reader's end (its decoding process ended and reaped) and the wait for a process started ahead
// are not timed.
void readerFirstPicture(benchmark::State& state, std::string const& path, Ahead ahead) {
    double opening = 0;
    for (auto _ : state) {
        std::unique_ptr<media::PreparedMovieProcess> prepared;
        if (ahead != Ahead::None) {
            prepared = test::madeAhead(ahead == Ahead::Handed ? path : std::string());
            bench::require(prepared != nullptr, "a decoding process started ahead");
            awaitSpare(prepared->processId(), ahead == Ahead::Handed);
        }
        double const start = wallSeconds();
        std::string error;
        auto reader = media::MovieReader::openFile(path, &error, nullptr, std::move(prepared));
        opening += wallSeconds() - start;
        bench::require(reader != nullptr, "the movie opens");
        media::MoviePicture picture;
        auto const step = stepToFirstPicture(*reader, picture);
        state.SetIterationTime(wallSeconds() - start);
        bench::require(step == media::MovieReader::Step::Picture
                && picture.bgra.size()
                    == std::size_t(reader->info().width) * std::size_t(reader->info().height) * 4,
            "a first picture");
    }
    // Of the time, the open's (the process started, its libraries loaded, the movie opened),
    // in milliseconds; the rest is the first picture's decoding and hand-over.
    state.counters["open_ms"] = opening / double(state.iterations()) * 1000;
}

// FFmpeg alone in this process, whose libraries are loaded already.
void ffmpegFirstPictureHere(benchmark::State& state, std::string const& path) {
    std::vector<std::uint8_t> rgba;
    for (auto _ : state) {
        double const start = wallSeconds();
        bool const converted = bench::ffmpegFirstPicture(path.c_str(), rgba);
        state.SetIterationTime(wallSeconds() - start);
        bench::require(converted, "FFmpeg's first picture");
    }
}

// FFmpeg alone in a fresh process started with arguments: from its start to the byte it writes,
// which must be said; its end is not timed.
void ffmpegFreshSays(
    benchmark::State& state, std::vector<std::string> const& arguments, char said) {
    for (auto _ : state) {
        double const start = wallSeconds();
        pid_t child = -1;
        int const output = startFFmpegAlone(arguments, &child);
        char done = 0;
        ssize_t got = 0;
        if (output >= 0) {
            while ((got = read(output, &done, 1)) < 0 && errno == EINTR) { }
        }
        state.SetIterationTime(wallSeconds() - start);
        bench::require(output >= 0, "FFmpeg's process starts");
        close(output);
        int status = 0;
        bench::require(waitpid(child, &status, 0) == child, "FFmpeg's process ends");
        bench::require(got == 1 && done == said && WIFEXITED(status) && WEXITSTATUS(status) == 0,
            "FFmpeg's process said what it did");
    }
}

// To the byte it writes once it has the picture.
void ffmpegFirstPictureFresh(benchmark::State& state, std::string const& path) {
    ffmpegFreshSays(state, {"first", path}, 'P');
}

// To the byte it writes as its main starts, FFmpeg's libraries loaded: a process's start.
void ffmpegLoadedFresh(benchmark::State& state) {
    ffmpegFreshSays(state, {"loaded", "-"}, 'L');
}

enum class Device { Phone, Tablet };

// The bundle's intro movie for the device, as the game picks it.
std::string introMovie(Device device) {
    return std::string(build_paths::bundleDir())
        + (device == Device::Tablet ? "/ZurOziv_Quality_M.mov" : "/Intro.mp4");
}

// The frames of the program's run without the intro: QUILLABY_BENCH_FRAMES when set (the
// smoke run plays a few seconds), else 4200, seventy seconds of the day.
int dayFrames() {
    char const* frames = std::getenv("QUILLABY_BENCH_FRAMES");
    return frames && *frames ? std::atoi(frames) : 4200;
}

// The frames the intro takes before the day starts, at 60 a second: the movie's duration,
// the half second its screen waits before playing it and the half second of its dismissal.
int introFrames(Device device) {
    static std::map<Device, int> frames;
    if (auto known = frames.find(device); known != frames.end())
        return known->second;
    std::string error;
    auto reader = media::MovieReader::openFile(introMovie(device), &error);
    bench::require(reader != nullptr, "the bundle's intro movie");
    return frames[device] = int(std::ceil((reader->info().duration + 1) * 60));
}

// What /proc says of a process's memory, in kB, and its parent's id.
struct ProcessMemory {
    pid_t parent {0};
    long residentKB {0}; // VmRSS
    long peakKB {0}; // VmHWM: the most it has held resident, as the kernel keeps it
};

// False once the process is gone, or has ended and is not reaped yet (it has no memory left).
bool readMemory(pid_t process, ProcessMemory& memory) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", int(process));
    int const file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    char text[8192];
    ssize_t const length = read(file, text, sizeof text - 1);
    close(file);
    if (length <= 0)
        return false;
    text[length] = '\0';
    auto field = [&text](char const* name) {
        char const* at = std::strstr(text, name);
        return at ? std::strtol(at + std::strlen(name), nullptr, 10) : -1L;
    };
    memory.parent = pid_t(field("\nPPid:"));
    memory.residentKB = field("\nVmRSS:");
    memory.peakKB = field("\nVmHWM:");
    return memory.residentKB >= 0 && memory.peakKB >= 0;
}

// The parent's id of a process, from its short /proc stat; -1 once it is gone.
pid_t parentOf(pid_t process) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(process));
    int const file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return -1;
    char text[1024];
    ssize_t const length = read(file, text, sizeof text - 1);
    close(file);
    if (length <= 0)
        return -1;
    text[length] = '\0';
    // The name, in parentheses, may hold anything: the fields after it are the state and the
    // parent's id.
    char const* end = std::strrchr(text, ')');
    int parent = -1;
    if (!end || std::sscanf(end + 1, " %*c %d", &parent) != 1)
        return -1;
    return pid_t(parent);
}

// The program a process runs, from its /proc exe link; empty once it is gone.
std::string exePath(pid_t process) {
    std::string const link = "/proc/" + std::to_string(process) + "/exe";
    char path[4096];
    ssize_t const length = readlink(link.c_str(), path, sizeof path);
    return length > 0 ? std::string(path, std::size_t(length)) : std::string();
}

// The sum of fields of a process's smaps_rollup, in kilobytes; -1 when it cannot be read.
long rollupKB(pid_t process, std::initializer_list<char const*> fields) {
    std::ifstream file("/proc/" + std::to_string(process) + "/smaps_rollup");
    long total = -1;
    for (std::string line; std::getline(file, line);) {
        for (char const* name : fields) {
            if (line.rfind(name, 0) == 0)
                total = std::max(total, 0L)
                    + std::strtol(line.c_str() + std::strlen(name), nullptr, 10);
        }
    }
    return total;
}

// A process's private memory in kilobytes (Private_Clean and Private_Dirty: what it holds that no
// other process shares), -1 when it cannot be read.
long privateKB(pid_t process) {
    return rollupKB(process, {"Private_Clean:", "Private_Dirty:"});
}

// A process's memory that is no file's page, in kilobytes: its anonymous memory (heap, stacks,
// the libraries' relocated data) and the shared memory it maps, each page shared with other
// processes counted in part (Pss_Anon and Pss_Shmem), so that the parts of the game and its
// decoding processes add up to what they hold together, the rows' memory both map counted once.
// Private memory leaves those shared rows out, and counts the pages of the libraries' files that
// no other process on the machine happens to map: -1 when it cannot be read.
long heldKB(pid_t process) {
    return rollupKB(process, {"Pss_Anon:", "Pss_Shmem:"});
}

// How long a process has run on a processor and waited on the run queue for one, in
// milliseconds, by the scheduler's own count (/proc/PID/schedstat), and the page faults it has
// taken that read no file (/proc/PID/stat); none when they cannot be read.
struct Scheduled {
    double ranMs {0};
    double waitedMs {0};
    long faults {0};
};

std::optional<Scheduled> scheduledOf(pid_t process) {
    std::string const folder = "/proc/" + std::to_string(process);
    std::istringstream text(test::procFileText(folder + "/schedstat"));
    double ran = 0;
    double waited = 0;
    if (!(text >> ran >> waited))
        return std::nullopt;
    // The name, in parentheses, may hold anything: the minor faults are the eighth field after it.
    std::string const stat = test::procFileText(folder + "/stat");
    auto const end = stat.rfind(')');
    long faults = 0;
    if (end == std::string::npos
        || std::sscanf(stat.c_str() + end + 1, " %*c %*d %*d %*d %*d %*d %*u %ld", &faults) != 1)
        return std::nullopt;
    return Scheduled {ran / 1e6, waited / 1e6, faults};
}

// Whether a process runs as the maker of decoding processes: started with its argument, and the
// leader of its own process group (a copy just made shows the maker's command line until it
// leads a group of its own).
bool isMaker(pid_t process) {
    std::string const arguments
        = test::procFileText("/proc/" + std::to_string(process) + "/cmdline");
    return ::getpgid(process) == process
        && arguments.find(std::string(1, '\0') + media::moviechannel::makerArgument)
        != std::string::npos;
}

// The children of parent, by /proc, that run a program other than parentExe: a child between
// its clone and its exec still shares its parent's memory, and is left out.
std::vector<pid_t> childrenRunningTheirOwn(pid_t parent, std::string const& parentExe) {
    std::vector<pid_t> found;
    if (DIR* folder = opendir("/proc")) {
        while (dirent const* entry = readdir(folder)) {
            char* end = nullptr;
            long const id = std::strtol(entry->d_name, &end, 10);
            if (id > 0 && *end == '\0' && parentOf(pid_t(id)) == parent
                && exePath(pid_t(id)) != parentExe)
                found.push_back(pid_t(id));
        }
        closedir(folder);
    }
    return found;
}

// This process's children that run the decoding program: the decoding processes of the players,
// or (maker) the maker that makes them.
std::vector<pid_t> decodingChildren(bool maker = false) {
    std::vector<pid_t> found;
    auto const program = media::MovieReader::decodingProgram();
    for (pid_t const process : childrenRunningTheirOwn(getpid(), exePath(getpid())))
        if (exePath(process) == program && isMaker(process) == maker)
            found.push_back(process);
    return found;
}

// The time from the intro's show (its player's play, as the intro's screen calls it) to the
// movie's first picture drawn on the screen, on the wall clock: the player's decoding process
// started as the game loads, handed the movie two seconds later and prepared (and parked at its
// first picture once that is decoded: `parked_share` says how many of the plays found it so), and
// played half a second on, none of which is timed; `moving_ms`, not in the time, is the play to the
// movie's next picture.
void introFirstPictureFromShow(benchmark::State& state, std::string const& path, Screen screen) {
    double movingSeconds = 0;
    int parked = 0;
    for (auto _ : state) {
        auto& loop = foundation::RunLoop::main();
        base::Ref<ui::MoviePlayerController> player = ui::MoviePlayerController::create("");
        player->setShouldAutoplay(false);
        player->prepareDecodingProcess();
        // The game loads meanwhile.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        player->setContentURL(path);
        player->prepareToPlay();
        player->view()->setFrame({{0, 0}, screen.points});
        auto* view = player->pictureView();
        ui::GraphicsContext context(screen.points, screen.scale);
        view->drawRect(context, view->bounds());
        // The intro plays half a second on.
        double const waitUntil = wallSeconds() + 0.5;
        while (wallSeconds() < waitUntil) {
            while (loop.runPending()) { }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        parked += player->hasDecoder() ? 0 : 1;
        double const start = wallSeconds();
        player->play();
        while (view->picture().isEmpty()) {
            foundation::AwaitedWork::waitForPending(30);
            loop.runFor(0.001);
        }
        view->drawRect(context, view->bounds());
        state.SetIterationTime(wallSeconds() - start);
        // Not timed: the movie moving on from its first picture, opened again at the play when
        // the player had parked.
        auto const shown = view->contentVersion();
        bench::require(loop.runUntil([&] { return view->contentVersion() > shown + 1; }, 20),
            "the intro moves on from its first picture");
        movingSeconds += wallSeconds() - start;
        player->stop();
        while (loop.runPending()) { }
        player = nullptr;
        while (loop.runPending()) { }
    }
    double const runs = double(state.iterations());
    state.counters["moving_ms"] = movingSeconds / runs * 1000;
    state.counters["parked_share"] = parked / runs;
}

// The longest the main thread is held by a player's calls as the game makes it, prepares it and
// plays it, with no maker of decoding processes loaded (as at the game's start, or mid-game once
// the maker has ended): the player made (which holds the maker and starts it), its decoding
// process started (prepareDecodingProcess), the movie handed and prepared (prepareToPlay) and
// played, each call on the wall clock; the longest of them is the repetition's time. The maker's
// start, its greeting, the copy's making and the movie's handing run on the making thread, which
// is not timed; nor is the movie's first picture, which each repetition awaits before its player
// goes, nor the maker's end after it (its linger is none here, and each repetition starts with
// no maker).
void playerCallsHoldTheMainThread(benchmark::State& state, std::string const& path, Screen screen) {
    media::MovieMakerHold::setLinger(0);
    double longestCall = 0;
    for (auto _ : state) {
        auto& loop = foundation::RunLoop::main();
        bench::require(decodingChildren(true).empty(), "no maker is loaded before the player");
        double longest = 0;
        auto held = [&longest](auto&& call) {
            double const start = wallSeconds();
            call();
            longest = std::max(longest, wallSeconds() - start);
        };
        base::Ref<ui::MoviePlayerController> player;
        held([&] { player = ui::MoviePlayerController::create(path); });
        player->setShouldAutoplay(false);
        player->view()->setFrame({{0, 0}, screen.points});
        held([&] { player->prepareDecodingProcess(); });
        held([&] { player->prepareToPlay(); });
        held([&] { player->play(); });
        state.SetIterationTime(longest);
        longestCall = std::max(longestCall, longest);
        auto* view = player->pictureView();
        bench::require(loop.runUntil([&] { return !view->picture().isEmpty(); }, 60),
            "the movie shows its first picture");
        player->stop();
        player = nullptr;
        // The player's hold goes on the making thread, the maker with it.
        foundation::AwaitedWork::waitForPending(30);
        while (loop.runPending()) { }
        bench::require(loop.runUntil([] { return decodingChildren(true).empty(); }, 10),
            "the maker ends with its last player");
    }
    media::MovieMakerHold::setLinger(media::MovieMakerHold::lingerSeconds);
    state.counters["longest_ms"] = longestCall * 1000;
}

// The longest the main thread is held by a player's stop() at its movie's end, on the wall clock:
// the movie (the intro) played whole on simulated time as the player on a screen of the device's
// plays it, until the player says it ended (PlaybackDidFinish), then stopped, as the game stops
// the intro and a video ad when they end. The stop lets go of the decoder and its decoding process,
// which are torn down off the main thread. Counters: `stop_cpu_ms` the main thread's processor time
// in the stop (the most); `teardown_ms` the time from the stop until its teardown on the teardown
// thread is over (the mean: what the main thread would have waited for in the stop); `end_ms` the
// player's destruction after it, once its notifications are out (the most).
void playerStopHoldsTheMainThread(benchmark::State& state, std::string const& path, Screen screen) {
    double longestStop = 0;
    double longestCpu = 0;
    double longestEnd = 0;
    double teardowns = 0;
    for (auto _ : state) {
        auto& loop = foundation::RunLoop::main();
        bool ended = false;
        base::Ref<ui::MoviePlayerController> player;
        {
            foundation::ScopedManualClock clock;
            player = ui::MoviePlayerController::create(path);
            player->view()->setFrame({{0, 0}, screen.points});
            auto finished = foundation::NotificationCenter::defaultCenter().observe(
                ui::MoviePlayerController::PlaybackDidFinishNotification,
                [&ended, &player](foundation::Notification const& n) {
                    ended = ended || n.object() == player.get();
                });
            player->play();
            // Ten minutes of frames at most, for a movie that never ends.
            for (int frame = 0; frame < 36000 && !ended; ++frame) {
                foundation::AwaitedWork::waitForPending(30);
                loop.runFor(1.0 / 60);
            }
            bench::require(ended, "the movie plays to its end");
            bench::require(
                player->hasDecoder(), "the ended movie holds its decoder until its stop");
        }
        double const start = wallSeconds();
        double const cpuStart = threadSeconds();
        player->stop();
        double const held = wallSeconds() - start;
        double const cpu = threadSeconds() - cpuStart;
        state.SetIterationTime(held);
        longestStop = std::max(longestStop, held);
        longestCpu = std::max(longestCpu, cpu);
        media::MovieTeardown::shared().waitUntilDone();
        teardowns += wallSeconds() - start;
        while (loop.runPending()) { }
        double const endStart = wallSeconds();
        player = nullptr;
        longestEnd = std::max(longestEnd, wallSeconds() - endStart);
        media::MovieTeardown::shared().waitUntilDone();
        foundation::AwaitedWork::waitForPending(30);
        while (loop.runPending()) { }
        // Reaped, not a zombie: no child of this process is left but the maker.
        for (pid_t const child : childrenRunningTheirOwn(getpid(), exePath(getpid())))
            bench::require(isMaker(child), "the movie's decoding process is reaped");
    }
    double const runs = std::max(1.0, double(state.iterations()));
    state.counters["longest_ms"] = longestStop * 1000;
    state.counters["stop_cpu_ms"] = longestCpu * 1000;
    state.counters["teardown_ms"] = teardowns / runs * 1000;
    state.counters["end_ms"] = longestEnd * 1000;
}

// What the bench hears from a video ad's view: how the caching of its movie ended.
class CachingWatch final : public ads::meridian::MERJSONVideoAdViewDelegate {
public:
    void videoCacheSucceeded(ads::meridian::MERJSONVideoAdView&) override { cached = true; }
    void videoCacheFailed(ads::meridian::MERJSONVideoAdView&) override { failed = true; }

    bool cached {false};
    bool failed {false};
};

// The ad server's reply of a video ad whose movie is at url: its id (which names its cache) and
// the duration its countdown shows.
base::Ref<ads::meridian::MERJSONAd> videoAd(std::string const& id, std::string const& url) {
    auto const json = R"({"type":"video","video":{"id":")" + id + R"(","content-url":")" + url
        + R"(","expiration":"2030-01-01 00:00:00 +0000","duration":15}})";
    return ads::meridian::MERJSONAd::initWithJSONAd(
        foundation::ByteView(reinterpret_cast<std::uint8_t const*>(json.data()), json.size()),
        nullptr);
}

// The bytes of a file, whole.
std::string fileBytes(std::string const& path) {
    std::ifstream file(path, std::ios::binary);
    std::string bytes {std::istreambuf_iterator<char>(file), {}};
    bench::require(!bytes.empty(), "the file read");
    return bytes;
}

// The time from a video ad's show to its movie's first picture drawn on the screen (with
// toSecond, its second), on the wall clock, as the game shows a Meridian Media video ad whose movie
// is cached: the whole of ads::meridian::MERJSONVideoAdView's loadFullScreenVideoFromURL (the
// cache's record read from its archive and saved again with the ad, the player the view prepared at
// the caching put on the key window, as large as the screen, with the ad's overlay, and played),
// then the run loop until the player's picture view has the first picture, which is drawn once into
// a context of the screen's pixels. The main screen is a headless surface of the device's size and
// scale, as the game's is. The first picture is the one the player decoded at the caching and kept
// on its view when it parked; the show hands the movie to the decoding process that waited, which
// opens it and decodes from its start, until the next picture replaces the parked one on the view,
// which is drawn then: `second_ms` from the show, `second_due_ms` the time in the movie of picture
// 1 (the one after the parked picture), `second_late_ms` (the mean) and `second_latest_ms` (the
// most) how long past that time the picture that replaced the parked one was drawn. That picture is
// named by its index in the movie: `second_picture` the highest of the shows', and the label lists
// each show's. `late_shows` counts the shows in which it was not picture 1 drawn within one frame
// of the screen (17 ms) past its time: a movie that moves on to a later picture passes over picture
// 1 and those between, however soon it comes. The process that waited, from the show to that
// picture drawn: `process_ran_ms` on a processor, `process_waited_ms` on the run queue and
// `process_faults` its page faults (the means), and for each late show the label says them, so
// that a show late by the process's work reads apart from one late by its wait for a processor.
//
// Before the show, not timed, as in the game it comes long before: a fresh view is given a new
// ad (an id of its own, so its cache is new) and asked to show it; the movie not cached, the view
// downloads it from a loopback server of this process (the tests' stand-in for the ad server)
// serving the 720p ad movie, and once it is cached the client makes and prepares the player
// (prepareToPlay: a decoding process made and handed the movie, which it opens and whose first
// picture it decodes), which parks once that picture has waited three seconds: the picture on its
// view, its decoding process ended and one started ahead waiting, not handed the movie (checked).
// The show comes five seconds after the player parked and what the waiting ad holds was read, the
// ad server's reply for it (the same ad) given to the view first. After it the view goes, the
// player stopped with it, off the window and its decoding process ended (checked), and the cache's
// folder is emptied.
//
// Counters: what the cached ad costs while it waits for its show: the maker of decoding
// processes, which waits all day, and the decoding process started ahead, in private memory
// (Private_Clean and Private_Dirty) and in memory that is no file's page (heldKB); and this
// process's growth.
void adFromShow(benchmark::State& state, std::string const& path, Screen screen, bool toSecond) {
    using ads::meridian::MERJSONVideoAdView;
    auto& loop = foundation::RunLoop::main();
    // The ad view's cache lives in the sandbox's Library folder: one of the run's own.
    auto const home = bench::freshFolder("ad-home");
    foundation::Sandbox::setRoot(home.string());
    graphics::SurfaceOptions options;
    options.widthPoints = int(screen.points.width);
    options.heightPoints = int(screen.points.height);
    options.scale = screen.scale;
    auto surface = graphics::Surface::createHeadless(options);
    bench::require(surface != nullptr, "a headless surface of the screen's");
    ui::Screen::mainScreen().setSurface(surface);
    // The game's key window, as large as the screen.
    auto window = ui::Window::create({{0, 0}, screen.points});
    window->makeKeyAndVisible();
    // The screen the picture is drawn on, made once: it is there before the show.
    ui::GraphicsContext context(screen.points, screen.scale);
    test::LoopbackServer server;
    server.route("GET", "/ad.mp4", test::HttpResponse::text(fileBytes(path), 200, "video/mp4"));
    std::string const url = server.url("/ad.mp4");
    static int ads = 0;

    long waitingKB = 0;
    long gameKB = 0;
    long waitingHeldKB = 0;
    long gameHeldKB = 0;
    long aheadKB = 0;
    long aheadHeldKB = 0;
    double secondSeconds = 0;
    double lateSeconds = 0;
    double latest = -1;
    long highestSecond = -1;
    int lateShows = 0;
    std::string indices;
    std::string lateNotes;
    double processRanMs = 0;
    double processWaitedMs = 0;
    long processFaults = 0;
    int shows = 0;
    // The second picture's time in the movie, and one frame of the screen.
    double const secondTime = 1.0 / frameRate;
    double const showWait = 5;
    double const screenFrame = 0.017;
    for (auto _ : state) {
        std::string const id = "bench-ad-" + std::to_string(++ads);
        CachingWatch watch;
        auto view = MERJSONVideoAdView::initWithFrame({{0, 0}, {320, 50}}, &watch);
        view->setAd(videoAd(id, url));
        view->loadFullScreenVideoFromURL(url);
        bench::require(view->player() == nullptr, "the ad's movie not cached before");
        bench::require(loop.runUntil([&] { return watch.cached || watch.failed; }, 60),
            "the ad's movie cached in time");
        bench::require(watch.cached, "the ad's movie cached");
        base::Ref<ui::MoviePlayerController> prepared(view->preparedPlayer());
        bench::require(prepared != nullptr, "the cached movie's player made by the view");
        // The ad waits in its cache far longer than this. The wait lasts, past its two seconds,
        // until the player's load has ended (prepared, or the movie finished with an error): on
        // a busy machine the decoding process may take longer than that to open the movie, and
        // the preparation before the show is not what is timed.
        bool finished = false;
        auto const finishing = foundation::NotificationCenter::defaultCenter().observe(
            ui::MoviePlayerController::PlaybackDidFinishNotification,
            [&finished](foundation::Notification const&) { finished = true; }, prepared.get());
        double const waitUntil = wallSeconds() + 2;
        while (wallSeconds() < waitUntil || (!prepared->isPreparedToPlay() && !finished)) {
            while (loop.runPending()) { }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        bench::require(prepared->isPreparedToPlay(), "the ad's movie prepared");
        // The banner's refresh lets the view that cached the movie go; the ad waits for its show
        // in the client, its player prepared and, once its first picture is decoded, parked: that
        // picture on its view, its decoding process ended.
        view = nullptr;
        bench::require(loop.runUntil([&] { return prepared->isParked(); }, 20),
            "the prepared player parked at its first picture");
        while (loop.runPending()) { }
        // The process started ahead as the player parked loads and confines itself meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        auto const waitingProcesses = decodingChildren();
        bench::require(waitingProcesses.size() == 1, "a decoding process waits, started ahead");
        aheadKB += privateKB(waitingProcesses[0]);
        aheadHeldKB += heldKB(waitingProcesses[0]);
        auto const makers = decodingChildren(true);
        bench::require(makers.size() == 1, "the maker of decoding processes waits");
        waitingKB += privateKB(makers[0]);
        waitingHeldKB += heldKB(makers[0]);
        // The heap's free memory goes back to the system before each reading of this process's,
        // so that the figure is what the waiting ad holds, not what the download and earlier
        // shows freed and the heap kept for later use.
        ::malloc_trim(0);
        long const waiting = privateKB(getpid());
        long const waitingHeld = heldKB(getpid());
        // In the game the ad waits far longer for its show (a banner's refresh at the least): the
        // show here comes five seconds on, the loop running, so that it finds the system's memory
        // as a later show does, not the pages the parked player's process and the heap gave back
        // a moment before. (On a virtual machine whose host takes back the guest's free memory,
        // a page given back a moment ago costs far less at its first touch than one given back
        // seconds before: the decoding process's large pages took 0.6 - 3.4 ms a show at the
        // median, shown at once, and 14 ms five seconds on.)
        loop.runFor(showWait);
        auto const started = media::MovieReader::processesStarted();
        auto const programs = media::MovieReader::programsStarted();
        // The ad server's reply that leads to the show: the same ad again, which the refresh
        // gives to a new ad view.
        view = MERJSONVideoAdView::initWithFrame({{0, 0}, {320, 50}}, &watch);
        view->setAd(videoAd(id, url));

        auto const scheduledBefore = scheduledOf(waitingProcesses[0]);
        double const start = wallSeconds();
        view->loadFullScreenVideoFromURL(url);
        auto* player = view->player();
        bench::require(player == prepared.get(), "the show plays the prepared player");
        auto* picture = player->pictureView();
        double const giveUp = start + 20;
        while (!picture->hasPicture() && wallSeconds() < giveUp) {
            foundation::AwaitedWork::waitForPending(30);
            loop.runFor(0.001);
        }
        bench::require(picture->hasPicture(), "the ad's first picture in time");
        picture->drawRect(context, picture->bounds());
        double const first = wallSeconds() - start;
        // The movie moving on: the next picture, which the process that waited decodes once the
        // show has handed it the movie, replacing the parked one on the view, drawn. The loop
        // runs as the game's does, its timers firing as they come (the player's first look after
        // the drawing marks the parked picture on the screen), never held for the open.
        while (player->isParked() && wallSeconds() < giveUp)
            loop.runFor(0.0005);
        bench::require(!player->isParked(), "the movie moves on from its first picture");
        picture->drawRect(context, picture->bounds());
        double const second = wallSeconds() - start;
        auto const scheduledAfter = scheduledOf(waitingProcesses[0]);
        Scheduled process;
        if (scheduledBefore && scheduledAfter)
            process = {scheduledAfter->ranMs - scheduledBefore->ranMs,
                scheduledAfter->waitedMs - scheduledBefore->waitedMs,
                scheduledAfter->faults - scheduledBefore->faults};
        processRanMs += process.ranMs;
        processWaitedMs += process.waitedMs;
        processFaults += process.faults;
        long const index = std::lround(player->shownPictureTime() * frameRate);
        bench::require(index >= 1, "a picture of the movie after the parked one on show");
        secondSeconds += second;
        lateSeconds += second - secondTime;
        latest = std::max(latest, second - secondTime);
        highestSecond = std::max(highestSecond, index);
        ++shows;
        bool const late = index != 1 || second - secondTime > screenFrame;
        lateShows += late ? 1 : 0;
        indices += (indices.empty() ? "" : " ") + std::to_string(index);
        if (late) {
            char note[128];
            std::snprintf(note, sizeof note,
                "; late: show %d, %.1f ms past (process ran %.1f ms, waited %.1f, %ld faults)",
                shows, (second - secondTime) * 1000, process.ranMs, process.waitedMs,
                process.faults);
            lateNotes += note;
        }
        state.SetIterationTime(toSecond ? second : first);
        bench::require(
            media::MovieReader::processesStarted() == started, "the show made no decoding process");
        bench::require(
            media::MovieReader::programsStarted() == programs, "the show loaded no library");
        bench::require(picture->bounds().size == screen.points, "the player fills the screen");
        // The view goes, and its player with it: stopped, off the window, its decoding process
        // ended and reaped. The notifications still to come hold the player until they are out.
        prepared = nullptr;
        view = nullptr;
        while (loop.runPending()) { }
        bench::require(window->subviews().empty(), "the player's view off the window");
        bench::require(loop.runUntil([] { return decodingChildren().empty(); }, 10),
            "no decoding process left");
        std::error_code ignored;
        std::filesystem::remove_all(ads::meridian::MERVideoCache::folderPath(), ignored);
        // What the waiting ad held in this process: its private memory then, less once the view
        // is gone.
        ::malloc_trim(0);
        gameKB += waiting - privateKB(getpid());
        gameHeldKB += waitingHeld - heldKB(getpid());
    }
    double const runs = double(state.iterations());
    state.counters["maker_private_MB"] = double(waitingKB) / runs / 1024;
    state.counters["game_private_MB"] = double(gameKB) / runs / 1024;
    state.counters["maker_held_MB"] = double(waitingHeldKB) / runs / 1024;
    state.counters["game_held_MB"] = double(gameHeldKB) / runs / 1024;
    state.counters["waiting_process_private_MB"] = double(aheadKB) / runs / 1024;
    state.counters["waiting_process_held_MB"] = double(aheadHeldKB) / runs / 1024;
    state.counters["second_ms"] = secondSeconds / runs * 1000;
    state.counters["second_due_ms"] = secondTime * 1000;
    state.counters["second_late_ms"] = lateSeconds / runs * 1000;
    state.counters["second_latest_ms"] = latest * 1000;
    if (toSecond) {
        state.counters["second_picture"] = double(highestSecond);
        state.counters["late_shows"] = lateShows;
        state.counters["process_ran_ms"] = processRanMs / runs;
        state.counters["process_waited_ms"] = processWaitedMs / runs;
        state.counters["process_faults"] = double(processFaults) / runs;
        state.SetLabel("pictures after the parked one: " + indices + lateNotes);
    }
    window = nullptr;
    ui::Screen::mainScreen().setSurface(nullptr);
    foundation::Sandbox::setRoot("");
}

// A /proc file of a process, whole; empty once the process is gone, or when it goes while the
// file is read (the read then fails).
std::string procFile(pid_t process, char const* name) {
    std::string const path = "/proc/" + std::to_string(process) + "/" + name;
    int const file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return {};
    std::string text;
    char block[65536];
    ssize_t length = 0;
    while ((length = read(file, block, sizeof block)) > 0)
        text.append(block, std::size_t(length));
    close(file);
    return length < 0 ? std::string() : text;
}

// The files a process maps, from its /proc maps.
std::set<std::string> mappedFiles(pid_t process) {
    std::set<std::string> files;
    std::istringstream maps(procFile(process, "maps"));
    for (std::string line; std::getline(maps, line);) {
        auto const slash = line.find(" /");
        if (slash != std::string::npos)
            files.insert(line.substr(slash + 1));
    }
    return files;
}

// The resident kB of a process outside the files in shared: its anonymous memory (heap,
// stacks, the libraries' written data) and the pages of the files only it maps. From its
// /proc smaps, whose lines are a mapping's (its address range first, its file last) and then
// its fields ("Rss:  1234 kB").
long residentOutside(pid_t process, std::set<std::string> const& shared) {
    std::istringstream smaps(procFile(process, "smaps"));
    long kB = 0;
    bool counted = true;
    for (std::string line; std::getline(smaps, line);) {
        if (line.empty())
            continue;
        char const first = line[0];
        if ((first >= '0' && first <= '9') || (first >= 'a' && first <= 'f')) {
            auto const slash = line.find(" /");
            counted = slash == std::string::npos || !shared.contains(line.substr(slash + 1));
        } else if (counted && line.starts_with("Rss:")) {
            kB += std::strtol(line.c_str() + 4, nullptr, 10);
        }
    }
    return kB;
}

// The resident memory of a process and of its children (the decoding processes it starts),
// sampled every 20 ms on a thread of its own from /proc (the kernel here does not list a
// process's children, so /proc is walked for the processes whose parent it is) until stop(),
// which comes before the process is reaped: a reaped process's id may name another. A VmHWM
// is the kernel's own high-water mark, which counts a peak between two samples; a sum of two
// processes' VmRSS is only as good as its samples, and counts twice the pages of the
// libraries both map (the C and C++ libraries among them), which the sum counted once leaves
// out of the children's part (from their smaps, read at each sample that finds one).
class ResidentSampler {
public:
    struct Figures {
        long gamePeakKB {0}; // the process's own VmHWM, at its last sample
        long childPeakKB {0}; // the largest VmHWM of a child
        long togetherKB {0}; // the most the process and its children held at one sample (VmRSS)
        // The process's VmHWM at the last sample a decoding process other than the maker was seen.
        long gamePeakWithChildKB {0};
        // The most the process and its children held at one sample, the pages of the files that
        // both map counted once, in the process (VmRSS, and the children's resident memory
        // outside those files).
        long togetherOnceKB {0};
        // The process's VmHWM at its last sample counted from the end of its last child (the
        // decoding process): the kernel's mark is set back to the resident size of the moment
        // once a sample finds the child gone. Its own peak at the last sample when it had none.
        long peakAfterChildKB {0};
        int samples {0};
        int samplesWithChild {0}; // those that saw a decoding process other than the maker
    };

    explicit ResidentSampler(pid_t process)
        : process_(process)
        , thread_([this] { run(); }) { }
    ~ResidentSampler() { stop(); }
    ResidentSampler(ResidentSampler const&) = delete;
    ResidentSampler& operator=(ResidentSampler const&) = delete;

    Figures const& stop() {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
        return figures_;
    }

private:
    void run() {
        while (!done_) {
            sample();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    void sample() {
        ProcessMemory game;
        if (!readMemory(process_, game))
            return;
        long childrenKB = 0;
        long childrenOwnKB = 0;
        long childPeakKB = 0;
        bool child = false;
        // A decoding process other than the maker, which lingers a while after the intro's
        // player has gone: the intro's decoding is over once none is left.
        bool decoding = false;
        std::set<std::string> gameFiles;
        for (pid_t const id : childrenRunningTheirOwn(process_, gameExe_)) {
            ProcessMemory memory;
            if (!readMemory(id, memory) || memory.parent != process_)
                continue;
            if (!child)
                gameFiles = mappedFiles(process_);
            child = true;
            decoding = decoding || !isMaker(id);
            childrenKB += memory.residentKB;
            childrenOwnKB += residentOutside(id, gameFiles);
            childPeakKB = std::max(childPeakKB, memory.peakKB);
        }
        ++figures_.samples;
        figures_.gamePeakKB = std::max(figures_.gamePeakKB, game.peakKB);
        if (!decoding && figures_.samplesWithChild > 0 && !childSeenGone_) {
            // The decoding process has ended: from here the game's own mark counts afresh
            // ("5" sets a process's VmHWM back to its VmRSS).
            childSeenGone_ = true;
            std::ofstream("/proc/" + std::to_string(process_) + "/clear_refs") << "5";
            if (readMemory(process_, game))
                figures_.peakAfterChildKB = game.peakKB;
        } else if (!decoding) {
            figures_.peakAfterChildKB = game.peakKB;
        }
        figures_.togetherKB = std::max(figures_.togetherKB, game.residentKB + childrenKB);
        figures_.togetherOnceKB
            = std::max(figures_.togetherOnceKB, game.residentKB + childrenOwnKB);
        if (decoding) {
            ++figures_.samplesWithChild;
            figures_.gamePeakWithChildKB = game.peakKB;
        }
        if (child)
            figures_.childPeakKB = std::max(figures_.childPeakKB, childPeakKB);
    }

    pid_t const process_;
    std::string const gameExe_ {exePath(process_)};
    bool childSeenGone_ {false};
    std::atomic<bool> done_ {false};
    Figures figures_;
    std::thread thread_; // last: it starts once the rest is made
};

// --- The real program's level-20 day ---

// The memory of the game and of all its children (the maker of decoding processes and its
// copies), summed, sampled every 50 ms on a thread of its own until stop(), which comes before
// the game is reaped: private memory (Private_Clean and Private_Dirty) and memory that is no
// file's page (Pss_Anon and Pss_Shmem), both from each process's smaps_rollup. The day's
// samples are those from the start of its working hours, which the game tells in its output
// ("Playing BGM:", unbuffered), to the picture of its last frame (its --screenshot), which it
// writes as its frames end, before it tears down (and ends its maker). With a cached movie's
// path, the day's first sample also tells whether the movie is in the cache whole; and each
// counts the decoding processes other than the maker, and the makers.
class DaySampler {
public:
    struct Figures {
        bool dayStarted {false};
        bool dayEnded {false};
        int daySamples {0};
        double privateSumKB {0};
        double heldSumKB {0};
        long privatePeakKB {0};
        long heldPeakKB {0};
        long privateLastKB {0};
        long heldLastKB {0};
        // At the day's first sample: the movie cached whole.
        bool cachedAtDayStart {false};
        // The most decoding processes other than the maker at one of the day's samples, and
        // the fewest and most makers at one (a copy the maker has just made reads as the maker
        // until it takes its own arguments).
        int mostDecodingInDay {0};
        int fewestMakersInDay {1 << 20};
        int mostMakersInDay {0};
        // Every child seen in the run.
        std::set<pid_t> children;
        // The game's own VmHWM at its last sample (from its start, the intro's play included).
        long gamePeakKB {0};
    };

    DaySampler(pid_t process, std::string output, std::string screenshot, std::string cached,
        std::uintmax_t cachedBytes)
        : process_(process)
        , output_(std::move(output))
        , screenshot_(std::move(screenshot))
        , cached_(std::move(cached))
        , cachedBytes_(cachedBytes)
        , thread_([this] { run(); }) { }
    ~DaySampler() { stop(); }
    DaySampler(DaySampler const&) = delete;
    DaySampler& operator=(DaySampler const&) = delete;

    Figures const& stop() {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
        summarize();
        return figures_;
    }

private:
    void run() {
        while (!done_) {
            sample();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    bool movieCached() const {
        std::error_code error;
        return !cached_.empty() && std::filesystem::file_size(cached_, error) == cachedBytes_
            && !error;
    }

    void sample() {
        if (ProcessMemory memory; readMemory(process_, memory))
            figures_.gamePeakKB = memory.peakKB;
        if (figures_.dayEnded)
            return;
        long privateKB_ = privateKB(process_);
        long heldKB_ = heldKB(process_);
        if (privateKB_ < 0 || heldKB_ < 0)
            return;
        int decoding = 0;
        int makers = 0;
        for (pid_t const id : childrenRunningTheirOwn(process_, gameExe_)) {
            long const childPrivate = privateKB(id);
            long const childHeld = heldKB(id);
            if (childPrivate < 0 || childHeld < 0)
                continue;
            privateKB_ += childPrivate;
            heldKB_ += childHeld;
            figures_.children.insert(id);
            if (isMaker(id))
                ++makers;
            else
                ++decoding;
        }
        if (!figures_.dayStarted) {
            figures_.dayStarted
                = test::procFileText(output_).find("Playing BGM:") != std::string::npos;
            if (!figures_.dayStarted)
                return;
            figures_.cachedAtDayStart = movieCached();
        }
        std::error_code error;
        if (std::filesystem::exists(screenshot_, error)) {
            figures_.dayEnded = true;
            return;
        }
        day_.push_back({privateKB_, heldKB_, decoding, makers});
    }

    // The day's figures from its samples. The game may end within a sample's interval of its
    // last frame's picture, unseen: then the samples after its last frame are those that found
    // it tearing down, and where it had a maker, the samples at the end that found it gone (the
    // game ends it as it ends) are left out.
    void summarize() {
        std::size_t count = day_.size();
        bool const maker = std::any_of(
            day_.begin(), day_.end(), [](Sample const& sample) { return sample.makers > 0; });
        while (!figures_.dayEnded && maker && count > 0 && day_[count - 1].makers == 0)
            --count;
        for (std::size_t i = 0; i < count; ++i) {
            auto const& sample = day_[i];
            ++figures_.daySamples;
            figures_.privateSumKB += double(sample.privateKB);
            figures_.heldSumKB += double(sample.heldKB);
            figures_.privatePeakKB = std::max(figures_.privatePeakKB, sample.privateKB);
            figures_.heldPeakKB = std::max(figures_.heldPeakKB, sample.heldKB);
            figures_.privateLastKB = sample.privateKB;
            figures_.heldLastKB = sample.heldKB;
            figures_.mostDecodingInDay = std::max(figures_.mostDecodingInDay, sample.decoding);
            figures_.fewestMakersInDay = std::min(figures_.fewestMakersInDay, sample.makers);
            figures_.mostMakersInDay = std::max(figures_.mostMakersInDay, sample.makers);
        }
    }

    pid_t const process_;
    std::string const gameExe_ {exePath(process_)};
    std::string const output_;
    std::string const screenshot_;
    std::string const cached_;
    std::uintmax_t const cachedBytes_;
    std::atomic<bool> done_ {false};
    struct Sample {
        long privateKB;
        long heldKB;
        int decoding;
        int makers;
    };
    std::vector<Sample> day_;
    Figures figures_;
    std::thread thread_; // last: it starts once the rest is made
};

// The graphics driver's libraries held mapped and resident by a process of their own
// (quillaby-driver-holder) from the first run of the real program's day to this program's end:
// a page of them that the game maps is then shared in every run, as it is on any machine where
// another program draws, and the day's private memory does not move with whether another
// engineer's program on this machine happens to draw. The holder ends when this program does
// (its standard input, this end of a pipe, closes).
void holdDriverPages() {
    static bool const held = [] {
        int input[2];
        int output[2];
        bench::require(pipe2(input, O_CLOEXEC) == 0 && pipe2(output, O_CLOEXEC) == 0, "pipes");
        char const* program = build_paths::driverHolder();
        pid_t const holder = fork();
        bench::require(holder >= 0, "the driver's holder");
        if (holder == 0) {
            dup2(input[0], 0);
            dup2(output[1], 1);
            char* const argv[] = {const_cast<char*>(program), nullptr};
            execve(program, argv, environ);
            _exit(127);
        }
        close(input[0]);
        close(output[1]);
        std::string said;
        char byte = 0;
        while (read(output[0], &byte, 1) == 1 && byte != '\n')
            said.push_back(byte);
        close(output[0]);
        std::fprintf(stderr, "the driver's libraries: %s\n", said.c_str());
        bench::require(said.starts_with("held "), "the driver's pages held");
        return true;
    }();
    (void)held;
}

// The environment of a run of the program: this process's, less its home and the game's own
// settings (its servers, its sandbox), with the run's home and those variables added.
std::vector<std::string> runEnvironment(
    std::filesystem::path const& home, std::vector<std::string> const& added) {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
        std::string_view const text(*variable);
        // The C library's tunables steady this process's own timings; the game runs as a
        // player's does, without them.
        if (!text.starts_with("HOME=") && !text.starts_with("QUILLABY_")
            && !text.starts_with("XDG_DATA_HOME=") && !text.starts_with("GLIBC_TUNABLES="))
            variables.emplace_back(text);
    }
    variables.push_back("HOME=" + home.string());
    variables.insert(variables.end(), added.begin(), added.end());
    return variables;
}

// Starts the program with those arguments and that environment, its output (standard output
// and error) into a file; its id once it runs its own program (before that it is a copy of
// this process, whose memory is no part of it).
pid_t startProgram(std::vector<std::string> const& arguments,
    std::vector<std::string> const& variables, std::string const& outputPath) {
    // Made before the fork: between the fork and the exec the child only places its output and
    // starts the program.
    std::vector<char*> argv;
    for (auto const& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> environment;
    for (auto const& variable : variables)
        environment.push_back(const_cast<char*>(variable.c_str()));
    environment.push_back(nullptr);
    int started[2];
    bench::require(pipe2(started, O_CLOEXEC) == 0, "a pipe");
    pid_t const child = fork();
    bench::require(child >= 0, "a child process");
    if (child == 0) {
        int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        dup2(output, 1);
        dup2(output, 2);
        execve(argv[0], argv.data(), environment.data());
        char const failed = 1;
        [[maybe_unused]] auto const written = write(started[1], &failed, 1);
        _exit(127);
    }
    close(started[1]);
    char failed = 0;
    ssize_t got = 0;
    while ((got = read(started[0], &failed, 1)) < 0 && errno == EINTR) { }
    close(started[0]);
    bench::require(got == 0, "the program starts");
    return child;
}

// Waits for the program's end and reaps it: its usage, which counts the children it reaped.
rusage reapProgram(pid_t child) {
    int status = 0;
    rusage usage {};
    while (wait4(child, &status, 0, &usage) != child)
        bench::require(errno == EINTR, "the program's end");
    bench::require(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the program runs");
    return usage;
}

// The minor page faults of the game's children that it left to end after it (the maker, which
// waits all day, ends as the game does): this process reaps them, as the subreaper of its
// children's children (set for the run), within a few seconds. Those the game reaped itself
// are counted in its own usage already.
long leftChildrenFaults(std::set<pid_t> const& children) {
    long faults = 0;
    for (pid_t const child : children) {
        double const giveUp = wallSeconds() + 5;
        while (wallSeconds() < giveUp) {
            int status = 0;
            rusage usage {};
            pid_t const reaped = wait4(child, &status, WNOHANG, &usage);
            if (reaped == child) {
                faults += usage.ru_minflt;
                break;
            }
            if (reaped < 0 && errno != EINTR)
                break; // not this process's child: the game reaped it
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return faults;
}

// The day's figures of the runs of a benchmark, as counters: the game's and its children's
// memory over the day's samples (their mean, peak and last), in MB of 1024 kB, and the minor
// page faults of the whole run with those of the children the game left to end after it.
struct DayCounters {
    double privateMean {0};
    double heldMean {0};
    double privatePeak {0};
    double heldPeak {0};
    double privateLast {0};
    double heldLast {0};
    double samples {0};
    double allFaults {0};

    void add(DaySampler::Figures const& figures, long faults) {
        constexpr double mb = 1024;
        double const count = figures.daySamples;
        privateMean += figures.privateSumKB / count / mb;
        heldMean += figures.heldSumKB / count / mb;
        privatePeak += double(figures.privatePeakKB) / mb;
        heldPeak += double(figures.heldPeakKB) / mb;
        privateLast += double(figures.privateLastKB) / mb;
        heldLast += double(figures.heldLastKB) / mb;
        samples += count;
        allFaults += double(faults);
    }

    void report(benchmark::State& state) const {
        double const runs = double(state.iterations());
        state.counters["all_minor_faults"] = allFaults / runs;
        state.counters["day_private_MB"] = privateMean / runs;
        state.counters["day_held_MB"] = heldMean / runs;
        state.counters["day_private_peak_MB"] = privatePeak / runs;
        state.counters["day_held_peak_MB"] = heldPeak / runs;
        state.counters["day_private_last_MB"] = privateLast / runs;
        state.counters["day_held_last_MB"] = heldLast / runs;
        state.counters["day_samples"] = samples / runs;
    }
};

// The real program's level-20 day, with or without the intro before it: the child's CPU
// time, minor page faults, wall time and resident memory.
void salonDay(benchmark::State& state, bool intro, Device device) {
    holdDriverPages();
    auto const home = bench::runFolder() / "home";
    auto const outputPath = (home / "output.txt").string();
    // The run with the intro plays the same day after it.
    auto const frames = std::to_string(dayFrames() + (intro ? introFrames(device) : 0));
    std::vector<std::string> arguments {build_paths::program(), "--headless"};
    if (intro)
        arguments.push_back("--intro");
    if (device == Device::Tablet)
        arguments.push_back("--ipad");
    // The last frame's picture in the run's home (it tells the day's end).
    auto const screenshot = (home / "quillaby.png").string();
    for (std::string const& argument : {std::string("--salon-day=20"), std::string("--frames"),
             frames, std::string("--screenshot"), screenshot})
        arguments.push_back(argument);
    // The environment with the run's own home.
    auto const variables = runEnvironment(home, {});

    double faults = 0;
    double wall = 0;
    double gamePeak = 0;
    double maxRSS = 0;
    double childPeak = 0;
    double together = 0;
    double togetherOnce = 0;
    double togetherBound = 0;
    double peak = 0;
    double peakOnce = 0;
    double afterIntroPeak = 0;
    double childSamples = 0;
    double samples = 0;
    double forkedSize = 0;
    constexpr double mib = 1024; // kB in a MiB
    DayCounters day;
    // The game's children left to end after it are reaped here, for their usage.
    bench::require(prctl(PR_SET_CHILD_SUBREAPER, 1) == 0, "this process the subreaper");
    for (auto _ : state) {
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        // What the child holds as this process's copy until its exec, which the kernel counts
        // in its largest resident size; its memory is sampled only once it runs the program.
        ProcessMemory forked;
        bench::require(readMemory(getpid(), forked), "this process's memory");
        double const begin = wallSeconds();
        pid_t const child = startProgram(arguments, variables, outputPath);
        bench::require(!exePath(child).empty(), "the program's path");
        ResidentSampler sampler(child);
        DaySampler daySampler(child, outputPath, screenshot, std::string(), 0);
        // The program's end, leaving it unreaped until the sampler has stopped.
        siginfo_t ended {};
        while (waitid(P_PID, id_t(child), &ended, WEXITED | WNOWAIT) != 0)
            bench::require(errno == EINTR, "the program's end");
        auto const memory = sampler.stop();
        auto const dayFigures = daySampler.stop();
        int status = 0;
        rusage usage {};
        bench::require(wait4(child, &status, 0, &usage) == child, "the child's usage");
        bench::require(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the program runs");
        // The salon's music starts with the day.
        std::ifstream output(outputPath);
        std::string const said(std::istreambuf_iterator<char>(output), {});
        bench::require(said.find("Playing BGM:") != std::string::npos, "the salon day starts");
        bench::require(dayFigures.dayStarted && dayFigures.daySamples > 0, "the day's samples");
        bench::require(!intro || memory.samplesWithChild > 0, "the decoding process sampled");
        wall += wallSeconds() - begin;
        day.add(dayFigures, usage.ru_minflt + leftChildrenFaults(dayFigures.children));
        // The usage of a reaped child includes its own reaped children's: the CPU time of the
        // decoding processes, and as its largest resident size the largest of its own peak,
        // theirs (each no larger than its own) and that of this process's copy it was until its
        // exec.
        double const cpu = timeSeconds(usage.ru_utime) + timeSeconds(usage.ru_stime);
        faults += double(usage.ru_minflt);
        gamePeak += double(memory.gamePeakKB) / mib;
        maxRSS += double(usage.ru_maxrss) / mib;
        childPeak += double(memory.childPeakKB) / mib;
        together += double(memory.togetherKB) / mib;
        togetherBound += double(memory.gamePeakWithChildKB + memory.childPeakKB) / mib;
        togetherOnce += double(memory.togetherOnceKB) / mib;
        // The game's own peak: its VmHWM at the last sample, or what the kernel kept as its
        // largest resident size when it ended, whichever is larger (the kernel's counters, read
        // while a process runs, are summed per processor and come within a MiB or two); the
        // kernel's only when it is larger than this process's copy could have been.
        long const keptKB = long(usage.ru_maxrss) > forked.residentKB ? long(usage.ru_maxrss) : 0;
        long const gamePeakKB = std::max(memory.gamePeakKB, keptKB);
        peak += double(std::max(gamePeakKB, memory.togetherKB)) / mib;
        afterIntroPeak += double(memory.peakAfterChildKB) / mib;
        peakOnce += double(std::max(gamePeakKB, memory.togetherOnceKB)) / mib;
        forkedSize += double(forked.residentKB) / mib;
        childSamples += memory.samplesWithChild;
        samples += memory.samples;
        state.SetIterationTime(cpu);
    }
    bench::require(prctl(PR_SET_CHILD_SUBREAPER, 0) == 0, "this process no subreaper");
    double const runs = double(state.iterations());
    day.report(state);
    state.counters["minor_faults"] = faults / runs;
    state.counters["wall_s"] = wall / runs;
    // The run's peak as the goal counts it: the most the game and its decoding process held
    // together while the intro played, or the game's own peak, whichever is larger; the pages
    // of the libraries both map counted twice (peak_MiB) or once (peak_once_MiB).
    state.counters["peak_MiB"] = peak / runs;
    state.counters["peak_once_MiB"] = peakOnce / runs;
    // The day's own peak: the game's from the end of the intro's decoding process on (from its
    // start in the run without the intro).
    state.counters["day_peak_MiB"] = afterIntroPeak / runs;
    state.counters["game_peak_MiB"] = gamePeak / runs;
    state.counters["maxrss_MiB"] = maxRSS / runs;
    // This process's resident size at the fork: the child's copy of it until its exec, which
    // the kernel counts in maxrss_MiB, held no more.
    state.counters["forked_MiB"] = forkedSize / runs;
    state.counters["samples"] = samples / runs;
    if (intro) {
        state.counters["decoder_peak_MiB"] = childPeak / runs;
        state.counters["together_MiB"] = together / runs;
        state.counters["together_once_MiB"] = togetherOnce / runs;
        // At most what the two can have held together: the game's peak until the decoding
        // process was last seen, and the decoding process's own.
        state.counters["together_bound_MiB"] = togetherBound / runs;
        state.counters["decoder_samples"] = childSamples / runs;
    }
}

// The servers of a run with the ad: the game server's stand-in (its switches turn the banner
// on, or off for the run without the ad), the banner mediation, which names Meridian Media,
// whose reply is a video ad of the 720p ad movie, and the offer wall. The mediation's next
// refresh would show the cached ad; it asks for one every ten minutes, past the run, so that
// the ad stays cached, its player waiting for its show, all day.
struct AdServers {
    static constexpr char const* videoId = "salon-day-1";

    explicit AdServers(bool banner) {
        game.reply("btxomponents",
            std::string(R"({"iad": )") + (banner ? "1" : "0")
                + R"(, "adnoria": 0, "mq": 0, "featuredapp": false, "bannerad": false,)"
                  R"( "offerwall": 1})");
        mosaic.route("GET", "/m/ad",
            test::HttpResponse::text("")
                .header("X-Adtype", "meridian_native")
                .header(
                    "X-Nativeparams", R"({"adWidth": 320, "adHeight": 50, "adUnitID": "mer-1"})")
                .header("X-Refreshtime", "600")
                .header("X-Failurl", mosaic.url("/m/clear")));
        mosaic.route("GET", "/m/clear",
            test::HttpResponse::text("")
                .header("X-Adtype", "clear")
                .header("X-Refreshtime", "600"));
        meridian.route("GET", "/appConfigServlet",
            test::HttpResponse::text(R"({"merishake":{"deferredviewtimeout":1800,"kill":false,)"
                                     R"("handshakecallback":86400,"adtypes":{"MERBannerAdTop":)"
                                     R"({"adrefresh":"sdk"}}}})"));
        meridian.route("GET", "/getAd.php5",
            test::HttpResponse::text(R"({"type":"video","video":{"id":")" + std::string(videoId)
                    + R"(","content-url":")" + meridian.url("/video.mp4")
                    + R"(","expiration":"2030-01-01 00:00:00 +0000","duration":15}})",
                200, "application/json"));
        meridian.route("GET", "/video.mp4", test::HttpResponse::text(movie, 200, "video/mp4"));
        offers.route("GET", "/connect", test::HttpResponse::text("<Success>true</Success>"));
    }

    std::vector<std::string> environment() const {
        return {"QUILLABY_NETWORK=online", "QUILLABY_GAME_SERVER_HOST=" + game.host(),
            "QUILLABY_MOSAIC_HOST=127.0.0.1:" + std::to_string(mosaic.port()),
            "QUILLABY_MERIDIAN_URL=" + meridian.baseURL(),
            "QUILLABY_OFFERWALL_URL=" + offers.baseURL() + "/"};
    }

    std::size_t requestsTo(test::LoopbackServer const& server, std::string const& path) const {
        auto const requests = server.requests();
        return std::size_t(std::count_if(requests.begin(), requests.end(),
            [&](test::HttpRequest const& request) { return request.path == path; }));
    }

    std::string const movie {fileBytes(adMovie())};
    test::GameServerStandIn game;
    test::LoopbackServer mosaic;
    test::LoopbackServer meridian;
    test::LoopbackServer offers;
};

// Where the route's steps stand, in frames from the salon's start (the intro's frames come
// before them in the run with the intro), and where the taps land, in points of the screen: the
// next day's button, then the OK of the day's challenge, which starts the day.
struct AdDaySteps {
    int nextDayTap;
    graphics::Point nextDay;
    int challengeOkTap;
    graphics::Point challengeOk;
};

AdDaySteps adDaySteps(Device device) {
    return device == Device::Tablet ? AdDaySteps {900, {834, 710}, 1040, {512, 600}}
                                    : AdDaySteps {900, {405, 295}, 1040, {240, 263}};
}

// A tap of the program's script: down, and up two frames later.
std::string tapAt(int frame, graphics::Point point) {
    std::ostringstream tap;
    tap << frame << " down " << int(point.x) << ' ' << int(point.y) << '\n'
        << frame + 2 << " up " << int(point.x) << ' ' << int(point.y) << '\n';
    return tap.str();
}

// The real program's level-20 day with the intro before it and a Meridian Media video ad cached
// (withThem), or with neither, on the same route: the banner is the game's only way to an ad and
// it shows only after hours, so the run starts in a level-20 salon saved after hours
// (`--salon-day` without a level keeps the saved state), whose banner caches the ad; the script
// then taps the next day's button and the day's challenge's OK, and the day's working hours
// start. The runs see the game and all its children: their memory during the day, from the start
// of its working hours (DaySampler), and the minor page faults of the whole run.
void salonDayWithAd(benchmark::State& state, Device device, bool withThem) {
    holdDriverPages();
    bool const pad = device == Device::Tablet;
    AdServers servers(withThem);
    auto const home = bench::runFolder() / "ad-day-home";
    auto const sandbox = home / ".local" / "share" / "quillaby";
    auto const outputPath = (home / "output.txt").string();
    auto const scriptPath = (home / "script.txt").string();
    auto const screenshot = (home / "quillaby.png").string();
    auto const cachedPath = (sandbox / "Library" / "mersdk"
        / (ads::meridian::MERVideoCache::baseNameForVideo(AdServers::videoId) + ".mp4"))
                                .string();
    std::string const program = build_paths::program();
    int const before = withThem ? introFrames(device) : 0;
    auto const steps = adDaySteps(device);
    int const frames = before + steps.challengeOkTap + dayFrames();
    std::string const script = tapAt(before + steps.nextDayTap, steps.nextDay)
        + tapAt(before + steps.challengeOkTap, steps.challengeOk);
    std::vector<std::string> arguments {program, "--headless"};
    if (pad)
        arguments.push_back("--ipad");
    if (withThem)
        arguments.push_back("--intro");
    for (std::string const& argument :
        {std::string("--salon-day"), std::string("--frames"), std::to_string(frames),
            std::string("--script"), scriptPath, std::string("--screenshot"), screenshot})
        arguments.push_back(argument);
    std::vector<std::string> seedArguments {program, "--headless"};
    if (pad)
        seedArguments.push_back("--ipad");
    for (std::string const& argument : {std::string("--salon-day=20"), std::string("--frames"),
             std::string("2"), std::string("--screenshot"), (home / "seed.png").string()})
        seedArguments.push_back(argument);

    // The game's children left to end after it are reaped here, for their usage.
    bench::require(prctl(PR_SET_CHILD_SUBREAPER, 1) == 0, "this process the subreaper");
    double faults = 0;
    double wall = 0;
    double children = 0;
    double gamePeak = 0;
    DayCounters day;
    for (auto _ : state) {
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        // The level-20 salon saved after hours: the day's start saved by a run of two frames,
        // its state then set to after hours (and the tab bar's first-run tour seen, which
        // would hide the banner).
        reapProgram(startProgram(seedArguments, runEnvironment(home, {"QUILLABY_NETWORK=offline"}),
            (home / "seed.txt").string()));
        auto const savePath
            = (sandbox / "Library" / "Preferences" / "net.quillaby.salon.plist").string();
        auto save = foundation::PropertyList::dictionaryWithContentsOfFile(savePath);
        bench::require(save != nullptr, "the salon's save");
        save->setObject("DATA_SHOPSTATE", "3");
        save->setObject("DATA_CCTAB_FIRSTRUN", "1");
        bench::require(foundation::PropertyList::writeToFile(base::Value(save), savePath),
            "the save after hours");
        std::ofstream(scriptPath) << script;
        servers.mosaic.clearRequests();
        servers.meridian.clearRequests();

        double const begin = wallSeconds();
        pid_t const child
            = startProgram(arguments, runEnvironment(home, servers.environment()), outputPath);
        DaySampler sampler(child, outputPath, screenshot, withThem ? cachedPath : std::string(),
            withThem ? servers.movie.size() : 0);
        // The program's end, leaving it unreaped until the sampler has stopped.
        siginfo_t ended {};
        while (waitid(P_PID, id_t(child), &ended, WEXITED | WNOWAIT) != 0)
            bench::require(errno == EINTR, "the program's end");
        auto const figures = sampler.stop();
        auto const usage = reapProgram(child);
        wall += wallSeconds() - begin;
        long const left = leftChildrenFaults(figures.children);
        bench::require(figures.dayStarted && figures.daySamples > 0, "the salon day starts");
        if (withThem) {
            bench::require(servers.requestsTo(servers.meridian, "/video.mp4") == 1,
                "the ad's movie downloaded once");
            bench::require(figures.cachedAtDayStart, "the ad cached before the day");
            bench::require(std::filesystem::file_size(cachedPath) == servers.movie.size(),
                "the ad's movie still cached");
            bench::require(figures.fewestMakersInDay == 1 && figures.mostMakersInDay == 1,
                "the maker waits all day, and no copy of it is made");
            bench::require(figures.mostDecodingInDay == 1,
                "one decoding process beside the maker in the day: the ad's player's, parked");
        } else {
            bench::require(servers.requestsTo(servers.mosaic, "/m/ad") == 0, "no banner");
            bench::require(figures.children.empty(), "no decoding process");
        }
        faults += double(usage.ru_minflt);
        day.add(figures, usage.ru_minflt + left);
        gamePeak += double(figures.gamePeakKB) / 1024;
        children += double(figures.children.size());
        state.SetIterationTime(timeSeconds(usage.ru_utime) + timeSeconds(usage.ru_stime));
    }
    bench::require(prctl(PR_SET_CHILD_SUBREAPER, 0) == 0, "this process no subreaper");
    double const runs = double(state.iterations());
    state.counters["minor_faults"] = faults / runs;
    state.counters["children"] = children / runs;
    state.counters["wall_s"] = wall / runs;
    state.counters["game_peak_MiB"] = gamePeak / runs;
    day.report(state);
}

// --- The view's drawing of a picture ---

// A movie's first picture, as the reader hands it over (R, G, B, A, opaque).
graphics::Image firstPicture(std::string const& path) {
    std::string error;
    auto reader = media::MovieReader::openFile(path, &error);
    bench::require(reader != nullptr, "the movie opens");
    media::MoviePicture picture;
    bench::require(stepToFirstPicture(*reader, picture) == media::MovieReader::Step::Picture,
        "a first picture");
    return graphics::Image(picture.width, picture.height, graphics::Image::Format::RGBA8,
        graphics::AlphaInfo::NoneSkipLast, std::move(picture.bgra));
}

// The full-HD movie's first picture, and the tablet intro's, in the layout the view takes as
// it is (B, G, R and a byte that means nothing) or in the reader's (R, G, B, A).
graphics::Image const& drawnPicture(bool tablet, graphics::Image::Format format) {
    static std::map<std::pair<bool, graphics::Image::Format>, graphics::Image> drawn;
    auto& picture = drawn[{tablet, format}];
    if (picture.isEmpty()) {
        picture = firstPicture(tablet ? introMovie(Device::Tablet) : fullHDMovie());
        bench::require(tablet ? picture.width() == 1024 && picture.height() == 768
                              : picture.width() == width && picture.height() == height,
            "the picture's size");
        if (format == graphics::Image::Format::BGRA8)
            picture = picture.withFormat(format);
    }
    return picture;
}

// The view's drawing: a movie picture view of the screen's size showing the picture, fitted as
// the player fits it by default, drawn with drawRect into a context of the screen's pixels.
void viewDraws(benchmark::State& state, Screen screen, graphics::Image const& picture) {
    auto view = ui::MoviePictureView::create();
    view->setFrame({{0, 0}, screen.points});
    view->setPicture(picture);
    ui::GraphicsContext context(screen.points, screen.scale);
    for (auto _ : state) {
        view->drawRect(context, view->bounds());
        benchmark::DoNotOptimize(context.cairo());
    }
    state.counters["taken_as_it_is"] = ui::ImageSurface::takesAsItIs(picture) ? 1 : 0;
}

// Cairo painting the same bytes the same way onto a surface of the screen's pixels: the
// screen black, the bytes wrapped (cairo_image_surface_create_for_data, as RGB24: the picture
// is opaque), scaled into the fitted rectangle, bilinear, the edges padded.
void cairoPaints(cairo_t* cairo, Screen screen, graphics::Image const& picture) {
    graphics::Size const size {float(picture.width()), float(picture.height())};
    auto const rect
        = ui::rectForContentMode(ui::ContentMode::ScaleAspectFit, size, {{0, 0}, screen.points});
    auto* source
        = cairo_image_surface_create_for_data(const_cast<unsigned char*>(picture.pixels().data()),
            CAIRO_FORMAT_RGB24, picture.width(), picture.height(), int(picture.bytesPerRow()));
    cairo_save(cairo);
    cairo_set_source_rgb(cairo, 0, 0, 0);
    cairo_paint(cairo);
    cairo_rectangle(cairo, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_clip(cairo);
    cairo_translate(cairo, rect.origin.x, rect.origin.y);
    cairo_scale(cairo, rect.size.width / size.width, rect.size.height / size.height);
    cairo_set_source_surface(cairo, source, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cairo), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cairo), CAIRO_FILTER_BILINEAR);
    cairo_paint(cairo);
    cairo_restore(cairo);
    cairo_surface_destroy(source);
}

void cairoDraws(benchmark::State& state, Screen screen, graphics::Image const& picture) {
    auto* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
        int(screen.points.width * screen.scale), int(screen.points.height * screen.scale));
    auto* cairo = cairo_create(target);
    cairo_scale(cairo, screen.scale, screen.scale);
    for (auto _ : state) {
        cairoPaints(cairo, screen, picture);
        benchmark::DoNotOptimize(cairo);
    }
    cairo_destroy(cairo);
    cairo_surface_destroy(target);
}

// Before any time: the view draws what cairo paints from the picture's bytes, in the layout
// taken as it is and in the reader's, to the pixel.
void checkTheViewsDrawing(Screen screen, bool tablet) {
    auto const& bgra = drawnPicture(tablet, graphics::Image::Format::BGRA8);
    bench::require(ui::ImageSurface::takesAsItIs(bgra), "the picture taken as it is");
    ui::GraphicsContext painted(screen.points, screen.scale);
    cairoPaints(painted.cairo(), screen, bgra);
    auto const expected = painted.makeImage();
    for (auto format : {graphics::Image::Format::BGRA8, graphics::Image::Format::RGBA8}) {
        auto view = ui::MoviePictureView::create();
        view->setFrame({{0, 0}, screen.points});
        view->setPicture(drawnPicture(tablet, format));
        ui::GraphicsContext context(screen.points, screen.scale);
        view->drawRect(context, view->bounds());
        bench::require(context.makeImage() == expected, "the view draws what cairo paints");
    }
}

void registerDrawing() {
    struct Drawing {
        char const* path;
        Screen screen;
        bool tablet;
    };
    for (auto const& drawing :
        {Drawing {"Movie/draw full HD on the phone's screen", phoneScreen, false},
            Drawing {"Movie/draw the tablet intro 1:1", tabletScreen, true}}) {
        auto const path = std::string(drawing.path);
        auto const screen = drawing.screen;
        bool const tablet = drawing.tablet;
        for (auto [suffix, format] :
            {std::pair<char const*, graphics::Image::Format> {"", graphics::Image::Format::BGRA8},
                {", RGBA picture", graphics::Image::Format::RGBA8}}) {
            bench::compare(path + suffix,
                [screen, tablet, format](benchmark::State& state) {
                    checkTheViewsDrawing(screen, tablet);
                    viewDraws(state, screen, drawnPicture(tablet, format));
                },
                {{"cairo", [screen, tablet](benchmark::State& state) {
                      cairoDraws(
                          state, screen, drawnPicture(tablet, graphics::Image::Format::BGRA8));
                  }}});
        }
    }
}

int registered = [] {
    benchmark::RegisterBenchmark("Movie/full-HD decode and convert/ours", decoderPlays)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark("Movie/full-HD decode and convert/FFmpeg directly", ffmpegDecodes)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark(
        "Movie/full-HD decode and convert/FFmpeg in a fresh process", ffmpegDecodesFresh)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    registerDrawing();
    // The movies are found, or made, when their benchmark first runs.
    struct WholeWay {
        char const* name;
        std::function<std::string()> movie;
        Screen screen;
    };
    for (auto const& way : {WholeWay {"full HD to the phone", fullHDMovie, phoneScreen},
             WholeWay {"full HD to the tablet", fullHDMovie, tabletScreen},
             WholeWay {"intro to the phone", [] { return introMovie(Device::Phone); }, phoneScreen},
             WholeWay {"tablet intro to the tablet", [] { return introMovie(Device::Tablet); },
                 tabletScreen}}) {
        using Body = void (*)(benchmark::State&, std::string const&, Screen);
        for (auto [side, body] : {std::pair<char const*, Body> {"ours", playerShows},
                 {"FFmpeg in a fresh process", ffmpegShows}}) {
            benchmark::RegisterBenchmark(
                (std::string("Movie/whole way, ") + way.name + "/" + side).c_str(),
                [movie = way.movie, screen = way.screen, body](
                    benchmark::State& state) { body(state, movie(), screen); })
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime();
        }
    }
    std::vector<std::pair<std::string, std::function<std::string()>>> const movies {
        {"intro", [] { return introMovie(Device::Phone); }},
        {"tablet intro", [] { return introMovie(Device::Tablet); }},
        {"full HD", [] { return fullHDMovie(); }},
        {"720p ad", [] { return adMovie(); }},
    };
    for (auto const& [name, movie] : movies) {
        using Body = void (*)(benchmark::State&, std::string const&);
        for (auto [side, body] : {std::pair<char const*, Body> {"ours",
                                      [](benchmark::State&state, std::string const&path) {
                                          readerFirstPicture(state, path, Ahead::None);
                                      }},
                 {"ours, a decoding process waiting",
                     [](benchmark::State&state, std::string const&path) {
                         readerFirstPicture(state, path, Ahead::Waiting);
                     }},
                 {"ours, a decoding process handed the movie ahead",
                     [](benchmark::State&state, std::string const&path) {
                         readerFirstPicture(state, path, Ahead::Handed);
                     }},
                 {"FFmpeg loaded", ffmpegFirstPictureHere},
                 {"FFmpeg in a fresh process", ffmpegFirstPictureFresh}}) {
            benchmark::RegisterBenchmark(("Movie/first picture, " + name + "/" + side).c_str(),
                [movie, body](benchmark::State& state) { body(state, movie()); })
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime();
        }
    }
    // A video ad's first picture from its view's show, through the view and its player, and the
    // intro's from its player's play, beside FFmpeg already loaded decoding the same first
    // picture.
    using ShowBody = void (*)(benchmark::State&, std::string const&, Screen);
    struct FromShow {
        char const* name;
        std::function<std::string()> movie;
        Screen screen;
        ShowBody body;
    };
    auto const adFirst = [](benchmark::State& state, std::string const& path, Screen screen) {
        adFromShow(state, path, screen, false);
    };
    auto const adSecond = [](benchmark::State& state, std::string const& path, Screen screen) {
        adFromShow(state, path, screen, true);
    };
    for (auto const& from :
        {FromShow {"first picture from the show, a video ad from its view's show, its first "
                   "picture decoded and kept at its caching, on the phone",
             adMovie, phoneScreen, adFirst},
            FromShow {"first picture from the show, a video ad from its view's show, its first "
                      "picture decoded and kept at its caching, on the tablet",
                adMovie, tabletScreen, adFirst},
            FromShow {"second picture from the show, a video ad played on from its parked "
                      "picture, on the phone",
                adMovie, phoneScreen, adSecond},
            FromShow {"second picture from the show, a video ad played on from its parked "
                      "picture, on the tablet",
                adMovie, tabletScreen, adSecond},
            FromShow {"first picture from the show, the intro on the phone",
                [] { return introMovie(Device::Phone); }, phoneScreen, introFirstPictureFromShow},
            FromShow {"first picture from the show, the intro on the tablet",
                [] { return introMovie(Device::Tablet); }, tabletScreen,
                introFirstPictureFromShow}}) {
        benchmark::RegisterBenchmark((std::string("Movie/") + from.name + "/ours").c_str(),
            [from](benchmark::State& state) { from.body(state, from.movie(), from.screen); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            // Each show waits seconds untimed for its preparation: a few shows a repetition.
            ->Iterations(5);
        if (std::string_view(from.name).starts_with("second"))
            continue;
        benchmark::RegisterBenchmark((std::string("Movie/") + from.name + "/FFmpeg loaded").c_str(),
            [movie = from.movie](
                benchmark::State& state) { ffmpegFirstPictureHere(state, movie()); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
    }
    for (Device const device : {Device::Phone, Device::Tablet}) {
        bool const tablet = device == Device::Tablet;
        benchmark::RegisterBenchmark(
            (std::string("Movie/main thread held by a player's making, preparing and play, no "
                         "maker loaded, ")
                + (tablet ? "tablet" : "phone") + " intro/ours")
                .c_str(),
            [device, tablet](benchmark::State& state) {
                playerCallsHoldTheMainThread(
                    state, introMovie(device), tablet ? tabletScreen : phoneScreen);
            })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(5);
    }
    for (Device const device : {Device::Phone, Device::Tablet}) {
        bool const tablet = device == Device::Tablet;
        benchmark::RegisterBenchmark((std::string("Movie/main thread held by a player's stop at "
                                                  "its movie's end, ")
                                         + (tablet ? "tablet" : "phone") + " intro/ours")
                                         .c_str(),
            [device, tablet](benchmark::State& state) {
                playerStopHoldsTheMainThread(
                    state, introMovie(device), tablet ? tabletScreen : phoneScreen);
            })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(8);
    }
    benchmark::RegisterBenchmark(
        "Movie/a process with FFmpeg's libraries started/FFmpeg in a fresh process",
        ffmpegLoadedFresh)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    // A run is half a minute or more: one a repetition.
    for (Device const device : {Device::Phone, Device::Tablet}) {
        std::string const path = device == Device::Tablet
            ? "Movie/level 20 salon day after the intro, tablet/"
            : "Movie/level 20 salon day after the intro/";
        for (bool const intro : {true, false}) {
            benchmark::RegisterBenchmark((path + (intro ? "ours" : "without it")).c_str(),
                [intro, device](benchmark::State& state) { salonDay(state, intro, device); })
                ->Unit(benchmark::kSecond)
                ->UseManualTime()
                ->Iterations(1);
        }
        std::string const adPath = device == Device::Tablet
            ? "Movie/level 20 salon day after the intro, an ad cached, tablet/"
            : "Movie/level 20 salon day after the intro, an ad cached/";
        for (bool const withThem : {true, false}) {
            benchmark::RegisterBenchmark((adPath + (withThem ? "ours" : "without them")).c_str(),
                [withThem, device](
                    benchmark::State& state) { salonDayWithAd(state, device, withThem); })
                ->Unit(benchmark::kSecond)
                ->UseManualTime()
                ->Iterations(1);
        }
    }
    return 0;
}();

}
