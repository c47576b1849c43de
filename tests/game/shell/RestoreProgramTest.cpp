// Plays the built program headless against a loopback game server that holds a save for this
// device: the launch's checks ask the player once, "Accept" imports the save and confirms it,
// and the checks made after that (the main menu shown again after the achievements screen) ask
// nothing more. Each look is a run of the same script stopped at that frame in a fresh copy of
// the sandbox; the pictures stay in the build tree under restore/.

#include "HeadlessProgram.hpp"

#include <base/Value.hpp>
#include <foundation/PropertyList.hpp>
#include <graphics/Image.hpp>
#include <support/BuildPaths.hpp>
#include <support/GameServerStandIn.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Look {
    char const* name;
    char const* device; // "phone" or "ipad"
    int frames;
};

// Where each screen can be seen in the scripts (tests/game/data/restore/).
constexpr Look question {"question", "phone", 230};
constexpr Look imported {"imported", "phone", 320};
constexpr Look menuAgain {"menu-again", "phone", 1100};
constexpr Look ipadQuestion {"ipad-question", "ipad", 230};
constexpr Look ipadImported {"ipad-imported", "ipad", 320};
constexpr Look ipadAfter {"ipad-after", "ipad", 600};

constexpr char const* restoredSave = R"({"DATA_DAY":"12","DATA_MONEY":"4321"})";

class RestoreProgram : public ::testing::Test {
protected:
    void SetUp() override { program.clear(); }

    fs::path home(std::string const& name) const { return program.home(name); }
    fs::path shot(Look const& look) const { return program.shot(look.name); }
    fs::path preferences(std::string const& name) const { return program.preferences(name); }
    int run(std::string const& name, std::string const& arguments) const {
        return program.run(name, arguments);
    }

    // Plays the device's script to the look's frame in a copy of the prepared sandbox, with the
    // server holding the save again; the server's calls of that run.
    std::vector<test::GameServerCall> play(Look const& look) {
        fs::remove_all(home(look.name));
        fs::copy(home("start"), home(look.name), fs::copy_options::recursive);
        server.clearCalls();
        server.offerRestore(restoredSave);
        std::string device = look.device;
        std::string script = std::string(build_paths::testData()) + "/restore/" + device + ".txt";
        EXPECT_EQ(run(look.name,
                      (device == "ipad" ? "--ipad " : "") + std::string("--frames ")
                          + std::to_string(look.frames) + " --script '" + script
                          + "' --screenshot '" + shot(look).string() + "'"),
            0)
            << printed(look);
        return server.calls();
    }

    std::string printed(Look const& look) const { return program.printed(look.name); }
    // How many lines of the run's output hold text.
    int linesWith(Look const& look, std::string const& text) const {
        std::ifstream file(home(look.name) / "out.txt");
        int count = 0;
        for (std::string line; std::getline(file, line);)
            count += line.find(text) != std::string::npos;
        return count;
    }
    std::string saved(std::string const& name, char const* key) const {
        auto save
            = foundation::PropertyList::dictionaryWithContentsOfFile(preferences(name).string());
        return save ? save->objectForKey(key).stringValue() : std::string();
    }
    static std::vector<std::string> methods(std::vector<test::GameServerCall> const& calls) {
        std::vector<std::string> names;
        for (auto const& call : calls)
            names.push_back(call.method);
        return names;
    }

    test::GameServerStandIn server;
    test::HeadlessProgram program {"restore", server.host()};
};

// Whether an alert is up in the picture: its dark blue panel fills a patch inside the box's
// left edge, just below its top, which every alert here covers (the box is 284 points wide
// and centred on the screen).
bool alertShown(fs::path const& picture) {
    auto image = graphics::Image::decodeFile(picture);
    EXPECT_TRUE(image) << picture;
    if (!image)
        return false;
    int cx = image->width() / 2;
    int cy = image->height() / 2;
    int panel = 0;
    int all = 0;
    for (int y = cy - 60; y < cy - 40; ++y) {
        for (int x = cx - 135; x < cx - 115; ++x) {
            auto p = image->pixel(x, y);
            panel += p.r < 70 && p.g < 90 && p.b > 70 && p.b < 150;
            ++all;
        }
    }
    return panel * 10 > all * 9;
}

int count(std::vector<std::string> const& names, std::string const& name) {
    return int(std::count(names.begin(), names.end(), name));
}

// The index of the first name, or the size when there is none.
std::size_t firstOf(std::vector<std::string> const& names, std::string const& name) {
    return std::size_t(std::find(names.begin(), names.end(), name) - names.begin());
}

}

TEST_F(RestoreProgram, ARestoreIsOfferedAcceptedAndNotOfferedAgain) {
    // A saved salon at day 31.
    fs::create_directories(home("start"));
    ASSERT_EQ(run("start", "--salon-day=1 --frames 2"), 0);
    auto start
        = foundation::PropertyList::dictionaryWithContentsOfFile(preferences("start").string());
    ASSERT_TRUE(start);
    start->setObject("DATA_DAY", "31");
    ASSERT_TRUE(
        foundation::PropertyList::writeToFile(base::Value(start), preferences("start").string()));

    std::string const questionLine = "Question shown \"Restore Previous Save\"";
    for (auto const& look : {question, ipadQuestion}) {
        SCOPED_TRACE(look.name);
        auto calls = methods(play(look));
        EXPECT_GE(count(calls, "checkrestore"), 1);
        EXPECT_EQ(linesWith(look, questionLine), 1) << printed(look);
        EXPECT_EQ(count(calls, "confirmrestore"), 0);
        EXPECT_TRUE(alertShown(shot(look)));
    }
    for (auto const& look : {imported, ipadImported}) {
        SCOPED_TRACE(look.name);
        auto calls = methods(play(look));
        EXPECT_EQ(count(calls, "confirmrestore"), 1);
        EXPECT_EQ(linesWith(look, "Alert shown \"Save data import\": Save Data successfully"), 1)
            << printed(look);
        EXPECT_TRUE(alertShown(shot(look)));
    }
    for (auto const& look : {menuAgain, ipadAfter}) {
        SCOPED_TRACE(look.name);
        auto sent = play(look);
        auto calls = methods(sent);
        // Asked once, confirmed once; the server was checked again after the confirmation and
        // answered that it holds nothing more ("-1"), and nothing was asked again.
        EXPECT_EQ(linesWith(look, questionLine), 1) << printed(look);
        EXPECT_FALSE(alertShown(shot(look)));
        EXPECT_EQ(count(calls, "confirmrestore"), 1);
        auto confirmed = firstOf(calls, "confirmrestore");
        ASSERT_LT(confirmed, calls.size());
        EXPECT_TRUE(sent[confirmed].signatureValid);
        EXPECT_NE(sent[confirmed].data.find("COMPLETE"), std::string::npos);
        if (std::string(look.device) == "phone") {
            EXPECT_GE(count(std::vector<std::string>(calls.begin() + long(confirmed), calls.end()),
                          "checkrestore"),
                1)
                << ::testing::PrintToString(calls);
        }
        // The accepted save is the game's, and the program ended saving it.
        EXPECT_EQ(saved(look.name, "DATA_DAY"), "12");
        EXPECT_EQ(saved(look.name, "DATA_MONEY"), "4321");
    }
}
