/*
 * Keeps the audio session's state in one shared object and answers questions about route and input
 * from it. The setters refuse to work until initialize has run, and they only record values:
 * setActive and setCategory start or stop no sound themselves. Interruptions pass straight through
 * to the listener on the caller's thread.
 */
#include <media/AudioSession.hpp>

#include <base/SharedValue.hpp>
#include <media/AudioOutput.hpp>
#include <media/CaptureDevice.hpp>

namespace media {

namespace {

// The process's session; the shared instances' reset puts a new one in its place.
using Session = base::SharedValue<AudioSession>;

}

AudioSession& AudioSession::sharedInstance() {
    return Session::edit();
}

void AudioSession::reset() {
    Session::reset();
}

Status AudioSession::initialize(InterruptionListener listener, void* clientData) {
    if (initialized_)
        return status::sessionAlreadyInitialized;
    initialized_ = true;
    listener_ = listener;
    clientData_ = clientData;
    return status::ok;
}

Status AudioSession::setCategory(Category category) {
    if (!initialized_)
        return status::sessionNotInitialized;
    category_ = category;
    // The override has meaning only for play-and-record, so leaving that category drops it;
    // returning later starts at the receiver again.
    if (category != Category::PlayAndRecord)
        routeOverride_ = RouteOverride::None;
    return status::ok;
}

Status AudioSession::setActive(bool active) {
    if (!initialized_)
        return status::sessionNotInitialized;
    active_ = active;
    return status::ok;
}

Status AudioSession::overrideAudioRoute(RouteOverride routeOverride) {
    if (!initialized_)
        return status::sessionNotInitialized;
    // The category must therefore be set before the override. Clearing the override is accepted in
    // every category.
    if (category_ != Category::PlayAndRecord && routeOverride != RouteOverride::None)
        return status::parameter;
    routeOverride_ = routeOverride;
    return status::ok;
}

std::string AudioSession::audioRoute() const {
    if (!AudioOutput::isAudible())
        return {};
    switch (category_) {
    case Category::RecordAudio:
        return "MicrophoneBuiltIn";
    case Category::PlayAndRecord:
        return routeOverride_ == RouteOverride::Speaker ? "SpeakerAndMicrophone"
                                                        : "ReceiverAndMicrophone";
    default:
        return "Speaker";
    }
}

bool AudioSession::audioInputIsAvailable() const {
    // Really opens a microphone; the temporary pointer closes it again at the end of the
    // statement, so the answer holds only for this moment.
    return CaptureDevice::open(44100, 1) != nullptr;
}

void AudioSession::beginInterruption() {
    deliverInterruption(beginInterruptionState);
}

void AudioSession::endInterruption() {
    deliverInterruption(endInterruptionState);
}

void AudioSession::deliverInterruption(std::uint32_t state) {
    // A null listener is accepted by initialize, so both conditions are needed.
    if (initialized_ && listener_)
        listener_(clientData_, state);
}

}
