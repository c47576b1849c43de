// The player is told about a saved game that could not be read (kept aside, a new game begins)
// and, once per run, about a save that could not be written.

#include "ShellFixture.hpp"

#include <foundation/AtomicFile.hpp>
#include <foundation/PropertyList.hpp>
#include <foundation/Sandbox.hpp>
#include <foundation/UserDefaults.hpp>
#include <game/shell/DataConrtoller.hpp>
#include <game/shell/DataManager.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/SaveAlerts.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using game::SaveAlerts;

class SaveAlertsTest : public test::ShellFixture {
protected:
    static std::string savePath() {
        return foundation::UserDefaults::standardUserDefaults().path();
    }
    static std::string contents(std::string const& path) {
        auto bytes = foundation::AtomicFile::read(path);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(none)");
    }
    std::vector<std::string> titles() const {
        std::vector<std::string> shown;
        for (auto const& alert : alerts.alerts)
            shown.push_back(alert.title);
        return shown;
    }
    // A new run of the game: a new store over the same sandbox, nothing told yet.
    static void relaunch() {
        foundation::UserDefaults::resetStandardUserDefaults();
        SaveAlerts::reset();
    }
    // The main scene's frames of a launch: the save is read, then checked every frame.
    static void play(int frames) {
        game::DataConrtoller::loadMoney();
        for (int i = 0; i < frames; ++i)
            SaveAlerts::check();
    }
};

TEST_F(SaveAlertsTest, EachDamagedSaveIsKeptAsideAndToldOnce) {
    fs::create_directories(fs::path(savePath()).parent_path());
    std::vector<std::string> damaged;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        relaunch();
        alerts.alerts.clear();
        damaged.push_back("bplist00 damaged save number " + std::to_string(run));
        ASSERT_TRUE(foundation::AtomicFile::write(savePath(), damaged.back()));
        play(30);
        ASSERT_EQ(titles(), std::vector<std::string>({SaveAlerts::unreadableTitle}));
        EXPECT_EQ(alerts.alerts[0].message, SaveAlerts::unreadableMessage);
        EXPECT_EQ(alerts.alerts[0].button, "OK");
        // The new game saves over nothing that was kept.
        game::GameGlobals::shared().money = 200 * run;
        game::DataConrtoller::saveMoney();
        ASSERT_TRUE(game::DataManager::synchronize());
        play(30);
        EXPECT_EQ(alerts.alerts.size(), 1u);
    }
    EXPECT_EQ(contents(savePath() + ".corrupt"), damaged[0]);
    EXPECT_EQ(contents(savePath() + ".corrupt.2"), damaged[1]);
    // A sound save tells nothing.
    relaunch();
    alerts.alerts.clear();
    play(30);
    EXPECT_EQ(game::GameGlobals::shared().money, 400);
    EXPECT_TRUE(alerts.alerts.empty());
}

TEST_F(SaveAlertsTest, ASaveThatCannotBeWrittenIsToldOnceAndTriedAgain) {
    auto folder = fs::path(savePath()).parent_path();
    fs::create_directories(folder.parent_path());
    // A file where the save's folder belongs: no write can reach the disk (even as root).
    fs::remove_all(folder);
    ASSERT_TRUE(foundation::AtomicFile::write(folder.string(), "in the way"));
    play(2);
    EXPECT_TRUE(alerts.alerts.empty());
    for (int money : {300, 400, 500}) {
        game::GameGlobals::shared().money = money;
        game::DataConrtoller::saveMoney();
        EXPECT_FALSE(game::DataManager::synchronize());
        play(2);
    }
    ASSERT_EQ(titles(), std::vector<std::string>({SaveAlerts::failedTitle}));
    EXPECT_EQ(alerts.alerts[0].message, SaveAlerts::failedMessage);

    // Once the folder can be written again, the next save reaches it.
    fs::remove(folder);
    fs::create_directories(folder);
    game::GameGlobals::shared().money = 600;
    game::DataConrtoller::saveMoney();
    EXPECT_TRUE(game::DataManager::synchronize());
    play(2);
    EXPECT_EQ(alerts.alerts.size(), 1u);
    auto saved = foundation::PropertyList::dictionaryWithContentsOfFile(savePath());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->objectForKey("DATA_MONEY").intValue(), 600);
}

}
