/*
 * Builds the world the progression tests run in and drives the main run loop by hand. The
 * constructor resets the loop, forces the network reachable, writes the achievement list and the
 * English strings into the sandbox bundle, and reloads localizations last, once both files are
 * there. Calls to the service are followed by run(), which lets queued work finish, and
 * requestsStartingWith then reads what was asked.
 */
#include "ProgressionFixture.hpp"

#include <foundation/Bundle.hpp>
#include <foundation/NotificationCenter.hpp>
#include <foundation/PropertyList.hpp>
#include <foundation/Reachability.hpp>
#include <foundation/RunLoop.hpp>
#include <game/progression/AchievementSystem.hpp>
#include <game/progression/GameCenter.hpp>
#include <game/progression/Leaderboard.hpp>
#include <game/shell/GameCenterIDManager.hpp>

#include <filesystem>
#include <fstream>

namespace test {

ProgressionFixture::ProgressionFixture() {
    foundation::RunLoop::main().reset();
    setOnline(true);
    auto folder = sandbox / "bundle";
    std::filesystem::create_directories(folder / "English.lproj");
    auto list = base::Array::create();
    for (int number = 0; number < game::GameCenterIDManager::achievementCount; ++number) {
        auto id = game::GameCenterIDManager::getAchievementID(number);
        auto entry = base::Dictionary::create();
        entry->setObject("ID", id);
        entry->setObject("Pic", id + ".png");
        if (id != "ach_theme")
            entry->setObject("Title", "T_" + id);
        entry->setObject("Desc", "D_" + id);
        list->add(entry);
    }
    foundation::PropertyList::writeToFile(
        base::Value(list), (folder / "Achievements.plist").string());
    std::ofstream strings(folder / "English.lproj/Localizable.strings");
    // The second title holds printf conversions, which would be misread if the translated text
    // were itself used as a format.
    strings << "\"ACH_UNLOCKED\" = \"Unlocked: %@\";\n"
            << "\"T_ach_firstpp\" = \"First Treasure\";\n"
            << "\"T_ach_50days\" = \"Fifty %d%n %s days\";\n";
    // The stream would otherwise stay open to the end of the constructor, and the reload could
    // miss buffered text.
    strings.close();
    foundation::Bundle::mainBundle().reloadLocalizations();
}

ProgressionFixture::~ProgressionFixture() {
    foundation::RunLoop::main().reset();
}

void ProgressionFixture::releaseAll() {
    // The service is reset only after its three clients are gone.
    game::AchievementSystem::releaseManager();
    game::Leaderboard::releaseManager();
    game::GameCenter::releaseManager();
    services::GameKit::reset();
}

void ProgressionFixture::setOnline(bool online) {
    foundation::Reachability::setForcedStatus(online
            ? foundation::Reachability::NetworkStatus::ReachableViaWiFi
            : foundation::Reachability::NetworkStatus::NotReachable);
}

void ProgressionFixture::run(double seconds) {
    auto& loop = foundation::RunLoop::main();
    if (seconds > 0)
        loop.runFor(seconds);
    // Work may queue more work, so passes repeat until none is pending; the limit of 100 stops
    // work that keeps requeueing itself from hanging a test.
    for (int pass = 0; pass < 100 && loop.runPending(); ++pass) { }
}

void ProgressionFixture::signIn() {
    service().authenticate({});
    run();
}

std::vector<std::string> ProgressionFixture::requestsStartingWith(std::string const& prefix) {
    std::vector<std::string> found;
    for (auto const& line : service().requests()) {
        if (line.starts_with(prefix))
            found.push_back(line);
    }
    return found;
}

}
