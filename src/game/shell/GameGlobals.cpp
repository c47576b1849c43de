#include <game/shell/GameGlobals.hpp>

#include <base/SharedInstance.hpp>
#include <game/interface/Interface.hpp>
#include <game/interface/MainMenu.hpp>
#include <game/salon/PathFindingSystem.hpp>
#include <game/salon/Shop.hpp>
#include <game/shell/LoadingLayer.hpp>
#include <game/shell/MainLayer.hpp>
#include <ui/TextField.hpp>

namespace game {

namespace {

// Holds the block in the shared slot, which is never destroyed: the nodes the block
// may still hold when the process exits would otherwise be released after the
// engine's singletons.
class Block final : public base::Object {
public:
    GameGlobals values;

private:
    friend base::Factory;
    Block() = default;
};

}

GameGlobals::GameGlobals() = default;
GameGlobals::~GameGlobals() = default;
GameGlobals::GameGlobals(GameGlobals&&) noexcept = default;
GameGlobals& GameGlobals::operator=(GameGlobals&&) noexcept = default;

GameGlobals& GameGlobals::shared() {
    return base::SharedInstance<Block>::get().values;
}

void GameGlobals::reset() {
    // The slot lets go of the block first, so that an object released with it that
    // reads the block as it goes finds a new one with the start values.
    base::SharedInstance<Block>::reset();
}

}
