#include <media/FFmpegMovieReader.hpp>
#include <media/H264ParameterSets.hpp>
#include <media/MovieIndex.hpp>
#include <media/MovieInput.hpp>
#include <media/MoviePictureBudget.hpp>
#include <media/MoviePictureConversion.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>

// Last: the FFmpeg names from here on are the functions opened when first needed.
#include <media/FFmpegFunctions.hpp>

namespace media {

using movieinput::Input;

namespace {

// The movies the game plays (the bundle's intro movies, the ad networks' video ads) are
// MP4 or QuickTime files holding H.264 or MPEG-4 Part 2 pictures and AAC sound. FFmpeg
// is handed that one demuxer, never asked to probe, and may open those decoders only.
constexpr char const* movieDemuxer = "mov";
constexpr char const* allowedDemuxers = "mov,mp4,m4a,3gp,3g2,mj2";
constexpr char const* allowedDecoders = "h264,mpeg4,aac";
constexpr char const* probeDecoders = "mpeg4,aac";
constexpr AVCodecID allowedCodecs[] = {AV_CODEC_ID_H264, AV_CODEC_ID_MPEG4, AV_CODEC_ID_AAC};
// What FFmpeg may read and decode to learn the streams' parameters.
constexpr std::int64_t probeBytes = 1 << 20;
constexpr std::int64_t probeMicroseconds = 5 * std::int64_t(AV_TIME_BASE);
constexpr int ioBufferSize = 32 * 1024;
// No single allocation of FFmpeg's may pass this, whatever the index check lets through:
// well above the largest the game needs, the index of the longest movie at the check's
// 400 samples a second (about 14 MB, with the slack FFmpeg grows it by) and the largest
// picture (8 MB).
constexpr std::size_t largestAllocation = 40u << 20;

void setUpLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The reader reports failures itself; FFmpeg's own messages would only fill the log.
        av_log_set_level(AV_LOG_QUIET);
        av_max_alloc(largestAllocation);
    });
}

