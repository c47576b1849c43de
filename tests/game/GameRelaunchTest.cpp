// A game ended in a process leaves nothing shared behind: started again in the same process,
// the game makes a new director, launches afresh and shows the same main menu as the first.

#include "ScreenCatalogue.hpp"

#include <base/Ref.hpp>
#include <engine/Director.hpp>
#include <engine/Scene.hpp>
#include <game/interface/Interface.hpp>
#include <game/shell/GameGlobals.hpp>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using test::GameSession;

game::Interface* interface() {
    return game::GameGlobals::shared().interface.get();
}

// Plays a fresh game from its launch to the main menu and answers the menu's picture.
graphics::Image playToMainMenu(GameSession& game) {
    if (!game.frameUntil([] { return interface() != nullptr; }, 600))
        return {};
    game.frames(300);
    game.tap(240, 200);
    if (!game.frameUntil(
            [] {
                return game::GameGlobals::shared().curProgramState == game::ProgramStateMainMenu;
            },
            600))
        return {};
    game.frames(200);
    return game.render();
}

// The share of pixels of two pictures of one size that differ by more than a little.
double changedShare(graphics::Image const& a, graphics::Image const& b) {
    int changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            auto p = a.pixel(x, y);
            auto q = b.pixel(x, y);
            changed += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 24;
        }
    return double(changed) / (double(a.width()) * a.height());
}

TEST(GameRelaunch, AGameEndedInAProcessLeavesNoDirectorBehind) {
    base::Ref<engine::Director> first;
    graphics::Image firstMenu;
    {
        GameSession game(false);
        ASSERT_TRUE(game.window()) << "the game did not launch";
        firstMenu = playToMainMenu(game);
        ASSERT_GT(firstMenu.width(), 0) << "the first game did not reach its main menu";
        first = base::Ref<engine::Director>(&engine::Director::sharedDirector());
    }
    // The ended game's director has let go of its scene and is no longer the shared one.
    EXPECT_EQ(first->runningScene(), nullptr);
    EXPECT_FALSE(first->isAnimating());
    EXPECT_NE(&engine::Director::sharedDirector(), first.get());
    EXPECT_EQ(interface(), nullptr);
    EXPECT_EQ(game::GameGlobals::shared().shop, nullptr);

    GameSession game(false);
    ASSERT_TRUE(game.window()) << "the game did not launch a second time";
    auto secondMenu = playToMainMenu(game);
    ASSERT_EQ(secondMenu.width(), firstMenu.width()) << "the second game did not reach its menu";
    ASSERT_EQ(secondMenu.height(), firstMenu.height());
    EXPECT_NE(&engine::Director::sharedDirector(), first.get());
    // Its main menu is drawn as the first game's was (the title's bubbles move at random).
    EXPECT_LT(changedShare(firstMenu, secondMenu), 0.05);
}

}
