#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace media {

// What a movie's header says.
struct MovieInfo {
    // Seconds; 0 when the file does not say.
    double duration {0};
    // The picture's size in pixels; 0 x 0 for a movie without pictures.
    int width {0};
    int height {0};
    // Pictures a second (30 when the file does not say).
    double frameRate {0};
    bool hasVideo {false};
    bool hasAudio {false};
};

// One decoded picture: RGBA bytes, rows from the top, alpha 255.
struct MoviePicture {
    // Seconds from the movie's start.
    double time {0};
    int width {0};
    int height {0};
    std::vector<std::uint8_t> rgba;
};

// A run of decoded sound: interleaved 16-bit stereo at MovieReader::soundRate.
struct MovieSound {
    double time {0};
    std::vector<std::int16_t> samples;
};

// Reads a movie (an MP4 or QuickTime file of H.264 or MPEG-4 Part 2 pictures and AAC
// sound: what the intro movies and the video ads are) from a file or from bytes in
// memory, packet by packet, into RGBA pictures at the movie's own size and 16-bit stereo
// sound. A thin adapter over libavformat, libavcodec, libswscale and libswresample.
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
// ask for or however they change midway: a hostile file costs a bounded amount of memory.
// Everything the reader holds is freed when it is destroyed. A picture or run of
// sound timed past maxSeconds ends the movie in an error where it comes, so that no player
// waits for it. A movie read whole ends with End; one whose index places samples past the
// file's end ends in an error once the rest is read.
// One thread at a time (the thread may change between calls: a player opens on a worker
// and decodes on another).
class MovieReader {
public:
    static constexpr int soundRate = 44100;
    // The largest picture: full HD as H.264 codes it (1080 rows are coded as 68 macroblock
    // rows, 1088), in either orientation. The game shows movies on a 480 x 320 or a
    // 1024 x 768 screen and the bundle's movies are those sizes; full HD is the largest a
    // video ad network serves. Anything larger would only be scaled down on screen.
    static constexpr std::int64_t maxPixels = 1920 * 1088;
    // The bytes of the pictures the video decoder may hold at once (its reference frames,
    // the pictures it holds back for reordering, the one it decodes): 7 full-HD pictures
    // of 3.3 MB. A full-HD ad as encoders make it (4 reference frames, the most H.264's
    // level 4 allows at that size, and 3 B-frames) holds 5 (15 MB); the bundle's movies
    // hold 2 at most (2.3 MB); 16 reference frames of the tablet's size hold 19 MB. A
    // full-HD stream of 16 reference frames (level 5) is refused.
    static constexpr std::size_t decoderBytes = std::size_t(24) << 20;
    // Twenty minutes: far beyond any intro movie (seconds) or video ad (a minute or two).
    // With the index check's samples a second it bounds the index FFmpeg builds.
    static constexpr double maxSeconds = 20 * 60;
    // A movie's memory as a whole, the sum of what each part may take, each bounded where
    // it is spent: FFmpeg's index, at most maxSeconds of the check's densest samples
    // (480,000 entries, about 16 MB with the edit-list pass's copy); the decoder's
    // pictures, decoderBytes and the tables the decoder keeps beside each (a third as much
    // again, 32 MB in all); the picture being converted (8 MB at full HD); the player's
    // queue (MovieDecoder::aheadBytes, 24 MB) and its second of sound. Under 82 MB, with
    // the decoders' own state under the 96 MB a movie may grow the game by, whatever its
    // shape.

    // The movie at path; null with *error set when it cannot be opened or holds
    // neither pictures nor sound.
    //
    // An open under way on one thread is stopped by setting *stop on another: its next read
    // of the file (the index check's, FFmpeg's) fails, as does FFmpeg's next step in
    // probing the streams, and the open answers null with openStoppedError. Work FFmpeg does
    // between two reads, such as building a track's index, runs to its end first. The flag
    // is read only during the open, and must outlive it.
    static std::unique_ptr<MovieReader> openFile(
        std::string const& path, std::string* error, std::atomic<bool> const* stop = nullptr);
    // The movie in data, which the reader shares.
    static std::unique_ptr<MovieReader> openData(
        std::shared_ptr<std::vector<std::uint8_t> const> data, std::string* error,
        std::atomic<bool> const* stop = nullptr);
    static constexpr char const* openStoppedError = "The movie's open was stopped";

    ~MovieReader();
    MovieReader(MovieReader const&) = delete;
    MovieReader& operator=(MovieReader const&) = delete;

    MovieInfo const& info() const { return info_; }

    enum class Step {
        Picture, // *picture holds the next picture
        Sound, // *sound holds the next run of sound
        More, // a packet was read that gave nothing yet: call again
        End, // every packet is read and decoded
        Error, // the stream is damaged or cut off: error() says how
    };
    // Decodes on to the next picture or run of sound. A picture is converted into
    // picture->rgba, whose buffer is reused when it is large enough (a player hands the
    // same few buffers round).
    Step next(MoviePicture* picture, MovieSound* sound);
    // The bytes a picture of that size is converted in: its RGBA bytes and the slack the
    // converter's vector code writes into. A buffer of that capacity is never made anew.
    static std::size_t conversionBytes(int width, int height);
    std::string const& error() const { return error_; }

    // Goes back to the key frame at or before seconds; the pictures from there on come
    // again (the caller drops those before the time it wants). False when the stream
    // cannot seek.
    bool seek(double seconds);

    struct State;

private:
    explicit MovieReader(std::unique_ptr<State> state);
    static std::unique_ptr<MovieReader> open(
        std::unique_ptr<State> state, std::string* error, std::atomic<bool> const* stop);
    bool start(std::string* error);
    Step drain(MoviePicture* picture, MovieSound* sound);
    // Whether the index places samples of the pictures or the sound past the input's end.
    bool indexPassesEnd();
    Step fail(std::string message);

    std::unique_ptr<State> state_;
    MovieInfo info_;
    std::string error_;
};

}
