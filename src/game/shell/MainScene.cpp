/*
 * Builds the game's root scene and hands each tick to the layer whose turn it is. The constructor
 * fills GameGlobals with the saved values and the starting states, then adds the layers. From
 * there update compares the current and next states in those globals: a difference starts a
 * change, and during loading only the loading layer is updated. The destructor clears just the
 * globals that still refer to this scene's own objects.
 */
#include <game/shell/MainScene.hpp>

#include <base/Log.hpp>
#include <game/salon/PathFindingSystem.hpp>
#include <game/salon/SalonDayStart.hpp>
#include <game/shell/DataConrtoller.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/LoadingLayer.hpp>
#include <game/shell/MainLayer.hpp>
#include <game/shell/SaveAlerts.hpp>

namespace game {

base::Ref<MainScene> MainScene::node() {
    return base::make<MainScene>();
}

MainScene::MainScene() {
    bShowMemoryWarning = false;
    auto& globals = GameGlobals::shared();
    globals.totalTime = 0;
    DataConrtoller::loadDay();
    DataConrtoller::loadShopLevel();
    DataConrtoller::loadMoney();
    DataConrtoller::loadSatisfaction();
    globals.gameMode = GameModeNormal;
    // With the current state None and the next one MainMenu, the first update finds a difference
    // and, because None is being left, starts the loading screen.
    globals.curProgramState = ProgramStateNone;
    globals.prevProgramState = ProgramStateNone;
    globals.nextProgramState = ProgramStateMainMenu;

    auto mainLayer = MainLayer::node();
    globals.mainLayer = mainLayer;
    addChild(mainLayer, 1);
    auto loadingLayer = LoadingLayer::node();
    globals.loadingLayer = loadingLayer;
    addChild(loadingLayer, 3);
    schedule(&MainScene::update, updateInterval);
    globals.pathFinder = PathFindingSystem::create();
    pathFinder_ = globals.pathFinder;
    // A scripted run may ask for the salon at once (after the layers, which seed the
    // salon's random numbers from the time).
    SalonDayStart::applyRequest();
}

MainScene::~MainScene() {
    auto& globals = GameGlobals::shared();
    if (auto* mine = pathFinder_.get(); mine && globals.pathFinder.get() == mine)
        globals.pathFinder = nullptr;
    // A layer whose parent is another scene belongs to that scene and stays in the globals.
    if (globals.loadingLayer && globals.loadingLayer->parent() == this) {
        removeChild(globals.loadingLayer.get(), engine::Cleanup::Yes);
        globals.loadingLayer = nullptr;
    }
    if (globals.mainLayer && globals.mainLayer->parent() == this) {
        removeChild(globals.mainLayer.get(), engine::Cleanup::Yes);
        globals.mainLayer = nullptr;
    }
}

void MainScene::updatePathFind() {
    if (auto& finder = GameGlobals::shared().pathFinder)
        finder->update();
}

Interface* MainScene::getInterface() const {
    auto& globals = GameGlobals::shared();
    return globals.mainLayer ? globals.mainLayer->interface() : nullptr;
}

void MainScene::update(float dt) {
    auto& globals = GameGlobals::shared();
    // Both times are set before the early returns, so totalTime also grows during loading.
    globals.deltaTime = dt;
    globals.totalTime += dt;
    SaveAlerts::check();

    if (globals.curProgramState == ProgramStateLoading) {
        if (globals.loadingLayer)
            globals.loadingLayer->update();
        return;
    }

    if (globals.nextProgramState != globals.curProgramState) {
        // Kept before curProgramState is overwritten. At launch prev becomes None, cur becomes
        // Loading and next stays MainMenu, so both ends of the change remain readable while
        // loading.
        globals.prevProgramState = globals.curProgramState;
        if (globals.nextProgramState == ProgramStateShop
            || globals.curProgramState == ProgramStateShop
            || globals.curProgramState == ProgramStateNone) {
            globals.curProgramState = ProgramStateLoading;
            if (globals.loadingLayer)
                globals.loadingLayer->resetPhase();
        } else {
            globals.curProgramState = globals.nextProgramState;
        }
        // The tick that switches updates neither layer; the chosen state first runs on the next
        // tick.
        return;
    }

    if (globals.curProgramState == ProgramStateMainMenu
        || globals.curProgramState == ProgramStateShop) {
        // The first frame that showed the main menu is drawn: said once, for whoever times
        // the start (the start benchmark waits for this line).
        if (globals.curProgramState == ProgramStateMainMenu && !menuShown_) {
            menuShown_ = true;
            base::logLine("Main menu shown");
        }
        if (globals.mainLayer)
            globals.mainLayer->update();
        // A request made during loading waits until the main menu or the salon runs, and is
        // cleared even when there is no loading layer to show it.
        if (bShowMemoryWarning) {
            if (globals.loadingLayer)
                globals.loadingLayer->showMemoryWarning();
            bShowMemoryWarning = false;
        }
    }
}

}