std::string describe(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// A movie may name other files (QuickTime references, chapters): nothing is opened.
int refuseToOpen(AVFormatContext*, AVIOContext**, char const*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

struct Decoder {
    int stream {-1};
    AVCodecContext* context {nullptr};
    AVRational timeBase {0, 1};
    bool drained {false};
};

// The sound the sound decoder gave of the packet it was last sent, against what the
// packet may give: its duration, or one frame when that is longer (an honest file's last
// packet may be shorter than its frame; a file without durations gives 0).
struct SoundAllowance {
    double packetSeconds {0};
    double decodedSeconds {0};
    double firstFrameSeconds {0};
};

}

struct FFmpegMovieReader::State {
    std::unique_ptr<Input> input;
    AVIOContext* io {nullptr};
    AVFormatContext* format {nullptr};
    AVPacket* packet {nullptr};
    AVFrame* frame {nullptr};
    Decoder video;
    Decoder audio;
    SwsContext* scaler {nullptr};
    SwrContext* resampler {nullptr};
    // The sound format the resampler was made for.
    AVChannelLayout resamplerLayout {};
    int resamplerRate {0};
    int resamplerFormat {-1};
    double start {0};
    double lastPicture {-1};
    // Where the last run of sound ended: the time of a run without one of its own.
    double soundEnd {0};
    SoundAllowance soundAllowance;
    // An H.264 stream's parameter sets so far, in its configuration and its packets, and
    // the ways FFmpeg's decoder may read the units of its packets: after lengths of the
    // configuration's size (0: after start codes) and of the size each packet that may read
    // as a new configuration record gave; none for other pictures.
    std::optional<h264::ParameterSets> parameterSets;
    std::vector<int> unitLengthSizes;
    bool draining {false};
    // Outlives the decoders, whose pictures it counts.
    PictureBudget budget {moviebudget::decoderPictureBytes};
    // Where pictures go a band at a time, when not into the caller's buffer.
    PictureSink* sink {nullptr};
    BandConverter bands;
    // The size pictures are converted to; the movie's own when empty.
    MovieSize pictureSize;
    // Whether the next picture is held unconverted (holdPictures), and the one held, with its
    // time.
    bool holdPictures {false};
    double passOverThrough {-1};
    AVFrame* held {nullptr};
    double heldTime {0};

    ~State() {
        // Before the budget, which counts its buffers.
        av_frame_free(&held);
        sws_freeContext(scaler);
        swr_free(&resampler);
        av_channel_layout_uninit(&resamplerLayout);
        avcodec_free_context(&video.context);
        avcodec_free_context(&audio.context);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};

std::unique_ptr<FFmpegMovieReader> FFmpegMovieReader::openStream(
    std::FILE* file, std::string* error) {
    if (!file) {
        if (error)
            *error = "The movie file could not be opened";
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->input = movieinput::fileInput(file);
    return open(std::move(state), error);
}

std::unique_ptr<FFmpegMovieReader> FFmpegMovieReader::open(
    std::unique_ptr<State> state, std::string* error) {
    std::unique_ptr<FFmpegMovieReader> reader(new FFmpegMovieReader(std::move(state)));
    std::string failure;
    bool const started = reader->start(&failure);
    if (!started || !failure.empty()) {
        if (error)
            *error = std::move(failure);
        return nullptr;
    }
    return reader;
}

FFmpegMovieReader::FFmpegMovieReader(std::unique_ptr<State> state)
    : state_(std::move(state)) {
}

void FFmpegMovieReader::setPictureSink(PictureSink* sink) {
    state_->sink = sink;
}

void FFmpegMovieReader::setPictureSize(MovieSize size) {
    state_->pictureSize = size;
}

FFmpegMovieReader::~FFmpegMovieReader() = default;

namespace {

enum class Opened { Yes, No, TooLarge, OverBudget };

h264::Bytes configurationOf(AVCodecParameters const* parameters) {
    if (!parameters->extradata || parameters->extradata_size <= 0)
        return {};
    return {parameters->extradata, std::size_t(parameters->extradata_size)};
}

// The pictures a decoder holds at once by H.264's levels, when a sequence header does not say:
// the most its level's picture store takes at the header's size, at most 16.
int levelBufferedFrames(h264::Sequence const& sequence) {
    struct Level {
        int level;
        std::int64_t macroblocks;
    };
    constexpr Level stores[] {{9, 396}, {10, 396}, {11, 900}, {12, 2376}, {13, 2376}, {20, 2376},
        {21, 4752}, {22, 8100}, {30, 8100}, {31, 18000}, {32, 20480}, {40, 32768}, {41, 32768},
        {42, 34816}, {50, 110400}, {51, 184320}, {52, 184320}};
    std::int64_t const picture = std::int64_t(sequence.width / 16) * (sequence.height / 16);
    for (auto const& store : stores) {
        if (store.level == sequence.level && picture > 0)
            return int(std::min<std::int64_t>(store.macroblocks / picture, 16));
    }
    return 16;
}

// Whether the pictures a sequence parameter set of an H.264 stream asks the decoder to hold fit
// its budget (MovieBudget.hpp): its reference frames, or every picture it says a decoder holds
// (by its level when it does not say), and the picture decoded with one to spare; each as FFmpeg
// allocates it at the set's size (whatever the container says), its rows rounded up and two
// more, with its tables.
bool sequenceFits(h264::Sequence const& sequence) {
    int const buffered
        = sequence.bufferedFrames >= 0 ? sequence.bufferedFrames : levelBufferedFrames(sequence);
    auto const held = std::size_t(
        std::max(sequence.referenceFrames, buffered) + moviebudget::picturesBesidesBuffered);
    auto const width = std::size_t(sequence.width);
    auto const height = std::size_t(sequence.height);
    if (width == 0 || height == 0)
        return false;
    std::size_t const allocated = sequence.pictureBytes * ((width + 63) / 64 * 64)
        * ((height + 31) / 32 * 32 + 2) / (width * height);
    std::size_t const tables
        = (width / 16) * (height / 16) * moviebudget::decoderTableBytesPerMacroblock;
    return held * allocated <= moviebudget::decoderPictureBytes
        && held * tables <= moviebudget::decoderTableBytes;
}

// Whether the pictures every sequence parameter set of an H.264 stream's configuration
// describes fit the decoder's budget.
bool sequencesFit(AVCodecParameters const* parameters) {
    if (parameters->codec_id != AV_CODEC_ID_H264)
        return true;
    return h264::forEachConfigurationUnit(configurationOf(parameters), [](h264::Bytes unit) {
        auto const sequence = h264::readSequence(unit);
        return !sequence || sequenceFits(*sequence);
    });
}

// Counts each parameter set given to the H.264 stream: false once they are more than a
// movie of the game has.
h264::Visit countParameterSet(FFmpegMovieReader::State& s) {
    return [&s](h264::Bytes unit) {
        return s.parameterSets->add(
            unit, moviebudget::maxSequenceSets, moviebudget::maxPictureSets);
    };
}

}

void FFmpegMovieReader::warmUp() {
    for (AVCodecID const id : allowedCodecs) {
        AVCodec const* codec = avcodec_find_decoder(id);
        AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!context)
            continue;
        context->thread_count = 1;
        (void)avcodec_open2(context, codec, nullptr);
        avcodec_free_context(&context);
    }
}

namespace {

// Opens the decoder of the movie's main stream of that type; a video decoder takes its
// pictures' buffers counted against budget.
Opened openDecoder(
    AVFormatContext* format, AVMediaType type, Decoder& decoder, PictureBudget& budget) {
    AVCodec const* codec = nullptr;
    int index = av_find_best_stream(format, type, -1, -1, &codec, 0);
    if (index < 0 || !codec)
        return Opened::No;
    AVStream* stream = format->streams[index];
    auto const* parameters = stream->codecpar;
    if (std::find(std::begin(allowedCodecs), std::end(allowedCodecs), parameters->codec_id)
            == std::end(allowedCodecs)
        || codec->id != parameters->codec_id)
        return Opened::No;
    if (type == AVMEDIA_TYPE_VIDEO) {
        // The size is checked before the decoder allocates anything for it.
        if (parameters->width <= 0 || parameters->height <= 0)
            return Opened::No;
        if (std::int64_t(parameters->width) * parameters->height > moviebudget::maxPixels)
            return Opened::TooLarge;
        if (!sequencesFit(parameters))
            return Opened::OverBudget;
    } else {
        if (parameters->sample_rate < 4000 || parameters->sample_rate > 192000
            || parameters->ch_layout.nb_channels < 1 || parameters->ch_layout.nb_channels > 8)
            return Opened::No;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context)
        return Opened::No;
    if (avcodec_parameters_to_context(context, parameters) < 0) {
        avcodec_free_context(&context);
        return Opened::No;
    }
    // One thread: each thread of a decoder would hold pictures of its own.
    context->thread_count = 1;
    context->max_pixels = moviebudget::maxPixels;
    if (type == AVMEDIA_TYPE_VIDEO) {
        context->opaque = &budget;
        context->get_buffer2 = takeCountedBuffer;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "codec_whitelist", allowedDecoders, 0);
    int const status = avcodec_open2(context, codec, &options);
    av_dict_free(&options);
    if (status < 0) {
        avcodec_free_context(&context);
        return Opened::No;
    }
    decoder.stream = index;
    decoder.context = context;
    decoder.timeBase = stream->time_base;
    return Opened::Yes;
}

}

namespace {

// Nothing else reaches FFmpeg: it reads no byte of a file that is not a movie, nor an
// index that would make FFmpeg's own index outgrow the movie, nor any byte of the file
// that the index check did not read and accept.
std::string checkInput(FFmpegMovieReader::State& s);
// Hands FFmpeg the checked input, through its MP4 demuxer alone, which reads the index.
std::string openDemuxer(FFmpegMovieReader::State& s);
// Learns the streams' parameters from their first packets.
std::string probeStreams(FFmpegMovieReader::State& s);

}

bool FFmpegMovieReader::start(std::string* error) {
    auto fail = [error](std::string message) {
        if (error)
            *error = std::move(message);
        return false;
    };
    if (std::string reason; !ffmpeg::load(&reason))
        return fail("The movie decoders cannot be loaded: " + reason);
    setUpLibraries();
    auto& s = *state_;
    for (auto* step : {checkInput, openDemuxer, probeStreams}) {
        if (auto refusal = step(s); !refusal.empty())
            return fail(refusal);
    }
    if (auto refusal = openDecoders(); !refusal.empty())
        return fail(refusal);
    if (auto refusal = readInfo(); !refusal.empty())
        return fail(refusal);
    s.packet = av_packet_alloc();
    s.frame = av_frame_alloc();
    if (!s.packet || !s.frame)
        return fail("Out of memory");
    return true;
}

namespace {

std::string checkInput(FFmpegMovieReader::State& s) {
    if (!movieinput::startsLikeMovie(*s.input))
        return "The movie is not an MP4 or QuickTime file";
    std::string refusal;
    s.input = movieinput::checkedInput(std::move(s.input), moviebudget::maxSeconds, &refusal);
    return refusal;
}

std::string openDemuxer(FFmpegMovieReader::State& s) {
    AVInputFormat const* demuxer = av_find_input_format(movieDemuxer);
    if (!demuxer)
        return "The movie decoders cannot read MP4 files";
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(ioBufferSize));
    if (!buffer)
        return "Out of memory";
    s.io = avio_alloc_context(buffer, ioBufferSize, 0, s.input.get(), movieinput::readInput,
        nullptr, movieinput::seekInput);
    if (!s.io) {
        av_free(buffer);
        return "Out of memory";
    }
    s.format = avformat_alloc_context();
    if (!s.format)
        return "Out of memory";
    s.format->pb = s.io;
    // No parser of the streams' headers: the MP4 index gives each packet's times and key
    // frames, and FFmpeg's H.264 parser, which the demuxer would run on every picture
    // packet before the reader sees it, keeps every parameter set it meets. The decoder
    // alone reads the packets, their parameter sets counted first.
    s.format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_NOPARSE;
    s.format->io_open = refuseToOpen;
    s.format->probesize = probeBytes;
    s.format->max_analyze_duration = probeMicroseconds;
    // The tracks: FFmpeg reads no metadata, so no cover picture makes a stream of its own.
    s.format->max_streams = movieindex::maxTracks;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", allowedDemuxers, 0);
    av_dict_set(&options, "codec_whitelist", probeDecoders, 0);
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    int const status = avformat_open_input(&s.format, nullptr, demuxer, &options);
    av_dict_free(&options);
    if (status < 0) {
        // avformat_open_input frees the context it could not open.
        s.format = nullptr;
        return "The movie could not be read: " + describe(status);
    }
    return {};
}

// The container gives an H.264 stream's size and rates, and its decoder may hold many
// pictures (reference frames and reordering) before it gives one: the probe opens only the
// decoders that the container leaves the size to (MPEG-4 Part 2) or that hold no pictures
// (AAC), each under the reader's picture bound.
std::string probeStreams(FFmpegMovieReader::State& s) {
    std::vector<AVDictionary*> streamOptions(s.format->nb_streams, nullptr);
    for (AVDictionary*& streamOption : streamOptions) {
        av_dict_set(&streamOption, "max_pixels", std::to_string(moviebudget::maxPixels).c_str(), 0);
        av_dict_set(&streamOption, "threads", "1", 0);
    }
    int const status = avformat_find_stream_info(s.format, streamOptions.data());
    for (AVDictionary*& streamOption : streamOptions)
        av_dict_free(&streamOption);
    if (status < 0)
        return "The movie's streams could not be read: " + describe(status);
    return {};
}

}

// Opens the decoders of the movie's pictures and sound, the pictures' checked against the
// budget by what their headers say, and counts an H.264 stream's parameter sets.
std::string FFmpegMovieReader::openDecoders() {
    auto& s = *state_;
    auto const video = openDecoder(s.format, AVMEDIA_TYPE_VIDEO, s.video, s.budget);
    // Sound alone would play in place of pictures that cannot be shown.
    if (video == Opened::TooLarge)
        return "The movie's pictures are larger than the game shows";
    if (video == Opened::OverBudget)
        return pictureRefusal;
    info_.hasVideo = video == Opened::Yes;
    info_.hasAudio = openDecoder(s.format, AVMEDIA_TYPE_AUDIO, s.audio, s.budget) == Opened::Yes;
    if (!info_.hasVideo && !info_.hasAudio)
        return "The movie has no pictures or sound that can be decoded";
    if (info_.hasVideo && s.video.context->codec_id == AV_CODEC_ID_H264) {
        auto const configuration = configurationOf(s.format->streams[s.video.stream]->codecpar);
        s.unitLengthSizes = {h264::unitLengthSize(configuration)};
        s.parameterSets.emplace();
        if (!h264::forEachConfigurationUnit(configuration, countParameterSet(s)))
            return h264::tooManyParameterSets;
    }
    return {};
}

// The movie's duration, picture size and rate, checked before the first packet is decoded.
std::string FFmpegMovieReader::readInfo() {
    auto& s = *state_;
    if (s.format->start_time != AV_NOPTS_VALUE)
        s.start = double(s.format->start_time) / AV_TIME_BASE;
    if (s.format->duration != AV_NOPTS_VALUE && s.format->duration > 0)
        info_.duration = double(s.format->duration) / AV_TIME_BASE;
    info_.frameRate = 30;
    if (info_.hasVideo) {
        info_.width = s.video.context->width;
        info_.height = s.video.context->height;
        AVStream* stream = s.format->streams[s.video.stream];
        AVRational rate = av_guess_frame_rate(s.format, stream, nullptr);
        if (rate.num > 0 && rate.den > 0)
            info_.frameRate = std::clamp(av_q2d(rate), 1.0, moviebudget::maxFrameRate);
        if (info_.duration <= 0 && stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            info_.duration = double(stream->duration) * av_q2d(stream->time_base);
    }
    if (!(info_.duration <= moviebudget::maxSeconds))
        return "The movie is longer than the game plays";
    return {};
}

FFmpegMovieReader::Step FFmpegMovieReader::fail(std::string message) {
    error_ = std::move(message);
    return Step::Error;
}

namespace {

// A frame's time in seconds from the movie's start; nothing when it has none.
std::optional<double> frameTime(AVFrame const* frame, Decoder const& decoder, double start) {
    auto stamp = frame->best_effort_timestamp;
    if (stamp == AV_NOPTS_VALUE)
        stamp = frame->pts;
    if (stamp == AV_NOPTS_VALUE)
        return std::nullopt;
    return double(stamp) * av_q2d(decoder.timeBase) - start;
}

// A picture or sound timed past the longest movie the game plays would keep a player
// waiting for it: the movie is refused there, as damaged.
bool withinLongestMovie(double time) {
    return time <= moviebudget::maxSeconds;
}

constexpr char const* timedPastLongestMovie
    = "The movie's pictures or sound are timed past the longest movie the game plays";

// Makes the resampler for the frame's sound format, unless it has one for it already.
bool resamplerFor(FFmpegMovieReader::State& s, AVFrame* frame) {
    if (s.resampler && s.resamplerRate == frame->sample_rate && s.resamplerFormat == frame->format
        && av_channel_layout_compare(&s.resamplerLayout, &frame->ch_layout) == 0)
        return true;
    swr_free(&s.resampler);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&s.resampler, &stereo, AV_SAMPLE_FMT_S16, moviebudget::soundRate,
            &frame->ch_layout, AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr)
            < 0
        || swr_init(s.resampler) < 0) {
        swr_free(&s.resampler);
        return false;
    }
    av_channel_layout_uninit(&s.resamplerLayout);
    av_channel_layout_copy(&s.resamplerLayout, &frame->ch_layout);
    s.resamplerRate = frame->sample_rate;
    s.resamplerFormat = frame->format;
    return true;
}

constexpr char const* conversionFailure = "The movie's pictures cannot be converted";

// A tenth of a millisecond: the rounding between a packet's duration and its sound.
constexpr double soundRounding = 1e-4;
// And between a picture's time and the time of the same picture as another decoding gave it.
constexpr double passOverRounding = 1e-4;

}

