#include <media/AudioOutput.hpp>
#include <media/SanitizedAllocator.hpp>

#include <base/Log.hpp>
#include <base/SharedValue.hpp>

#include <AL/alext.h>
#include <AL/efx.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace media {

namespace {

// OpenAL Soft makes the mixing state of all 256 voices of a context when the
// context is made: one block of about 7.5 MB from aligned_alloc, filled with
// zeros and so all of it resident, of which a voice's part is written only once a
// source plays on it (a few at a time here). While a context is made the large
// blocks its thread allocates are noted, and afterwards the pages of them still
// zero are handed back to the system: they read as zeros again and come back one
// by one as voices are first used. OpenAL Soft keeps the block for the context's
// life. The program makes one context (the shared output, at launch), so this
// happens once per process.
struct LargeBlocks {
    bool watching;
    int count;
    std::array<void*, 4> starts;
    std::array<std::size_t, 4> sizes;
};

constinit thread_local LargeBlocks largeBlocks {};

constexpr std::size_t largeBlockSize = std::size_t(1) << 20;

#if defined(QUILLABY_SANITIZED_ALLOCATOR)
constexpr bool largeBlocksSeen = false;
#else
constexpr bool largeBlocksSeen = true;
#endif

[[maybe_unused]] void noteAlignedBlock(void* block, std::size_t size) {
    LargeBlocks& blocks = largeBlocks;
    if (!blocks.watching || !block || size < largeBlockSize
        || blocks.count == int(blocks.starts.size()))
        return;
    blocks.starts[std::size_t(blocks.count)] = block;
    blocks.sizes[std::size_t(blocks.count)] = size;
    ++blocks.count;
}

}

}

#if !defined(QUILLABY_SANITIZED_ALLOCATOR)
// The C library's own aligned allocation (memalign is the same allocator), with
// the block noted when a context is being made. Defined in the program, it is
// the one OpenAL Soft calls.
extern "C" [[gnu::visibility("default")]] void* aligned_alloc(
    std::size_t alignment, std::size_t size) noexcept {
    void* block = ::memalign(alignment, size);
    media::noteAlignedBlock(block, size);
    return block;
}
#endif

namespace media {

namespace {

enum class Kind { System, Loopback, Silent };

// Renders a silent fallback device in real time, into nothing.
class Pump {
public:
    explicit Pump(ALCdevice* device, LPALCRENDERSAMPLESSOFT render)
        : thread_([this, device, render] { run(device, render); }) { }

