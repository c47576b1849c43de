#include <game/shell/SoundEffect.hpp>

#include <game/shell/OpenALAudioData.hpp>
#include <game/shell/OpenALEngine.hpp>

#include <foundation/Format.hpp>

namespace game {

base::Ref<SoundEffect> SoundEffect::initWithContentsOfFile(std::string const& path) {
    if (path.empty()) {
        foundation::log("NSURL is nil for path: %@", nullptr);
        return nullptr;
    }
    // An effect whose sound cannot load would stay silent in every pool that
    // keeps it; none is made. The header tells; the sound itself is decoded when
    // it first plays, so that effects never played hold no memory.
    if (!MyCanGetOpenALAudioData(path))
        return nullptr;
    return base::make<SoundEffect>(path);
}

base::Ref<SoundEffect> SoundEffect::soundEffectWithContentsOfFile(std::string const& path) {
    return initWithContentsOfFile(path);
}

SoundEffect::SoundEffect(std::string key)
    : key_(std::move(key)) {
}

bool SoundEffect::load() {
    OpenALEngine* engine = OpenALEngine::sharedEngine();
    // Asked of the engine, not remembered: an engine made anew has none of the
    // sounds of the one before it.
    if (engine->soundDictionary().contains(key_))
        return true;
    if (failed_)
        return false;
    failed_ = !engine->loadSoundWithKey(key_, key_, false);
    return !failed_;
}

void SoundEffect::play() {
    if (load())
        OpenALEngine::sharedEngine()->playSoundWithKey(key_);
}

void SoundEffect::stop() {
    OpenALEngine::sharedEngine()->stopSoundWithKey(key_);
}

}
