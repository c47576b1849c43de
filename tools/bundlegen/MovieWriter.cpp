/*
 * Encodes raw pictures and mono float samples through FFmpeg into an MP4 or QuickTime file. create
 * sets up the encoders, frames and converter, then opens the file and writes its header.
 * addPicture and addSound feed the two encoders, and encode moves whatever packets are ready into
 * the container. finish drains what the encoders still hold, writes the trailer and closes the
 * file, after which further input is refused. All of them work on one State, which owns the FFmpeg
 * objects and releases them however far the work got.
 */
#include <bundlegen/MovieWriter.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <string>
#include <vector>

namespace bundlegen {

namespace {

std::string describe(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}

// The pointers start null and FFmpeg's free functions accept null, so a State abandoned halfway
// through create can simply be destroyed.
struct MovieWriter::State {
    Options options;
    AVFormatContext* format {nullptr};
    AVCodecContext* video {nullptr};
    AVCodecContext* audio {nullptr};
    AVStream* videoStream {nullptr};
    AVStream* audioStream {nullptr};
    SwsContext* scaler {nullptr};
    AVFrame* picture {nullptr};
    AVFrame* sound {nullptr};
    AVPacket* packet {nullptr};
    // Samples waiting for a full encoder frame; after a successful addSound fewer than frame_size
    // remain.
    std::vector<float> pendingSound;
    // Pictures handed in so far, which gives the next timestamp in units of one frame.
    std::int64_t pictures {0};
    // Samples sent to the encoder so far. As the audio time base is one sample, this is also the
    // next sound timestamp.
    std::int64_t soundSamples {0};
    bool headerWritten {false};
    bool finished {false};

