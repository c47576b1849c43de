// The in-process game session: one session after another in the same process, each on its own
// device, plays as the first one did.

#include "ScreenCatalogue.hpp"

#include <engine/Director.hpp>
#include <game/shell/GameGlobals.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <exception>
#include <filesystem>

namespace {

using test::GameSession;

// Launches the game and taps its title (given again while the loading holds it back); true once
// the main menu shows.
bool playToMainMenu(GameSession& game) {
    auto launched = [] { return game::GameGlobals::shared().interface != nullptr; };
    if (!game.window() || !game.frameUntil(launched, 600))
        return false;
    game.frames(300);
    return game.tapTheTitle();
}

struct Order {
    bool first;
    bool second;
    char const* name;
};

void PrintTo(Order const& order, std::ostream* out) {
    *out << order.name;
}

class GameSessionOrder : public ::testing::TestWithParam<Order> { };

// The first game ends as the player leaves it, paused by the resign; the second game's director
// still runs its scenes.
TEST_P(GameSessionOrder, TheSecondGameReachesItsMenu) {
    {
        GameSession first(GetParam().first);
        ASSERT_TRUE(playToMainMenu(first)) << "the first game";
    }
    GameSession second(GetParam().second);
    EXPECT_TRUE(playToMainMenu(second)) << "the second game";
    EXPECT_FALSE(engine::Director::sharedDirector().isPaused());
}

// An error nobody catches in the second game ends it as in the first: the game's handler runs
// once and the process aborts.
TEST(GameSessionDeathTest, AnErrorNobodyCatchesInTheSecondGameAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            { GameSession first(false); }
            GameSession second(true);
            // The abort leaves no destructor to remove the session's sandbox.
            std::filesystem::remove_all(second.home().parent_path());
            std::terminate();
        },
        ::testing::KilledBySignal(SIGABRT), "");
}

INSTANTIATE_TEST_SUITE_P(Devices, GameSessionOrder,
    ::testing::Values(Order {false, true, "PhoneThenTablet"},
        Order {true, false, "TabletThenPhone"}, Order {false, false, "PhoneTwice"}),
    [](::testing::TestParamInfo<Order> const& order) { return order.param.name; });

}
