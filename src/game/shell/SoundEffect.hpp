#pragma once

#include <base/Object.hpp>
#include <base/Ref.hpp>

#include <string>

namespace game {

// A short sound decoded once into an OpenAL buffer of the OpenAL engine, under
// its file path as the key, and played by starting the engine's source for it.
// The sound is decoded when it first plays (or by load()), so that an effect
// preloaded and never played holds no memory. Playing an effect that is still
// sounding starts it again from the beginning. Main thread only.
class SoundEffect final : public base::Object {
public:
    // An effect of the file at path. Null when path is empty (logged as
    // "NSURL is nil for path: (null)") or the file does not open as a sound of at
    // most two channels (logged as MyGetOpenALAudioData logs it).
    static base::Ref<SoundEffect> initWithContentsOfFile(std::string const& path);
    static base::Ref<SoundEffect> soundEffectWithContentsOfFile(std::string const& path);

    // Decodes the sound into the engine unless the engine has it; false when it
    // cannot (the failure is logged once, and later calls do not try again).
    bool load();
    void play();
    void stop();

    // The key of the effect's sound in the engine: its path.
    std::string const& key() const { return key_; }

private:
    std::string const key_;
    bool failed_ {false};

    friend base::Factory;

    // Use the factories.
    explicit SoundEffect(std::string key);
};

}
