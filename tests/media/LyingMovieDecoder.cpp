// A decoding process that answers its reader what it may not, or nothing, as one a hostile movie
// had taken over could: it opens a 64 x 48 movie of one second at 10 pictures a second, then
// answers each request for the next step as its lie says (or lies before it opens: ends, stops,
// says nothing, stops halfway through its refusal, ends by SIGSYS with a report of its own of the
// call it was ended at). Some lies move the movie no further: nothing but More, or runs of sound
// at the movie's start again and again; others move it on by almost nothing an answer, for as
// often as they are asked (pictures a microsecond apart, a frame of sound an answer), or answer
// nothing many times between pictures at their times. Some ways are honest: the movie's ten
// pictures at their times, or its second of sound in runs of 1024 frames, to compare the others
// with; and the same ten pictures, the first answered 2.5 s late, as from a busy machine. One sends
// the rest of its movie after its open as it stands, whatever it holds (the reader's fuzz target's
// way of putting any answers to the reader). Started by MovieReader in the place of the real one
// ($QUILLABY_MOVIE_DECODER), with the same socket and nothing else (no environment), it takes its
// movie as the real one does (moviechannel::takeMovie) and reads its lie from it: the lie's name
// on the first line, and on the second, if any, a folder (the test's) where it writes its process
// id (decoder.pid) and that of any process it starts (child.pid).
#include <media/MovieChannel.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace media;