// Takes what the decoders have ready: a picture, a run of sound, or nothing.
FFmpegMovieReader::Step FFmpegMovieReader::drain(MoviePicture* picture, MovieSound* sound) {
    auto& s = *state_;
    // A decoder refused a picture's memory, whether it reported that or went on without
    // the picture.
    if (s.budget.refused)
        return fail(pictureRefusal);
    for (Decoder* decoder : {&s.video, &s.audio}) {
        if (!decoder->context || decoder->drained)
            continue;
        for (;;) {
            int status = avcodec_receive_frame(decoder->context, s.frame);
            if (status == AVERROR(EAGAIN)) {
                // Flushed decoders have nothing more to give.
                if (s.draining)
                    decoder->drained = true;
                break;
            }
            if (status == AVERROR_EOF) {
                decoder->drained = true;
                break;
            }
            if (status < 0)
                return fail(s.budget.refused ? std::string(pictureRefusal)
                                             : "The movie is damaged: " + describe(status));
            auto const step = decoder == &s.video ? takePicture(picture) : takeSound(sound);
            if (step != Step::More)
                return step;
        }
    }
    return Step::More;
}

// The decoded picture, timed and converted.
FFmpegMovieReader::Step FFmpegMovieReader::takePicture(MoviePicture* picture) {
    auto& s = *state_;
    auto time = frameTime(s.frame, s.video, s.start).value_or(-1);
    // A picture without a time of its own comes a picture's time after the last.
    if (time < 0)
        time = s.lastPicture < 0 ? 0 : s.lastPicture + 1 / info_.frameRate;
    if (!withinLongestMovie(time)) {
        av_frame_unref(s.frame);
        return fail(timedPastLongestMovie);
    }
    int const width = s.frame->width;
    int const height = s.frame->height;
    if (width <= 0 || height <= 0 || std::int64_t(width) * height > moviebudget::maxPixels) {
        av_frame_unref(s.frame);
        return fail("The movie's picture has a size out of range");
    }
    s.lastPicture = time;
    if (s.holdPictures) {
        if (!s.held && !(s.held = av_frame_alloc())) {
            av_frame_unref(s.frame);
            return fail("Out of memory");
        }
        av_frame_unref(s.held);
        av_frame_move_ref(s.held, s.frame);
        s.heldTime = time;
        picture->width = width;
        picture->height = height;
        picture->time = time;
        return Step::Picture;
    }
    if (s.passOverThrough >= 0 && time <= s.passOverThrough + passOverRounding) {
        av_frame_unref(s.frame);
        return Step::More;
    }
    if (!convert(s.frame, time, picture))
        return fail(conversionFailure);
    return Step::Picture;
}

