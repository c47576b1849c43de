#include <media/H264ParameterSets.hpp>
#include <media/MovieIndex.hpp>
#include <media/MovieReader.hpp>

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
// The widest block the picture converter's vector code writes at once, in bytes.
constexpr std::size_t scaleAlignment = 64;

// The bytes of a row of RGBA pixels as the converter writes it, padded to its alignment.
std::size_t convertedRowBytes(int width) {
    std::size_t const row = std::size_t(std::max(width, 0)) * 4;
    return (row + scaleAlignment - 1) / scaleAlignment * scaleAlignment;
}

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

// Where the bytes come from: the reader's own input, so that FFmpeg opens nothing.
class Input {
public:
    virtual ~Input() = default;
    virtual int read(std::uint8_t* buffer, int size) = 0;
    // whence as for fseek, or AVSEEK_SIZE for the total size.
    virtual std::int64_t seek(std::int64_t offset, int whence) = 0;
};

class FileInput final : public Input {
public:
    explicit FileInput(std::FILE* file)
        : file_(file) {
        if (std::fseek(file_, 0, SEEK_END) == 0)
            size_ = std::ftell(file_);
        std::fseek(file_, 0, SEEK_SET);
    }
    ~FileInput() override { std::fclose(file_); }

    int read(std::uint8_t* buffer, int size) override {
        auto n = std::fread(buffer, 1, std::size_t(size), file_);
        if (n == 0)
            return std::ferror(file_) ? AVERROR(EIO) : AVERROR_EOF;
        return int(n);
    }
    std::int64_t seek(std::int64_t offset, int whence) override {
        if (whence & AVSEEK_SIZE)
            return size_ >= 0 ? size_ : AVERROR(ENOSYS);
        whence &= ~AVSEEK_FORCE;
        std::int64_t target = offset;
        if (whence == SEEK_CUR)
            target = std::ftell(file_) + offset;
        else if (whence == SEEK_END)
            target = size_ + offset;
        // Past the end is a cut-off file, not a place to read from.
        if (target < 0 || (size_ >= 0 && target > size_))
            return AVERROR(EINVAL);
        if (std::fseek(file_, long(target), SEEK_SET) != 0)
            return AVERROR(EIO);
        return target;
    }

private:
    std::FILE* file_;
    std::int64_t size_ {-1};
};

class MemoryInput final : public Input {
public:
    explicit MemoryInput(std::shared_ptr<std::vector<std::uint8_t> const> data)
        : data_(std::move(data)) { }

    int read(std::uint8_t* buffer, int size) override {
        auto left = std::int64_t(data_->size()) - position_;
        if (left <= 0)
            return AVERROR_EOF;
        auto n = std::min<std::int64_t>(left, size);
        std::memcpy(buffer, data_->data() + position_, std::size_t(n));
        position_ += n;
        return int(n);
    }
    std::int64_t seek(std::int64_t offset, int whence) override {
        auto const size = std::int64_t(data_->size());
        if (whence & AVSEEK_SIZE)
            return size;
        whence &= ~AVSEEK_FORCE;
        std::int64_t target = offset;
        if (whence == SEEK_CUR)
            target = position_ + offset;
        else if (whence == SEEK_END)
            target = size + offset;
        if (target < 0 || target > size)
            return AVERROR(EINVAL);
        position_ = target;
        return target;
    }

private:
    std::shared_ptr<std::vector<std::uint8_t> const> data_;
    std::int64_t position_ {0};
};

// Whether an open that may be stopped from another thread is to stop: its caller's flag,
// watched until the open is over.
struct OpenStop {
    std::atomic<bool> const* flag {nullptr};

    bool requested() const { return flag && flag->load(std::memory_order_relaxed); }
};

// The input of an open that may be stopped: once the stop is asked for every read and seek
// fails, so that the index check and FFmpeg's reading of the header end at their next read.
class StoppableInput final : public Input {
public:
    StoppableInput(std::unique_ptr<Input> input, OpenStop const& stop)
        : input_(std::move(input))
        , stop_(stop) { }

