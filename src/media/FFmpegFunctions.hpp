/*
 * Lets code written with FFmpeg's usual function names run on libraries opened while the program
 * runs. The headers give the types, constants and declarations, one list names the functions
 * needed, and a macro for each name sends its calls through the loaded table. The order matters:
 * FFmpeg's headers first, then the list and its table, then the macros, which would otherwise
 * rewrite the declarations themselves. A caller has load succeed before it uses any of the names.
 */
#pragma once

// FFmpeg's libraries (formats, codecs, picture and sound conversion), opened when the first
// movie is opened rather than linked: with their dependencies (about 130 libraries) they
// would otherwise be loaded, relocated and kept resident by every start.
// Include this header last, after every other header: from here on each name below
// stands for the loaded function of that name.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <base/FunctionTable.hpp>

#include <string>

// The functions of libavformat, libavcodec, libavutil, libswscale and libswresample that the
// program calls.
#define QUILLABY_FFMPEG_FUNCTIONS(X)                                                               \
    X(av_buffer_create)                                                                            \
    X(av_buffer_unref)                                                                             \
    X(av_channel_layout_compare)                                                                   \
    X(av_channel_layout_copy)                                                                      \
    X(av_channel_layout_uninit)                                                                    \
    X(av_dict_free)                                                                                \
    X(av_dict_set)                                                                                 \
    X(av_find_best_stream)                                                                         \
    X(av_find_input_format)                                                                        \
    X(av_frame_alloc)                                                                              \
    X(av_frame_free)                                                                               \
    X(av_frame_unref)                                                                              \
    X(av_frame_move_ref)                                                                           \
    X(av_frame_clone)                                                                              \
    X(av_free)                                                                                     \
    X(av_freep)                                                                                    \
    X(av_guess_frame_rate)                                                                         \
    X(av_image_get_buffer_size)                                                                    \
    X(av_log_set_level)                                                                            \
    X(av_malloc)                                                                                   \
    X(av_mallocz)                                                                                  \
    X(av_max_alloc)                                                                                \
    X(av_packet_alloc)                                                                             \
    X(av_pix_fmt_desc_get)                                                                         \
    X(av_packet_free)                                                                              \
    X(av_packet_unref)                                                                             \
    X(av_read_frame)                                                                               \
    X(av_seek_frame)                                                                               \
    X(av_strerror)                                                                                 \
    X(avcodec_alloc_context3)                                                                      \
    X(avcodec_default_get_buffer2)                                                                 \
    X(avcodec_find_decoder)                                                                        \
    X(avcodec_flush_buffers)                                                                       \
    X(avcodec_free_context)                                                                        \
    X(avcodec_open2)                                                                               \
    X(avcodec_parameters_to_context)                                                               \
    X(avcodec_receive_frame)                                                                       \
    X(avcodec_send_packet)                                                                         \
    X(avformat_alloc_context)                                                                      \
    X(avformat_close_input)                                                                        \
    X(avformat_find_stream_info)                                                                   \
    X(avformat_index_get_entries_count)                                                            \
    X(avformat_index_get_entry)                                                                    \
    X(avformat_open_input)                                                                         \
    X(avio_alloc_context)                                                                          \
    X(avio_context_free)                                                                           \
    X(avio_feof)                                                                                   \
    X(swr_alloc_set_opts2)                                                                         \
    X(swr_convert)                                                                                 \
    X(swr_free)                                                                                    \
    X(swr_get_out_samples)                                                                         \
    X(swr_init)                                                                                    \
    X(sws_frame_end)                                                                               \
    X(sws_frame_start)                                                                             \
    X(sws_freeContext)                                                                             \
    X(sws_getCachedContext)                                                                        \
    X(sws_receive_slice)                                                                           \
    X(sws_receive_slice_alignment)                                                                 \
    X(sws_scale)                                                                                   \
    X(sws_send_slice)