    ~State() {
        // A trailer is valid only after a header and must be written while the file and the
        // streams still exist, hence before anything is freed.
        if (headerWritten && !finished)
            av_write_trailer(format);
        sws_freeContext(scaler);
        av_frame_free(&picture);
        av_frame_free(&sound);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format) {
            // avformat_free_context does not close the file. After a successful finish pb is
            // already null and this is skipped.
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Sends frame (null: the end) to encoder and writes what comes out.
    int encode(AVCodecContext* encoder, AVStream* stream, AVFrame* frame) {
        // The loop below empties the encoder after each frame, so it has room for the next one
        // here.
        int status = avcodec_send_frame(encoder, frame);
        if (status < 0)
            return status;
        for (;;) {
            // One frame may yield no packet or several. EAGAIN means the encoder wants more input,
            // EOF that it is fully drained; both are normal ends.
            status = avcodec_receive_packet(encoder, packet);
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
                return 0;
            if (status < 0)
                return status;
            // Each picture lasts one frame, the last included: the file's duration
            // then counts it.
            if (encoder == video && packet->duration == 0)
                packet->duration = 1;
            // The muxer may replace the stream's time base when the header is written. If it chose
            // 1/15360 for a movie of 15 pictures a second, timestamp 3 would become 3072.
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The call takes over the packet's data and leaves it blank, so the same packet serves
            // the next round.
            status = av_interleaved_write_frame(format, packet);
            if (status < 0)
                return status;
        }
    }

    // Sends the first count pending samples as one frame. count must not exceed frame_size or the
    // number pending; just the last frame of a movie may be short.
    int encodeSound(int count) {
        // The encoder may still hold the previous buffer, in which case this allocates another. It
        // has to come before nb_samples is lowered, since the new buffer is sized by it and the
        // padding below writes up to frame_size.
        if (av_frame_make_writable(sound) < 0)
            return AVERROR(ENOMEM);
        sound->nb_samples = count;
        auto* out = reinterpret_cast<float*>(sound->data[0]);
        std::copy_n(pendingSound.begin(), count, out);
        // With a frame size of 1024 and 300 samples left, 724 zeros follow them while nb_samples
        // stays 300.
        std::fill(out + count, out + audio->frame_size, 0.0f);
        pendingSound.erase(pendingSound.begin(), pendingSound.begin() + count);
        sound->pts = soundSamples;
        soundSamples += count;
        return encode(audio, audioStream, sound);
    }
};

MovieWriter::MovieWriter(std::unique_ptr<State> state)
    : state_(std::move(state)) {
}

// Defined here because destroying the unique_ptr needs the complete State.
MovieWriter::~MovieWriter() = default;

std::unique_ptr<MovieWriter> MovieWriter::create(
    std::string const& path, Options const& options, std::string* error) {
    // Returning through this also destroys the local State, which releases whatever was set up by
    // then.
    auto fail = [error](std::string message) -> std::unique_ptr<MovieWriter> {
        if (error)
            *error = std::move(message);
        return nullptr;
    };
    // YUV 4:2:0 stores one colour sample per 2 x 2 block of pixels, hence the even sides.
    if (options.width <= 0 || options.height <= 0 || options.width % 2 || options.height % 2
        || options.frameRate <= 0)
        return fail("a movie needs an even size and a frame rate");
    // The log level belongs to the whole process; it is only ever made quieter here.
    if (av_log_get_level() > AV_LOG_ERROR)
        av_log_set_level(AV_LOG_ERROR);
    auto state = std::make_unique<State>();
    state->options = options;
    // The suffix picks the container, and the match is case-sensitive: any other ending gives MP4.
    bool const quickTime = path.size() >= 4 && path.compare(path.size() - 4, 4, ".mov") == 0;
    int status = avformat_alloc_output_context2(
        &state->format, nullptr, quickTime ? "mov" : "mp4", path.c_str());
    if (status < 0 || !state->format)
        return fail("no container for " + path);

    AVCodec const* videoCodec = options.codec == Codec::H264
        ? avcodec_find_encoder_by_name("libx264")
        : avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    // Without libx264 an H.264 request falls back to MPEG-4, so later choices look at the codec
    // found, not the one asked for.
    if (!videoCodec)
        videoCodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!videoCodec)
        return fail("no video encoder");
    auto& s = *state;
    s.videoStream = avformat_new_stream(s.format, nullptr);
    s.video = avcodec_alloc_context3(videoCodec);
    if (!s.videoStream || !s.video)
        return fail("out of memory");
    s.video->width = options.width;
    s.video->height = options.height;
    s.video->time_base = AVRational {1, options.frameRate};
    s.video->framerate = AVRational {options.frameRate, 1};
    s.video->pix_fmt = AV_PIX_FMT_YUV420P;
    // Without an interval there is at least one key picture a second.
    s.video->gop_size = options.keyInterval > 0 ? options.keyInterval : options.frameRate;
    if (options.bFrames >= 0)
        s.video->max_b_frames = options.bFrames;
    if (options.referenceFrames > 0)
        s.video->refs = options.referenceFrames;
    s.video->thread_count = 1;
    // These containers keep the codec's headers in one place instead of repeating them in the
    // stream. The flag has to be set before the encoder is opened.
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER)
        s.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* videoOptions = nullptr;
    if (videoCodec->id == AV_CODEC_ID_H264) {
        av_dict_set(&videoOptions, "preset", options.preset.c_str(), 0);
        av_dict_set(&videoOptions, "crf", "18", 0);
        if (options.sliceBytes > 0)
            av_dict_set(
                &videoOptions, "slice-max-size", std::to_string(options.sliceBytes).c_str(), 0);
    } else {
        // Fixed, fine quantisation: flat colours stay flat.
        s.video->flags |= AV_CODEC_FLAG_QSCALE;
        s.video->global_quality = FF_QP2LAMBDA * 2;
    }
    status = avcodec_open2(s.video, videoCodec, &videoOptions);
    // An option the encoder did not take is left in the dictionary.
    bool const slicesTaken = !av_dict_get(videoOptions, "slice-max-size", nullptr, 0);
    // Freed ahead of the status check so that the failing path releases it too.
    av_dict_free(&videoOptions);
    if (status < 0)
        return fail("the video encoder refused: " + describe(status));
    if (!slicesTaken)
        return fail("the video encoder does not cut pictures into slices");
    // Copied after opening, because that is when the encoder fills in its headers.
    avcodec_parameters_from_context(s.videoStream->codecpar, s.video);
    s.videoStream->time_base = s.video->time_base;

    // With a rate of 0 the movie has no sound stream and addSound returns false.
    if (options.soundRate > 0) {
        AVCodec const* audioCodec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!audioCodec)
            return fail("no AAC encoder");
        s.audioStream = avformat_new_stream(s.format, nullptr);
        s.audio = avcodec_alloc_context3(audioCodec);
        if (!s.audioStream || !s.audio)
            return fail("out of memory");
        s.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        s.audio->sample_rate = options.soundRate;
        s.audio->bit_rate = 64000;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        av_channel_layout_copy(&s.audio->ch_layout, &mono);
        s.audio->time_base = AVRational {1, options.soundRate};
        if (s.format->oformat->flags & AVFMT_GLOBALHEADER)
            s.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        status = avcodec_open2(s.audio, audioCodec, nullptr);
        if (status < 0)
            return fail("the AAC encoder refused: " + describe(status));
        avcodec_parameters_from_context(s.audioStream->codecpar, s.audio);
        s.audioStream->time_base = s.audio->time_base;
        s.sound = av_frame_alloc();
        if (!s.sound)
            return fail("out of memory");
        s.sound->format = AV_SAMPLE_FMT_FLTP;
        s.sound->sample_rate = options.soundRate;
        av_channel_layout_copy(&s.sound->ch_layout, &mono);
        // frame_size is known only once the encoder is open.
        s.sound->nb_samples = s.audio->frame_size;
        if (av_frame_get_buffer(s.sound, 0) < 0)
            return fail("out of memory");
    }

