/*
 * Forwards the salon's outside requests to the game's own systems and the server kit. Callers go
 * through shared(), which yields the installed object or the file's one default instance. Since
 * the methods are virtual, an installed object can replace some answers and inherit the rest from
 * here.
 */
#include <game/salon/SalonServices.hpp>

#include <analytics/KestrelAnalytics.hpp>
#include <base/SharedInstance.hpp>
#include <game/progression/AchievementSystem.hpp>
#include <game/progression/GameCenter.hpp>
#include <game/progression/Leaderboard.hpp>
#include <game/shell/GameCenterIDManager.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/LoadingLayer.hpp>
#include <serverkit/PonyDayDirectiveHandler.hpp>
#include <serverkit/PushSaveData.hpp>
#include <serverkit/QBYConnect.hpp>

namespace game {

namespace {

// Stateless fallback that lives as long as the program, so shared() can return a reference at any
// time and callers need no null check.
SalonServices defaults;

}

SalonServices& SalonServices::shared() {
    return base::Installed<SalonServices>::currentOr(defaults);
}

void SalonServices::setShared(SalonServices* services) {
    // The pointer is handed on without taking ownership here, so its owner must install null or
    // another object before destroying it.
    base::Installed<SalonServices>::install(services);
}

bool SalonServices::isPonyModeEnabled() {
    return serverkit::PonyDayDirectiveHandler::isPonyModeEnabled();
}

bool SalonServices::isPonyModeActive() {
    return serverkit::PonyDayDirectiveHandler::isPonyModeActive();
}

void SalonServices::setPonyModeActive(bool active) {
    serverkit::PonyDayDirectiveHandler::setPonyModeActive(active);
}

float SalonServices::ponyDayFeeMult() {
    return serverkit::PonyDayDirectiveHandler::getFeeMult();
}

void SalonServices::reloadPetsWithPonyMode(bool ponyMode) {
    // The loading layer exists only part of the time; without one there is nothing to reload and
    // the call does nothing.
    if (auto loading = GameGlobals::shared().loadingLayer)
        loading->reloadPetsWithPonyMode(ponyMode);
}

void SalonServices::pushSaveData(base::Ref<base::Dictionary> save) {
    serverkit::QBYConnect::sharedManager().callAPIMethod(
        serverkit::PushSaveData::apicallWithSaveDataObject(base::Value(std::move(save))));
}

void SalonServices::logEvent(std::string const& name, base::Ref<base::Dictionary> parameters) {
    analytics::KestrelAnalytics::logEvent(name, std::move(parameters));
}

void SalonServices::updateAchievement(int number, float percent) {
    AchievementSystem::sharedManager().updateAchievementWithID(
        GameCenterIDManager::getAchievementID(number), percent);
}

void SalonServices::checkUpdateAchievementsFromCurrentGame() {
    AchievementSystem::sharedManager().checkUpdateAchievementsFromCurrentGame();
}

void SalonServices::updateLeaderboard() {
    Leaderboard::updateLeaderboard();
}

bool SalonServices::isGameCenterAvailable() {
    return GameCenter::isGameCenterAvailable();
}

void SalonServices::reportScore(int board, int score) {
    // A board number without an identifier gives no category, and its score is dropped instead of
    // being sent under a wrong name.
    if (auto category = GameCenterIDManager::getLeaderBoardID(board))
        Leaderboard::sharedManager().tryReportScore(score, *category);
}

}
