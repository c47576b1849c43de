#pragma once

// A movie decoded by FFmpeg's libraries called directly: libavformat opens the file and reads
// its streams, libavcodec decodes the picture stream on one thread (as the game's decoding
// process does), libswscale converts each picture to RGBA at its own size, or scales it to a
// size of pixels in BGRA, the order of the screen's bytes. The peers of a MovieDecoder's decode,
// of a movie's whole way to the screen and of the time a MovieReader takes to its first
// picture, in the movie benchmark's process and in a fresh process of their own
// (quillaby-ffmpeg-alone).

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

// A movie open for decoding its picture stream, with what its pictures are converted with.
class FFmpegMovie {
public:
    // Check opened() before anything else.
    explicit FFmpegMovie(char const* path) {
        if (avformat_open_input(&format_, path, nullptr, nullptr) != 0)
            return;
        AVCodec const* codec = nullptr;
        if (avformat_find_stream_info(format_, nullptr) >= 0)
            stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (stream_ < 0 || !codec || !(context_ = avcodec_alloc_context3(codec))
            || avcodec_parameters_to_context(context_, format_->streams[stream_]->codecpar) < 0)
            return;
        context_->thread_count = 1;
        opened_ = avcodec_open2(context_, codec, nullptr) == 0;
    }
    ~FFmpegMovie() {
        sws_freeContext(scaler_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&context_);
        avformat_close_input(&format_);
    }
    FFmpegMovie(FFmpegMovie const&) = delete;
    FFmpegMovie& operator=(FFmpegMovie const&) = delete;

    bool opened() const { return opened_ && packet_ && frame_; }

    // From now on each picture is scaled to width x height pixels in BGRA (bilinear, as the
    // screen's drawing filters a picture it scales).
    void scaleTo(int width, int height) {
        width_ = width;
        height_ = height;
        pixelFormat_ = AV_PIX_FMT_BGRA;
    }

    // The next picture decoded and converted into rgba: 1, 0 when the decoder wants more of
    // the stream, -1 when it has no more pictures or one cannot be converted.
    int receive(std::vector<std::uint8_t>& rgba) {
        int const received = avcodec_receive_frame(context_, frame_);
        if (received == AVERROR(EAGAIN))
            return 0;
        if (received != 0)
            return -1;
        int const width = width_ > 0 ? width_ : frame_->width;
        int const height = height_ > 0 ? height_ : frame_->height;
        scaler_ = sws_getCachedContext(scaler_, frame_->width, frame_->height,
            AVPixelFormat(frame_->format), width, height, pixelFormat_, SWS_BILINEAR, nullptr,
            nullptr, nullptr);
        rgba.resize(std::size_t(width) * std::size_t(height) * 4);
        std::uint8_t* planes[4] = {rgba.data(), nullptr, nullptr, nullptr};
        int strides[4] = {width * 4, 0, 0, 0};
        bool const converted = scaler_
            && sws_scale(
                   scaler_, frame_->data, frame_->linesize, 0, frame_->height, planes, strides)
                == height;
        av_frame_unref(frame_);
        return converted ? 1 : -1;
    }

    // The stream's next picture packet sent to the decoder, or at the stream's end, the end;
    // false when neither can be sent.
    bool sendMore() {
        while (av_read_frame(format_, packet_) >= 0) {
            bool const ours = packet_->stream_index == stream_;
            bool const sent = ours && avcodec_send_packet(context_, packet_) >= 0;
            av_packet_unref(packet_);
            if (ours)
                return sent;
        }
        return avcodec_send_packet(context_, nullptr) >= 0;
    }

private:
    AVFormatContext* format_ {nullptr};
    AVCodecContext* context_ {nullptr};
    AVPacket* packet_ {av_packet_alloc()};
    AVFrame* frame_ {av_frame_alloc()};
    SwsContext* scaler_ {nullptr};
    int width_ {0};
    int height_ {0};
    AVPixelFormat pixelFormat_ {AV_PIX_FMT_RGBA};
    int stream_ {-1};
    bool opened_ {false};
};

// The first picture of the movie at path, converted into rgba; false when there is none.
inline bool ffmpegFirstPicture(char const* path, std::vector<std::uint8_t>& rgba) {
    FFmpegMovie movie(path);
    if (!movie.opened())
        return false;
    for (;;) {
        int const received = movie.receive(rgba);
        if (received != 0)
            return received > 0;
        if (!movie.sendMore())
            return false;
    }
}

// Every picture of the movie at path decoded and converted to RGBA into one buffer, or scaled
// to width x height in BGRA when they are given: the number converted (fewer than the movie has
// when one cannot be decoded or converted), or -1 when the movie, its picture stream or its
// decoder cannot be opened.
inline int ffmpegDecodeAll(char const* path, int width = 0, int height = 0) {
    FFmpegMovie movie(path);
    if (!movie.opened())
        return -1;
    if (width > 0 && height > 0)
        movie.scaleTo(width, height);
    std::vector<std::uint8_t> rgba;
    int converted = 0;
    for (;;) {
        int const received = movie.receive(rgba);
        if (received > 0) {
            ++converted;
        } else if (received == 0) {
            if (!movie.sendMore())
                return converted;
        } else {
            return converted;
        }
    }
}

}