    ~Pump() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    void run(ALCdevice* device, LPALCRENDERSAMPLESSOFT render) {
        constexpr auto period = std::chrono::milliseconds(10);
        std::vector<float> scratch(std::size_t(AudioOutput::loopbackSampleRate / 100) * 2);
        auto next = std::chrono::steady_clock::now();
        std::unique_lock lock(mutex_);
        while (!quit_) {
            lock.unlock();
            render(device, scratch.data(), ALCsizei(scratch.size() / 2));
            lock.lock();
            next += period;
            wake_.wait_until(lock, next, [this] { return quit_; });
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ {false};
    std::thread thread_;
};

struct Device {
    Kind kind;
    std::unique_ptr<Pump> pump;
    // Contexts made on the device by createContext (destroyed ones included).
    int contexts {0};
};

struct State {
    std::mutex mutex;
    AudioOutput::Mode mode {AudioOutput::Mode::System};
    std::map<ALCdevice*, Device> devices;
    // The system mode's shared output, open from its first acquire until
    // closeSharedOutput, and the acquires not yet released; sharing is held by
    // acquireOutput throughout, so that two first users never open two.
    std::mutex sharing;
    AudioOutput::Output shared;
    int sharedUsers {0};
    bool driversChosen {false};
    std::atomic<bool> audible {false};
    // The thread of openSharedOutputAhead, until a user of the output waits for it.
    std::mutex openingAhead;
    std::thread opener;
};

// Never destroyed: engines kept in other statics close their devices while the
// process exits, after this file's statics would be gone.
State& state() {
    union Storage {
        Storage()
            : value() { }
        ~Storage() { }
        State value;
    };
    static Storage storage;
    return storage.value;
}

template<typename F> F extension(ALCdevice* device, char const* name) {
    return reinterpret_cast<F>(alcGetProcAddress(device, name));
}

bool soundHardwareVisible() {
    if (std::getenv("PULSE_SERVER"))
        return true;
    if (char const* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::path(runtime) / "pulse" / "native", error))
            return true;
    }
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator("/dev/snd", error)) {
        std::string const name = entry.path().filename().string();
        if (name.starts_with("pcmC") && name.ends_with("p"))
            return true;
    }
    return false;
}

// Called before OpenAL Soft first starts, which is when it reads its drivers.
void chooseDriversLocked(State& s) {
    if (s.driversChosen)
        return;
    s.driversChosen = true;
    if (std::getenv("ALSOFT_DRIVERS"))
        return;
    if (!soundHardwareVisible()) {
        base::logLine("AudioOutput: no sound hardware found, playing silently");
        ::setenv("ALSOFT_DRIVERS", "null", 0);
    }
}

bool driversAreNull() {
    char const* drivers = std::getenv("ALSOFT_DRIVERS");
    return drivers && std::strcmp(drivers, "null") == 0;
}

// Notes the large blocks the calling thread allocates while it lives (see
// LargeBlocks above) and, when asked, hands back their pages that are all zeros.
class LargeBlockWatch {
public:
    LargeBlockWatch() { largeBlocks = {true, 0, {}, {}}; }
    ~LargeBlockWatch() { largeBlocks = {}; }
    LargeBlockWatch(LargeBlockWatch const&) = delete;
    LargeBlockWatch& operator=(LargeBlockWatch const&) = delete;

    void returnZeroPages() {
        LargeBlocks const blocks = largeBlocks;
        largeBlocks.watching = false;
        auto const page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
        for (int i = 0; i < blocks.count; ++i) {
            auto const start = reinterpret_cast<std::uintptr_t>(blocks.starts[std::size_t(i)]);
            std::uintptr_t const first = (start + page - 1) & ~(page - 1);
            std::uintptr_t const end = (start + blocks.sizes[std::size_t(i)]) & ~(page - 1);
            if (end > first)
                returnZeroPages(first, end, page);
        }
    }

private:
    // In one call for the whole block, not one per run of zero pages (each voice
    // starts with a few bytes set, so the runs are about 256): the pages that are not
    // all zeros are copied aside and written back afterwards.
    static void returnZeroPages(std::uintptr_t first, std::uintptr_t end, std::uintptr_t page) {
        // A block the library already gave back would no longer be mapped, wholly:
        // then it is left alone.
        std::vector<unsigned char> resident((end - first) / page);
        if (::mincore(reinterpret_cast<void*>(first), end - first, resident.data()) != 0)
            return;
        std::vector<std::uintptr_t> written;
        for (std::uintptr_t at = first; at < end; at += page) {
            auto const* bytes = reinterpret_cast<unsigned char const*>(at);
            if (bytes[0] != 0 || std::memcmp(bytes, bytes + 1, page - 1) != 0)
                written.push_back(at);
        }
        // Given back only where most of the block is zeros.
        std::size_t const pages = (end - first) / page;
        if (written.size() * 2 > pages)
            return;
        std::vector<unsigned char> kept(written.size() * page);
        for (std::size_t i = 0; i < written.size(); ++i)
            std::memcpy(kept.data() + i * page, reinterpret_cast<void const*>(written[i]), page);
        if (::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED) != 0)
            return;
        for (std::size_t i = 0; i < written.size(); ++i)
            std::memcpy(reinterpret_cast<void*>(written[i]), kept.data() + i * page, page);
    }
};

