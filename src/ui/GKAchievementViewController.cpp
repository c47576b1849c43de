/*
 * Supplies the achievement page's title and lines and passes the end of the visit to the delegate,
 * if one is set. The lines are read from the shared GameKit service on each call; with nobody
 * signed in or nothing reported, a single line without a value says so.
 */
#include <ui/GKAchievementViewController.hpp>

#include <foundation/Format.hpp>
#include <services/GameKit.hpp>

namespace ui {

base::Ref<GKAchievementViewController> GKAchievementViewController::create() {
    return base::make<GKAchievementViewController>();
}

void GKAchievementViewController::done() {
    if (delegate_)
        delegate_->achievementViewControllerDidFinish(*this);
}

std::string GKAchievementViewController::screenTitle() const {
    return "Achievements";
}

// Each achievement by the title the service keeps for it, with how far the player got.
std::vector<GameServiceScreen::Line> GKAchievementViewController::currentLines() const {
    auto& service = services::GameKit::shared();
    if (!service.isAuthenticated())
        return {{"Not signed in", {}}};
    std::vector<Line> lines;
    // "%.0f" rounds to a whole number, so 42.4 shows as "42%".
    for (auto const& [identifier, percent] : service.achievements())
        lines.push_back(
            {service.achievementTitle(identifier), foundation::format("%.0f%%", percent)});
    if (lines.empty())
        lines.push_back({"No achievements yet", {}});
    return lines;
}

}