// Converts frame (and releases it) at the size asked for, through the sink or into picture,
// timed at time.
bool FFmpegMovieReader::convert(AVFrame* frame, double time, MoviePicture* picture) {
    auto& s = *state_;
    if (s.sink) {
        auto const size = convertedSize(frame->width, frame->height, s.pictureSize);
        picture->width = size.width;
        picture->height = size.height;
        picture->time = time;
        if (!s.sink->begin(*picture)) {
            av_frame_unref(frame);
            return false;
        }
        // The conversions release the frame, whatever they answer.
        if (!convertPictureInBands(
                s.bands, frame,
                [&s](std::uint8_t const* rows, std::size_t bytes) {
                    return s.sink->rows(rows, bytes);
                },
                [&s](std::size_t bytes) { return s.sink->bandMemory(bytes); }, size))
            return false;
    } else if (!convertPicture(s.scaler, frame, picture, s.pictureSize)) {
        return false;
    }
    picture->time = time;
    return true;
}

void FFmpegMovieReader::passOverPicturesThrough(double seconds) {
    state_->passOverThrough = seconds;
}

void FFmpegMovieReader::holdPictures(bool hold) {
    state_->holdPictures = hold;
}

bool FFmpegMovieReader::convertHeldPicture(MoviePicture* picture, bool keep) {
    auto& s = *state_;
    if (!error_.empty() || !s.held || !s.held->buf[0] || !picture)
        return false;
    if (!keep) {
        if (convert(s.held, s.heldTime, picture))
            return true;
        fail(conversionFailure);
        return false;
    }
    AVFrame* copy = av_frame_clone(s.held);
    bool const converted = copy && convert(copy, s.heldTime, picture);
    av_frame_free(&copy);
    return converted;
}

