#include <game/shell/ProcessEntry.hpp>

#include <ads/adnoria/ADNStatistics.hpp>
#include <foundation/Format.hpp>
#include <foundation/NotificationCenter.hpp>
#include <foundation/Reachability.hpp>
#include <foundation/URLTransferEngine.hpp>
#include <foundation/UserDefaults.hpp>
#include <game/server/GameServerConnection.hpp>
#include <game/shell/AlertPresenter.hpp>
#include <game/shell/MoviePlayer.hpp>
#include <game/shell/OpenALEngine.hpp>
#include <game/shell/QuillabyAppDelegate.hpp>
#include <game/shell/SoundEngine.hpp>
#include <game/store/PaymentConfirmation.hpp>
#include <media/AudioOutput.hpp>
#include <media/AudioQueue.hpp>
#include <media/MovieDecoder.hpp>
#include <media/MovieTeardown.hpp>
#include <ui/Application.hpp>
#include <ui/ApplicationRunner.hpp>

#include <array>
#include <cstdlib>
#include <string_view>

namespace game {

namespace {

std::string describeLanguages(foundation::UserDefaults const& defaults) {
    auto languages = defaults.stringArrayForKey("AppleLanguages");
    std::string text = "(";
    if (languages) {
        for (std::size_t i = 0; i < languages->size(); ++i)
            text += (i ? ", " : "") + (*languages)[i];
    }
    return text + ")";
}

}

void ProcessEntry::applyUserPreferences() {
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    if (auto language = defaults.stringForKey("UserLangPreference")) {
        if (*language == "sys_default") {
            defaults.removeObjectForKey("AppleLanguages");
            foundation::log("Restore languages to:%@", describeLanguages(defaults));
        } else {
            foundation::log("User Language Preference:%@", *language);
            auto languages = base::Array::create();
            languages->add(*language);
            defaults.setObject(base::Value(languages), "AppleLanguages");
        }
    }
    if (auto theme = defaults.stringForKey("UserThemePreference"))
        foundation::log("User Theme Preference:%@", *theme);
}

// Scripted plays choose the network's state with QUILLABY_NETWORK ("online" or
// "offline"), so that what the game sends (to the local game service, say) does not
// depend on the machine's routes; anything else leaves the real state.
void ProcessEntry::applyNetworkOverride() {
    char const* value = std::getenv("QUILLABY_NETWORK");
    std::string_view chosen = value ? value : "";
    if (chosen == "online")
        foundation::Reachability::setForcedStatus(
            foundation::Reachability::NetworkStatus::ReachableViaWiFi);
    else if (chosen == "offline")
        foundation::Reachability::setForcedStatus(
            foundation::Reachability::NetworkStatus::NotReachable);
}

int ProcessEntry::main(int argc, char** argv) {
    // The sound output opens on a thread while the drawing surface and the launch are
    // made; the sound engine takes it when the application becomes active. First, before
    // the program has threads that read the environment.
    media::AudioOutput::openSharedOutputAhead();
    // The intro, when it is to play, has its player's decoding process started now: it loads
    // its libraries and confines itself while the game loads, so that the intro's first picture
    // does not wait for them. It goes with the player, when the intro ends or the game does.
    if (IntroMovieRequest::isRequested())
        MoviePlayer::sharedManager().prepareDecodingProcess();
    applyUserPreferences();
    applyNetworkOverride();
    // Alerts appear as alert views in the window from here on.
    AlertPresenter::setShared(&AlertPresenter::viewPresenter());
    // The game server client gets the hosts, the installation and the data folder
    // before the application starts.
    GameServerConnection server;
    server.setUp(GameServerConnection::configurationForInstallation());
    // The player confirms each payment in an alert, once the store exists.
    auto confirmPayments = foundation::NotificationCenter::defaultCenter().observe(
        ui::Application::DidFinishLaunchingNotification,
        [](foundation::Notification const&) { PaymentConfirmation::install(); });
    QuillabyAppDelegate delegate;
    int status = ui::ApplicationRunner::main(argc, argv, delegate);
    confirmPayments.cancel();
    PaymentConfirmation::uninstall();
    AlertPresenter::setShared(nullptr);
    stopForExit();
    return status;
}

std::span<ProcessEntry::ExitStep const> ProcessEntry::exitSteps() {
    static constexpr std::array<ExitStep, 7> steps {{
        {"movie teardowns", [] { media::MovieTeardown::endSharedForExit(); }},
        {"sound engines",
            [] {
                SoundEngine::releaseManager();
                OpenALEngine::shutdownOpenAlEngine();
            }},
        {"movie sound outputs", [] { media::MovieSoundOutput::stopOpeningsForExit(); }},
        {"music threads", [] { media::AudioQueue::stopThreadsForExit(); }},
        {"audio output",
            [] {
                if (!media::AudioOutput::closeSharedOutput())
                    foundation::log("ProcessEntry: the audio output is still in use at exit");
            }},
        {"ad statistics", [] { ads::adnoria::ADNStatistics::releaseSharedStatistics(); }},
        {"transfers", [] { foundation::URLTransferEngine::shutDownAtExit(); }},
    }};
    return steps;
}

void ProcessEntry::stopForExit() {
    for (ExitStep const& step : exitSteps())
        step.stop();
}

}
