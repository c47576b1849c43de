/*
 * Keeps the leaderboards in step with the player's progress. The first use of the singleton
 * creates it and starts it: it joins GameCenter as a delegate and then either reports at once or
 * asks for a sign-in, whose success callback reports later. Each report passes through one cache
 * of sent scores, which drops anything not above the last value sent. The cache belongs to the
 * signed-in player, so a change of player or a sign-out clears it.
 */
#include <game/progression/Leaderboard.hpp>

#include <base/SharedInstance.hpp>
#include <base/WeakRef.hpp>
#include <game/shell/GameCenterIDManager.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/Utilities.hpp>

#include <cmath>
#include <limits>

namespace game {

Leaderboard& Leaderboard::sharedManager() {
    return base::SharedInstance<Leaderboard>::get();
}

void Leaderboard::releaseManager() {
    base::SharedInstance<Leaderboard>::reset();
}

base::Ref<Leaderboard> Leaderboard::makeShared() {
    auto board = base::make<Leaderboard>();
    board->start();
    return board;
}

// GameCenter was given this object's address in start, so the address is taken back before the
// object goes.
void Leaderboard::tearDownShared(Leaderboard& board) {
    GameCenter::removeDelegate(&board);
}

void Leaderboard::updateLeaderboard() {
    sharedManager().updateAllLeaderboards();
}

void Leaderboard::start() {
    if (!GameCenter::isGameCenterAvailable())
        return;
    // Joined before the network check, so a board started offline still hears of a later sign-in.
    GameCenter::addDelegate(this);
    if (!Utilities::haveInternetConnection())
        return;
    if (GameCenter::sharedManager().isLocalPlayerAuthenticated())
        updateAllLeaderboards();
    else
        GameCenter::sharedManager().authenticateLocalPlayer();
}

// A satisfaction of 4.57 becomes 45.7 and is sent as 45.
std::int64_t Leaderboard::satisfactionScore(float satisfaction) {
    double scaled = std::trunc(double(satisfaction) * 10);
    if (std::isnan(scaled))
        return 0;
    // 2^63 is the first value past the type's top; anything from it on saturates.
    if (scaled >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    // The lower limit is a power of two and exact as a double, so this comparison needs no margin.
    if (scaled <= double(std::numeric_limits<std::int64_t>::min()))
        return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(scaled);
}

void Leaderboard::updateAllLeaderboards() {
    if (!GameCenter::isGameCenterAvailable() || !Utilities::haveInternetConnection()
        || !GameCenter::sharedManager().isLocalPlayerAuthenticated())
        return;
    auto const& globals = GameGlobals::shared();
    tryReportScore(globals.day, *GameCenterIDManager::getLeaderBoardID(0));
    tryReportScore(
        satisfactionScore(globals.satisfaction), *GameCenterIDManager::getLeaderBoardID(1));
    tryReportScore(globals.overallMoneyEarned, *GameCenterIDManager::getLeaderBoardID(2));
}

// The cache is set before the answer comes, so a second update while the report is
// on its way sends nothing more; a refused report takes its entry back out (unless a
// higher score has been sent since), so the next update tries again.
void Leaderboard::tryReportScore(std::int64_t score, std::string const& category) {
    // With nothing cached the comparison is against 0, so a score of 0 or less is not sent.
    if (score <= cachedScoreFor(category))
        return;
    cachedScore.insert_or_assign(category, score);
    // A weak reference, so a pending report does not keep the board alive.
    base::WeakRef<Leaderboard> self(this);
    GameCenter::sharedManager().reportScore(
        score, category, [self, score, category](bool reported) {
            auto board = self.strong();
            if (reported || !board)
                return;
            // The entry may be gone by now, as a sign-out clears the cache.
            auto found = board->cachedScore.find(category);
            if (found != board->cachedScore.end() && found->second == score)
                board->cachedScore.erase(found);
        });
}

std::int64_t Leaderboard::cachedScoreFor(std::string_view category) const {
    auto found = cachedScore.find(category);
    return found == cachedScore.end() ? 0 : found->second;
}

void Leaderboard::localPlayerDidAuthenticateSuccess() {
    updateAllLeaderboards();
}

void Leaderboard::localPlayerDidChange() {
    cleanCachedScore();
}

void Leaderboard::localPlayerDidLogout() {
    cleanCachedScore();
}

}