namespace media::ffmpeg {

// Expanded while the names still mean FFmpeg's own declarations. A function added to the list
// needs its macro below as well: without the macro, calls would go to FFmpeg's own symbol instead
// of the table, and a macro without a list entry names a member that does not exist.
QUILLABY_FUNCTION_TABLE(QUILLABY_FFMPEG_FUNCTIONS)

// Opens the libraries on first call (any thread); false, with the reason, when they
// cannot be opened or lack a function. Later calls answer the first one's result.
bool load(std::string* reason = nullptr);

// The functions, once load has succeeded. Calling one before that is a programming error
// and ends the program with the reason.
Functions const& functions();

}

// A macro's name is not expanded again inside its own expansion, so the member after the dot keeps
// its name. Having no parameters, the macros also work where a function is only named, as when its
// address is passed on. They replace the word wherever it stands: functions().av_free written out
// by hand after this point would no longer compile.
#define av_buffer_create (media::ffmpeg::functions().av_buffer_create)
#define av_buffer_unref (media::ffmpeg::functions().av_buffer_unref)
// Answers 0 for equal layouts; resamplerFor takes any other answer, errors included, as a reason
// to make a new resampler.
#define av_channel_layout_compare (media::ffmpeg::functions().av_channel_layout_compare)
// A layout may own a channel map, so it is copied with this and not by plain assignment.
#define av_channel_layout_copy (media::ffmpeg::functions().av_channel_layout_copy)
// Leaves the layout zeroed, so the reader's State may call it on one that was never set.
#define av_channel_layout_uninit (media::ffmpeg::functions().av_channel_layout_uninit)
// Still needed after an open call that took the options: FFmpeg leaves there a dictionary of those
// it did not use.
#define av_dict_free (media::ffmpeg::functions().av_dict_free)
// Makes the dictionary when the pointer is null. With flags 0 it copies key and value, which lets
// probeStreams pass the text of a temporary string.
#define av_dict_set (media::ffmpeg::functions().av_dict_set)
#define av_find_best_stream (media::ffmpeg::functions().av_find_best_stream)
#define av_find_input_format (media::ffmpeg::functions().av_find_input_format)
#define av_frame_alloc (media::ffmpeg::functions().av_frame_alloc)
// Takes the pointer's address and sets it to null; a null frame is accepted, as when no picture
// was ever held.
#define av_frame_free (media::ffmpeg::functions().av_frame_free)
#define av_frame_unref (media::ffmpeg::functions().av_frame_unref)
// Overwrites the destination without releasing it, so takePicture unreferences the held frame
// first. The source is left empty, ready for the next picture.
#define av_frame_move_ref (media::ffmpeg::functions().av_frame_move_ref)
// Makes a new reference to the same picture data, so convertHeldPicture can give the clone away
// and keep the held one.
#define av_frame_clone (media::ffmpeg::functions().av_frame_clone)
#define av_free (media::ffmpeg::functions().av_free)
// Takes the address of the pointer, where av_free takes the pointer itself.
#define av_freep (media::ffmpeg::functions().av_freep)
// Gives a zero rate when it cannot tell, in which case readInfo keeps its 30.
#define av_guess_frame_rate (media::ffmpeg::functions().av_guess_frame_rate)
#define av_image_get_buffer_size (media::ffmpeg::functions().av_image_get_buffer_size)
#define av_log_set_level (media::ffmpeg::functions().av_log_set_level)
#define av_malloc (media::ffmpeg::functions().av_malloc)
#define av_mallocz (media::ffmpeg::functions().av_mallocz)
// Holds for the whole process, not for one movie, like the log level.
#define av_max_alloc (media::ffmpeg::functions().av_max_alloc)
#define av_packet_alloc (media::ffmpeg::functions().av_packet_alloc)
#define av_pix_fmt_desc_get (media::ffmpeg::functions().av_pix_fmt_desc_get)
#define av_packet_free (media::ffmpeg::functions().av_packet_free)
#define av_packet_unref (media::ffmpeg::functions().av_packet_unref)
#define av_read_frame (media::ffmpeg::functions().av_read_frame)
// With stream -1 the target is in AV_TIME_BASE units: 2.5 seconds, in a movie starting at 0, is
// 2500000.
#define av_seek_frame (media::ffmpeg::functions().av_seek_frame)
#define av_strerror (media::ffmpeg::functions().av_strerror)
#define avcodec_alloc_context3 (media::ffmpeg::functions().avcodec_alloc_context3)
#define avcodec_default_get_buffer2 (media::ffmpeg::functions().avcodec_default_get_buffer2)
#define avcodec_find_decoder (media::ffmpeg::functions().avcodec_find_decoder)
// A decoder that has been drained takes no more packets until it is flushed, so seeking back from
// the end depends on this.
#define avcodec_flush_buffers (media::ffmpeg::functions().avcodec_flush_buffers)
#define avcodec_free_context (media::ffmpeg::functions().avcodec_free_context)
#define avcodec_open2 (media::ffmpeg::functions().avcodec_open2)
#define avcodec_parameters_to_context (media::ffmpeg::functions().avcodec_parameters_to_context)
#define avcodec_receive_frame (media::ffmpeg::functions().avcodec_receive_frame)
// A null packet starts the draining. A real one stays the caller's, who unreferences it after the
// call.
#define avcodec_send_packet (media::ffmpeg::functions().avcodec_send_packet)
#define avformat_alloc_context (media::ffmpeg::functions().avformat_alloc_context)
// Leaves an I/O context supplied by the caller alone, so State frees its own, and that one's
// buffer, after this.
#define avformat_close_input (media::ffmpeg::functions().avformat_close_input)
#define avformat_find_stream_info (media::ffmpeg::functions().avformat_find_stream_info)
#define avformat_index_get_entries_count                                                           \
    (media::ffmpeg::functions().avformat_index_get_entries_count)