void FFmpegMovieReader::dropHeldPicture() {
    if (state_->held)
        av_frame_unref(state_->held);
}

// The decoded sound, timed, checked against its packet's duration and resampled to 16-bit
// stereo; More when the resampler keeps it for the next run.
FFmpegMovieReader::Step FFmpegMovieReader::takeSound(MovieSound* sound) {
    auto& s = *state_;
    AVFrame* frame = s.frame;
    // A packet may hold several frames, which the decoder gives one after another, all but
    // the first without a time of their own: each comes where the sound before it ended,
    // as does a run timed before that end, so that runs of sound follow one another.
    auto const own = frameTime(frame, s.audio, s.start);
    double time = own ? std::max(*own, 0.0) : s.soundEnd;
    if (time < s.soundEnd - soundRounding)
        time = s.soundEnd;
    if (!withinLongestMovie(time)) {
        av_frame_unref(frame);
        return fail(timedPastLongestMovie);
    }
    if (frame->sample_rate < 4000 || frame->sample_rate > 192000 || frame->ch_layout.nb_channels < 1
        || frame->ch_layout.nb_channels > 8) {
        av_frame_unref(frame);
        return fail("The movie's sound has a format out of range");
    }
    double const seconds = double(frame->nb_samples) / frame->sample_rate;
    s.soundEnd = time + seconds;
    // More sound than its packet lasts would run past the pictures, however long: the
    // movie is damaged there.
    auto& allowance = s.soundAllowance;
    if (allowance.decodedSeconds == 0)
        allowance.firstFrameSeconds = seconds;
    allowance.decodedSeconds += seconds;
    if (allowance.decodedSeconds
        > std::max(allowance.packetSeconds, allowance.firstFrameSeconds) + soundRounding) {
        av_frame_unref(frame);
        return fail("The movie's sound is longer than its samples' durations");
    }
    if (!resamplerFor(s, frame)) {
        av_frame_unref(frame);
        return fail("The movie's sound cannot be converted");
    }
    int capacity = swr_get_out_samples(s.resampler, frame->nb_samples);
    if (capacity <= 0) {
        av_frame_unref(frame);
        return Step::More;
    }
    sound->samples.resize(std::size_t(capacity) * 2);
    auto* out = reinterpret_cast<std::uint8_t*>(sound->samples.data());
    int converted = swr_convert(s.resampler, &out, capacity,
        const_cast<std::uint8_t const**>(frame->extended_data), frame->nb_samples);
    av_frame_unref(frame);
    if (converted < 0)
        return fail("The movie's sound cannot be converted");
    if (converted == 0)
        return Step::More;
    sound->samples.resize(std::size_t(converted) * 2);
    sound->time = time;
    return Step::Sound;
}

