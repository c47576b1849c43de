/*
 * Lays the explain screen over the game's own view and halts the game meanwhile, through whichever
 * director is installed when a callback runs. The director is looked up afresh in each callback
 * and not kept in the client, so it can be set or replaced between calls. With none installed, the
 * pause and resume callbacks do nothing.
 */
#include <ads/howdy/HowdySceneSDK.hpp>

#include <base/SharedInstance.hpp>
#include <ui/View.hpp>

namespace ads::howdy {

using InstalledDirector = base::Installed<HowdyDirector>;

HowdySDK* HowdySceneSDK::startHowdyWithAppId(std::string const& appId) {
    return install(base::make<HowdySceneSDK>(appId, appURLSchema()));
}

HowdySDK* HowdySceneSDK::startHowdyWithAppId(
    std::string const& appId, std::optional<std::string> const& appURL) {
    return install(base::make<HowdySceneSDK>(appId, appURL));
}

void HowdySceneSDK::setDirector(HowdyDirector* director) {
    InstalledDirector::install(director);
}

HowdyDirector* HowdySceneSDK::director() {
    return InstalledDirector::current();
}

bool HowdySceneSDK::addHowdyAsSubview(base::Ref<ui::View> const& view) {
    auto* installedDirector = InstalledDirector::current();
    auto* glView = installedDirector ? installedDirector->openGLView() : nullptr;
    if (!glView)
        return false;
    glView->addSubview(view);
    return true;
}

void HowdySceneSDK::howdyWillAppear(bool) {
    if (auto* installedDirector = InstalledDirector::current())
        installedDirector->pause();
}

void HowdySceneSDK::howdyWillDisappear(bool) {
    if (auto* installedDirector = InstalledDirector::current())
        installedDirector->resume();
}

// Resumes again after howdyWillDisappear, so one pause can be followed by two resume calls and a
// director has to accept the second.
void HowdySceneSDK::howdyDidDisappear(bool) {
    if (auto* installedDirector = InstalledDirector::current())
        installedDirector->resume();
}

}
