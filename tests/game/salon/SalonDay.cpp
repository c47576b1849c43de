/*
 * Gives salon tests a running shop on day one, with saved progress reset and both random
 * generators seeded so that runs repeat. SetUp() clears the stored defaults, saves the starting
 * values and then fills the globals the shop is built on; TearDown() takes the shop down before
 * the services and the sandbox go. In between, a case loads the shop and moves it on frame by
 * frame, with the globals, the run loop and the scheduler sharing one time step.
 */
#include "SalonDay.hpp"

#include <engine/Scheduler.hpp>
#include <foundation/PropertyList.hpp>
#include <foundation/Random.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Sandbox.hpp>
#include <foundation/UserDefaults.hpp>
#include <game/progression/AchievementSystem.hpp>
#include <game/progression/GameCenter.hpp>
#include <game/progression/Leaderboard.hpp>
#include <game/salon/ComboTracker.hpp>
#include <game/salon/PathFindingSystem.hpp>
#include <game/shell/DataConrtoller.hpp>
#include <game/shell/GameCenterIDManager.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/SoundEngine.hpp>
#include <services/GameKit.hpp>

#include <gtest/gtest.h>

#include <filesystem>

namespace test {

void SalonDayTest::SetUp() {
    SalonFixture::SetUp();
    // A fresh install: the defaults dropped unsaved, and the file an earlier start of this test
    // left in its sandbox gone with them (their autosave writes it a second after a change, which
    // a case on a busy machine outlasts).
    foundation::UserDefaults::resetStandardUserDefaults();
    // Takes the error instead of throwing, so a folder that does not exist yet is no failure.
    std::error_code ignored;
    std::filesystem::remove_all(foundation::Sandbox::preferencesPath(), ignored);
    foundation::AdditiveRandom::shared().seed(7);
    foundation::Rand48::shared().seed(7);
    game::QBY_Character::resetIncomeMessages();
    game::SalonServices::setShared(&services);
    auto& globals = game::GameGlobals::shared();
    globals.day = 1;
    globals.shopLevel = 1;
    globals.money = 200;
    // Saved after the globals are set, so the store and the globals agree from the start.
    game::DataConrtoller::saveDay();
    game::DataConrtoller::saveShopLevel();
    game::DataConrtoller::saveMoney();
    SetUpGlobalsForReload();
}

// Leaves the saved values and the random seeds alone, so it can be called again to build a new
// shop over what has been stored so far.
void SalonDayTest::SetUpGlobalsForReload() {
    auto& globals = game::GameGlobals::shared();
    globals.pathFinder = game::PathFindingSystem::create();
    hud = base::make<RecordingHud>();
    globals.interface = hud;
    globals.customerPool = base::Dictionary::create();
    globals.customerPool->setObject("0", "CUS001");
    globals.customerPool->setObject("1", "CUS002");
    globals.customerPool->setObject("2", "CUS003");
    globals.petPool = base::Dictionary::create();
    globals.petPool->setObject("0", "DOG001");
    globals.petPool->setObject("1", "CAT001");
    // Comes after the path finder, the interface and both pools are in the globals, so the shop
    // finds them there however early it looks.
    shop = game::Shop::initWithLayer(layer.get());
    globals.shop = shop;
}

void SalonDayTest::TearDown() {
    // The shop can be null when a case has already let go of it.
    if (shop)
        shop->cleanup();
    shop = nullptr;
    game::GameGlobals::shared().shop = nullptr;
    game::SalonServices::setShared(nullptr);
    // The store writes while the sandbox is still there.
    foundation::UserDefaults::resetStandardUserDefaults();
    SalonFixture::TearDown();
}

bool SalonDayTest::achieved(int number) {
    // An achievement without a record counts as not achieved, and so does one at 99 percent.
    auto* record = game::AchievementSystem::sharedManager().getAchievementWithID(
        game::GameCenterIDManager::getAchievementID(number));
    return record && record->percent() >= 100;
}

std::set<int> SalonDayTest::achievedNumbers() {
    std::set<int> numbers;
    for (int number = 0; number < game::GameCenterIDManager::achievementCount; ++number) {
        if (achieved(number))
            numbers.insert(number);
    }
    return numbers;
}

// The condition does the work: each call to loading() is one step, and the loop ends at the first
// true. After ten calls it gives up silently, so a case that depends on a loaded shop has to check
// for itself.
void SalonDayTest::load() {
    for (int i = 0; i < 10 && !shop->loading(); ++i) { }
}

// The time step goes into the globals before the shop updates, since pieces read deltaTime from
// there. Timers and then scheduled actions follow, each moved by the same sixtieth of a second.
void SalonDayTest::frame() {
    auto& globals = game::GameGlobals::shared();
    globals.deltaTime = 1.0f / 60;
    globals.totalTime += globals.deltaTime;
    shop->update();
    foundation::RunLoop::main().runFor(1.0 / 60);
    engine::Scheduler::sharedScheduler().tick(1.0f / 60);
}

void SalonDayTest::framesFor(float seconds) {
    // Rounds to the nearest frame, so a product that lands just below a whole number doesn't lose
    // one: 0.5 s gives 30 frames and 0.29 s (17.4) gives 17.
    int count = int(seconds * 60 + 0.5f);
    for (int i = 0; i < count; ++i)
        frame();
}

SalonDayTest::Pair SalonDayTest::makePair() {
    Pair pair;
    pair.customer = game::QBY_Character::createCharacter(
        "CUS001", 100, 60, layer.get(), game::QBY_Character::typeCustomer);
    pair.pet = game::QBY_Character::createCharacter(
        "DOG001", 100, 70, layer.get(), game::QBY_Character::typePet);
    // The two are linked in both directions through plain pointers, so the returned Pair should be
    // kept as long as either is in use.
    pair.customer->setPPet(pair.pet.get());
    pair.pet->setPMaster(pair.customer.get());
    return pair;
}

void SalonDayTest::writeUnpacked(base::Ref<base::Array> entries) {
    auto folder = std::filesystem::path(foundation::Sandbox::root()) / "Library/Marrowby";
    std::filesystem::create_directories(folder);
    // A failed write ends only this helper, not the calling case, because ASSERT returns from the
    // function it stands in.
    ASSERT_TRUE(foundation::PropertyList::writeToFile(
        base::Value(entries), (folder / "unpacked.plist").string()));
}

}
