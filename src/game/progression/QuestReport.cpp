/*
 * Shows a challenge as a modal dialog whose content is fixed when it is made. initWithQuest
 * evaluates the goal afresh, build turns the records, the settled result and the reward code into
 * sprites and labels, layout places them in the phone art's units times artScale_, and show starts
 * the opening. A touch on OK leads to dismiss, whose closing animation ends in destroy, which
 * leaves the scene and then tells the delegate. Pieces whose art is missing stay null, and the
 * later steps skip them.
 */
#include <game/progression/QuestReport.hpp>

#include <engine/CompositeAction.hpp>
#include <engine/InstantAction.hpp>
#include <engine/IntervalAction.hpp>
#include <foundation/Bundle.hpp>
#include <foundation/Format.hpp>
#include <game/progression/QuestClause.hpp>
#include <game/shell/DataConrtoller.hpp>
#include <game/shell/SoundEngine.hpp>
#include <game/shell/Utilities.hpp>

namespace game {

namespace {

constexpr char const* plainFont = "Helvetica";
constexpr char const* boldFont = "Helvetica-Bold";
constexpr engine::Color3B quantityColour {12, 59, 90};
constexpr engine::Color3B failColour {76, 199, 240};

// The dialog's children, all in the dialog's own space.
enum Layer { icons = 1, lines = 2, covers = 3, coverLines = 4 };

// The tablet shows the phone's dialog larger, in the middle of its screen.
constexpr float tabletDialogScale = 1.8f;
// The width of the phone's dialog art, for which the contents' places are given.
constexpr float phoneDialogWidth = 430;

void playSound(char const* name) {
    if (auto* engine = SoundEngine::sharedManager())
        engine->playSoundName(name);
}

engine::Point screenCentre() {
    return Utilities::isiPad() ? engine::Point {512, 384} : engine::Point {240, 160};
}

}

// Keys match exactly; none makes addReward leave the place empty, which in turn decides the covers
// in build.
std::optional<QuestReport::RewardIcon> QuestReport::rewardIcon(std::string const& kind) {
    if (kind == "coin")
        return RewardIcon {"money.png", 1};
    if (kind == "pp")
        return RewardIcon {"ppoint.png", 1};
    if (kind == "tok")
        return RewardIcon {"Credits_Icon.png", 0.7f};
    if (kind == "tip")
        return RewardIcon {"sp_instant2.png", 0.875f};
    if (kind == "wild")
        return RewardIcon {"sp_wildcard.png", 0.875f};
    if (kind == "pow")
        return RewardIcon {"sp_power_up.png", 0.875f};
    return std::nullopt;
}

base::Ref<QuestReport> QuestReport::initWithQuest(QuestItem* quest, QuestReportDelegate* delegate) {
    auto report = base::make<QuestReport>();
    report->_delegate = delegate;
    report->quest_ = base::Ref<QuestItem>(quest);
    // The order matters: layout needs the pieces and artScale_ from build, and show animates from
    // the zero scale and zero opacity that layout sets.
    report->build();
    report->layout();
    report->show();
    return report;
}

engine::Sprite* QuestReport::addSprite(base::Ref<engine::Sprite>& field, char const* file, int z) {
    // The field stays null when the art can't be loaded, and callers test for that.
    field = engine::Sprite::spriteWithFile(file);
    if (field && _dialogBG)
        _dialogBG->addChild(field, z);
    return field.get();
}

engine::Label* QuestReport::addLabel(
    base::Ref<engine::Label>& field, std::string const& text, char const* font, float size, int z) {
    // The font size is given for the phone's art and grows with artScale_, so build must set the
    // scale before the first label.
    field = engine::Label::labelWithString(text, font, size * artScale_);
    if (_dialogBG)
        _dialogBG->addChild(field, z);
    return field.get();
}

void QuestReport::build() {
    std::vector<QuestConditionState> records;
    if (quest_) {
        // The fresh records are also stored in the item, so its next notification judges by them.
        quest_->setCurrentState(quest_->checkConditionState());
        if (quest_->currentState())
            records = *quest_->currentState();
    }
    if (records.size() > 2)
        foundation::log(
            "WARNING: more than two quest conditionals detected. Will only display the first two");

    _dimBG = engine::Sprite::spriteWithFile("shopBG.png");
    if (_dimBG)
        addChild(_dimBG, 0);
    _dialogBG = engine::Sprite::spriteWithFile("Challeng_BG.png");
    if (!_dialogBG)
        return;
    addChild(_dialogBG, 1);
    // Art 860 wide gives 2, so a 26 point title is made at 52. A zero width keeps the scale at 1.
    if (float width = _dialogBG->contentSize().width; width > 0)
        artScale_ = width / phoneDialogWidth;

    addLabel(_questTitleLabel, "Today's Challenge", boldFont, 26, lines);
    // The titles and the clause lines keep the labels' white; only the reward numbers are
    // dark, on the dialog's light reward shelf.
    addLabel(_rewardTitleLabel, "Reward", boldFont, 24, lines);

    if (!records.empty())
        addClause(records[0], _req1Icon, _req1Label);
    if (records.size() > 1)
        addClause(records[1], _req2Icon, _req2Label);

    // The title follows the result stored at settlement, while the clause icons follow the records
    // just taken, so the two can differ if the game has moved on since.
    if (quest_ && quest_->marked()) {
        // The settled result of the whole goal: the one that granted the reward or not.
        bool won = quest_->completed();
        _questTitleLabel->setString(won ? "Challenge Complete!" : "Challenge Failed");
        playSound(won ? "ChallengeSuccess" : "ChallengeFail");
        if (quest_->takeResultToCount()) {
            if (won)
                DataConrtoller::logChallengeComplete();
            else
                DataConrtoller::logChallengeFailed();
        }
    }

    // The first clause is read without asking for the size, so parseList has to return at least
    // one even for an empty code.
    auto rewards = QuestClause::parseList(quest_ ? quest_->rewardcode() : std::string());
    // Two places; further clauses are not shown.
    addReward(rewards[0], _reward1Icon, _reward1QuantityLabel);
    if (rewards.size() > 1)
        addReward(rewards[1], _reward2Icon, _reward2QuantityLabel);
    // The covers go by the icons that were really made, not by the number of clauses: an unknown
    // kind or missing art counts as no reward. One icon in the first place gets the half cover,
    // none gets the full one.
    if (_reward1Icon && !_reward2Icon) {
        addSprite(_reward2Cover, "Reward_Block.png", covers);
    } else if (!_reward1Icon && !_reward2Icon) {
        addSprite(_rewardFullCover, "RewardFail.png", covers);
        addLabel(_questFailLabel, "Challenge Failed", plainFont, 24, coverLines);
        _questFailLabel->setColor(failColour);
    }

    addSprite(_buttonOK, "btn_BG.png", icons);
    addLabel(_buttonOKLabel, foundation::Bundle::mainBundle().localizedString("BUTTON_OK"),
        plainFont, 28, lines);
}

void QuestReport::addClause(QuestConditionState const& record, base::Ref<engine::Sprite>& icon,
    base::Ref<engine::Label>& line) {
    // Before settlement a clause that already holds keeps the neutral icon, and only a failed one
    // changes it. After settlement each clause is either complete or failed.
    char const* file = "MissionIcon.png";
    if (quest_ && quest_->marked())
        file = record.complete ? "MissionComplete.png" : "MissionFail.png";
    else if (record.fail)
        file = "MissionFail.png";
    addSprite(icon, file, icons);
    addLabel(line, record.customdata, plainFont, 16, lines);
}

void QuestReport::addReward(QuestClause const& clause, base::Ref<engine::Sprite>& icon,
    base::Ref<engine::Label>& quantity) {
    auto kind = rewardIcon(clause.key);
    if (!kind)
        return;
    // The number is added only beside an icon, so a quantity never stands alone.
    if (!addSprite(icon, kind->file, icons))
        return;
    icon->setScale(kind->scale);
    addLabel(quantity, foundation::format("%d", clause.value), plainFont, 24, lines);
    quantity->setColor(quantityColour);
}

float QuestReport::dialogScale() const {
    // Dividing by artScale_ cancels the size of the art: drawn at twice the phone's size it rests
    // at 1.8 / 2 = 0.9, so 860 x 0.9 = 774 points, the same as 430 x 1.8.
    return Utilities::isiPad() ? tabletDialogScale / artScale_ : 1.0f;
}

void QuestReport::layout() {
    auto centre = screenCentre();
    if (_dimBG) {
        _dimBG->setPosition(centre);
        // Twice the phone's screen, so that the backdrop covers it whatever the dialog does;
        // the tablet's wider screen in the same proportion.
        _dimBG->setScale(Utilities::isiPad() ? float(2 * Utilities::padWidthScale) : 2);
        // The backdrop starts clear for the fade in show.
        _dimBG->setOpacity(0);
    }
    if (!_dialogBG) {
        setIsTouchEnabled(true);
        return;
    }
    _dialogBG->setPosition(centre);
    // Keeps the dialog unseen during the 0.2 s delay that begins the opening.
    _dialogBG->setScale(0);
    // Places are given for the phone's art, and grow with the tablet's.
    float k = artScale_;
    // The width goes back to the phone's units because place multiplies by k again: art 860 wide
    // gives w = 430, and w / 2 = 215 lands at 430, its middle.
    float w = _dialogBG->contentSize().width / k;
    auto place = [k](engine::SceneNode* node, engine::Point at) {
        if (node)
            node->setPosition({at.x * k, at.y * k});
    };
    // Lines the icons up by their left edge, 28 units in. The icon's own width is already in the
    // art's size, so it isn't multiplied by k.
    auto placeIcon = [k](engine::Sprite* icon, float y) {
        if (icon)
            icon->setPosition({28 * k + icon->contentSize().width / 2, y * k});
    };
    place(_questTitleLabel.get(), {w / 2, 257});
    place(_rewardTitleLabel.get(), {w / 2, 138});
    placeIcon(_req1Icon.get(), 220);
    place(_req1Label.get(), {w / 2, 220});
    placeIcon(_req2Icon.get(), 184);
    place(_req2Label.get(), {w / 2, 184});
    place(_reward1Icon.get(), {70, 94});
    place(_reward2Icon.get(), {271, 94});
    // Anchored at the right edge, so longer numbers grow to the left, towards their icon.
    for (auto* quantity : {_reward1QuantityLabel.get(), _reward2QuantityLabel.get()}) {
        if (quantity)
            quantity->setAnchorPoint({1, 0.5f});
    }
    place(_reward1QuantityLabel.get(), {200, 94});
    place(_reward2QuantityLabel.get(), {400, 94});
    // Covers are placed by their lower left corner.
    for (auto* cover : {_reward2Cover.get(), _rewardFullCover.get()}) {
        if (cover)
            cover->setAnchorPoint({0, 0});
    }
    place(_reward2Cover.get(), {247, 76});
    place(_rewardFullCover.get(), {24, 73});
    place(_questFailLabel.get(), {w / 2, 94});
    place(_buttonOK.get(), {w / 2, 37});
    place(_buttonOKLabel.get(), {w / 2, 37});
    setIsTouchEnabled(true);
}

void QuestReport::show() {
    if (_dialogBG) {
        float s = dialogScale();
        // Overshoots, dips and settles in 0.6 s with the delay. At a resting scale of 0.9 the
        // steps are 1.08, 0.81 and 0.9.
        auto opening = engine::Sequence::actions(engine::DelayTime::actionWithDuration(0.2f),
            engine::ScaleTo::actionWithDuration(0.2f, 1.2f * s),
            engine::ScaleTo::actionWithDuration(0.1f, 0.9f * s),
            engine::ScaleTo::actionWithDuration(0.1f, s));
        opening->setTag(openingActionTag);
        _dialogBG->runAction(opening);
    }
    if (_dimBG)
        _dimBG->runAction(engine::FadeIn::actionWithDuration(0.5f));
}

// Uses the resting scale rather than the current one, so the button's area is the same while the
// dialog still pops in.
engine::Rect QuestReport::okButtonRect() const {
    if (!_dialogBG || !_buttonOK)
        return {};
    float s = dialogScale();
    auto dialog = _dialogBG->position();
    auto dialogSize = _dialogBG->contentSize();
    auto button = _buttonOK->position();
    auto size = _buttonOK->contentSize();
    // The button's place counts from the dialog's lower left corner, but the dialog scales about
    // its centre. Half the dialog's size is therefore taken off before scaling: on the phone, 240
    // + (215 - 215) x 1 puts the button's middle at x 240.
    return {{dialog.x + (-dialogSize.width / 2 + button.x - size.width / 2) * s,
                dialog.y + (-dialogSize.height / 2 + button.y - size.height / 2) * s},
        {size.width * s, size.height * s}};
}

bool QuestReport::ccTouchesBegan(ui::TouchSet& touches, ui::Event*) {
    auto* touch = touches.anyObject();
    if (touch && !dismissing_ && okButtonRect().contains(convertTouchToNodeSpace(touch)))
        dismiss();
    return true;
}

void QuestReport::dismiss() {
    if (dismissing_)
        return;
    dismissing_ = true;
    setIsTouchEnabled(false);
    if (_dialogBG) {
        // An opening still running would otherwise go on setting the scale against the closing.
        _dialogBG->stopAllActions();
        auto closing = engine::Sequence::actions(engine::DelayTime::actionWithDuration(0.2f),
            engine::ScaleTo::actionWithDuration(0.1f, 1.2f * dialogScale()),
            engine::ScaleTo::actionWithDuration(0.2f, 0));
        closing->setTag(closingActionTag);
        _dialogBG->runAction(closing);
    }
    // The closing lasts 0.2 + 0.1 + 0.2 = 0.5 s, as long as the fade, so destroy comes when both
    // are done. Without a backdrop the layer waits out the same time itself.
    auto end = engine::CallFunc::actionWithTarget(this, &QuestReport::destroy);
    if (_dimBG) {
        _dimBG->stopAllActions();
        _dimBG->runAction(
            engine::Sequence::actions(engine::FadeOut::actionWithDuration(0.5f), end));
    } else {
        runAction(engine::Sequence::actions(engine::DelayTime::actionWithDuration(0.5f), end));
    }
}

void QuestReport::destroy() {
    // Leaving the parent may drop the last outside reference; this one keeps the report alive for
    // the call to the delegate.
    base::Ref<QuestReport> self(this);
    if (auto* from = parent())
        from->removeChild(this, engine::Cleanup::Yes);
    if (auto* delegate = _delegate) {
        // Cleared before the call, so a second destroy, even from inside the delegate, tells
        // nobody again.
        _delegate = nullptr;
        delegate->didDismissQuestReport(*this);
    }
}

void QuestReport::cleanup() {
    if (_dialogBG) {
        // The contents are children of the dialog, not of the layer, so they are taken off there
        // first.
        _dialogBG->removeAllChildrenWithCleanup(engine::Cleanup::Yes);
        removeChild(_dialogBG.get(), engine::Cleanup::Yes);
    }
    if (_dimBG)
        removeChild(_dimBG.get(), engine::Cleanup::Yes);
    Layer::cleanup();
}

}