#define avformat_index_get_entry (media::ffmpeg::functions().avformat_index_get_entry)
// Frees the caller's format context on failure and sets the pointer to null.
#define avformat_open_input (media::ffmpeg::functions().avformat_open_input)
// FFmpeg may replace the buffer given here, so the one to free later is the context's own buffer
// field.
#define avio_alloc_context (media::ffmpeg::functions().avio_alloc_context)
#define avio_context_free (media::ffmpeg::functions().avio_context_free)
#define avio_feof (media::ffmpeg::functions().avio_feof)
#define swr_alloc_set_opts2 (media::ffmpeg::functions().swr_alloc_set_opts2)
// Counts samples for each channel, not in all: 1024 converted samples of stereo fill 2048 values,
// hence the factor of 2 in takeSound.
#define swr_convert (media::ffmpeg::functions().swr_convert)
#define swr_free (media::ffmpeg::functions().swr_free)
// Gives an upper bound, so takeSound cuts its vector to the converted count afterwards.
#define swr_get_out_samples (media::ffmpeg::functions().swr_get_out_samples)
#define swr_init (media::ffmpeg::functions().swr_init)
#define sws_frame_end (media::ffmpeg::functions().sws_frame_end)
#define sws_frame_start (media::ffmpeg::functions().sws_frame_start)
// Takes the pointer itself and does not clear it, unlike swr_free, which takes its address.
#define sws_freeContext (media::ffmpeg::functions().sws_freeContext)
// May free the context passed in and return another, so the caller must store the answer in place
// of the old pointer.
#define sws_getCachedContext (media::ffmpeg::functions().sws_getCachedContext)
#define sws_receive_slice (media::ffmpeg::functions().sws_receive_slice)
// Slices asked of sws_receive_slice must start at a multiple of this, and have a height that is
// one too, except for the last slice.
#define sws_receive_slice_alignment (media::ffmpeg::functions().sws_receive_slice_alignment)
#define sws_scale (media::ffmpeg::functions().sws_scale)
// Belongs between sws_frame_start and sws_frame_end: input rows are sent first, then output rows
// that depend on them can be received.
#define sws_send_slice (media::ffmpeg::functions().sws_send_slice)
