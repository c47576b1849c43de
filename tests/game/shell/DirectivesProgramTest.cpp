// Plays the built program headless against a loopback game server whose "checkdirectives"
// reply carries a notice and a transfer of coins, each record's settings JSON text escaped
// inside a JSON string: the reply is read when the program becomes active, the notice shows
// over the title until its OK is tapped, and its run count is kept. The pictures stay in the
// build tree under directives/, a folder for each test.

#include "HeadlessProgram.hpp"
#include "ProgramPictures.hpp"

#include <base/Value.hpp>
#include <foundation/PropertyList.hpp>
#include <graphics/Image.hpp>
#include <support/GameServerStandIn.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using test::alertShown;

class DirectivesProgram : public ::testing::Test {
protected:
    void SetUp() override { program.clear(); }

    // A tap on the title once it shows (the main menu is on the screen by frame 520), to
    // frame, in a fresh sandbox.
    int play(std::string const& name, int frames) {
        fs::create_directories(program.home(name));
        auto script = program.out() / (name + ".txt");
        std::ofstream(script) << "300 down 240 200\n302 up 240 200\n";
        return program.run(name,
            "--frames " + std::to_string(frames) + " --script '" + script.string()
                + "' --screenshot '" + program.shot(name).string() + "'");
    }

    base::Ref<base::Dictionary> saved(std::string const& name) const {
        return foundation::PropertyList::dictionaryWithContentsOfFile(
            program.preferences(name).string());
    }

    // Each test runs in a process of its own, side by side with the other: each keeps its
    // sandboxes and pictures in a folder of its own.
    static std::string folder() {
        return std::string("directives/")
            + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    test::GameServerStandIn server;
    test::HeadlessProgram program {folder(), server.host()};
};

}

TEST_F(DirectivesProgram, ANoticeFromTheServerShowsAndCountsItsRun) {
    using test::GameServerStandIn;
    server.setDirectives(GameServerStandIn::directives({
        GameServerStandIn::directive(
            17, R"({"type":"notify","freq":2,"title":"News","msg":"Pony day is coming!"})"),
        GameServerStandIn::directive(
            20, R"({"type":"xfercoins","active":0,"freq":3,"step":10,"base":10000,"scale":1})"),
    }));

    ASSERT_EQ(play("notice", 290), 0) << program.printed("notice");
    bool asked = false;
    for (auto const& method : server.methods())
        asked = asked || method == "checkdirectives";
    EXPECT_TRUE(asked) << "the directives were never asked for";

    auto picture = graphics::Image::decodeFile(program.shot("notice"));
    ASSERT_TRUE(picture);
    EXPECT_TRUE(alertShown(*picture)) << "no notice on the screen";
    auto preferences = saved("notice");
    ASSERT_TRUE(preferences);
    EXPECT_EQ(preferences->objectForKey("notify_runcount_key17").longLongValue(), 1);

    // The tap that would open the main menu lands on the notice's OK, which closes it.
    ASSERT_EQ(play("closed", 600), 0) << program.printed("closed");
    auto closed = graphics::Image::decodeFile(program.shot("closed"));
    ASSERT_TRUE(closed);
    EXPECT_FALSE(alertShown(*closed));
}

TEST_F(DirectivesProgram, WithoutDirectivesNoNoticeShows) {
    ASSERT_EQ(play("quiet", 290), 0) << program.printed("quiet");
    auto picture = graphics::Image::decodeFile(program.shot("quiet"));
    ASSERT_TRUE(picture);
    EXPECT_FALSE(alertShown(*picture));
}
