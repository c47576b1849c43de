// The salon's touches: picking and dragging pets onto furniture, the taps of the
// working day, and the taps of the shopping mode after hours.

#include <engine/CompositeAction.hpp>
#include <engine/IntervalAction.hpp>
#include <game/salon/QBY_Character.hpp>
#include <game/salon/QBY_Furniture.hpp>
#include <game/salon/SalonServices.hpp>
#include <game/salon/Shop.hpp>
#include <game/salon/ShopSupport.hpp>
#include <game/shell/GraphicEngine.hpp>
#include <ui/Device.hpp>

#include <cmath>

namespace game {

using namespace shop_support;

namespace {

constexpr engine::Color3B dragOutline {150, 80, 150};
constexpr float dragOutlineSize = 2.0f;

// The hit tests and drag positions below all work with this converted point, never with the raw
// view location.
engine::Point touchPoint(ui::Touch const& touch) {
    auto location = touch.locationInView(touch.view());
    return GraphicEngine::convertTouchPoint({location.x, location.y});
}

// A missing interface counts as idle, so touches still reach the room without one.
bool interfaceIdle() {
    auto* hud = interface();
    return !hud || hud->curUIState() == UIStateNone;
}

void bounce(engine::SceneNode* sprite) {
    if (!sprite)
        return;
    sprite->runAction(engine::Sequence::actions(engine::ScaleTo::actionWithDuration(0.1f, 1.2f),
        engine::ScaleTo::actionWithDuration(0.1f, 0.9f),
        engine::ScaleTo::actionWithDuration(0.1f, 1.0f)));
}

float distance(engine::Point a, engine::Point b) {
    return GraphicEngine::getDistanceBetweenPoints(a, b);
}

// Whether a dragged pet's point lies within snapping reach of a piece's pet spot: 40 of the
// phone's points. The tablet's room is the phone's stretched by 2.13 across and 2.4 upwards
// (its pictures and spots with it), so there the reach is the same ellipse stretched, 85 by
// 96 points, which holds a 75-point circle: a pet dropped on a piece's picture (a dryer's
// hood, high above its spot) snaps on the tablet where it snaps on the phone.
bool withinSnapReach(engine::Point spot, engine::Point point, bool tablet) {
    constexpr float reach = 40;
    float dx = point.x - spot.x;
    float dy = point.y - spot.y;
    // Dividing brings the offset back to phone points, so one reach serves both devices. On the
    // tablet, 90 points across become about 42 and miss, while 90 points upwards become 37.5 and
    // snap.
    if (tablet) {
        dx /= ui::Device::tabletStretchX;
        dy /= ui::Device::tabletStretchY;
    }
    return std::hypot(dx, dy) < reach;
}

void outlinePet(QBY_Character& pet, bool on) {
    pet.setStroke(on);
    if (on) {
        pet.setStrokeColor(dragOutline);
        pet.setStrokeSize(int(dragOutlineSize));
    }
}

}

// The first touch that does something ends the search, so one event starts at most one drag or
// tap.
bool Shop::handleTouchesBegan(ui::TouchSet& touches, ui::Event*) {
    for (auto const& touch : touches) {
        if (touchBeganAt(touchPoint(*touch)))
            return true;
    }
    return false;
}

bool Shop::handleTouchesMoved(ui::TouchSet& touches, ui::Event*) {
    bool moved = false;
    for (auto const& touch : touches)
        moved = touchMovedTo(touchPoint(*touch)) || moved;
    return moved;
}

// An empty set still ends the drag once. With several touches, the first pass settles the drag and
// clears pDragCharacter, and the remaining passes return at once.
bool Shop::handleTouchesEnded(ui::TouchSet& touches, ui::Event*) {
    if (touches.empty())
        handleTouchesEndedHelper();
    for (std::size_t i = 0; i < touches.count(); ++i)
        handleTouchesEndedHelper();
    return false;
}

// A cancelled touch is treated like a lifted finger: a pet held over a free fitting piece still
// lands there, otherwise it goes back.
bool Shop::handleTouchesCancelled(ui::TouchSet& touches, ui::Event* event) {
    return handleTouchesEnded(touches, event);
}

bool Shop::handleDoubleTap(ui::TouchSet&, ui::Event*) {
    return false;
}

// The shop's state decides which set of taps applies, and an open menu blocks both. The pause and
// the game mode are only asked about during working hours.
bool Shop::touchBeganAt(engine::Point point) {
    auto& globals = GameGlobals::shared();
    if (globals.shopState == ShopStateWorkingHours && globals.gameMode == GameModeNormal
        && !isPaused() && interfaceIdle())
        return touchBeganWorking(point);
    if (globals.shopState == ShopStateAfterHours && interfaceIdle())
        return touchBeganAfterHours(point);
    return false;
}

// Pets are tried before furniture. A pet counts as touched through its sprite, its bubble, its
// owner's bubble or the piece it is heading for or using, so a tap on an occupied piece reaches
// the pet first.
bool Shop::touchBeganWorking(engine::Point point) {
    SalonServices::shared().hideAdView();
    QBY_Character* touched = nullptr;
    for (auto& slot : pPet) {
        // The scan stops at the first empty slot, so pets have to be packed at the front of the
        // array; one behind a gap could not be touched.
        if (!slot)
            break;
        auto* pet = slot.get();
        bool hit = GraphicEngine::isPointInAtlasSpriteSprite(pet->pSprite(), point, 0)
            || (pet->bShowBubble() && GraphicEngine::isPointInSprite(pet->pBubble(), point, -5));
        if (!hit) {
            auto* owner = pet->pMaster();
            hit = owner && owner->bShowBubble()
                && GraphicEngine::isPointInSprite(owner->pBubble(), point, -5);
        }
        if (!hit) {
            auto* piece = pet->pTargetFurniture();
            hit = piece && GraphicEngine::isPointInSprite(piece->pSprite(), point, -10);
        }
        // Where several pets are hit, the one with the highest Z wins; on equal Z the earlier slot
        // keeps it.
        if (hit && (!touched || pet->getZPos() > touched->getZPos()))
            touched = pet;
    }
    if (touched) {
        base::Ref<QBY_Character> pet(touched);
        // A waiting pet is dragged to its service by the player. One that waits for service 1 is
        // not picked up and falls through to the checks below.
        if (pet->getAIState() == QBY_Character::stateWaitingForService && pet->getService() != 1) {
            startDrag(pet.get());
            auto position = pet->pSprite()->position();
            // Keeps the grabbed spot under the finger. With the pet at (100, 50) and the touch at
            // (90, 45) the offset is (10, 5), so moving the finger to (200, 100) puts the pet at
            // (210, 105).
            fDragOffsetX = position.x - point.x;
            fDragOffsetY = position.y - point.y;
            return true;
        }
        auto* piece = pet->pTargetFurniture();
        // staffGoToWork comes last because it has an effect: it may send somebody. If nobody can
        // go, the tap is not used up here and the furniture loop below gets its turn.
        if (pet->getAIState() == QBY_Character::stateAtFurniture && piece && staffGoToWork(piece)) {
            if (piece->furnType() == 1)
                pressCounterCustomerBubble();
            auto* owner = pet->pMaster();
            // One visible bubble is enough to press both, the pet's and its owner's.
            if (pet->bShowBubble() || (owner && owner->bShowBubble())) {
                pet->pressBubble();
                if (owner)
                    owner->pressBubble();
                playSound("ClickOnBubble");
            }
            return true;
        }
    }
    // Unlike the pets, the first piece hit is taken, whatever its Z. The tap is then used up even
    // if the piece had nothing to do.
    for (auto& slot : pFurniture) {
        if (!slot)
            break;
        base::Ref<QBY_Furniture> piece = slot;
        if (!GraphicEngine::isPointInSprite(piece->pSprite(), point, 0))
            continue;
        if (piece->furnType() == 7) {
            // The playing test comes first, so tapping while the music runs costs no durability.
            if (!bIsPlayingHappyMusic && piece->deductDurablity(1))
                startHappyMusic();
            return true;
        }
        if (staffGoToWork(piece.get())) {
            if (piece->furnType() == 1)
                pressCounterCustomerBubble();
            return true;
        }
        // A toggle: lifting the block is free, setting it costs one point of durability and
        // happens only if that could be deducted.
        if (piece->furnType() == 10) {
            if (bBlockCustomers)
                blockCustomers(false, piece.get());
            else if (piece->deductDurablity(1))
                blockCustomers(true, piece.get());
        }
        return true;
    }
    return false;
}

bool Shop::touchBeganAfterHours(engine::Point point) {
    auto& globals = GameGlobals::shared();
    SalonServices::shared().hideAdView();
    QBY_Furniture* piece = nullptr;
    bool purchase = false;
    // Keeps the topmost piece that can be upgraded or bought at the present shop level. A piece of
    // type -1 is accepted only as a preview. The purchase flag is set together with the piece, so
    // it tells which of the two arrays the winner came from.
    auto consider = [&](QBY_Furniture* candidate, bool isPreview) {
        if (!candidate || candidate->nUpgradeCost() < 1
            || globals.shopLevel < candidate->nReqShopLevel())
            return;
        if (!isPreview && candidate->furnType() == -1)
            return;
        bool hit = GraphicEngine::isPointInSprite(candidate->pSprite(), point, 0)
            || (candidate->bShowUpgradeIcon()
                && GraphicEngine::isPointInSprite(candidate->pUpgradeIcon(), point, 0));
        if (hit && (!piece || candidate->getZPos() > piece->getZPos())) {
            piece = candidate;
            purchase = isPreview;
        }
    };
    for (int i = 0; i < furnitureSlots; ++i) {
        // The preview goes first, so it keeps the touch when the piece in the same slot has an
        // equal Z.
        consider(pUpgradeFurniture[std::size_t(i)].get(), true);
        consider(pFurniture[std::size_t(i)].get(), false);
    }
    QBY_Character* member = nullptr;
    for (auto& slot : pStaff) {
        auto* staff = slot.get();
        if (!staff)
            continue;
        // A hired member reacts while there are levels left to train, one not yet hired as soon as
        // the shop's level allows it.
        bool counts = staff->bEnable() ? staff->getLevel() < staffLevelCount(staff->staffType())
                                       : globals.shopLevel >= staff->nReqShopLevel();
        if (!counts)
            continue;
        float tolerance = staff->staffType() == 5 ? -30 : 0;
        bool hit = GraphicEngine::isPointInAtlasSpriteSprite(staff->pSprite(), point, tolerance)
            || (staff->bShowBubble()
                && GraphicEngine::isPointInSprite(staff->pBubble(), point, -5));
        if (hit && (!member || staff->getZPos() > member->getZPos()))
            member = staff;
    }
    // Settles which of the two lies in front, the member winning a tie. If the piece stays, it
    // hides the member, which is why the hire branch below also asks for no piece.
    if (piece && member && member->getZPos() >= piece->getZPos())
        piece = nullptr;
    auto* hud = interface();
    // The tab is checked only after the front one is found. On another tab the tap does nothing
    // and does not pass through to what lies behind.
    if (piece && curShopTab == 1) {
        if (hud)
            hud->showUpgradeMenu(piece, purchase);
        bounce(piece->pSprite());
        playSound("ClickForUpgrade");
        return true;
    }
    if (!piece && member && curShopTab == 0) {
        if (hud)
            hud->showHireMenu(member);
        bounce(member->pSprite());
        playSound("ClickForHire");
        return true;
    }
    return false;
}

// Sets up the held pet and its looks only. The finger's offset is filled in by touchBeganWorking
// right after this call.
void Shop::startDrag(QBY_Character* pet) {
    if (!pet)
        return;
    pDragCharacter = base::Ref<QBY_Character>(pet);
    playSound("DragStart");
    outlinePet(*pet, true);
    pet->setBigBubble(true);
}

// A piece fits if its type equals the pet's service: service 5 fits type 5 only. Service 11 fits
// the other types too, apart from the five listed. Both callers make sure first that a pet is
// held.
bool Shop::petFits(QBY_Furniture const& piece) const {
    int service = pDragCharacter ? pDragCharacter->getService() : -1;
    int type = piece.furnType();
    if (type == service)
        return true;
    return service == 11 && type != 1 && type != 0 && type != -1 && type != 10 && type != 7;
}

void Shop::setSnapOutline(QBY_Furniture* piece, bool on) {
    // A boosted piece keeps its own outline.
    if (!piece || piece->specialHighlight() || !piece->pSprite())
        return;
    piece->pSprite()->setStroke(on);
    if (on) {
        piece->pSprite()->setStrokeColor(dragOutline);
        piece->pSprite()->setStrokeSize(dragOutlineSize);
    }
}

// Works out where the held pet belongs on each move: on the pet spot of a piece it snaps to,
// otherwise at the finger plus the offset. Nothing is assigned yet; that happens when the finger
// lifts.
bool Shop::touchMovedTo(engine::Point point) {
    if (GameGlobals::shared().gameMode != GameModeNormal || isPaused() || !pDragCharacter)
        return false;
    // A strong reference of its own, so the pet stays alive through the calls below even if the
    // member is cleared.
    base::Ref<QBY_Character> pet = pDragCharacter;
    engine::Point target {point.x + fDragOffsetX, point.y + fDragOffsetY};
    bool tablet = isPad();
    // The piece the pet snaps to: a fitting free piece whose picture lies under the finger
    // (the one drawn on top), as the player drops on the picture they see; else the first
    // whose pet spot is within reach.
    QBY_Furniture* underFinger = nullptr;
    QBY_Furniture* inReach = nullptr;
    for (auto& slot : pFurniture) {
        if (!slot)
            break;
        auto* piece = slot.get();
        int type = piece->furnType();
        // A piece whose service is finished and which has neither pet nor customer left is freed
        // here. This has to come before the test below, which passes over pieces that are not
        // free.
        if (type != 1 && type != 0 && type != -1 && piece->nNumOfPet == 0
            && piece->nNumOfCustomer == 0
            && piece->curFurnState() == QBY_Furniture::stateServiceFinished)
            piece->setCurFurnState(QBY_Furniture::stateFree);
        if (type == 1 || !petFits(*piece) || piece->curFurnState() != QBY_Furniture::stateFree)
            continue;
        if (GraphicEngine::isPointInSprite(piece->pSprite(), point, 0)
            && (!underFinger || piece->getZPos() > underFinger->getZPos()))
            underFinger = piece;
        auto spot = piece->getPetPos();
        // Besides the finger, the pet itself may hold the snap. A snapped pet sits on the spot, so
        // it stays while its target is in reach. On the phone, with the spot at (100, 100) and an
        // offset of 30 across, a finger at (55, 100) is 45 away, but the target (85, 100) is only
        // 15 away.
        bool near = withinSnapReach(spot, point, tablet)
            || (withinSnapReach(spot, pet->pSprite()->position(), tablet)
                && withinSnapReach(spot, target, tablet));
        if (near && !inReach)
            inReach = piece;
    }
    auto* piece = underFinger ? underFinger : inReach;
    if (piece) {
        target = piece->getPetPos();
        // Only the jump onto the spot plays the sound; while the pet rests there, further moves
        // are silent. The old piece's outline is cleared before pSnapFurniture is replaced, as the
        // pointer would be lost otherwise.
        if (pet->pSprite()->position() != target) {
            playSound("DragSnap");
            if (pSnapFurniture.get() != piece) {
                setSnapOutline(pSnapFurniture.get(), false);
                setSnapOutline(piece, true);
                pSnapFurniture = base::Ref<QBY_Furniture>(piece);
            }
        }
    }
    // A pet may still have a walk under way, which would compete with the position set by the
    // finger.
    pet->stop();
    pet->cleanWalkPath();
    pet->pSprite()->setPosition(target);
    pet->updateZPos();
    pet->updateBubblePosition();
    if (!piece) {
        setSnapOutline(pSnapFurniture.get(), false);
        pSnapFurniture = nullptr;
    }
    return true;
}

// Ends a drag by handing the pet to a piece or sending it back. Without a held pet it does
// nothing, so a lifted finger that dragged nothing is harmless.
void Shop::handleTouchesEndedHelper() {
    if (GameGlobals::shared().gameMode != GameModeNormal || isPaused() || !pDragCharacter)
        return;
    base::Ref<QBY_Character> pet = pDragCharacter;
    QBY_Furniture* taker = nullptr;
    for (auto& slot : pFurniture) {
        if (!slot)
            break;
        // Measured from the pet, not the finger. The small radius suffices because touchMovedTo
        // has already put a snapped pet exactly on the spot.
        if (petFits(*slot) && distance(pet->pSprite()->position(), slot->getPetPos()) < 10
            && slot->curFurnState() == QBY_Furniture::stateFree) {
            taker = slot.get();
            break;
        }
    }
    if (taker) {
        base::Ref<QBY_Furniture> piece(taker);
        pet->pSprite()->setPosition(piece->getPetPos());
        pet->updateZPos();
        pet->updateBubblePosition();
        // The pet gives up its former piece before it is sent to the new one.
        pet->leaveFurniture();
        pet->goToFurniture(piece.get());
        playSound("DragOnFurn");
        outlinePet(*pet, false);
    } else {
        // cancelDrag already clears pDragCharacter; the clearing below serves the other branch and
        // is harmless here.
        cancelDrag();
    }
    pDragCharacter = nullptr;
    setSnapOutline(pSnapFurniture.get(), false);
    pSnapFurniture = nullptr;
}

// Puts the pet back on the spot of the piece it was assigned to; without one it stays where it was
// dropped. The snap outline is not touched here: handleTouchesEndedHelper clears it after this
// call.
void Shop::cancelDrag() {
    if (!pDragCharacter)
        return;
    base::Ref<QBY_Character> pet = pDragCharacter;
    if (auto* piece = pet->pTargetFurniture())
        pet->pSprite()->setPosition(piece->getPetPos());
    pet->updateZPos();
    pet->updateBubblePosition();
    playSound("DragCancel");
    outlinePet(*pet, false);
    pet->setBigBubble(false);
    pDragCharacter = nullptr;
}

}