// Waits for an opening of the shared output ahead of its first use, if one runs.
void finishOpeningAhead(State& s) {
    std::thread opener;
    {
        std::lock_guard lock(s.openingAhead);
        opener = std::move(s.opener);
    }
    if (opener.joinable())
        opener.join();
}

ALCdevice* openLoopback() {
    auto open = extension<LPALCLOOPBACKOPENDEVICESOFT>(nullptr, "alcLoopbackOpenDeviceSOFT");
    return open ? open(nullptr) : nullptr;
}

}

void AudioOutput::setMode(Mode mode) {
    std::lock_guard lock(state().mutex);
    state().mode = mode;
}

AudioOutput::Mode AudioOutput::mode() {
    std::lock_guard lock(state().mutex);
    return state().mode;
}

ALCdevice* AudioOutput::openDevice() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    chooseDriversLocked(s);
    if (s.mode == Mode::Loopback) {
        ALCdevice* device = openLoopback();
        if (device)
            s.devices[device] = Device {Kind::Loopback, nullptr};
        s.audible = false;
        return device;
    }
    if (ALCdevice* device = alcOpenDevice(nullptr)) {
        s.devices[device] = Device {Kind::System, nullptr};
        s.audible = !driversAreNull();
        return device;
    }
    ALCdevice* device = openLoopback();
    if (!device) {
        base::logLine("AudioOutput: no output device could be opened");
        return nullptr;
    }
    base::logLine("AudioOutput: the default output device did not open, playing silently");
    s.devices[device] = Device {Kind::Silent, nullptr};
    s.audible = false;
    return device;
}

ALCcontext* AudioOutput::createContext(ALCdevice* device) {
    if (!device)
        return nullptr;
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto found = s.devices.find(device);
    Device* const entry = found != s.devices.end() ? &found->second : nullptr;
    bool const loopback = entry && entry->kind != Kind::System;
    // The voices' zero pages are handed back (LargeBlocks above) when nothing else
    // can write them meanwhile: for a device's first context, a loopback device
    // renders only when told (a silent device's pump starts below), and a system
    // device's mixer thread is held paused until the pages have been looked at.
    bool watch = largeBlocksSeen && entry && entry->contexts == 0;
    bool paused = false;
    auto resume = extension<LPALCDEVICERESUMESOFT>(device, "alcDeviceResumeSOFT");
    if (watch && !loopback) {
        auto pause = extension<LPALCDEVICEPAUSESOFT>(device, "alcDevicePauseSOFT");
        if (alcIsExtensionPresent(device, "ALC_SOFT_pause_device") && pause && resume) {
            alcGetError(device);
            pause(device);
            paused = alcGetError(device) == ALC_NO_ERROR;
        }
        watch = paused;
    }
    ALCcontext* context = nullptr;
    {
        std::optional<LargeBlockWatch> blocks;
        if (watch)
            blocks.emplace();
        // Nothing here plays through effect slots, so the voices need no auxiliary
        // sends: OpenAL Soft keeps the state of every send for each of a context's
        // 256 voices, about 0.8 MB for its default two.
        if (!loopback) {
            ALCint const attributes[] = {ALC_MAX_AUXILIARY_SENDS, 0, 0};
            context = alcCreateContext(device, attributes);
        } else {
            ALCint const attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
                ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FREQUENCY, loopbackSampleRate,
                ALC_HRTF_SOFT, ALC_FALSE, ALC_MAX_AUXILIARY_SENDS, 0, 0};
            context = alcCreateContext(device, attributes);
        }
        if (context && blocks)
            blocks->returnZeroPages();
    }
    if (paused)
        resume(device);
    if (!context)
        return nullptr;
    if (entry)
        ++entry->contexts;
    if (!loopback)
        return context;
    if (found->second.kind == Kind::Silent && !found->second.pump) {
        auto render = extension<LPALCRENDERSAMPLESSOFT>(device, "alcRenderSamplesSOFT");
        if (render)
            found->second.pump = std::make_unique<Pump>(device, render);
    }
    return context;
}

