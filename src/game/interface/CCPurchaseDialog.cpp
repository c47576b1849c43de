/*
 * Builds a modal purchase panel from an item dictionary, animates it in and out, and reports
 * presses to a delegate. Construction creates the nodes; showDialogFromPosition then turns on
 * touches, the opening animation and the per-frame update. A press goes from ccTouchesBegan
 * through hitsButton to accept, which stores the response and tells the delegate. Closing starts
 * only when dismissDialog is called from outside, and hideDimBG hands over the stored response
 * once the backdrop has faded. Balances are read from GameGlobals at each use, so they follow
 * changes made while the panel is open.
 */
#include <game/interface/CCPurchaseDialog.hpp>

#include <engine/CompositeAction.hpp>
#include <engine/InstantAction.hpp>
#include <engine/IntervalAction.hpp>
#include <foundation/Bundle.hpp>
#include <foundation/Format.hpp>
#include <game/interface/InterfaceSupport.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/SoundEngine.hpp>
#include <game/shell/Utilities.hpp>

#include <utility>

namespace game {

namespace {

using interface_support::isPlainFileName;

// White is the text colour and also the buy button's normal tint, which update puts back when the
// balance reaches the price.
constexpr engine::Color3B white {255, 255, 255};
constexpr engine::Color3B grey {128, 128, 128};

std::string localized(std::string_view key) {
    return foundation::Bundle::mainBundle().localizedString(key);
}

// The text of a string entry; anything else reads as empty.
std::string text(base::Dictionary const& dictionary, std::string_view key) {
    // The result is a copy, so callers may keep it after the dictionary has gone.
    auto const* string = dictionary.objectForKey(key).string();
    return string ? *string : std::string();
}

// The item's "data", or null when it has none or it is not a dictionary.
base::Dictionary const* dataOf(base::Dictionary const& item) {
    // A raw pointer that holds no reference of its own; callers use it only while they have the
    // item.
    return item.objectForKey(CCPurchaseDialog::keyData).dictionary();
}

base::Ref<engine::Label> makeLabel(std::string const& string, engine::Size box,
    engine::TextAlignment alignment, char const* font, float size) {
    auto label = engine::Label::labelWithString(string, box, alignment, font, size);
    label->setColor(white);
    return label;
}

// A pulse on a pressed button: down to 0.9 and back in 0.2 s.
void pulse(engine::Sprite& button) {
    // Both targets are absolute scales, so presses in quick succession still end at 1.0 rather
    // than shrinking the button step by step.
    button.runAction(engine::Sequence::actions(engine::ScaleTo::actionWithDuration(0.1f, 0.9f),
        engine::ScaleTo::actionWithDuration(0.1f, 1.0f)));
}

}

base::Ref<CCPurchaseDialog> CCPurchaseDialog::initDialogWithDictionary(
    base::Dictionary const& item, CCPurchaseDialogDelegate* delegate) {
    return base::make<CCPurchaseDialog>(item, delegate);
}

// build runs in the body, once the copy is in place, because it reads texts, price and picture
// from _config. The delegate is a raw pointer, so its owner must keep it alive for as long as the
// dialog can call it.
CCPurchaseDialog::CCPurchaseDialog(base::Dictionary const& item, CCPurchaseDialogDelegate* delegate)
    : _config(item.copy())
    , _delegate(delegate) {
    build();
}

// An exact match: a missing, non-string or differently spelled value makes this a money item. The
// answer decides which balance canAfford checks, whether the price gets a "$" and which response
// the third button sends.
bool CCPurchaseDialog::isPetPointPrice() const {
    return text(*_config, keyCostType) == "pp";
}

int CCPurchaseDialog::cost() const {
    return _config->objectForKey(keyCost).intValue();
}

// Judges by the balance at the moment of the call. With a cost of 100, a balance of 100 passes and
// 99 does not.
bool CCPurchaseDialog::canAfford() const {
    auto const& globals = GameGlobals::shared();
    return (isPetPointPrice() ? globals.petPoints : globals.money) >= cost();
}

// The type is tested before the data: staff never looks at it, while a device counts as an upgrade
// unless its data says "purchase" is true, so a device without data is an upgrade as well. Other
// types, and an item without a type, end at the purchase title.
std::string CCPurchaseDialog::titleFor(base::Dictionary const& item) {
    auto type = text(item, keyType);
    if (type == "staff")
        return localized("SHOP_HIRE");
    if (type == "device") {
        auto const* data = dataOf(item);
        if (!data || !data->objectForKey(keyPurchase).boolValue())
            return localized("SHOP_UPGRADE2");
    }
    return localized("SHOP_PURCHASE");
}

// The uid decides where the name is looked up, and "dlc" counts anywhere in it, in lower case
// only. With the thumb "chair.png", the uid "chair" returns "chair.png" unchanged, while
// "chair_dlc_2" returns the path getPathForSavedData makes of it.
std::optional<std::string> CCPurchaseDialog::thumbnailPath(base::Dictionary const& item) {
    auto const* data = dataOf(item);
    auto thumb = data ? text(*data, keyThumb) : std::string();
    if (text(item, keyUid).find("dlc") == std::string::npos) {
        // The resource lookup would take an absolute name as it stands, outside the bundle;
        // relative names that climb out of it it refuses itself.
        if (thumb.starts_with('/')) {
            foundation::log("Refused the picture \"%@\" of the item \"%@\": not a bundle name",
                thumb, text(item, keyUid));
            return std::nullopt;
        }
        // Having no picture is an ordinary case for a bundle item, so it ends here without a log
        // line.
        return thumb.empty() ? std::nullopt : std::optional(thumb);
    }
    // This check has to stay ahead of getPathForSavedData, so that a name with a separator or ".."
    // is never made into a path.
    if (!isPlainFileName(thumb)) {
        foundation::log("Refused the picture \"%@\" of the downloadable item \"%@\": not a file "
                        "name of the data folder",
            thumb, text(item, keyUid));
        return std::nullopt;
    }
    return Utilities::getPathForSavedData(thumb);
}

// Children of the panel are placed in its own space, measured from its bottom left corner, so they
// move and scale with it. The numbers come in two hand-set forms, for a 1024 by 768 tablet and a
// 480 by 320 phone. Order matters where one node's place is worked out from another's, as with the
// buttons and the balance pictures.
void CCPurchaseDialog::build() {
    bool pad = Utilities::isiPad();
    bool petPoints = isPetPointPrice();
    auto type = text(*_config, keyType);

    _dim = engine::Sprite::spriteWithFile("shopBG.png");
    _dim->setPosition(pad ? engine::Point {512, 384} : engine::Point {240, 160});
    if (pad)
        _dim->setScale(3);
    _dim->setVisible(false);
    addChild(_dim, 0);

    _bg = engine::Sprite::spriteWithFile(
        pad ? "Gameplay_UpgradeMenu_iPad.png" : "Gameplay_UpgradeMenu.png");
    _bg->setPosition(pad ? engine::Point {512, 384} : engine::Point {240, 160});
    addChild(_bg, 1);
    auto panel = _bg->contentSize();

    _logo = engine::Sprite::spriteWithFile(
        pad ? "Gameplay_UpgradeIcon_iPad.png" : "Gameplay_UpgradeIcon.png");
    auto logo = _logo->contentSize();
    // Sprites are placed by their centre, so half the logo's size in from the left and top edges
    // sets it flush in the panel's top left corner.
    _logo->setPosition({logo.width / 2, panel.height - logo.height / 2});
    _bg->addChild(_logo, 0);

    _titleLabel = makeLabel(
        titleFor(*_config), {250, 50}, engine::TextAlignment::Left, "Helvetica-Bold", 18);
    // With this anchor the position names the top left corner of the text box, so the title hangs
    // from 10 points below the panel's top edge.
    _titleLabel->setAnchorPoint({0, 1});
    _titleLabel->setPosition({pad ? 83.65f : 50.0f, panel.height - 10});
    _bg->addChild(_titleLabel, 10);

    engine::Point picture
        = pad ? engine::Point {panel.width / 4, 300} : engine::Point {panel.width / 2 - 120, 195};
    // Without a path _thumbnail stays null, so users of thumbnail() must check it; the rest of the
    // layout does not depend on the picture.
    if (auto path = thumbnailPath(*_config)) {
        _thumbnail = engine::Sprite::spriteWithFile(*path);
        auto size = _thumbnail->contentSize();
        // Fits the picture by item type. A device picture is only ever shrunk: one 120 points high
        // gets the scale 90 / 120 = 0.75, and one of 90 or less keeps its size.
        engine::Point at = picture;
        if (type == "theme")
            _thumbnail->setScale(0.48f);
        else if (type == "staff")
            at.y -= 10;
        else if (type == "device" && size.height > 90)
            _thumbnail->setScale(90 / size.height);
        _thumbnail->setPosition(at);
        _bg->addChild(_thumbnail, 1);
    }

    // On the phone the name and the description wrap a little inside their places, so that
    // their lines stay within the panel's stitched border (10 points in from its edges): the
    // name is centred 115 points from the left edge, the description 110 points right of the
    // middle.
    _nameLabel
        = makeLabel(text(*_config, keyName), pad ? engine::Size {360, 80} : engine::Size {200, 40},
            engine::TextAlignment::Center, "Helvetica", pad ? 24 : 16);
    _nameLabel->setPosition({picture.x, pad ? 200.0f : 125.0f});
    _bg->addChild(_nameLabel, 2);

    _descLabel
        = makeLabel(text(*_config, keyDesc), pad ? engine::Size {360, 120} : engine::Size {220, 60},
            engine::TextAlignment::Center, "Helvetica", pad ? 18 : 16);
    _descLabel->setPosition(pad ? engine::Point {panel.width * 0.75f, 230}
                                : engine::Point {panel.width / 2 + 110, 160});
    _bg->addChild(_descLabel, 3);

    // The tablet shows the price as the item gives it; a missing price reads 0.
    std::string price = foundation::format("%d", cost());
    if (pad) {
        // Only the text shown changes here; canAfford goes by cost() on both devices. An entry
        // that is neither number nor string keeps the "%d" text.
        auto const& value = _config->objectForKey(keyCost);
        if (value.isNumber() || value.isString())
            price = value.stringValue();
    }
    _costLabel = engine::Label::labelWithString(
        petPoints ? price : "$" + price, "Helvetica", pad ? 36 : 24);
    _costLabel->setColor(white);
    _costLabel->setPosition(
        pad ? engine::Point {panel.width * 0.75f, 325} : engine::Point {panel.width / 2 + 80, 210});
    _bg->addChild(_costLabel, 4);

    // A price in this currency carries no sign in its text, so the icon beside it tells the player
    // what is being charged.
    if (petPoints) {
        _ppIcon = engine::Sprite::spriteWithFile(
            pad ? "PetPoint_IconSmall_iPad.png" : "PetPoint_IconSmall.png");
        _ppIcon->setPosition(pad ? engine::Point {panel.width * 0.75f + 60, 325}
                                 : engine::Point {panel.width / 2 + 30, 210});
        _bg->addChild(_ppIcon);
    }

    float margin = pad ? 10 : 20;
    _buttonCancel = engine::Sprite::spriteWithFile("btn_NO.png");
    auto cancel = _buttonCancel->contentSize();
    _buttonCancel->setPosition(
        {panel.width - cancel.width / 2 - margin, cancel.height / 2 + margin});
    _bg->addChild(_buttonCancel, pad ? 6 : 5);

    _buttonOK = engine::Sprite::spriteWithFile("btn_YES.png");
    // Worked out from the cancel button, so that the gap between the two equals the margin. On a
    // panel 400 wide with a margin of 20 and buttons 100 wide, cancel is centred at 330 and this
    // one at 210.
    _buttonOK->setPosition({_buttonCancel->position().x - cancel.width / 2 - margin
            - _buttonOK->contentSize().width / 2,
        _buttonCancel->position().y});
    // Sets the tint before the first update. It is only a cue for the player: the press itself is
    // checked again in ccTouchesBegan.
    if (!canAfford())
        _buttonOK->setColor(grey);
    _bg->addChild(_buttonOK, pad ? 5 : 6);

    _buttonPoints = engine::Sprite::spriteWithFile("btn_BG_blue_Shorter.png");
    _buttonPoints->setPosition({pad ? 167.3f : 100.0f, _buttonCancel->position().y});
    _bg->addChild(_buttonPoints, 7);
    // Needs _buttonPoints to exist, since it adds its nodes to that button.
    buildButtonContents();

    auto const& globals = GameGlobals::shared();
    _ppStatus = engine::Sprite::spriteWithFile("PetPointValue.png");
    auto ppSize = _ppStatus->contentSize();
    _ppStatus->setPosition(
        {panel.width - ppSize.width / 2 - 10, panel.height - ppSize.height / 2 - 8});
    _bg->addChild(_ppStatus);

    _cashStatus = engine::Sprite::spriteWithFile("CashValue.png");
    auto cashSize = _cashStatus->contentSize();
    // Placed from the neighbouring picture's left edge, with a gap of 10 points, so _ppStatus has
    // to be positioned first.
    _cashStatus->setPosition({_ppStatus->position().x - ppSize.width / 2 - 10 - cashSize.width / 2,
        panel.height - cashSize.height / 2 - 8});
    _bg->addChild(_cashStatus);

    _ppLabel = makeLabel(foundation::format("%d", globals.petPoints), {250, 50},
        engine::TextAlignment::Left, "Helvetica", 16);
    _ppLabel->setAnchorPoint({0, 0.5f});
    // The label is a sibling of the picture, not its child, so its place is counted from the
    // picture's left edge. The anchor at the left middle keeps the first digit in place as the
    // number gets longer.
    _ppLabel->setPosition(
        {_ppStatus->position().x - ppSize.width / 2 + 40, _ppStatus->position().y - 15});
    _bg->addChild(_ppLabel, 10);

    _cashLabel = makeLabel(foundation::format("%d", globals.money), {250, 50},
        engine::TextAlignment::Left, "Helvetica", 16);
    _cashLabel->setAnchorPoint({0, 0.5f});
    _cashLabel->setPosition(
        {_cashStatus->position().x - cashSize.width / 2 + 30, _cashStatus->position().y - 15});
    _bg->addChild(_cashLabel, 11);
}

// The icon and caption become children of the button, so they shrink and grow with it when it
// pulses.
void CCPurchaseDialog::buildButtonContents() {
    bool pad = Utilities::isiPad();
    bool petPoints = isPetPointPrice();
    auto icon
        = engine::Sprite::spriteWithFile(petPoints ? "PetPoint_IconSmall.png" : "Money_icon.png");
    auto iconSize = icon->contentSize();
    icon->setPosition(
        {_buttonPoints->contentSize().height / 2, iconSize.width / 2 + (pad ? 20.0f : 10.0f)});
    _buttonPoints->addChild(icon);

    // The pet-point caption has a key for each device and the same box on both; the money caption
    // shares one key and gets a box of 200 instead of 150 points on the tablet.
    char const* key = petPoints ? (pad ? "SHORTBUYPP" : "BUYPP") : "GETMONEY";
    engine::Size box = !petPoints && pad ? engine::Size {200, 50} : engine::Size {150, 50};
    float size = pad ? 18 : (petPoints ? 16 : 15);
    auto label = makeLabel(localized(key), box, engine::TextAlignment::Left, "Helvetica", size);
    label->setAnchorPoint({0, 0.5f});
    label->setPosition(
        {icon->position().x + iconSize.width / 2 + (pad ? 10.0f : 5.0f), icon->position().y - 15});
    _buttonPoints->addChild(label);
}

void CCPurchaseDialog::showDialogFromPosition(engine::Point point) {
    setIsTouchEnabled(true);
    // Kept for dismissDialog, which sends the panel back to the same point.
    _startPos = point;
    _dim->setVisible(true);
    _dim->setOpacity(0);
    _bg->setScale(0.01f);
    _bg->setPosition(point);
    auto grow = engine::Sequence::actions(engine::DelayTime::actionWithDuration(0.2f),
        engine::ScaleTo::actionWithDuration(0.2f, 1.2f),
        engine::ScaleTo::actionWithDuration(0.1f, 0.9f),
        engine::ScaleTo::actionWithDuration(0.1f, 1.0f));
    grow->setTag(showActionTag);
    _bg->runAction(grow);
    engine::Point centre
        = Utilities::isiPad() ? engine::Point {512, 384} : engine::Point {240, 160};
    // Moving is a separate action so that it runs alongside the scaling. Both wait 0.2 s; the
    // panel reaches the centre at 0.4 s, at its largest, and settles to scale 1 at 0.6 s.
    _bg->runAction(engine::Sequence::actions(engine::DelayTime::actionWithDuration(0.2f),
        engine::MoveTo::actionWithDuration(0.2f, centre)));
    _dim->runAction(engine::FadeIn::actionWithDuration(0.5f));
    schedule(&CCPurchaseDialog::update);
}

// Nothing in the dialog calls this; a press leaves the closing to the delegate or the owner. A
// second call before the fade has ended starts the closing animation afresh, and the report then
// follows that later fade.
void CCPurchaseDialog::dismissDialog() {
    // Once the delegate has heard of the dismissal the dialog is closed for good.
    if (_dismissReported)
        return;
    // A growing sequence still running would go on setting the scale and position against the
    // shrinking one.
    _bg->stopAllActions();
    // A fade-in still running, or an earlier dismissal's fade-out, would otherwise
    // fight this fade or tell the delegate twice.
    _dim->stopAllActions();
    // No press arrives from here on, so the response reported at the end is the one settled before
    // closing began.
    setIsTouchEnabled(false);
    auto shrink = engine::Sequence::actions(engine::DelayTime::actionWithDuration(0.2f),
        engine::ScaleTo::actionWithDuration(0.1f, 1.2f),
        engine::ScaleTo::actionWithDuration(0.2f, 0.0f));
    shrink->setTag(dismissActionTag);
    _bg->runAction(shrink);
    // Starts back at 0.3 s, after the short swell, and ends at 0.5 s together with the shrinking
    // and the backdrop's fade, so the panel is gone when the delegate is told.
    _bg->runAction(engine::Sequence::actions(engine::DelayTime::actionWithDuration(0.2f),
        engine::DelayTime::actionWithDuration(0.1f),
        engine::MoveTo::actionWithDuration(0.2f, _startPos)));
    // The report hangs on this sequence: if the backdrop's actions are stopped before the fade
    // ends, hideDimBG is not reached through it.
    _dim->runAction(engine::Sequence::actions(engine::FadeOut::actionWithDuration(0.5f),
        engine::CallFunc::actionWithTarget(this, &CCPurchaseDialog::hideDimBG)));
    unschedule(&CCPurchaseDialog::update);
}

// The flag is set before the delegate is called, so a dismissDialog or hideDimBG made from inside
// that call returns without a second report. It is set without a delegate too.
void CCPurchaseDialog::hideDimBG() {
    _dim->setVisible(false);
    // One report per dialog, whoever dismisses it how often: a second "bought"
    // would buy the item twice.
    if (std::exchange(_dismissReported, true))
        return;
    if (_delegate) {
        // The delegate may remove the dialog during the call; this reference keeps the object
        // alive until the call returns.
        base::Ref<CCPurchaseDialog> keep(this);
        base::Ref<base::Dictionary const> item = _config->copy();
        _delegate->purchaseDialogDidDismissWithResponse(*this, resp, std::move(item));
    }
}

void CCPurchaseDialog::update(float) {
    auto const& globals = GameGlobals::shared();
    auto setText = [](engine::Label& label, std::string const& string) {
        // Rendering a label costs a texture upload: only a changed balance is drawn anew.
        if (label.getText() != string)
            label.setString(string);
    };
    setText(*_ppLabel, foundation::format("%d", globals.petPoints));
    setText(*_cashLabel, foundation::format("%d", globals.money));
    // Follows the balance both ways: the button turns white as soon as enough has been added and
    // grey again if the balance falls below the price.
    _buttonOK->setColor(canAfford() ? white : grey);
}

// Goes from the panel's centre to its bottom left corner, then adds the button's place inside the
// panel, taking the panel at scale 1. For a panel of 400 by 280 at (240, 160) and a button of 100
// by 40 at (330, 40), the area starts at (320, 40).
bool CCPurchaseDialog::hitsButton(engine::Sprite const& button, engine::Point point) const {
    auto panel = _bg->contentSize();
    auto size = button.contentSize();
    engine::Rect area {
        {_bg->position().x - panel.width / 2 + button.position().x - size.width / 2,
            _bg->position().y - panel.height / 2 + button.position().y - size.height / 2},
        size};
    return area.contains(point);
}

// The response is stored before the delegate hears of it, so a delegate that reads response() or
// dismisses the dialog at once works with the new choice. The local reference keeps the dialog,
// and with it the button pulsed at the end, alive if the delegate removes it.
void CCPurchaseDialog::accept(int response, engine::Sprite& button) {
    base::Ref<CCPurchaseDialog> keep(this);
    resp = response;
    if (_delegate)
        _delegate->purchaseDialogDidSelectResponse(*this, response, *_config);
    // Without a sound manager the press is still accepted, just silently.
    if (auto* sound = SoundEngine::sharedManager())
        sound->playSoundName("Click");
    pulse(button);
}

bool CCPurchaseDialog::ccTouchesBegan(ui::TouchSet& touches, ui::Event*) {
    auto* touch = touches.anyObject();
    if (!touch)
        return true;
    // hitsButton works in this layer's space, the one the panel's position is given in, so the
    // touch is converted first.
    auto point = convertTouchToNodeSpace(touch);
    if (hitsButton(*_buttonOK, point)) {
        // Affordability is asked again at the press instead of trusting the tint. A press on the
        // grey button ends in this branch and does nothing.
        if (canAfford())
            accept(Buy, *_buttonOK);
    } else if (hitsButton(*_buttonCancel, point)) {
        accept(Cancel, *_buttonCancel);
    } else if (hitsButton(*_buttonPoints, point)) {
        accept(isPetPointPrice() ? GetPetPoints : GetMoney, *_buttonPoints);
    }
    return true;
}

// The logo, buttons and labels are children of the panel and go with it. The members keep their
// references, so the accessors still return the nodes afterwards.
void CCPurchaseDialog::cleanup() {
    removeChild(_dim.get(), engine::Cleanup::Yes);
    removeChild(_bg.get(), engine::Cleanup::Yes);
    Layer::cleanup();
}

}
