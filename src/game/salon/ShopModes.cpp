// The salon's modes: pause, the after-hours shopping mode, happy music and
// consumable sounds, the door block, the store's items, the combo, the whole save,
// the salon's achievements and the debugging modes.

#include <engine/ActionManager.hpp>
#include <engine/IntervalAction.hpp>
#include <game/salon/QBY_Character.hpp>
#include <game/salon/QBY_Furniture.hpp>
#include <game/salon/SalonServices.hpp>
#include <game/salon/Shop.hpp>
#include <game/salon/ShopSupport.hpp>
#include <game/shell/DataConrtoller.hpp>
#include <game/shell/DataManager.hpp>
#include <game/shell/GraphicEngine.hpp>

namespace game {

using namespace shop_support;

// Switches the salon between its modes and handles the spending that happens in them. Pausing
// collects reasons as bits and touches the scene only when the first reason arrives or the last
// one goes. Shopping mode dresses the scene for the tab in curShopTab, and endShoppingMode undoes
// that before another tab starts. A store item goes through setCurrentItem, purchaseCurrentItem
// and pay, and a bought theme goes on to useCurrentItem, which reloads the shop. The sound methods
// silence the background track and leave a time for its return.
void Shop::pauseGame(PauseReason reason) {
    // Has to be read before the new reason is added; afterwards the shop would count as paused
    // already and nothing would be halted.
    bool wasPaused = isPaused();
    pauseReasons_ |= unsigned(reason);
    if (wasPaused)
        return;
    auto& actions = engine::ActionManager::sharedManager();
    // The door and the two cars are plain sprites here, so they are halted through the action
    // manager, while characters have their own pause.
    for (auto* sprite : {pShopDoor_.get(), pCar_[0].get(), pCar_[1].get()}) {
        if (sprite)
            actions.pauseAllActionsForTarget(sprite);
    }
    for (int i = 0; i < customerSlots; ++i) {
        if (auto& customer = pCustomer[std::size_t(i)])
            customer->pause();
        if (auto& pet = pPet[std::size_t(i)])
            pet->pause();
    }
    for (auto& staff : pStaff) {
        if (staff)
            staff->pause();
    }
    if (bIsPlayingHappyMusic) {
        if (auto* hud = interface())
            hud->pauseMusicNote();
    }
}

// Undoes one reason and sets the scene moving only when none is left. With two reasons active, the
// first call just clears its bit and returns. A call for a reason that is not active does nothing,
// so it cannot end a pause that belongs to another.
void Shop::resumeGame(PauseReason reason) {
    if (!isPausedFor(reason))
        return;
    pauseReasons_ &= ~unsigned(reason);
    if (isPaused())
        return;
    auto& actions = engine::ActionManager::sharedManager();
    for (auto* sprite : {pShopDoor_.get(), pCar_[0].get(), pCar_[1].get()}) {
        if (sprite)
            actions.resumeAllActionsForTarget(sprite);
    }
    for (int i = 0; i < customerSlots; ++i) {
        if (auto& customer = pCustomer[std::size_t(i)])
            customer->resume();
        if (auto& pet = pPet[std::size_t(i)])
            pet->resume();
    }
    for (auto& staff : pStaff) {
        if (staff)
            staff->resume();
    }
    if (bIsPlayingHappyMusic) {
        if (auto* hud = interface())
            hud->resumeMusicNote();
    }
}

void Shop::setShopTab(int tab) {
    if (tab != 0 && tab != 1)
        return;
    // The old tab is taken down first, and curShopTab is set before the start, which reads it to
    // choose between furniture and staff. Choosing the current tab again simply rebuilds it.
    endShoppingMode();
    curShopTab = tab;
    startShoppingMode();
}

// Tab 1 shows what can be bought or upgraded among the furniture, tab 0 the staff. Things not
// owned yet appear as dark, half-transparent previews, owned ones get an icon when they can still
// be improved, and whatever needs a higher shop level gets neither.
void Shop::startShoppingMode() {
    auto& globals = GameGlobals::shared();
    if (auto* engine = SoundEngine::sharedManager()) {
        engine->playMusicTrack("qrn_hellomyfriend_v2.mp3");
        engine->setMusicTrackLoop(true);
        engine->fadeToVolumeMusicTrack(1.0f, 0.5f);
    }
    if (curShopTab == 1) {
        for (int i = 0; i < furnitureSlots; ++i) {
            auto& place = pFurniture[std::size_t(i)];
            if (!place)
                continue;
            bool reached = globals.shopLevel >= place->nReqShopLevel();
            // An empty place of type -1 gets a preview of the piece it can become, provided it is
            // at level 0 and the shop level suffices. Places that fail this test may still get an
            // upgrade icon in the branch below.
            if (place->furnType() == -1 && place->upgradeFurnType() != -1 && reached
                && place->nLevel() == 0) {
                auto const* name = QBY_Furniture::getFurnName(place->upgradeFurnType());
                auto position = place->pSprite() ? place->pSprite()->position() : engine::Point {};
                auto preview = name ? QBY_Furniture::createFurniture(
                                   name, place->nLevel(), position.x, position.y, pLayer)
                                    : nullptr;
                // Each slot keeps one preview. If the slot is taken, the new piece is not stored
                // and its sprite is removed from the layer below.
                if (preview && !pUpgradeFurniture[std::size_t(i)]) {
                    // The preview takes over the id of the place it stands for, so both refer to
                    // the same spot.
                    preview->setNFurnID(place->nFurnID());
                    if (auto* sprite = preview->pSprite()) {
                        sprite->setColor({64, 64, 64});
                        sprite->setOpacity(0);
                        GraphicEngine::fadeToSprite(sprite, 128, 0.5f);
                    }
                    preview->showUpgradeIcon(true);
                    pUpgradeFurniture[std::size_t(i)] = preview;
                    // The empty place fades out as its preview fades in; endShoppingMode brings it
                    // back by looking for opacity 0.
                    GraphicEngine::fadeOutSprite(place->pSprite(), 0.5f);
                } else if (preview && pLayer && preview->pSprite()) {
                    pLayer->removeChild(preview->pSprite(), engine::Cleanup::Yes);
                }
            } else if (place->nUpgradeCost() > 0 && reached) {
                place->showUpgradeIcon(false);
            }
        }
    }
    if (curShopTab == 0) {
        for (auto& slot : pStaff) {
            auto* staff = slot.get();
            if (!staff)
                continue;
            staff->pSprite()->setPosition(staff->getStartPoint());
            staff->updateZPos();
            staff->changeAction(0);
            staff->changeDirection(2);
            if (staff->bEnable()) {
                staff->pSprite()->setVisible(true);
                // Ends a fade still running from stopTheStaff or endShoppingMode, which would
                // otherwise work against the new one.
                staff->pSprite()->stopAllActions();
                GraphicEngine::fadeInAtlasSprite(staff->pSprite(), 0.5f);
                // The icon is shown only below the last level for this staff type. It gets false
                // here and true for staff not yet hired, the same split as with the upgrade icons
                // for owned pieces and previews.
                if (staff->getLevel() < staffLevelCount(staff->staffType()))
                    staff->showHireIcon(false);
            } else if (globals.shopLevel >= staff->nReqShopLevel()) {
                staff->pSprite()->stopAllActions();
                staff->pSprite()->setVisible(true);
                staff->pSprite()->setColor({64, 64, 64});
                staff->pSprite()->setOpacity(0);
                GraphicEngine::fadeToAtlasSprite(staff->pSprite(), 128, 0.5f);
                staff->showHireIcon(true);
            }
        }
    }
    // Checked on entering and again in endShoppingMode, so that purchases made in between are
    // counted when the mode ends.
    checkFurnitureAchievements();
    checkStaffAchievements();
}

// Takes down both tabs whichever one was open, which is why setShopTab can call it without looking
// at the old tab. Previews and staff not yet hired fade to nothing, while enabled staff stay in
// view.
void Shop::endShoppingMode() {
    for (int i = 0; i < furnitureSlots; ++i) {
        if (auto& preview = pUpgradeFurniture[std::size_t(i)]) {
            preview->removeUpgradeIcon();
            if (auto* sprite = preview->pSprite()) {
                sprite->stopAllActions();
                GraphicEngine::fadeToSprite(sprite, 0, 0.5f);
            }
        }
        if (auto& piece = pFurniture[std::size_t(i)]) {
            // Opacity 0 marks the places that startShoppingMode faded out behind a preview.
            if (piece->pSprite() && piece->pSprite()->opacity() == 0) {
                piece->pSprite()->stopAllActions();
                GraphicEngine::fadeInSprite(piece->pSprite(), 0.5f);
            }
            if (piece->bShowUpgradeIcon())
                piece->removeUpgradeIcon();
        }
    }
    for (auto& staff : pStaff) {
        if (!staff)
            continue;
        if (!staff->bEnable()) {
            staff->pSprite()->stopAllActions();
            GraphicEngine::fadeToAtlasSprite(staff->pSprite(), 0, 0.5f);
        }
        staff->removeHireIcon();
    }
    checkFurnitureAchievements();
    checkStaffAchievements();
}

// Answers true while any sprite of the staff, the furniture or the previews has a running action.
// The half-second fades of the shopping mode count, but so does any other action on those sprites.
bool Shop::shoppingModeInTransition() const {
    for (auto const& staff : pStaff) {
        if (staff && staff->pSprite() && staff->pSprite()->numberOfRunningActions() > 0)
            return true;
    }
    for (int i = 0; i < furnitureSlots; ++i) {
        for (auto const* piece :
            {pFurniture[std::size_t(i)].get(), pUpgradeFurniture[std::size_t(i)].get()}) {
            if (piece && piece->pSprite() && piece->pSprite()->numberOfRunningActions() > 0)
                return true;
        }
    }
    return false;
}

// Uses two clocks: the happy music ends 15 after the current shopTime, while the background track
// returns 15 after the current totalTime. With shopTime 40 and totalTime 300 these are 55 and 315.
void Shop::startHappyMusic() {
    auto& globals = GameGlobals::shared();
    bIsPlayingHappyMusic = true;
    happyMusicEndTime = globals.shopTime + 15;
    if (auto* engine = SoundEngine::sharedManager())
        engine->setVolumeMusicTrack(0);
    playSound("FurnMusicPlayer");
    bWillFadeInBgm = true;
    fadeInBgmStartTime = globals.totalTime + 15;
    // updateDayAchievements reads this count at the end of the day, where 0 earns an achievement
    // at levels 7 and 8.
    globals.musicPlayCountToday += 1;
    DataConrtoller::saveCountingRecord();
}

void Shop::startConsumableMusicNamed(std::string const& name, float duration) {
    auto* engine = SoundEngine::sharedManager();
    if (engine)
        engine->setVolumeMusicTrack(0);
    // The earlier consumable sound is stopped before the new one starts, so the two do not
    // overlap.
    if (!mConsumableSFX.empty()) {
        if (engine)
            engine->stopSoundName(mConsumableSFX);
        mConsumableSFX.clear();
    }
    playSound(name);
    bWillFadeInBgm = true;
    fadeInBgmStartTime = GameGlobals::shared().totalTime + duration;
    // Kept so that the next consumable or endTheDaysEffects can stop this sound by its name.
    mConsumableSFX = name;
}

// Blocking sends away the customers above the line at y 240 and lets the others stay; unblocking
// only clears the flag and moves the sprite. Positions are written for the base layout and
// stretched on tablets. Without a door piece the flag still changes, but nothing slides.
void Shop::blockCustomers(bool block, QBY_Furniture* doorBlock) {
    float fx = isPad() ? ui::Device::tabletStretchX : 1;
    float fy = isPad() ? ui::Device::tabletStretchY : 1;
    auto* sprite = doorBlock ? doorBlock->pSprite() : nullptr;
    if (block) {
        for (int i = 0; i < customerSlots; ++i) {
            // This reference of its own keeps the customer alive through leaveShop, even if the
            // slot is emptied meanwhile.
            base::Ref<QBY_Character> customer = pCustomer[std::size_t(i)];
            if (!customer)
                break;
            if (customer->pSprite()->position().y > 240 * fy)
                customer->leaveShop();
        }
        bBlockCustomers = true;
        if (sprite)
            sprite->runAction(engine::MoveTo::actionWithDuration(0.5f, {160 * fx, 200 * fy}));
    } else {
        bBlockCustomers = false;
        if (sprite) {
            // Stops a slide towards 160 that may still be running, so that it does not compete
            // with the move back to 185.
            sprite->stopAllActions();
            sprite->runAction(engine::MoveTo::actionWithDuration(0.5f, {185 * fx, 200 * fy}));
        }
    }
}

void Shop::saveAllData() {
    saveGame();
}

void Shop::quitGame() {
    // Only names the next program state; nothing is saved or taken down here.
    GameGlobals::shared().nextProgramState = ProgramStateMainMenu;
}

void Shop::checkFurnitureAchievements() {
    bool toFill = false;
    bool upgradable = false;
    for (auto const& piece : pFurniture) {
        if (!piece)
            continue;
        // A piece whose type differs from its upgrade type still has to be filled. Only when the
        // types match does an upgrade cost above 0 count as room for improvement. Achievement 12
        // needs every place filled, and 13 also needs no upgrade left.
        if (piece->upgradeFurnType() != piece->furnType())
            toFill = true;
        else if (piece->nUpgradeCost() > 0)
            upgradable = true;
    }
    auto& services = SalonServices::shared();
    if (!toFill) {
        services.updateAchievement(12, 100);
        if (!upgradable)
            services.updateAchievement(13, 100);
    }
}

// The thresholds build on each other: a streak of 5 gives 38 and one of 15 gives 39 as well, while
// 30 completed challenges give 40 and 100 also give 41. The score is sent only when Game Center is
// available.
void Shop::checkChallengeAchievements() {
    int completed = DataConrtoller::getChallengeCompleteCount();
    int streak = DataConrtoller::getChallengeCompleteStreak();
    auto& services = SalonServices::shared();
    if (streak > 4) {
        services.updateAchievement(38, 100);
        if (streak > 14)
            services.updateAchievement(39, 100);
    }
    if (completed >= 30) {
        services.updateAchievement(40, 100);
        if (completed >= 100)
            services.updateAchievement(41, 100);
    }
    if (services.isGameCenterAvailable())
        services.reportScore(3, completed);
}

void Shop::setCurrentItem(base::Dictionary const* item) {
    // The shop keeps its own deep copy, so later changes to the caller's dictionary do not reach a
    // purchase. Null clears the choice, after which buying and using both return false.
    mCurrentItemData = item ? item->deepCopy() : nullptr;
}

// Takes the price from pet points or money and saves the balance, or returns false with nothing
// changed. A balance equal to the price is enough, and a negative price is refused because
// subtracting it would add funds.
bool Shop::pay(int price, bool petPoints) {
    auto& globals = GameGlobals::shared();
    if (price < 0 || (petPoints ? globals.petPoints : globals.money) < price)
        return false;
    playSound("Money");
    if (petPoints) {
        globals.petPoints -= price;
        DataConrtoller::logPetPointsSpent(price);
        DataConrtoller::savePetPoints();
        globals.petPointsChanged = true;
    } else {
        // With an interface the change goes through its updateGameplayMoney, otherwise straight to
        // the balance. The two are alternatives, so that the price is not taken twice.
        if (auto* hud = interface())
            hud->updateGameplayMoney(-price);
        else
            globals.money -= price;
        DataConrtoller::saveMoney();
    }
    return true;
}

// Buys the item chosen with setCurrentItem. A theme is charged only while its uid stores 0, so one
// already owned returns false without a charge, as does any type other than theme or consumable.
// Consumables have no such check and can be bought repeatedly.
bool Shop::purchaseCurrentItem() {
    if (!mCurrentItemData)
        return false;
    auto& item = *mCurrentItemData;
    auto& globals = GameGlobals::shared();
    bool petPoints = item.objectForKey("cost_type").stringValue() == "pp";
    int price = item.objectForKey("cost").intValue();
    // Repeats the test that pay makes, so both calls to pay below can go without checking its
    // result.
    if (price < 0 || (petPoints ? globals.petPoints : globals.money) < price)
        return false;
    auto type = item.objectForKey("type").stringValue();
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    auto uid = item.objectForKey("uid").stringValue();
    // The price and what it buys are saved together: no file holds one without the other.
    DataManager::Batch batch;
    if (type == "theme" && defaults.integerForKey(uid) == 0) {
        pay(price, petPoints);
        defaults.setInteger(1, uid);
        auto& services = SalonServices::shared();
        services.updateAchievement(37, 100);
        auto name = item.objectForKey("name").stringValue();
        foundation::log("log name:%@", name);
        auto parameters = base::Dictionary::create();
        parameters->setObject("theme", name);
        services.logEvent("Theme Purchase", parameters);
        // The theme is put to use at once, which raises its stored value from 1 to 2 and reloads
        // the shop.
        useCurrentItem();
        return true;
    }
    if (type == "consumable") {
        pay(price, petPoints);
        auto* data = item.objectForKey("data").dictionary();
        if (auto* hud = interface(); hud && data)
            hud->didPurchaseConsumableNamed(data->objectForKey("data_key").stringValue(),
                data->objectForKey("lot_size").intValue());
        return true;
    }
    return false;
}

// The number stored under an item's uid is its state: 0 not bought, 1 owned, 2 in use. Any item of
// the same type at 2 drops to 1 before the current one is set to 2, so with A at 2 and B at 1,
// using B leaves A at 1 and B at 2. Whether the item was bought is not tested here, so callers
// must see to that.
bool Shop::useCurrentItem() {
    if (!mCurrentItemData)
        return false;
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    auto items = storeAndUnpackedItems();
    auto type = mCurrentItemData->objectForKey("type").stringValue();
    for (auto const& value : items) {
        auto* entry = value.dictionary();
        if (!entry || entry->objectForKey("type").stringValue() != type)
            continue;
        auto uid = entry->objectForKey("uid").stringValue();
        if (!uid.empty() && defaults.integerForKey(uid) == 2)
            defaults.setInteger(1, uid);
    }
    defaults.setInteger(2, mCurrentItemData->objectForKey("uid").stringValue());
    loadShop(GameGlobals::shared().shopLevel);
    return true;
}

void Shop::triggerCombo(std::string const& name) {
    if (name != "RINSE_REPEAT")
        return;
    // Applies to furniture of types 2 and 3. Empty slots are skipped rather than ending the loop,
    // and the sound is played once for each piece affected.
    for (auto& piece : pFurniture) {
        if (!piece || (piece->furnType() != 2 && piece->furnType() != 3))
            continue;
        playSound("ClickEffect");
        piece->modServingTimeMult(0.5f, 1.5f, 15);
    }
}

void Shop::changeGameMode() {
    auto& globals = GameGlobals::shared();
    // Any mode other than normal leads back to normal, so this switches between two modes even if
    // another was set.
    if (globals.gameMode == GameModeNormal) {
        globals.gameMode = GameModeEdit;
        foundation::log("EDIT MODE");
    } else {
        globals.gameMode = GameModeNormal;
        foundation::log("DRAG MODE");
    }
}

// Makes one round of the moves a player would make: pets waiting for service get their command,
// then staff are sent to furniture that needs them. Both loops end at the first empty slot.
void Shop::autoPlay() {
    for (auto& slot : pPet) {
        if (!slot)
            break;
        // Holds the pet through processCommand, even if that call changes the slot.
        base::Ref<QBY_Character> pet = slot;
        if (pet->getAIState() == QBY_Character::stateWaitingForService)
            pet->processCommand();
    }
    for (auto& slot : pFurniture) {
        if (!slot)
            break;
        auto* piece = slot.get();
        // Type 1 is served by looking at the first customer in the counter queue, who must already
        // have arrived. Other pieces need a pet, no staff yet and the taken state, which prevents
        // sending a second person to the same piece; types 0 and -1 are left out.
        if (piece->furnType() == 1) {
            auto* first = pCounterCustomer[0].get();
            if (first && first->getAIState() == QBY_Character::stateAtFurniture)
                staffGoToWork(piece);
        } else if (piece->nNumOfPet >= 1 && piece->nNumOfStaff == 0
            && piece->curFurnState() == QBY_Furniture::stateTaken && piece->furnType() != 0
            && piece->furnType() != -1) {
            staffGoToWork(piece);
        }
    }
}

void Shop::allCharSpeedUp() {
    for (int i = 0; i < customerSlots; ++i) {
        for (auto* character : {pCustomer[std::size_t(i)].get(), pPet[std::size_t(i)].get()}) {
            if (!character)
                continue;
            character->setWalkSpeed(1200);
            character->setFPS(120);
            // The walk is stopped and started again towards the same destination, so that it is
            // set up anew with the higher speed.
            character->stop();
            character->goToPoint(character->getDestPoint());
        }
    }
}

void Shop::forceCloseShop() {
    // The predicate answers false for every character, so it makes no distinction between them.
    // Afterwards the shop's clock is moved straight to closing time.
    sendEveryoneAway([](QBY_Character const&) { return false; });
    GameGlobals::shared().shopTime = closingTime;
}

}
