#pragma once

#include <media/MovieStream.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct AVFrame;

namespace media {

// What a movie's decoding process (quillaby-movie-decoder) runs: reads a movie (an MP4 or
// QuickTime file of H.264 or MPEG-4 Part 2 pictures and AAC sound: what the intro movies and the
// video ads are) from the open file it is handed, packet by packet, into pictures (MoviePicture's
// layout) at the movie's own size or scaled down to the size asked for, and 16-bit stereo sound. A
// thin adapter over libavformat, libavcodec, libswscale and libswresample, which it loads into the
// process it runs in: the game reads its movies through MovieReader, which runs this reader in a
// decoding process of its own (quillaby-movie-decoder) under a hard bound on its memory and time,
// so that FFmpeg's libraries and whatever a stream makes them keep never enter the game's process.
//
// Every byte goes through the reader's own input: FFmpeg never opens a file or a URL
// itself (references to other files inside a movie are refused). A file that does not
// start as an MP4 or QuickTime file is refused before FFmpeg sees it; FFmpeg reads the
// rest with its MP4 demuxer only (no probing) and opens only the three decoders above.
// Before FFmpeg reads anything, the index is checked (movieindex::check): more tracks or
// samples than a movie of the game has, which FFmpeg would index entry by entry, are
// refused, and FFmpeg is handed the checked view of the file, in which every box the
// check did not read and accept is free space. Pictures larger than maxPixels and movies
// longer than maxSeconds are refused before anything is decoded, no single allocation
// of FFmpeg's may pass what the largest index and picture the game plays need, and the
// video decoder takes every picture's memory from the reader, which refuses a picture
// that would take the pictures it holds past decoderBytes, whatever the stream's headers
// ask for or however they change midway (a stream whose sequence header already asks for
// more is refused at the open). An H.264 stream's parameter sets, which FFmpeg keeps by
// their ids at about 173 KB each, are counted in its configuration and in each packet
// before the decoder sees it, in every way the decoder may read the packet's units (after
// start codes inside a unit, after lengths of the size a packet read as a new configuration
// gave), and refused beyond what a movie of the game has; so is a packet of more units than
// a picture has, for each of which the decoder keeps a slot. FFmpeg's parser of the streams'
// headers, which would keep the parameter sets too, is not run. A hostile file
// costs a bounded amount of memory (MovieBudget.hpp sums the parts).
// Everything the reader holds is freed when it is destroyed. A picture or run of
// sound timed past maxSeconds ends the movie in an error where it comes, so that no player
// waits for it. Every run of sound is timed: one without a time of its own (the frames
// after the first of a sample that holds several), or timed before the end of the run
// before it, comes at that end; a sample that decodes to more sound than its duration, or
// than its first frame when that is longer, ends the movie in an error. A movie read whole ends
// with End; one whose index places samples past the file's end ends in an error once the rest is
// read. One thread at a time (the thread may change between calls: a player opens on a worker and
// decodes on another).
class FFmpegMovieReader {
public:
    // The movie in an open file, which the reader takes and closes; null with *error set when
    // it cannot be opened or holds neither pictures nor sound. The bounds named above (maxPixels,
    // maxSeconds, decoderBytes as decoderPictureBytes) are moviebudget's (MovieBudget.hpp).
    static std::unique_ptr<FFmpegMovieReader> openStream(std::FILE* file, std::string* error);
    // Opens and closes each decoder a movie may need once, with no movie: what FFmpeg makes
    // once a process (its decoders' tables) is made ahead, and the first movie's open finds
    // it made. For a decoding process started ahead of its movie.
    static void warmUp();

    ~FFmpegMovieReader();
    FFmpegMovieReader(FFmpegMovieReader const&) = delete;
    FFmpegMovieReader& operator=(FFmpegMovieReader const&) = delete;

    MovieInfo const& info() const { return info_; }

    using Step = MovieStep;
    // Decodes on to the next picture or run of sound. A picture is converted (at the size
    // setPictureSize asked for) into picture->bgra, whose buffer is reused when it is large enough
    // (a player hands the same few buffers round).
    Step next(MoviePicture* picture, MovieSound* sound);
    std::string const& error() const { return error_; }

    // Where the pictures go instead of the caller's buffer: each picture's time and size to
    // begin, then its rows, packed, a band at a time to rows, top first; next then
    // answers Picture with the picture's time and size and its buffer untouched. So only a
    // band of a picture's rows is held at once. A sink that answers false fails the movie.
    // The sink outlives the reader, or is taken away first (null).
    class PictureSink {
    public:
        virtual ~PictureSink() = default;
        virtual bool begin(MoviePicture const& picture) = 0;
        // Memory of the sink's own that a band of bytes (its padding and row of slack
        // included) may be converted in, its rows then handed to rows from there; null for
        // the reader's own.
        virtual std::uint8_t* bandMemory(std::size_t /*bytes*/) { return nullptr; }
        virtual bool rows(std::uint8_t const* rows, std::size_t bytes) = 0;
    };
    void setPictureSink(PictureSink* sink);

    // The size the pictures from the next on are converted to: each side as asked, but never
    // larger than the picture's own (the caller scales up what it shows larger); the
    // movie's own size when size is empty (0 x 0), as before any call.
    void setPictureSize(MovieSize size);
    // Pictures timed at or before seconds (within a rounding of the stream's time base) are
    // decoded and passed over, neither converted nor handed on: next goes on past them as past a
    // packet that gave nothing (More). Negative: none, as before any call.
    void passOverPicturesThrough(double seconds);

    // Goes back to the key frame at or before seconds; the pictures from there on come
    // again (the caller drops those before the time it wants). False when the stream
    // cannot seek. A picture held is let go.
    bool seek(double seconds);

    // Whether next holds each picture it decodes unconverted, answering Picture with the
    // picture's time and its own size and its buffer untouched, until convertHeldPicture converts
    // it (or dropHeldPicture lets it go): so that a picture decoded ahead of a request is converted
    // at the size asked for then. One picture is held at a time: the next replaces it.
    void holdPictures(bool hold);
    // Converts the picture held at the size asked for now, through the sink or into picture, as
    // next would have, and lets it go; with keep, keeps it for another conversion. False when
    // none is held or it cannot be converted; without keep, the movie then ends in that error.
    bool convertHeldPicture(MoviePicture* picture, bool keep = false);
    void dropHeldPicture();

    struct State;

private:
    explicit FFmpegMovieReader(std::unique_ptr<State> state);
    static std::unique_ptr<FFmpegMovieReader> open(
        std::unique_ptr<State> state, std::string* error);
    bool start(std::string* error);
    std::string openDecoders();
    std::string readInfo();
    Step drain(MoviePicture* picture, MovieSound* sound);
    Step takePicture(MoviePicture* picture);
    bool convert(AVFrame* frame, double time, MoviePicture* picture);
    Step takeSound(MovieSound* sound);
    std::string checkPacketUnits();
    // Whether the index places samples of the pictures or the sound past the input's end.
    bool indexPassesEnd();
    Step fail(std::string message);

    std::unique_ptr<State> state_;
    MovieInfo info_;
    std::string error_;
};

}
