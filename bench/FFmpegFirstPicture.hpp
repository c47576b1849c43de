#pragma once

// A movie's first picture by FFmpeg's libraries called directly: libavformat opens the file and
// reads its streams, libavcodec decodes the picture stream on one thread (as the game's decoding
// process does) until a picture comes out, libswscale converts it to RGBA. The peer of the
// time a MovieReader takes to its first picture, in the movie benchmark's process and in a
// fresh process of its own (quillaby-ffmpeg-first-picture).

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <vector>

namespace bench {

// The first picture of the movie at path, converted into rgba; false when there is none.
inline bool ffmpegFirstPicture(char const* path, std::vector<std::uint8_t>& rgba) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path, nullptr, nullptr) != 0)
        return false;
    AVCodecContext* context = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    bool converted = false;
    AVCodec const* codec = nullptr;
    int stream = -1;
    if (avformat_find_stream_info(format, nullptr) >= 0)
        stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream >= 0 && codec && (context = avcodec_alloc_context3(codec))
        && avcodec_parameters_to_context(context, format->streams[stream]->codecpar) >= 0) {
        context->thread_count = 1;
        if (avcodec_open2(context, codec, nullptr) == 0) {
            bool sent = true;
            while (!converted && sent) {
                int received = avcodec_receive_frame(context, frame);
                if (received == 0) {
                    scaler = sws_getCachedContext(scaler, frame->width, frame->height,
                        AVPixelFormat(frame->format), frame->width, frame->height, AV_PIX_FMT_RGBA,
                        SWS_BILINEAR, nullptr, nullptr, nullptr);
                    rgba.resize(std::size_t(frame->width) * std::size_t(frame->height) * 4);
                    std::uint8_t* planes[4] = {rgba.data(), nullptr, nullptr, nullptr};
                    int strides[4] = {frame->width * 4, 0, 0, 0};
                    converted = scaler
                        && sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes,
                               strides)
                            == frame->height;
                    av_frame_unref(frame);
                    break;
                }
                if (received != AVERROR(EAGAIN))
                    break;
                // The decoder wants more: the stream's next packet, or the end of the stream.
                sent = false;
                while (av_read_frame(format, packet) >= 0) {
                    bool const ours = packet->stream_index == stream;
                    sent = ours && avcodec_send_packet(context, packet) >= 0;
                    av_packet_unref(packet);
                    if (ours)
                        break;
                }
                if (!sent)
                    sent = avcodec_send_packet(context, nullptr) >= 0;
            }
        }
    }
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return converted;
}

}