namespace {

constexpr int channel = moviechannel::channelDescriptor;
constexpr int width = 64;
constexpr int height = 48;
constexpr std::uint64_t pictureBytes = std::uint64_t(width) * height * 4;
constexpr int frameRate = 10;
constexpr int soundRate = 44100;

bool send(moviechannel::Kind kind, std::uint64_t payload = 0, int pictureWidth = width,
    int pictureHeight = height, double time = 0) {
    moviechannel::Header header;
    header.kind = kind;
    header.width = pictureWidth;
    header.height = pictureHeight;
    header.payload = payload;
    header.time = time;
    return moviechannel::send(channel, header);
}

// The picture's header and its rows, all in one hand-over.
bool sendPicture(std::uint8_t* rows, std::uint8_t grey = 0x7f, double time = 0) {
    std::memset(rows, grey, pictureBytes);
    return send(moviechannel::Kind::Picture, pictureBytes, width, height, time)
        && send(moviechannel::Kind::Rows, pictureBytes);
}

// The honest answers of a slow machine: picture i, grey 10 + 20 i, at i / frameRate; the end
// after the tenth.
bool answerLate(std::uint8_t* rows) {
    static int next = 0;
    if (next == frameRate)
        return send(moviechannel::Kind::End);
    if (next == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    int const i = next++;
    return sendPicture(rows, std::uint8_t(10 + 20 * i), double(i) / frameRate);
}

// Runs of silence of frames each, one an answer, one after the other from the movie's start;
// the end once they make the movie's second.
bool sendSoundRuns(int frames) {
    static int sent = 0;
    if (sent >= soundRate)
        return send(moviechannel::Kind::End);
    static std::int16_t const silence[2 * 1024] {};
    frames = std::min(frames, 1024);
    moviechannel::Header header;
    header.kind = moviechannel::Kind::Sound;
    header.payload = std::uint64_t(frames) * 2 * sizeof(std::int16_t);
    header.time = double(sent) / soundRate;
    sent += frames;
    return moviechannel::send(channel, header, silence);
}

// One stereo frame of silence at the movie's start: a run of sound that moves the movie no
// further after the first.
bool sendSoundAtZero() {
    static std::int16_t const frame[2] {};
    moviechannel::Header header;
    header.kind = moviechannel::Kind::Sound;
    header.payload = sizeof frame;
    return moviechannel::send(channel, header, frame);
}

std::string folder;

void writePid(char const* name, pid_t pid) {
    if (folder.empty())
        return;
    if (std::FILE* file = std::fopen((folder + "/" + name).c_str(), "w")) {
        std::fprintf(file, "%d\n", int(pid));
        std::fclose(file);
    }
}

[[noreturn]] void silence() {
    for (;;)
        ::pause();
}

// Starts a process that keeps every descriptor, the socket among them, and says nothing.
void forkSilentChild() {
    pid_t const child = ::fork();
    if (child == 0)
        silence();
    writePid("child.pid", child);
}

int steps = 0;

// Says the movie is open: 64 x 48, a second at 10 pictures a second, with sound or without.
bool sendOpened(bool withSound) {
    moviechannel::Info info;
    info.duration = 1;
    info.frameRate = frameRate;
    info.width = width;
    info.height = height;
    info.hasVideo = 1;
    info.hasAudio = withSound ? 1 : 0;
    moviechannel::Header opened;
    opened.kind = moviechannel::Kind::Opened;
    opened.payload = sizeof info;
    return moviechannel::send(channel, opened, &info);
}

// Opens as the movie of its lies, then sends bytes as they are for every answer after, and says
// no more: the reader's side of the channel under whatever a process may send. The rows' memory
// holds the bytes too, as far as they go.
int replay(std::string_view bytes) {
    void* mapped = ::mmap(nullptr, moviechannel::rowsBytes, PROT_READ | PROT_WRITE, MAP_SHARED,
        moviechannel::rowsDescriptor, 0);
    if (mapped != MAP_FAILED)
        std::memcpy(mapped, bytes.data(), std::min(bytes.size(), moviechannel::rowsBytes));
    if (!sendOpened(true) || !moviechannel::sendBytes(channel, bytes.data(), bytes.size()))
        return 1;
    // Nothing more comes: the reader finds the end once it has read the bytes, while its
    // requests are still taken (and let go) until it hangs up.
    ::shutdown(channel, SHUT_WR);
    char request[256];
    while (::read(channel, request, sizeof request) > 0) { }
    return 0;
}

// Answers one request for the next step as lie says; false to end.
bool lie(std::string_view lie, std::uint8_t* rows) {
    ++steps;
    if (lie == "silent after three pictures") {
        if (steps > 3)
            silence();
        return sendPicture(rows);
    }
    if (lie == "More for ever")
        return send(moviechannel::Kind::More);
    if (lie == "its pictures, then More a twentieth of a second late, for ever") {
        if (steps <= frameRate)
            return sendPicture(rows, 0x7f, double(steps - 1) / frameRate);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return send(moviechannel::Kind::More);
    }
    if (lie == "rows past the memory")
        return send(moviechannel::Kind::Picture, pictureBytes)
            && send(moviechannel::Kind::Rows, moviechannel::rowsBytes + 4096);
    if (lie == "rows past the picture")
        return send(moviechannel::Kind::Picture, pictureBytes)
            && send(moviechannel::Kind::Rows, pictureBytes + 4);
    if (lie == "no rows")
        return send(moviechannel::Kind::Picture, pictureBytes) && send(moviechannel::Kind::Rows, 0);
    if (lie == "a picture's bytes not its size")
        return send(moviechannel::Kind::Picture, pictureBytes / 2)
            && send(moviechannel::Kind::Rows, pictureBytes / 2);
    if (lie == "a picture larger than the largest")
        return send(moviechannel::Kind::Picture, std::uint64_t(4096) * 4096 * 4, 4096, 4096);
    if (lie == "the rows' bytes on the socket") {
        static std::uint8_t bytes[pictureBytes];
        moviechannel::Header header;
        header.kind = moviechannel::Kind::Picture;
        header.width = width;
        header.height = height;
        header.payload = pictureBytes;
        return moviechannel::send(channel, header, bytes);
    }
    if (lie == "an unknown answer")
        return send(moviechannel::Kind(77));
    if (lie == "the memory shrunk under the reader") {
        // Were the memory not sealed at its size, the reader's copy would fault on the pages
        // cut off; sealed, the shrinking fails and the picture comes whole.
        (void)::ftruncate(moviechannel::rowsDescriptor, 0);
        return send(moviechannel::Kind::Picture, pictureBytes)
            && send(moviechannel::Kind::Rows, pictureBytes);
    }
    if (lie == "an honest picture")
        return sendPicture(rows);
    if (lie == "sound unasked for ever" || lie == "a picture unasked after a run of sound") {
        // A run of 1024 stereo frames, silent, said to be followed by the next step's answer.
        static std::int16_t const silence[2 * 1024] {};
        moviechannel::Header header;
        header.kind = moviechannel::Kind::SoundThenNext;
        header.payload = sizeof silence;
        for (int run = 0;; ++run) {
            header.time = run * 1024.0 / 44100;
            if (!moviechannel::send(channel, header, silence))
                return false;
            if (lie == "a picture unasked after a run of sound")
                return sendPicture(rows);
        }
    }
    if (lie == "pictures at their times, the first late")
        return answerLate(rows);
    // The movie's second as an honest process answers it, and ways of answering as often as
    // the decoding thread asks while moving the movie almost nowhere each time, up to the end
    // the movie claims: the pictures or sound of the same second.
    if (lie == "pictures at their times") {
        if (steps > frameRate)
            return send(moviechannel::Kind::End);
        return sendPicture(rows, 0x7f, double(steps - 1) / frameRate);
    }
    if (lie == "pictures a microsecond apart") {
        double const time = (steps - 1) * 1e-6;
        return time > 1 ? send(moviechannel::Kind::End) : sendPicture(rows, 0x7f, time);
    }
    if (lie == "200 answers of nothing before each picture at its time") {
        constexpr int before = 200;
        if (steps % (before + 1) != 0)
            return send(moviechannel::Kind::More);
        int const picture = steps / (before + 1) - 1;
        if (picture >= frameRate)
            return send(moviechannel::Kind::End);
        return sendPicture(rows, 0x7f, double(picture) / frameRate);
    }
    if (lie == "sound in runs of 1024 frames")
        return sendSoundRuns(1024);
    if (lie == "one frame of sound an answer")
        return sendSoundRuns(1);
    if (lie == "More 999 times, then a run of sound at 0, for ever")
        return steps % 1000 != 0 ? send(moviechannel::Kind::More) : sendSoundAtZero();
    if (lie == "a run of sound at 0 for every request")
        return sendSoundAtZero();
    if (lie == "pictures from the start again at each seek")
        return sendPicture(rows, 0x7f, double(steps - 1) / frameRate);
    if (lie == "pictures larger than the movie") {
        // Each a picture later than the last, at twice the movie's size each way.
        constexpr int larger = 2;
        constexpr auto bytes = pictureBytes * larger * larger;
        std::memset(rows, 0x7f, bytes);
        return send(moviechannel::Kind::Picture, bytes, width * larger, height * larger,
                   double(steps - 1) / frameRate)
            && send(moviechannel::Kind::Rows, bytes);
    }
    return false;
}

}

int main() {
    // Handed its movie as the real one is, once it says it is ready.
    if (!moviechannel::takeMovie(channel))
        return 1;
    // The lie, and the folder, from the movie.
    std::string said;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(moviechannel::movieDescriptor, buffer, sizeof buffer)) > 0)
        said.append(buffer, std::size_t(got));
    auto const lineEnd = said.find('\n');
    std::string const how = said.substr(0, lineEnd);
    if (how == "replays the rest of its movie" && lineEnd != std::string::npos)
        return replay(std::string_view(said).substr(lineEnd + 1));
    if (lineEnd != std::string::npos) {
        folder = said.substr(lineEnd + 1);
        if (auto const end = folder.find('\n'); end != std::string::npos)
            folder.resize(end);
    }
    writePid("decoder.pid", ::getpid());
    if (how == "exits at once")
        return 1;
    if (how == "killed before its first answer")
        ::raise(SIGKILL);
    if (how == "stopped before its first answer")
        ::raise(SIGSTOP);
    if (how == "silent at the open")
        silence();
    void* mapped = ::mmap(nullptr, moviechannel::rowsBytes, PROT_READ | PROT_WRITE, MAP_SHARED,
        moviechannel::rowsDescriptor, 0);
    if (how.empty() || mapped == MAP_FAILED)
        return 1;
    if (constexpr std::string_view saying = "ends by SIGSYS saying "; how.starts_with(saying)) {
        // The report's mark, architecture and number, as the lie gives them, where the real
        // process's handler of SIGSYS writes them; then the end the allow-list gives.
        char* next = const_cast<char*>(how.c_str()) + saying.size();
        moviechannel::ForbiddenCall report;
        report.mark = std::uint32_t(std::strtoull(next, &next, 0));
        report.architecture = std::uint32_t(std::strtoull(next, &next, 0));
        report.number = std::int32_t(std::strtoll(next, &next, 0));
        std::memcpy(static_cast<std::uint8_t*>(mapped) + moviechannel::forbiddenCallOffset, &report,
            sizeof report);
        ::signal(SIGSYS, SIG_DFL);
        ::raise(SIGSYS);
        return 1;
    }
    if (how == "a refusal without its reason") {
        // The refusal's header, then nothing: the reader waits for the reason until its open
        // is stopped.
        send(moviechannel::Kind::Refused, 64);
        for (;;)
            ::pause();
    }
    // The lies in runs of sound open a movie with sound.
    if (!sendOpened(how.find("sound") != std::string::npos))
        return 1;
    // Once open, a process that starts another, which keeps the socket, then says nothing, or
    // ends.
    if (how == "forks a child keeping its socket, says nothing") {
        forkSilentChild();
        silence();
    }
    if (how == "forks a child keeping its socket, ends") {
        forkSilentChild();
        return 0;
    }
    moviechannel::Header request;
    while (moviechannel::receive(channel, &request, sizeof request)) {
        if (request.kind == moviechannel::Kind::Seek && how == "silent at a seek")
            silence();
        if (request.kind == moviechannel::Kind::Seek
            && how == "pictures from the start again at each seek") {
            steps = 0;
            if (!send(moviechannel::Kind::Sought))
                break;
            continue;
        }
        if (request.kind != moviechannel::Kind::Next
            || !lie(how, static_cast<std::uint8_t*>(mapped)))
            break;
    }
    return 0;
}