    s.picture = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (!s.picture || !s.packet)
        return fail("out of memory");
    s.picture->format = AV_PIX_FMT_YUV420P;
    s.picture->width = options.width;
    s.picture->height = options.height;
    if (av_frame_get_buffer(s.picture, 0) < 0)
        return fail("out of memory");
    // Source and target sizes are equal, so this converts colour without resizing the picture.
    s.scaler = sws_getContext(options.width, options.height, AV_PIX_FMT_RGBA, options.width,
        options.height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!s.scaler)
        return fail("no picture converter");

    // Opening truncates an existing file, so it waits until the encoders and buffers are ready; an
    // earlier failure leaves the old file alone.
    status = avio_open(&s.format->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (status < 0)
        return fail("cannot write " + path + ": " + describe(status));
    AVDictionary* muxerOptions = nullptr;
    // Moves the index to the front of the file when the trailer is written, so playback can start
    // before the whole file has arrived.
    if (options.fastStart)
        av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
    status = avformat_write_header(s.format, &muxerOptions);
    av_dict_free(&muxerOptions);
    if (status < 0)
        return fail("cannot start " + path + ": " + describe(status));
    // From here on the destructor owes the file a trailer.
    s.headerWritten = true;
    return std::unique_ptr<MovieWriter>(new MovieWriter(std::move(state)));
}

// Expects width * height * 4 bytes without padding between rows. True means the encoder accepted
// the picture, which it may hold back until later calls or finish.
bool MovieWriter::addPicture(std::uint8_t const* rgba) {
    auto& s = *state_;
    // The encoder may still refer to the last picture, which must not be overwritten.
    if (s.finished || av_frame_make_writable(s.picture) < 0)
        return false;
    std::uint8_t const* planes[4] = {rgba, nullptr, nullptr, nullptr};
    int strides[4] = {s.options.width * 4, 0, 0, 0};
    sws_scale(s.scaler, planes, strides, 0, s.options.height, s.picture->data, s.picture->linesize);
    // With firstPicture at 30, the third picture gets timestamp 32.
    s.picture->pts = s.options.firstPicture + s.pictures++;
    return s.encode(s.video, s.videoStream, s.picture) >= 0;
}

// Takes slices of any length. With a frame size of 1024, two calls of 1470 samples send one frame
// each and leave 446, then 892, waiting.
bool MovieWriter::addSound(std::span<float const> samples) {
    auto& s = *state_;
    if (s.finished || !s.audio)
        return false;
    s.pendingSound.insert(s.pendingSound.end(), samples.begin(), samples.end());
    while (int(s.pendingSound.size()) >= s.audio->frame_size)
        if (s.encodeSound(s.audio->frame_size) < 0)
            return false;
    return true;
}

bool MovieWriter::finish(std::string* error) {
    auto& s = *state_;
    auto fail = [&](std::string message) {
        if (error)
            *error = std::move(message);
        return false;
    };
    if (s.finished)
        return fail("already finished");
    // A null frame starts the drain; the encoder accepts no more pictures afterwards.
    int status = s.encode(s.video, s.videoStream, nullptr);
    if (status < 0)
        return fail("encoding the pictures failed: " + describe(status));
    if (s.audio) {
        // The short remainder must go in before the drain below, which ends the audio input.
        if (!s.pendingSound.empty() && s.encodeSound(int(s.pendingSound.size())) < 0)
            return fail("encoding the sound failed");
        status = s.encode(s.audio, s.audioStream, nullptr);
        if (status < 0)
            return fail("encoding the sound failed: " + describe(status));
    }
    // Set before the trailer is attempted, so that the destructor does not write a second one if
    // this fails.
    s.finished = true;
    status = av_write_trailer(s.format);
    if (status < 0)
        return fail("writing the index failed: " + describe(status));
    // Closing flushes buffered bytes, so a write error may first show up here.
    if (avio_closep(&s.format->pb) < 0)
        return fail("closing the file failed");
    return true;
}

}
