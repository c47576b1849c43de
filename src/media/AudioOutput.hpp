#pragma once

#include <AL/alc.h>

#include <cstddef>
#include <vector>

namespace media {

// Opens the OpenAL output devices that everything in the program plays through
// (the effects engine, each music queue, the audio players).
//
// In the system mode a device opens on the default output. A machine without a
// sound card still plays, silently: before the first device opens, when no sound
// hardware or sound server is visible, OpenAL Soft is told to use its null
// output (the ALSOFT_DRIVERS variable, which it reads once, when it starts); and
// should the default device still fail, a loopback device takes its place,
// rendered into nothing in real time by a thread of its own, so sources advance
// and finish as they would on a speaker.
//
// In the loopback mode (tests) every device is a loopback device that renders
// only when render() is called: sources advance exactly as far as the test
// renders, deterministic and without any sound hardware.
//
// Thread-safe.
class AudioOutput {
public:
    enum class Mode { System, Loopback };

    // The mode for devices opened from now on.
    static void setMode(Mode mode);
    static Mode mode();

    // A new output device; null only when even the fallback cannot be made.
    static ALCdevice* openDevice();
    // A context on device (the loopback render format included); null on failure.
    static ALCcontext* createContext(ALCdevice* device);
    // Closes a device from openDevice, after its contexts are destroyed.
    static void closeDevice(ALCdevice* device);

    // A device with a context on it, as the players of sound take it.
    struct Output {
        ALCdevice* device {nullptr};
        ALCcontext* context {nullptr};
        explicit operator bool() const { return context != nullptr; }
    };
    // The output the effects engine, the music queues and the audio players play
    // through. In the system mode they all share one device and one context for
    // the life of the process: OpenAL Soft gives every context about 8 MB of
    // mixing state and every device a mixer thread of its own, whatever plays on
    // them, and making them again costs what making them first did. The first
    // acquire opens them, each acquire is matched by one release, and when the last
    // user releases it the output stays open for the next one (a new music track
    // after the last one closed); closeSharedOutput() closes it. In the loopback
    // mode every acquire opens a device and context of its own, closed by its
    // release, so that a test renders each player alone. Empty when no device or
    // context can be made.
    static Output acquireOutput();
    static void releaseOutput(Output output);

    // Starts opening the system mode's shared output on a thread of its own, so that
    // its device and context (tens of milliseconds, most of it zeroing the context's
    // mixing state) are made while the program does other work; the first acquire
    // waits for it and gets it. Nothing in the loopback mode or when the output is
    // open or being opened already. The sound drivers are chosen on the calling
    // thread first, since that may set an environment variable; call it before the
    // program starts threads of its own that read the environment.
    static void openSharedOutputAhead();

    // Destroys the system mode's shared context and closes its device, so that the
    // process ends with no device open; the next acquire would open them again.
    // While a user still holds the output it stays open for them: false then (true
    // when there was nothing open, or it is closed now). The program calls it as it
    // exits, after its players of sound are gone; resetSharedInstances() calls it too.
    static bool closeSharedOutput();

    static bool isLoopback(ALCdevice* device);
    // Mixes frames of output from a loopback device opened in the loopback mode
    // and answers them as interleaved stereo floats; its sources advance by that
    // many frames. Empty for other devices.
    static std::vector<float> render(ALCdevice* device, std::size_t frames);

    // Whether the last device opened reaches a speaker: false for OpenAL Soft's
    // null output, the silent fallback and loopback devices.
    static bool isAudible();

    static constexpr int loopbackSampleRate = 44100;

private:
    // Destroys an output's context and closes its device.
    static void destroy(Output output);
    // acquireOutput once no opening ahead is under way.
    static Output acquireNow();
};

// Makes context current for the calling thread alone while it lives (an OpenAL
// thread-local context), and restores the thread's previous one after. Lets a
// queue or a player use its output without disturbing the context that the
// effects engine makes current for the whole process.
class ScopedContext {
public:
    explicit ScopedContext(ALCcontext* context);
    ~ScopedContext();
    ScopedContext(ScopedContext const&) = delete;
    ScopedContext& operator=(ScopedContext const&) = delete;

    // The same for a whole thread: sets its context until changed again.
    static bool setThreadContext(ALCcontext* context);

private:
    ALCcontext* previous_;
};

}
