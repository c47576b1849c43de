/*
 * Turns furniture list entries into live pieces and keeps each sprite in step with the piece's
 * level and durability. createFurniture calls init, which finds the entry by name, makes the
 * sprite and reads the service data; later lookups go by type number instead. The list is fetched
 * afresh for each lookup and no pointer into it is kept. A change of picture replaces the whole
 * sprite at the same position. The icon, effect and boost each have a flag that is set on show and
 * cleared as soon as removal starts, while the fade or shrink still runs.
 */
#include <game/salon/QBY_Furniture.hpp>

#include <engine/CompositeAction.hpp>
#include <engine/DirectorServices.hpp>
#include <engine/FileUtils.hpp>
#include <engine/IntervalAction.hpp>
#include <engine/StaticFileCache.hpp>
#include <engine/Texture2D.hpp>
#include <foundation/Format.hpp>
#include <game/interface/AnimatedSprite.hpp>
#include <game/salon/PictureName.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/GraphicEngine.hpp>
#include <game/shell/Utilities.hpp>
#include <ui/Device.hpp>

#include <algorithm>

namespace game {

namespace {

// The index is the furniture's "type" number, so the order must match the list: getFurnName(1)
// gives "counter". A new name belongs at the end, or the later types shift.
char const* const furnitureNames[] = {"sofa", "counter", "bath", "drying", "hair", "facial",
    "massage", "musicplayer", "flea", "sofa2", "doorblock"};

// The entry under a name, when it is a dictionary; a damaged one is logged.
base::Dictionary const* entryNamed(base::Dictionary const& list, std::string const& name) {
    // A missing name is an ordinary miss and stays silent; only an entry of the wrong shape is
    // logged.
    auto const* value = list.find(name);
    if (!value)
        return nullptr;
    if (!value->isDictionary()) {
        foundation::log("Furniture list entry %@ is damaged and skipped", name);
        return nullptr;
    }
    return value->dictionary();
}

// The first entry whose "type" is the type; damaged entries are logged and passed.
base::Dictionary const* entryOfType(base::Dictionary const& list, int type) {
    for (auto const& [name, value] : list) {
        if (!value.isDictionary()) {
            foundation::log("Furniture list entry %@ is damaged and skipped", name);
            continue;
        }
        // Checking for a number first keeps an entry without a proper "type" from ever matching,
        // even when type 0 is asked for. If several entries share a type, the first in the
        // dictionary's iteration order wins.
        auto const& typeValue = value.dictionary()->objectForKey("type");
        if (typeValue.isNumber() && typeValue.intValue() == type)
            return value.dictionary();
    }
    return nullptr;
}

// The level's data of an entry, when it is there and has a picture name.
base::Dictionary const* levelOf(base::Dictionary const& entry, int level) {
    auto const* levels = entry.objectForKey("level").dictionary();
    if (!levels)
        return nullptr;
    auto key = std::to_string(level);
    auto const* value = levels->find(key);
    if (!value)
        return nullptr;
    // The picture name is checked here once, which is why callers dereference the "pic" string
    // without a test of their own.
    auto const* data = value->dictionary();
    if (!data || !data->objectForKey("pic").isString()) {
        foundation::log("Furniture list level %@ is damaged and skipped", key);
        return nullptr;
    }
    return data;
}

// Both spellings of the durability key are read; the correct one wins.
std::optional<int> durabilityOf(base::Dictionary const& level) {
    // An empty result means that neither key exists, which differs from a stored 0. With
    // "durablity" 5 and "durability" 8 the second read overwrites the first and gives 8.
    std::optional<int> durability;
    if (auto const* value = level.find("durablity"))
        durability = value->intValue();
    if (auto const* value = level.find("durability"))
        durability = value->intValue();
    return durability;
}

// An offset from the piece's position, not a place on the layer. A missing spot gives 0, 0, so the
// character stands on the piece's own position. On a tablet the offset is stretched by the same
// device factors in x and y as given there.
engine::Point spotOf(base::Dictionary const* spots, char const* which) {
    base::Dictionary const* spot = spots ? spots->objectForKey(which).dictionary() : nullptr;
    if (!spot)
        return {0, 0};
    engine::Point point {
        spot->objectForKey("x").floatValue(), spot->objectForKey("y").floatValue()};
    if (Utilities::isiPad()) {
        point.x *= ui::Device::tabletStretchX;
        point.y *= ui::Device::tabletStretchY;
    }
    return point;
}

// Makes pieces lower on the screen draw later, and so in front. With a height of 320, y 100 gives
// 3200 - 1000 = 2200 and y 50 gives 2700. The factor of 10 keeps pieces a tenth of a unit apart
// distinct before the cut to int.
int zForHeight(double y) {
    double height = engine::DirectorServices::current().winSize().height;
    return int(height * 10.0 - y * 10.0);
}

}

std::string QBY_Furniture::formatPicName(std::string_view pic, int value) {
    return formatPictureName(pic, value);
}

char const* QBY_Furniture::getFurnName(int type) {
    // The size is cast to int so that the comparison stays signed. Type 11, which a character uses
    // for any service, is past the last index 10 and gives null.
    if (type < 0 || type >= int(std::size(furnitureNames)))
        return nullptr;
    return furnitureNames[type];
}

base::Ref<base::Dictionary> QBY_Furniture::furnitureList() {
    if (auto const& pack = GameGlobals::shared().levelCapData) {
        // An active pack without a "furnitureList" dictionary falls through to the bundled list.
        if (auto list = pack->objectForKey("furnitureList").dictionaryRef())
            return list;
    }
    auto path = engine::FileUtils::fullPathFromRelativePath("furnitureList.plist");
    return engine::StaticFileCache::sharedCache().dictionaryWithContentsOfFile(path);
}

std::optional<std::string> QBY_Furniture::getPicName(int type, int level) {
    auto list = furnitureList();
    auto const* entry = list ? entryOfType(*list, type) : nullptr;
    auto const* data = entry ? levelOf(*entry, level) : nullptr;
    if (!data)
        return std::nullopt;
    auto const& pic = *data->objectForKey("pic").string();
    if (auto durability = durabilityOf(*data))
        return formatPicName(pic, *durability);
    return pic;
}

base::Ref<QBY_Furniture> QBY_Furniture::createFurniture(
    std::string const& name, int level, float x, float y, engine::SceneNode* layer) {
    auto furniture = base::make<QBY_Furniture>(layer);
    // init makes the sprite only after both lookups succeed, so a failed piece is dropped without
    // having put anything on the layer.
    if (!furniture->init(name, level, x, y))
        return nullptr;
    return furniture;
}

QBY_Furniture::QBY_Furniture(engine::SceneNode* layer)
    : pLayer(layer) {
}

QBY_Furniture::~QBY_Furniture() {
    if (boostTimer_)
        boostTimer_->invalidate();
    // The effect's batch node sits on the layer and keeps the effect alive: take it
    // off, or it would stay on the floor after the piece.
    if (pVFX_)
        pVFX_->destroy();
    if (pUpgradeIcon_ && pSprite_)
        pSprite_->removeChild(pUpgradeIcon_.get(), engine::Cleanup::Yes);
    // The layer is held weakly and may already be gone, in which case there is nothing to take the
    // sprite off.
    if (auto* layer = pLayer.get(); layer && pSprite_)
        layer->removeChild(pSprite_.get(), engine::Cleanup::Yes);
}

bool QBY_Furniture::init(std::string const& name, int level, float x, float y) {
    auto list = furnitureList();
    auto const* entry = list ? entryNamed(*list, name) : nullptr;
    if (!entry)
        return false;
    // The piece keeps the level it was given, because setUpgradeData reads the level after it. At
    // level 0 the picture and fees come from level 1, and the upgrade price is level 1's too.
    nLevel_ = level;
    auto const* data = levelOf(*entry, level < 1 ? 1 : level);
    if (!data)
        return false;

    // Must come before makeSprite, which looks at the full durability to decide whether the
    // picture name takes a number.
    nDurablity_ = nMaxDurablity_ = durabilityOf(*data).value_or(0);
    makeSprite(*data, x, y, nMaxDurablity_);

    furnType_ = entry->objectForKey("type").intValue();
    nCharge = data->objectForKey("charge").intValue();
    servingTime_ = data->objectForKey("servingTime").floatValue();
    timeOutForWaiting_ = data->objectForKey("timeOut").floatValue();
    curFurnState_ = stateFree;

    auto const* spots = entry->objectForKey("charPos").dictionary();
    customerPosOffset = spotOf(spots, "customer");
    petPosOffset = spotOf(spots, "pet");
    staffPosOffset = spotOf(spots, "staff");

    setUpgradeData(furnType_);
    return true;
}

void QBY_Furniture::makeSprite(
    base::Dictionary const& levelEntry, float x, float y, int durability) {
    auto const& pic = *levelEntry.objectForKey("pic").string();
    // The full durability decides, not what is left: a piece of 5 worn down to 0 still gets a 0
    // put into its name.
    std::string file = nMaxDurablity_ >= 1 ? formatPicName(pic, durability) : pic;
    pSprite_ = GraphicEngine::createSprite(file, x, y, pLayer.get(), 0);
    pSprite_->setVisible(true);
    updateZPos();
    // The anchor puts the piece's reference point on its position; a picture that
    // did not load has no size and keeps the centre of its bottom edge.
    auto* texture = pSprite_->texture();
    engine::Size size = texture ? texture->contentSize() : engine::Size {};
    // Offsets are in picture units, x counted from the middle and y from the bottom. For a 200 x
    // 100 picture, offsets 20 and 25 give the anchor 20 / 200 + 0.5 = 0.6 and 25 / 100 = 0.25. The
    // size tests avoid dividing by zero.
    float offsetX = levelEntry.objectForKey("offsetX").floatValue();
    float offsetY = levelEntry.objectForKey("offsetY").floatValue();
    pSprite_->setAnchorPoint({size.width > 0 ? offsetX / size.width + 0.5f : 0.5f,
        size.height > 0 ? offsetY / size.height : 0.0f});
}

void QBY_Furniture::setUpgradeData(int type) {
    // The defaults go in first so that each early return below leaves the price at -1. The cost
    // type is filled only on success, so test the price before using it.
    upgradeFurnType_ = type;
    nUpgradeCost_ = -1;
    nUpgradeCharge_ = 0;
    nReqShopLevel_ = 1;
    nUpgradeDurablity_ = 0;
    if (type == -1 || nLevel_ < 0)
        return;
    auto list = furnitureList();
    auto const* entry = list ? entryOfType(*list, type) : nullptr;
    // The level is the piece's own even if another type is passed: at level 2 this reads the entry
    // "3".
    auto const* data = entry ? levelOf(*entry, nLevel_ + 1) : nullptr;
    if (!data)
        return;
    nUpgradeCostType_ = data->objectForKey("cost_type").stringValue();
    nUpgradeCost_ = data->objectForKey("cost").intValue();
    nUpgradeCharge_ = data->objectForKey("charge").intValue();
    nReqShopLevel_ = data->objectForKey("reqShopLv").intValue();
    nUpgradeDurablity_ = durabilityOf(*data).value_or(0);
}

void QBY_Furniture::updateZPos() {
    // The depth is worked out from y at this moment only, so a piece that is moved needs another
    // call.
    if (auto* layer = pLayer.get(); layer && pSprite_)
        layer->reorderChild(pSprite_.get(), zForHeight(double(pSprite_->position().y)));
}

int QBY_Furniture::getZPos() const {
    return pSprite_ ? pSprite_->zOrder() : 0;
}

// The three spots are added to the sprite's current position, so they follow a moved piece. They
// need a sprite to exist.
engine::Point QBY_Furniture::getCustomerPos() const {
    auto p = pSprite_->position();
    return {p.x + customerPosOffset.x, p.y + customerPosOffset.y};
}

engine::Point QBY_Furniture::getPetPos() const {
    auto p = pSprite_->position();
    return {p.x + petPosOffset.x, p.y + petPosOffset.y};
}

engine::Point QBY_Furniture::getStaffPos() const {
    auto p = pSprite_->position();
    return {p.x + staffPosOffset.x, p.y + staffPosOffset.y};
}

bool QBY_Furniture::deductDurablity(int n) {
    // Using up exactly what is left is allowed: with 5 left, n = 5 succeeds and leaves 0, while n
    // = 6 changes nothing. A piece without durability holds 0 and refuses any positive n.
    if (nDurablity_ < n)
        return false;
    nDurablity_ -= n;
    updateFurnImage();
    return true;
}

void QBY_Furniture::setDurablity(int n) {
    // The inner max keeps the upper bound from falling below 0, since std::clamp is undefined when
    // its bounds are reversed.
    nDurablity_ = std::clamp(n, 0, std::max(nMaxDurablity_, 0));
    updateFurnImage();
}

void QBY_Furniture::recoverDurablity() {
    nDurablity_ = nMaxDurablity_;
    updateFurnImage();
}

void QBY_Furniture::updateFurnImage() {
    if (!pSprite_)
        return;
    auto list = furnitureList();
    auto const* entry = list ? entryOfType(*list, furnType_) : nullptr;
    auto const* data = entry ? levelOf(*entry, nLevel_) : nullptr;
    // Leaving before the old sprite is touched keeps the present picture when the lookup fails.
    if (!data)
        return;
    // The position is saved and the old sprite removed before makeSprite overwrites pSprite_;
    // afterwards nothing here would point at the old sprite, and it would stay on the layer.
    auto position = pSprite_->position();
    if (auto* layer = pLayer.get())
        layer->removeChild(pSprite_.get(), engine::Cleanup::Yes);
    makeSprite(*data, position.x, position.y, nDurablity_);
}

void QBY_Furniture::showUpgradeIcon(bool purchase) {
    if (bShowUpgradeIcon_ || !pSprite_)
        return;
    // removeUpgradeIcon only shrinks the icon and leaves it attached, so the previous one is taken
    // off here before a new one is made.
    if (pUpgradeIcon_)
        pSprite_->removeChild(pUpgradeIcon_.get(), engine::Cleanup::Yes);
    pUpgradeIcon_ = engine::Sprite::spriteWithFile(
        purchase ? "qrn_ip_icon_purchase.png" : "qrn_ip_icon_upgrade.png");
    pSprite_->addChild(pUpgradeIcon_, 0);
    auto size = pSprite_->contentSize();
    // The icon is a child of the sprite, so it is placed in the sprite's own coordinates. The
    // counter has it 30 to the right of the middle at full height. Elsewhere the height is capped:
    // on a phone a sprite 120 tall puts it at 80, one 60 tall at 60.
    if (furnType_ == 1)
        pUpgradeIcon_->setPosition({size.width / 2 + 30, size.height});
    else
        pUpgradeIcon_->setPosition(
            {size.width / 2, std::min(size.height, Utilities::isiPad() ? 160.0f : 80.0f)});
    pUpgradeIcon_->setVisible(true);
    // Starting at 10 makes the rocking even about upright: -20 takes it to -10 and +20 back to 10.
    // One swing lasts 0.8 s, so 99999 repeats run for about 22 hours.
    pUpgradeIcon_->setRotation(10);
    auto rock = engine::Sequence::actions(engine::RotateBy::actionWithDuration(0.4f, -20),
        engine::RotateBy::actionWithDuration(0.4f, 20));
    pUpgradeIcon_->runAction(engine::Repeat::actionWithAction(rock, 99999));
    pUpgradeIcon_->setScale(0);
    pUpgradeIcon_->runAction(engine::ScaleTo::actionWithDuration(0.3f, 1));
    bShowUpgradeIcon_ = true;
}

void QBY_Furniture::removeUpgradeIcon() {
    if (!pUpgradeIcon_ || !bShowUpgradeIcon_)
        return;
    // Stops the rocking and also a growth to full size that may still be running, which would
    // otherwise work against the shrinking.
    pUpgradeIcon_->stopAllActions();
    pUpgradeIcon_->runAction(engine::ScaleTo::actionWithDuration(0.3f, 0));
    bShowUpgradeIcon_ = false;
}

void QBY_Furniture::showVFX() {
    if (bShowVFX_ || !pSprite_)
        return;
    // The effect is made once and reused, with its place and depth fixed at that time. If it
    // cannot be made, the flag stays false and the next call tries again.
    if (!pVFX_) {
        auto position = pSprite_->position();
        float x = position.x + petPosOffset.x;
        float y = position.y + petPosOffset.y;
        pVFX_ = AnimatedSprite::init("vfx006", x, y, pLayer.get(), float(zForHeight(double(y))));
        if (!pVFX_)
            return;
        pVFX_->setFPS(12);
    }
    pVFX_->setVisible(true);
    engine::Color3B tint {255, 255, 255};
    // The tint goes by furniture type: bath, drying, hair and facial have their own, massage and
    // flea share one, and the rest stay white, which leaves the picture's colours unchanged.
    switch (furnType_) {
    case 2:
        tint = {255, 192, 192};
        break;
    case 3:
        tint = {200, 255, 145};
        break;
    case 4:
        tint = {150, 200, 255};
        break;
    case 5:
        tint = {255, 200, 228};
        break;
    case 6:
    case 8:
        tint = {255, 180, 100};
        break;
    default:
        break;
    }
    pVFX_->setColor(tint);
    // A fade-out from removeVFX may still be running; it is stopped so that the new fade-in starts
    // cleanly from 0.
    pVFX_->stopAllActions();
    pVFX_->setOpacity(0);
    GraphicEngine::fadeInAtlasSprite(pVFX_.get(), 0.4f);
    bShowVFX_ = true;
}

void QBY_Furniture::removeVFX() {
    if (!pVFX_ || !bShowVFX_)
        return;
    // Only starts the fade. The effect stays visible and animated until updateVFX finds its
    // opacity at 0 and hides it.
    pVFX_->stopAllActions();
    GraphicEngine::fadeOutAtlasSprite(pVFX_.get(), 0.4f);
    bShowVFX_ = false;
}

void QBY_Furniture::updateVFX() {
    if (!pVFX_ || !pVFX_->visible())
        return;
    // The flag matters at the start of a fade-in, when the opacity is still 0: without it the
    // effect would be hidden in its first frame.
    if (pVFX_->opacity() > 0 || bShowVFX_)
        pVFX_->update(GameGlobals::shared().deltaTime);
    else
        pVFX_->setVisible(false);
}

void QBY_Furniture::modServingTimeMult(float servingFactor, float timeOutFactor, float duration) {
    specialHighlight_ = true;
    // The factors are set, not multiplied onto earlier ones: with a base of 10 s, a factor of 0.5
    // gives 5 s, and a second boost of 0.5 still gives 5 s.
    servingTimeMult = servingFactor;
    timeOutMult = timeOutFactor;
    // One boost at a time: the timer of an earlier boost would end this one early.
    if (boostTimer_)
        boostTimer_->invalidate();
    // The timer holds the piece weakly, so a pending boost does not keep a removed piece alive.
    base::WeakRef<QBY_Furniture> self(this);
    boostTimer_ = foundation::Timer::scheduledTimer(
        duration,
        [self](foundation::Timer&) {
            if (auto* furniture = self.get())
                furniture->cancelServingTimeMult();
        },
        false);
    if (pSprite_) {
        pSprite_->setStroke(true);
        pSprite_->setStrokeColor({255, 255, 0});
        pSprite_->setStrokeSize(2.0f);
    }
}

// Runs when the boost's time is up and can also be called earlier. The base times were never
// altered, so putting both factors back to 1 restores them exactly.
void QBY_Furniture::cancelServingTimeMult() {
    specialHighlight_ = false;
    if (boostTimer_) {
        boostTimer_->invalidate();
        boostTimer_ = nullptr;
    }
    servingTimeMult = 1;
    timeOutMult = 1;
    if (pSprite_)
        pSprite_->setStroke(false);
}

}
