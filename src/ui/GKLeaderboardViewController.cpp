/*
 * Supplies the leaderboard page's title and lines and passes the end of the visit to the delegate,
 * if one is set. The lines are read from the shared GameKit service on each call.
 */
#include <ui/GKLeaderboardViewController.hpp>

#include <foundation/Format.hpp>
#include <services/GameKit.hpp>

namespace ui {

base::Ref<GKLeaderboardViewController> GKLeaderboardViewController::create() {
    return base::make<GKLeaderboardViewController>();
}

void GKLeaderboardViewController::done() {
    if (delegate_)
        delegate_->leaderboardViewControllerDidFinish(*this);
}

std::string GKLeaderboardViewController::screenTitle() const {
    return "Leaderboards";
}

// Each leaderboard by the title the service keeps for it, with the player's best score.
std::vector<GameServiceScreen::Line> GKLeaderboardViewController::currentLines() const {
    auto& service = services::GameKit::shared();
    // Checked before the scores, so that being signed out reads differently from having none.
    if (!service.isAuthenticated())
        return {{"Not signed in", {}}};
    std::vector<Line> lines;
    for (auto const& [category, best] : service.scores())
        lines.push_back({service.leaderboardTitle(category), foundation::format("%lld", best)});
    if (lines.empty())
        lines.push_back({"No scores yet", {}});
    return lines;
}

}