    int read(std::uint8_t* buffer, int size) override {
        return stop_.requested() ? AVERROR_EXIT : input_->read(buffer, size);
    }
    std::int64_t seek(std::int64_t offset, int whence) override {
        return stop_.requested() ? AVERROR_EXIT : input_->seek(offset, whence);
    }

private:
    std::unique_ptr<Input> input_;
    OpenStop const& stop_;
};

// FFmpeg asks between the steps of its stream probe whether to give up.
int openInterrupted(void* opaque) {
    return static_cast<OpenStop const*>(opaque)->requested() ? 1 : 0;
}

// An MP4 or QuickTime file is a series of boxes, each a 32-bit big-endian size (0 for
// "to the end", 1 for a 64-bit size that follows, else at least the 8 bytes of its own
// head) and a four-letter type; the first box is one of these.
bool startsLikeMovie(std::uint8_t const* head, std::size_t size) {
    if (size < 8)
        return false;
    std::uint32_t const boxSize = std::uint32_t(head[0]) << 24 | std::uint32_t(head[1]) << 16
        | std::uint32_t(head[2]) << 8 | head[3];
    if (boxSize != 0 && boxSize != 1 && boxSize < 8)
        return false;
    static constexpr char const* firstBoxes[]
        = {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot"};
    return std::any_of(std::begin(firstBoxes), std::end(firstBoxes),
        [head](char const* type) { return std::memcmp(head + 4, type, 4) == 0; });
}

// Reads up to size bytes from where the input stands; how many it read, fewer only at its end.
std::size_t readUpTo(Input& input, std::uint8_t* buffer, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        int const n = input.read(buffer + got, int(std::min<std::size_t>(size - got, 1 << 20)));
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    return got;
}

// The first bytes of the input, then back to its start.
bool inputStartsLikeMovie(Input& input) {
    std::uint8_t head[8] = {};
    std::size_t const got = readUpTo(input, head, sizeof head);
    return input.seek(0, SEEK_SET) == 0 && startsLikeMovie(head, got);
}

// Reads the input's bytes at an offset, as the index check reads them.
movieindex::ReadAt readerAt(Input& input) {
    return [&input](std::int64_t offset, std::uint8_t* buffer, std::size_t length) {
        if (input.seek(offset, SEEK_SET) != offset)
            return std::int64_t(-1);
        return std::int64_t(readUpTo(input, buffer, length));
    };
}

// What FFmpeg reads: the view of the input that the index check built, in which every
// byte the check did not read and accept is free space.
class CheckedInput final : public Input {
public:
    CheckedInput(std::unique_ptr<Input> file, movieindex::View view)
        : file_(std::move(file))
        , fileAt_(readerAt(*file_))
        , view_(std::move(view)) { }

    int read(std::uint8_t* buffer, int size) override {
        if (position_ >= view_.size())
            return AVERROR_EOF;
        auto const got = view_.read(fileAt_, position_, buffer, std::size_t(size));
        if (got < 0)
            return AVERROR(EIO);
        if (got == 0)
            return AVERROR_EOF;
        position_ += got;
        return int(got);
    }
    std::int64_t seek(std::int64_t offset, int whence) override {
        if (whence & AVSEEK_SIZE)
            return view_.size();
        whence &= ~AVSEEK_FORCE;
        std::int64_t target = offset;
        if (whence == SEEK_CUR)
            target = position_ + offset;
        else if (whence == SEEK_END)
            target = view_.size() + offset;
        if (target < 0 || target > view_.size())
            return AVERROR(EINVAL);
        position_ = target;
        return target;
    }

private:
    std::unique_ptr<Input> file_;
    movieindex::ReadAt fileAt_;
    movieindex::View view_;
    std::int64_t position_ {0};
};

// The input as FFmpeg may read it, or why its index is refused before FFmpeg reads it.
std::unique_ptr<Input> checkedInput(std::unique_ptr<Input> input, std::string* refusal) {
    auto const size = input->seek(0, AVSEEK_SIZE);
    if (size < 0) {
        *refusal = "The movie's size cannot be read";
        return nullptr;
    }
    movieindex::View view;
    *refusal = movieindex::check(readerAt(*input), size, MovieReader::maxSeconds, &view);
    if (!refusal->empty())
        return nullptr;
    return std::make_unique<CheckedInput>(std::move(input), std::move(view));
}

int readInput(void* opaque, std::uint8_t* buffer, int size) {
    return static_cast<Input*>(opaque)->read(buffer, size);
}

std::int64_t seekInput(void* opaque, std::int64_t offset, int whence) {
    return static_cast<Input*>(opaque)->seek(offset, whence);
}

// A movie may name other files (QuickTime references, chapters): nothing is opened.
int refuseToOpen(AVFormatContext*, AVIOContext**, char const*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

// The bytes of the video decoder's live picture buffers, counted as FFmpeg takes and
// releases them. Whatever the stream's headers ask for (up to 16 reference frames and as
// many pictures held for reordering, or a new size midway), a picture that would take the
// count past MovieReader::decoderBytes is refused, and the reader fails with refusalMessage.
struct PictureBudget {
    std::atomic<std::size_t> live {0};
    std::atomic<bool> refused {false};
};

constexpr char const* refusalMessage
    = "The movie's pictures need more memory than the game gives a movie";

// One of a picture's buffers from FFmpeg's pool, handed to the decoder inside a reference
// of the budget's own, so that the count drops when the last reference to it goes.
struct CountedBuffer {
    PictureBudget* budget;
    AVBufferRef* pooled;
};

void releaseCounted(void* opaque, std::uint8_t*) {
    auto* counted = static_cast<CountedBuffer*>(opaque);
    counted->budget->live -= counted->pooled->size;
    av_buffer_unref(&counted->pooled);
    av_free(counted);
}

// The video decoder's get_buffer2: FFmpeg's own buffers (its pool keeps a released
// picture for the next one, so what stays allocated is at most the most ever live),
// counted against the budget before they are taken.
int takeCountedBuffer(AVCodecContext* context, AVFrame* frame, int flags) {
    auto& budget = *static_cast<PictureBudget*>(context->opaque);
    int const needed
        = av_image_get_buffer_size(AVPixelFormat(frame->format), frame->width, frame->height, 1);
    if (needed < 0 || budget.live + std::size_t(needed) > MovieReader::decoderBytes) {
        budget.refused = true;
        return AVERROR(ENOMEM);
    }
    int const status = avcodec_default_get_buffer2(context, frame, flags);
    if (status < 0)
        return status;
    for (AVBufferRef*& buffer : frame->buf) {
        if (!buffer)
            continue;
        auto* counted = static_cast<CountedBuffer*>(av_mallocz(sizeof(CountedBuffer)));
        AVBufferRef* outer = counted
            ? av_buffer_create(buffer->data, buffer->size, releaseCounted, counted, 0)
            : nullptr;
        if (!outer) {
            av_free(counted);
            av_frame_unref(frame);
            return AVERROR(ENOMEM);
        }
        counted->budget = &budget;
        counted->pooled = buffer;
        budget.live += buffer->size;
        buffer = outer;
    }
    // The padding of FFmpeg's rows can pass the estimate: the count holds the real bytes.
    if (budget.live > MovieReader::decoderBytes) {
        budget.refused = true;
        av_frame_unref(frame);
        return AVERROR(ENOMEM);
    }
    return 0;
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

struct MovieReader::State {
    // Ahead of the input, whose stoppable layer watches it.
    OpenStop stop;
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
    // the bytes of a unit's length in its packets; none for other pictures.
    std::optional<h264::ParameterSets> parameterSets;
    int unitLengthSize {0};
    bool draining {false};
    // Outlives the decoders, whose pictures it counts.
    PictureBudget budget;

    ~State() {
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

std::unique_ptr<MovieReader> MovieReader::openFile(
    std::string const& path, std::string* error, std::atomic<bool> const* stop) {
    auto* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        if (error)
            *error = "The movie file could not be opened";
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->input = std::make_unique<FileInput>(file);
    return open(std::move(state), error, stop);
}

std::unique_ptr<MovieReader> MovieReader::openData(
    std::shared_ptr<std::vector<std::uint8_t> const> data, std::string* error,
    std::atomic<bool> const* stop) {
    if (!data || data->empty()) {
        if (error)
            *error = "The movie is empty";
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->input = std::make_unique<MemoryInput>(std::move(data));
    return open(std::move(state), error, stop);
}

std::unique_ptr<MovieReader> MovieReader::open(
    std::unique_ptr<State> state, std::string* error, std::atomic<bool> const* stop) {
    if (stop) {
        state->stop.flag = stop;
        state->input = std::make_unique<StoppableInput>(std::move(state->input), state->stop);
    }
    std::unique_ptr<MovieReader> reader(new MovieReader(std::move(state)));
    std::string failure;
    bool const started = reader->start(&failure);
    // Whatever the open's last step made of its failed reads, a stopped open says so. The
    // flag is the caller's until the open is over, and no longer watched.
    auto& openStop = reader->state_->stop;
    if (openStop.requested())
        failure = openStoppedError;
    openStop.flag = nullptr;
    if (!started || !failure.empty()) {
        if (error)
            *error = std::move(failure);
        return nullptr;
    }
    return reader;
}

std::size_t MovieReader::conversionBytes(int width, int height) {
    return convertedRowBytes(width) * (std::size_t(std::max(height, 0)) + 1);
}

MovieReader::MovieReader(std::unique_ptr<State> state)
    : state_(std::move(state)) {
}

MovieReader::~MovieReader() = default;

namespace {

enum class Opened { Yes, No, TooLarge, OverBudget };

h264::Bytes configurationOf(AVCodecParameters const* parameters) {
    if (!parameters->extradata || parameters->extradata_size <= 0)
        return {};
    return {parameters->extradata, std::size_t(parameters->extradata_size)};
}

// Whether the pictures every sequence parameter set of an H.264 stream's configuration
// describes fit the decoder's budget: the reference frames it keeps and the picture it
// decodes, at the size the set gives (whatever the container says).
bool sequencesFit(AVCodecParameters const* parameters) {
    if (parameters->codec_id != AV_CODEC_ID_H264)
        return true;
    return h264::forEachConfigurationUnit(configurationOf(parameters), [](h264::Bytes unit) {
        auto const sequence = h264::readSequence(unit);
        return !sequence
            || (std::size_t(sequence->referenceFrames) + 1) * sequence->pictureBytes
            <= MovieReader::decoderBytes;
    });
}

// Counts each parameter set given to the H.264 stream: false once they are more than a
// movie of the game has.
h264::Visit countParameterSet(MovieReader::State& s) {
    return [&s](h264::Bytes unit) {
        return s.parameterSets->add(
            unit, moviebudget::maxSequenceSets, moviebudget::maxPictureSets);
    };
}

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
        if (std::int64_t(parameters->width) * parameters->height > MovieReader::maxPixels)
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
    context->max_pixels = MovieReader::maxPixels;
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
std::string checkInput(MovieReader::State& s);
// Hands FFmpeg the checked input, through its MP4 demuxer alone, which reads the index.
std::string openDemuxer(MovieReader::State& s);
// Learns the streams' parameters from their first packets.
std::string probeStreams(MovieReader::State& s);

}

bool MovieReader::start(std::string* error) {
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

std::string checkInput(MovieReader::State& s) {
    if (!inputStartsLikeMovie(*s.input))
        return "The movie is not an MP4 or QuickTime file";
    std::string refusal;
    s.input = checkedInput(std::move(s.input), &refusal);
    return refusal;
}

std::string openDemuxer(MovieReader::State& s) {
    AVInputFormat const* demuxer = av_find_input_format(movieDemuxer);
    if (!demuxer)
        return "The movie decoders cannot read MP4 files";
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(ioBufferSize));
    if (!buffer)
        return "Out of memory";
    s.io
        = avio_alloc_context(buffer, ioBufferSize, 0, s.input.get(), readInput, nullptr, seekInput);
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
    if (s.stop.flag)
        s.format->interrupt_callback = {openInterrupted, &s.stop};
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
std::string probeStreams(MovieReader::State& s) {
    std::vector<AVDictionary*> streamOptions(s.format->nb_streams, nullptr);
    for (AVDictionary*& streamOption : streamOptions) {
        av_dict_set(&streamOption, "max_pixels", std::to_string(MovieReader::maxPixels).c_str(), 0);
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
std::string MovieReader::openDecoders() {
    auto& s = *state_;
    auto const video = openDecoder(s.format, AVMEDIA_TYPE_VIDEO, s.video, s.budget);
    // Sound alone would play in place of pictures that cannot be shown.
    if (video == Opened::TooLarge)
        return "The movie's pictures are larger than the game shows";
    if (video == Opened::OverBudget)
        return refusalMessage;
    info_.hasVideo = video == Opened::Yes;
    info_.hasAudio = openDecoder(s.format, AVMEDIA_TYPE_AUDIO, s.audio, s.budget) == Opened::Yes;
    if (!info_.hasVideo && !info_.hasAudio)
        return "The movie has no pictures or sound that can be decoded";
    if (info_.hasVideo && s.video.context->codec_id == AV_CODEC_ID_H264) {
        auto const configuration = configurationOf(s.format->streams[s.video.stream]->codecpar);
        s.unitLengthSize = h264::unitLengthSize(configuration);
        s.parameterSets.emplace();
        if (!h264::forEachConfigurationUnit(configuration, countParameterSet(s)))
            return h264::tooManyParameterSets;
    }
    return {};
}

// The movie's duration, picture size and rate, checked before the first packet is decoded.
std::string MovieReader::readInfo() {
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
            info_.frameRate = std::clamp(av_q2d(rate), 1.0, 120.0);
        if (info_.duration <= 0 && stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            info_.duration = double(stream->duration) * av_q2d(stream->time_base);
    }
    if (!(info_.duration <= maxSeconds))
        return "The movie is longer than the game plays";
    return {};
}

MovieReader::Step MovieReader::fail(std::string message) {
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
    return time <= MovieReader::maxSeconds;
}

constexpr char const* timedPastLongestMovie
    = "The movie's pictures or sound are timed past the longest movie the game plays";

// Converts the decoded frame into picture's RGBA bytes and releases the frame; false when
// it cannot be converted.
bool convertPicture(SwsContext*& scaler, AVFrame* frame, MoviePicture* picture) {
    int const width = frame->width;
    int const height = frame->height;
    scaler = sws_getCachedContext(scaler, width, height, AVPixelFormat(frame->format), width,
        height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler) {
        av_frame_unref(frame);
        return false;
    }
    picture->width = width;
    picture->height = height;
    // The converter's vector code writes whole blocks, past the end of a row
    // whose length is not a multiple of its alignment: each row gets a padded
    // stride and one more row of slack, and the rows are packed afterwards.
    std::size_t const row = std::size_t(width) * 4;
    std::size_t const stride = convertedRowBytes(width);
    // Into the buffer the caller gave, written over: only one too small is made anew.
    std::size_t const padded = MovieReader::conversionBytes(width, height);
    if (picture->rgba.capacity() < padded)
        picture->rgba.clear();
    picture->rgba.resize(padded);
    std::uint8_t* planes[4] = {picture->rgba.data(), nullptr, nullptr, nullptr};
    int strides[4] = {int(stride), 0, 0, 0};
    int rows = sws_scale(scaler, frame->data, frame->linesize, 0, height, planes, strides);
    av_frame_unref(frame);
    if (rows != height)
        return false;
    if (stride != row) {
        for (std::size_t y = 1; y < std::size_t(height); ++y)
            std::memmove(picture->rgba.data() + y * row, picture->rgba.data() + y * stride, row);
    }
    picture->rgba.resize(row * std::size_t(height));
    return true;
}

// Makes the resampler for the frame's sound format, unless it has one for it already.
bool resamplerFor(MovieReader::State& s, AVFrame* frame) {
    if (s.resampler && s.resamplerRate == frame->sample_rate && s.resamplerFormat == frame->format
        && av_channel_layout_compare(&s.resamplerLayout, &frame->ch_layout) == 0)
        return true;
    swr_free(&s.resampler);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&s.resampler, &stereo, AV_SAMPLE_FMT_S16, MovieReader::soundRate,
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

// A tenth of a millisecond: the rounding between a packet's duration and its sound.
constexpr double soundRounding = 1e-4;

}

// Takes what the decoders have ready: a picture, a run of sound, or nothing.
MovieReader::Step MovieReader::drain(MoviePicture* picture, MovieSound* sound) {
    auto& s = *state_;
    // A decoder refused a picture's memory, whether it reported that or went on without
    // the picture.
    if (s.budget.refused)
        return fail(refusalMessage);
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
                return fail(s.budget.refused ? std::string(refusalMessage)
                                             : "The movie is damaged: " + describe(status));
            auto const step = decoder == &s.video ? takePicture(picture) : takeSound(sound);
            if (step != Step::More)
                return step;
        }
    }
    return Step::More;
}

// The decoded picture, timed and converted.
MovieReader::Step MovieReader::takePicture(MoviePicture* picture) {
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
    if (width <= 0 || height <= 0 || std::int64_t(width) * height > maxPixels) {
        av_frame_unref(s.frame);
        return fail("The movie's picture has a size out of range");
    }
    if (!convertPicture(s.scaler, s.frame, picture))
        return fail("The movie's pictures cannot be converted");
    picture->time = time;
    s.lastPicture = time;
    return Step::Picture;
}

// The decoded sound, timed, checked against its packet's duration and resampled to 16-bit
// stereo; More when the resampler keeps it for the next run.
MovieReader::Step MovieReader::takeSound(MovieSound* sound) {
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
bool MovieReader::indexPassesEnd() {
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

// Counts the parameter sets of the H.264 stream's packet before FFmpeg's decoder keeps
// them: false when they are more than a movie of the game has.
bool MovieReader::countPacketParameterSets() {
    auto& s = *state_;
    if (!s.parameterSets)
        return true;
    h264::Bytes const packet(s.packet->data, std::size_t(std::max(s.packet->size, 0)));
    return h264::forEachPacketUnit(packet, s.unitLengthSize, countParameterSet(s));
}

MovieReader::Step MovieReader::next(MoviePicture* picture, MovieSound* sound) {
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
        if (decoder == &s.video && !countPacketParameterSets()) {
            av_packet_unref(s.packet);
            return fail(h264::tooManyParameterSets);
        }
        if (decoder == &s.audio)
            s.soundAllowance = {packetSeconds(s.packet, s.audio), 0, 0};
        status = avcodec_send_packet(decoder->context, s.packet);
        av_packet_unref(s.packet);
        if (status < 0 && status != AVERROR(EAGAIN))
            return fail(s.budget.refused ? std::string(refusalMessage)
                                         : "The movie is damaged: " + describe(status));
        return drain(picture, sound);
    }
    av_packet_unref(s.packet);
    return Step::More;
}

bool MovieReader::seek(double seconds) {
    auto& s = *state_;
    if (!error_.empty())
        return false;
    auto target = std::int64_t((std::max(0.0, seconds) + s.start) * AV_TIME_BASE);
    if (av_seek_frame(s.format, -1, target, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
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