void AudioOutput::closeDevice(ALCdevice* device) {
    if (!device)
        return;
    State& s = state();
    std::unique_ptr<Pump> pump;
    {
        std::lock_guard lock(s.mutex);
        auto found = s.devices.find(device);
        if (found != s.devices.end()) {
            pump = std::move(found->second.pump);
            s.devices.erase(found);
        }
    }
    pump.reset();
    alcCloseDevice(device);
}

void AudioOutput::openSharedOutputAhead() {
    State& s = state();
    std::lock_guard opening(s.openingAhead);
    {
        std::lock_guard lock(s.mutex);
        if (s.mode != Mode::System || s.shared || s.opener.joinable())
            return;
        chooseDriversLocked(s);
    }
    // Opened and let go at once: the shared output stays open without users.
    s.opener = std::thread([] { releaseOutput(acquireNow()); });
}

AudioOutput::Output AudioOutput::acquireOutput() {
    finishOpeningAhead(state());
    return acquireNow();
}

AudioOutput::Output AudioOutput::acquireNow() {
    State& s = state();
    std::lock_guard lock(s.sharing);
    bool const loopback = mode() == Mode::Loopback;
    {
        std::lock_guard stateLock(s.mutex);
        if (!loopback && s.shared) {
            ++s.sharedUsers;
            return s.shared;
        }
    }
    Output output;
    output.device = openDevice();
    output.context = createContext(output.device);
    if (!output.context) {
        closeDevice(output.device);
        return {};
    }
    if (!loopback) {
        {
            std::lock_guard stateLock(s.mutex);
            s.shared = output;
            s.sharedUsers = 1;
        }
        // Tests start each from a closed output (nothing happens while a user holds it).
        base::listValueReset([] { closeSharedOutput(); });
    }
    return output;
}

void AudioOutput::releaseOutput(Output output) {
    if (!output)
        return;
    State& s = state();
    {
        std::lock_guard stateLock(s.mutex);
        if (output.context == s.shared.context) {
            if (s.sharedUsers > 0)
                --s.sharedUsers;
            return;
        }
    }
    destroy(output);
}

bool AudioOutput::closeSharedOutput() {
    State& s = state();
    finishOpeningAhead(s);
    Output output;
    {
        std::lock_guard lock(s.sharing);
        std::lock_guard stateLock(s.mutex);
        if (s.sharedUsers > 0)
            return false;
        output = std::exchange(s.shared, {});
    }
    if (output)
        destroy(output);
    return true;
}

void AudioOutput::destroy(Output output) {
    if (alcGetCurrentContext() == output.context)
        alcMakeContextCurrent(nullptr);
    alcDestroyContext(output.context);
    closeDevice(output.device);
}

bool AudioOutput::isLoopback(ALCdevice* device) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto found = s.devices.find(device);
    return found != s.devices.end() && found->second.kind == Kind::Loopback;
}

std::vector<float> AudioOutput::render(ALCdevice* device, std::size_t frames) {
    if (!device || !isLoopback(device))
        return {};
    auto renderSamples = extension<LPALCRENDERSAMPLESSOFT>(device, "alcRenderSamplesSOFT");
    if (!renderSamples)
        return {};
    std::vector<float> out(frames * 2);
    renderSamples(device, out.data(), ALCsizei(frames));
    return out;
}

bool AudioOutput::isAudible() {
    return state().audible.load();
}

ScopedContext::ScopedContext(ALCcontext* context) {
    auto get = extension<PFNALCGETTHREADCONTEXTPROC>(nullptr, "alcGetThreadContext");
    previous_ = get ? get() : nullptr;
    setThreadContext(context);
}

ScopedContext::~ScopedContext() {
    setThreadContext(previous_);
}

bool ScopedContext::setThreadContext(ALCcontext* context) {
    auto set = extension<PFNALCSETTHREADCONTEXTPROC>(nullptr, "alcSetThreadContext");
    return set && set(context) == ALC_TRUE;
}

}