// A cut-off file's demuxer meets the end of the file as the end of the movie, however many
// samples the index places after it: whether the movie was read whole shows in the index,
// where every sample of the pictures and the sound lies, not in how many packets came
// (packets and samples need not match one for one, by decoder or container).
bool FFmpegMovieReader::indexPassesEnd() {
    auto& s = *state_;
    auto const size = s.input->seek(0, AVSEEK_SIZE);
    if (size < 0)
        return false;
    for (Decoder const* decoder : {&s.video, &s.audio}) {
        if (!decoder->context)
            continue;
        AVStream* stream = s.format->streams[decoder->stream];
        int const entries = avformat_index_get_entries_count(stream);
        for (int i = 0; i < entries; ++i) {
            auto const* entry = avformat_index_get_entry(stream, i);
            if (entry && entry->pos >= 0 && entry->pos + entry->size > size)
                return true;
        }
    }
    return false;
}

namespace {

// A packet's duration in seconds; 0 when it does not say.
double packetSeconds(AVPacket const* packet, Decoder const& decoder) {
    return packet->duration > 0 ? double(packet->duration) * av_q2d(decoder.timeBase) : 0;
}

}

// Counts the parameter sets and the units of the H.264 stream's packet, in every way FFmpeg's
// decoder may read it, before the decoder keeps them: the refusal when they are more than a
// movie of the game has, else nothing.
std::string FFmpegMovieReader::checkPacketUnits() {
    auto& s = *state_;
    if (!s.parameterSets)
        return {};
    h264::Bytes const packet(s.packet->data, std::size_t(std::max(s.packet->size, 0)));
    auto const countSet = countParameterSet(s);
    for (int const lengthSize : s.unitLengthSizes) {
        std::size_t units = 0;
        bool const counted = h264::forEachPacketUnit(packet, lengthSize, [&](h264::Bytes unit) {
            ++units;
            return units <= moviebudget::maxPacketUnits && countSet(unit);
        });
        if (!counted) {
            return units > moviebudget::maxPacketUnits ? h264::tooManyUnits
                                                       : h264::tooManyParameterSets;
        }
    }
    // The packets after a new configuration record may be read after lengths of its size.
    if (int const announced = h264::recordUnitLengthSize(packet); announced > 0
        && std::find(s.unitLengthSizes.begin(), s.unitLengthSizes.end(), announced)
            == s.unitLengthSizes.end())
        s.unitLengthSizes.push_back(announced);
    return {};
}

