// Kills the built program in the middle of a salon day, at moments right after a power-up
// was used, relaunches it and checks that the power-up count and the day agree: either
// the day as it stood after the use (its clock past the morning, the power-up spent), or
// the morning with the power-up still there. Never the morning with the power-up gone.

#include <base/Value.hpp>
#include <foundation/PropertyList.hpp>
#include <support/BuildPaths.hpp>
#include <support/TempDir.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The phone's power-up bar: the income power-up's button, its count before any use, and the
// frame of the script that taps it once the salon day runs.
constexpr int tapFrame = 150;
constexpr int startingCount = 10;
constexpr char const* countRecord = "SYS_SPITEM_BTN_IncomeBonus";

struct Saved {
    int count {-1};
    double clock {-1};
    int money {-1};
    int state {-1};
};

class PowerUpKill : public ::testing::Test {
protected:
    std::filesystem::path home() const { return folder.path() / "home"; }

    void writeScript(std::string const& name, std::string const& text) {
        std::ofstream(folder.path() / name) << text;
    }

    // Starts the program on a script in the sandbox; its process id.
    pid_t start(std::string const& arguments, std::string const& log) {
        std::string command = "exec env -u DISPLAY -u WAYLAND_DISPLAY QUILLABY_HOME='"
            + home().string() + "' '" + std::string(build_paths::program()) + "' --headless "
            + arguments + " >'" + (folder.path() / log).string() + "' 2>&1";
        pid_t child = ::fork();
        if (child == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return child;
    }

    static int wait(pid_t child) {
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string output(std::string const& log) const {
        std::ifstream file(folder.path() / log);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::optional<Saved> saved() const {
        auto save = foundation::PropertyList::dictionaryWithContentsOfFile(
            (home() / "Library" / "Preferences" / "net.quillaby.salon.plist").string());
        if (!save)
            return std::nullopt;
        Saved found;
        if (auto const* record = save->objectForKey(countRecord).dictionary())
            found.count = record->objectForKey("ITEM_COUNT").intValue();
        found.clock = save->objectForKey("DATA_SHOPTIME").doubleValue();
        found.money = save->objectForKey("DATA_MONEY").intValue();
        found.state = save->objectForKey("DATA_SHOPSTATE").intValue();
        return found;
    }

    // The save holds the working day and the power-up bar's count: the day's start is on
    // disk. Each write replaces the file whole, so a file that reads is a complete save.
    bool dayStartOnDisk() const {
        auto found = saved();
        return found && found->state == 2 && found->count >= 0;
    }

    test::TempDir folder;
};

// A fresh day 2 at level 1 started straight in the salon; the income power-up is tapped once
// and a picture marks the frame right after. The day's start reaches the disk with the
// store's first autosave (a second after a change), which a fast machine's headless day
// may not have made by the time of the tap: the test waits for that first save before it
// kills. The program is killed once at a random moment within a second of the picture (or
// of the first save, when that came later), and once after the autosave has surely written
// the use.
TEST_F(PowerUpKill, AKillRightAfterAUseLeavesTheDayAndTheCountInAgreement) {
    std::ostringstream script;
    script << tapFrame << " down 354 45\n"
           << tapFrame + 2 << " up 354 45\n"
           << tapFrame + 3 << " shot used\n";
    writeScript("use.txt", script.str());
    // The relaunch: a tap on the title, RESUME, and the salon for a while.
    writeScript(
        "resume.txt", "200 down 240 200\n202 up 240 200\n400 down 355 100\n402 up 355 100\n");

    std::mt19937 random(std::random_device {}());
    for (int delay : {int(random() % 1000), 1300}) {
        SCOPED_TRACE("killed " + std::to_string(delay) + " ms after the use");
        std::filesystem::remove_all(home());
        std::filesystem::create_directories(home());
        // The script's picture "used" is written beside the run's own picture as "day-used.png".
        auto marker = folder.path() / "day-used.png";
        std::filesystem::remove(marker);
        pid_t program = start("--salon-day=1 --frames 100000 --script '"
                + (folder.path() / "use.txt").string() + "' --screenshot '"
                + (folder.path() / "day.png").string() + "'",
            "use.log");
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        bool used = std::filesystem::exists(marker);
        while (used && !dayStartOnDisk() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        ::kill(program, SIGKILL);
        wait(program);
        ASSERT_TRUE(used) << output("use.log");

        auto killed = saved();
        ASSERT_TRUE(killed) << "the day's start was not saved within a minute";
        EXPECT_EQ(killed->state, 2) << "killed in the working hours";
        if (killed->count == startingCount - 1) {
            EXPECT_GT(killed->clock, 0) << "the power-up is spent but the day is the morning's";
        } else {
            EXPECT_EQ(killed->count, startingCount);
            EXPECT_EQ(killed->clock, 0);
        }

        // The relaunch resumes the day as saved and keeps the count.
        pid_t relaunch = start("--frames 800 --script '" + (folder.path() / "resume.txt").string()
                + "' --screenshot '" + (folder.path() / "resumed.png").string() + "'",
            "resume.log");
        ASSERT_EQ(wait(relaunch), 0) << output("resume.log");
        auto resumed = saved();
        ASSERT_TRUE(resumed);
        EXPECT_EQ(resumed->count, killed->count);
        EXPECT_EQ(resumed->state, 2);
        EXPECT_GE(resumed->clock, killed->clock) << "the day went on from where it was saved";
        EXPECT_GE(resumed->money, killed->money);
    }
}

}
