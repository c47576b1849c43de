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
// on this process's. Each run checks that every picture came.
//
// "Movie/first picture, ...": the time from MovieReader::openFile to the reader's first
// picture, on the wall clock: starting the decoding process, FFmpeg's libraries loaded in it,
// the movie's checks and open, the first picture decoded, converted and sent. Peers: FFmpeg
// alone in this process, which has its libraries loaded already, and in a fresh process of its
// own (quillaby-ffmpeg-first-picture), from its start to the byte it writes once its picture
// is converted. For the bundle's two intros (phone and tablet) and the full-HD movie.
//
// "Movie/level 20 salon day after the intro": the real program, `quillaby --headless --intro
// --salon-day=20`, the intro movie played through the game's own path and then 4200 frames of
// the day (the intro's frames are added to the run), beside the same day without `--intro`. Timed
// on the child's CPU time (user and system); its minor page faults and wall time are counters. What
// a movie changes in the process must not make the game after it slower than the game without it.

#include "Compare.hpp"
#include "FFmpegFirstPicture.hpp"

#include <bundlegen/MovieWriter.hpp>
#include <media/MovieDecoder.hpp>
#include <media/MovieReader.hpp>
#include <support/BuildPaths.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

extern char** environ;

namespace {

constexpr int width = 1920;
constexpr int height = 1080;
constexpr int frameRate = 30;
constexpr int seconds = 10;
constexpr int pictures = frameRate * seconds;

double processSeconds() {
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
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

// A folder of this run's own, made with a name no other run has, removed when the program
// ends.
struct RunFolder {
    std::filesystem::path path;
    RunFolder() {
        std::string name
            = (std::filesystem::temp_directory_path() / "quillaby-bench-movie-XXXXXX").string();
        bench::require(mkdtemp(name.data()) != nullptr, "a folder of the run's own");
        path = name;
    }
    ~RunFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

std::filesystem::path const& runFolder() {
    static RunFolder const folder;
    return folder.path;
}

// The movie, written once: a ground of diagonal bands that drift, and a block crossing it.
std::string const& fullHDMovie() {
    static std::string const path = [] {
        auto file = (runFolder() / "full-hd.mp4").string();
        bundlegen::MovieWriter::Options options;
        options.width = width;
        options.height = height;
        options.frameRate = frameRate;
        options.referenceFrames = 4;
        options.bFrames = 3;
        std::string error;
        auto writer = bundlegen::MovieWriter::create(file, options, &error);
        bench::require(writer != nullptr, "a movie writer");
        std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
        for (int i = 0; i < pictures; ++i) {
            int const blockLeft = i * (width - 256) / pictures;
            for (int y = 0; y < height; ++y) {
                auto* row = rgba.data() + std::size_t(y) * width * 4;
                for (int x = 0; x < width; ++x) {
                    bool const block = x >= blockLeft && x < blockLeft + 256 && y >= 400 && y < 656;
                    auto const band = std::uint8_t((x + y + i * 4) & 0xff);
                    row[x * 4 + 0] = block ? 230 : band;
                    row[x * 4 + 1] = block ? 40 : std::uint8_t((x * 3 + i) & 0xff);
                    row[x * 4 + 2] = block ? 40 : std::uint8_t(255 - band);
                    row[x * 4 + 3] = 255;
                }
            }
            bench::require(writer->addPicture(rgba.data()), "a picture written");
        }
        bench::require(writer->finish(&error), "the movie written");
        return file;
    }();
    return path;
}

void decoderPlays(benchmark::State& state) {
    auto const& path = fullHDMovie();
    double decoding = 0;
    double total = 0;
    for (auto _ : state) {
        double const start = processSeconds();
        double const childrenStart = childrenSeconds();
        int taken = 0;
        {
            std::string error;
            auto reader = media::MovieReader::openFile(path, &error);
            bench::require(reader != nullptr, "the movie opens");
            bench::require(
                reader->decodingPeakBytes() > 0, "the movie opens in a decoding process");
            media::MovieDecoder decoder(std::move(reader));
            std::vector<std::uint8_t> shown;
            for (int i = 0; i < pictures; ++i) {
                double const time = double(i) / frameRate;
                decoder.waitForPicture(time, 10);
                if (auto picture = decoder.takePictureWaiting(time)) {
                    ++taken;
                    decoder.giveBack(std::exchange(shown, std::move(picture->rgba)));
                }
            }
            // The decoder's end ends its reader's decoding process and reaps it: from then on
            // the process's CPU time is counted among this one's children's.
        }
        bench::require(taken == pictures, "every picture decoded and converted");
        double const ours = processSeconds() - start;
        double const theirs = childrenSeconds() - childrenStart;
        bench::require(theirs > 0, "the decoding process's CPU time counted");
        decoding += theirs;
        total += ours + theirs;
        state.SetIterationTime(ours + theirs);
    }
    state.counters["pictures"] = pictures;
    // The part of the CPU time that the decoding process took.
    state.counters["decoding_process_share"] = total > 0 ? decoding / total : 0;
}

// FFmpeg's libraries called directly on the same file, into one RGBA buffer.
void ffmpegDecodes(benchmark::State& state) {
    auto const& path = fullHDMovie();
    for (auto _ : state) {
        double const start = processSeconds();
        AVFormatContext* format = nullptr;
        bench::require(avformat_open_input(&format, path.c_str(), nullptr, nullptr) == 0,
            "FFmpeg opens the movie");
        bench::require(avformat_find_stream_info(format, nullptr) >= 0, "FFmpeg reads the streams");
        AVCodec const* codec = nullptr;
        int const stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        bench::require(stream >= 0 && codec, "a picture stream");
        AVCodecContext* context = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(context, format->streams[stream]->codecpar);
        context->thread_count = 1;
        bench::require(avcodec_open2(context, codec, nullptr) == 0, "the decoder opens");
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        SwsContext* scaler = nullptr;
        std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
        int converted = 0;
        auto receive = [&] {
            while (avcodec_receive_frame(context, frame) == 0) {
                scaler = sws_getCachedContext(scaler, frame->width, frame->height,
                    AVPixelFormat(frame->format), frame->width, frame->height, AV_PIX_FMT_RGBA,
                    SWS_BILINEAR, nullptr, nullptr, nullptr);
                std::uint8_t* planes[4] = {rgba.data(), nullptr, nullptr, nullptr};
                int strides[4] = {frame->width * 4, 0, 0, 0};
                if (sws_scale(
                        scaler, frame->data, frame->linesize, 0, frame->height, planes, strides)
                    == frame->height)
                    ++converted;
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream && avcodec_send_packet(context, packet) >= 0)
                receive();
            av_packet_unref(packet);
        }
        avcodec_send_packet(context, nullptr);
        receive();
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
        avformat_close_input(&format);
        bench::require(converted == pictures, "every picture decoded and converted");
        state.SetIterationTime(processSeconds() - start);
    }
    state.counters["pictures"] = pictures;
}

// The time from MovieReader::openFile to the reader's first picture, on the wall clock; the
// reader's end (its decoding process ended and reaped) is not timed.
void readerFirstPicture(benchmark::State& state, std::string const& path) {
    for (auto _ : state) {
        double const start = wallSeconds();
        std::string error;
        auto reader = media::MovieReader::openFile(path, &error);
        bench::require(reader != nullptr, "the movie opens");
        media::MoviePicture picture;
        media::MovieSound sound;
        auto step = reader->next(&picture, &sound);
        while (step == media::MovieReader::Step::Sound || step == media::MovieReader::Step::More)
            step = reader->next(&picture, &sound);
        state.SetIterationTime(wallSeconds() - start);
        bench::require(step == media::MovieReader::Step::Picture
                && picture.rgba.size()
                    == std::size_t(reader->info().width) * std::size_t(reader->info().height) * 4,
            "a first picture");
    }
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

// FFmpeg alone in a fresh process: from its start to the byte it writes once it has the
// picture; its end is not timed.
void ffmpegFirstPictureFresh(benchmark::State& state, std::string const& path) {
    char const* program = build_paths::ffmpegFirstPicture();
    for (auto _ : state) {
        int output[2];
        bench::require(pipe2(output, O_CLOEXEC) == 0, "a pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        char* arguments[] = {const_cast<char*>(program), const_cast<char*>(path.c_str()), nullptr};
        pid_t child = -1;
        double const start = wallSeconds();
        int const spawned = posix_spawn(&child, program, &actions, nullptr, arguments, environ);
        close(output[1]);
        char done = 0;
        ssize_t got = 0;
        if (spawned == 0) {
            while ((got = read(output[0], &done, 1)) < 0 && errno == EINTR) { }
        }
        state.SetIterationTime(wallSeconds() - start);
        posix_spawn_file_actions_destroy(&actions);
        close(output[0]);
        bench::require(spawned == 0, "FFmpeg's process starts");
        int status = 0;
        bench::require(waitpid(child, &status, 0) == child, "FFmpeg's process ends");
        bench::require(got == 1 && done == 'P' && WIFEXITED(status) && WEXITSTATUS(status) == 0,
            "FFmpeg's first picture");
    }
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
int introFrames() {
    static int const frames = [] {
        std::string error;
        auto reader = media::MovieReader::openFile(introMovie(Device::Phone), &error);
        bench::require(reader != nullptr, "the bundle's intro movie");
        return int(std::ceil((reader->info().duration + 1) * 60));
    }();
    return frames;
}

// The real program's level-20 day, with or without the intro before it: the child's CPU
// time, minor page faults and wall time.
void salonDay(benchmark::State& state, bool intro) {
    auto const home = runFolder() / "home";
    // The run with the intro plays the same day after it.
    auto const frames = std::to_string(dayFrames() + (intro ? introFrames() : 0));
    double faults = 0;
    double wall = 0;
    for (auto _ : state) {
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        auto const begin = std::chrono::steady_clock::now();
        pid_t child = fork();
        bench::require(child >= 0, "a child process");
        if (child == 0) {
            int output = open((home / "output.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(output, 1);
            dup2(output, 2);
            setenv("HOME", home.c_str(), 1);
            std::vector<char const*> arguments {build_paths::program(), "--headless"};
            if (intro)
                arguments.push_back("--intro");
            for (char const* argument : {"--salon-day=20", "--frames", frames.c_str()})
                arguments.push_back(argument);
            arguments.push_back(nullptr);
            execv(arguments[0], const_cast<char**>(arguments.data()));
            _exit(127);
        }
        int status = 0;
        rusage usage {};
        bench::require(wait4(child, &status, 0, &usage) == child, "the child's usage");
        bench::require(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the program runs");
        // The salon's music starts with the day.
        std::ifstream output(home / "output.txt");
        std::string const said(std::istreambuf_iterator<char>(output), {});
        bench::require(said.find("Playing BGM:") != std::string::npos, "the salon day starts");
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        double const cpu = timeSeconds(usage.ru_utime) + timeSeconds(usage.ru_stime);
        faults += double(usage.ru_minflt);
        state.SetIterationTime(cpu);
    }
    double const runs = double(state.iterations());
    state.counters["minor_faults"] = faults / runs;
    state.counters["wall_s"] = wall / runs;
}

int registered = [] {
    benchmark::RegisterBenchmark("Movie/full-HD decode and convert/ours", decoderPlays)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark("Movie/full-HD decode and convert/FFmpeg directly", ffmpegDecodes)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    // The movies are found, or made, when their benchmark first runs.
    std::vector<std::pair<std::string, std::function<std::string()>>> const movies {
        {"intro", [] { return introMovie(Device::Phone); }},
        {"tablet intro", [] { return introMovie(Device::Tablet); }},
        {"full HD", [] { return fullHDMovie(); }},
    };
    for (auto const& [name, movie] : movies) {
        using Body = void (*)(benchmark::State&, std::string const&);
        for (auto [side, body] : {std::pair<char const*, Body> {"ours", readerFirstPicture},
                 {"FFmpeg loaded", ffmpegFirstPictureHere},
                 {"FFmpeg in a fresh process", ffmpegFirstPictureFresh}}) {
            benchmark::RegisterBenchmark(("Movie/first picture, " + name + "/" + side).c_str(),
                [movie, body](benchmark::State& state) { body(state, movie()); })
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime();
        }
    }
    // A run is half a minute or more: one a repetition.
    for (bool const intro : {true, false}) {
        benchmark::RegisterBenchmark(intro ? "Movie/level 20 salon day after the intro/ours"
                                           : "Movie/level 20 salon day after the intro/without it",
            [intro](benchmark::State& state) { salonDay(state, intro); })
            ->Unit(benchmark::kSecond)
            ->UseManualTime()
            ->Iterations(1);
    }
    return 0;
}();

}