FFmpegMovieReader::Step FFmpegMovieReader::next(MoviePicture* picture, MovieSound* sound) {
    auto& s = *state_;
    MoviePicture spare;
    MovieSound spareSound;
    if (!picture)
        picture = &spare;
    if (!sound)
        sound = &spareSound;
    if (!error_.empty())
        return Step::Error;

    auto step = drain(picture, sound);
    if (step != Step::More)
        return step;
    if (s.draining) {
        bool const done
            = (!s.video.context || s.video.drained) && (!s.audio.context || s.audio.drained);
        if (!done)
            return Step::More;
        if (indexPassesEnd())
            return fail("The movie is cut off");
        return Step::End;
    }

    int status = av_read_frame(s.format, s.packet);
    if (status == AVERROR_EOF || (status < 0 && avio_feof(s.io) && status != AVERROR_INVALIDDATA)) {
        s.draining = true;
        for (Decoder* decoder : {&s.video, &s.audio})
            if (decoder->context)
                avcodec_send_packet(decoder->context, nullptr);
        return Step::More;
    }
    if (status < 0)
        return fail("The movie is damaged or cut off: " + describe(status));
    Decoder* decoder = nullptr;
    if (s.packet->stream_index == s.video.stream)
        decoder = &s.video;
    else if (s.packet->stream_index == s.audio.stream)
        decoder = &s.audio;
    if (decoder && decoder->context) {
        if (s.packet->flags & AV_PKT_FLAG_CORRUPT) {
            av_packet_unref(s.packet);
            return fail("The movie is damaged");
        }
        if (decoder == &s.video) {
            if (auto refusal = checkPacketUnits(); !refusal.empty()) {
                av_packet_unref(s.packet);
                return fail(std::move(refusal));
            }
        }
        if (decoder == &s.audio)
            s.soundAllowance = {packetSeconds(s.packet, s.audio), 0, 0};
        status = avcodec_send_packet(decoder->context, s.packet);
        av_packet_unref(s.packet);
        if (status < 0 && status != AVERROR(EAGAIN))
            return fail(s.budget.refused ? std::string(pictureRefusal)
                                         : "The movie is damaged: " + describe(status));
        return drain(picture, sound);
    }
    av_packet_unref(s.packet);
    return Step::More;
}

bool FFmpegMovieReader::seek(double seconds) {
    auto& s = *state_;
    if (!error_.empty())
        return false;
    auto target = std::int64_t((std::max(0.0, seconds) + s.start) * AV_TIME_BASE);
    if (av_seek_frame(s.format, -1, target, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    dropHeldPicture();
    for (Decoder* decoder : {&s.video, &s.audio}) {
        if (decoder->context)
            avcodec_flush_buffers(decoder->context);
        decoder->drained = false;
    }
    s.draining = false;
    s.lastPicture = -1;
    s.soundEnd = 0;
    s.soundAllowance = {};
    return true;
}

}
