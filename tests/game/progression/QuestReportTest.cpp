/*
 * Drives the quest report dialog and the complete and fail banners on the HUD fixture, checking
 * their texts, textures, positions, settlement counts and timing. A test fills the evaluator's
 * tables before it opens a report, because the report's lines are taken from them. The fixture
 * doubles as the report's delegate, so a dismissal ends up in a list the test can count. A report
 * passes from creation through addChild, an opening animation and a press on OK to a closing
 * animation, and nothing moves between those steps until seconds() lets time pass.
 */
#include "interface/HudFixture.hpp"

#include <engine/Label.hpp>
#include <engine/Layer.hpp>
#include <game/progression/QuestController.hpp>
#include <game/progression/QuestNotification.hpp>
#include <game/progression/QuestReport.hpp>
#include <game/shell/DataConrtoller.hpp>
#include <support/LogCapture.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using game::QuestConditionState;
using game::QuestItem;
using game::QuestReport;

// Answers the goals from tables; grants nothing.
class TableEvaluator final : public game::QuestItemProtocol {
public:
    // The whole condition string is the key. A goal of several clauses holds only if exactly that
    // text was put into held, whatever its clause records say.
    bool questConditionFinished(std::string const& condition) override {
        return held.count(condition) != 0;
    }
    // An unknown condition gets an empty list, because operator[] adds one for it. Tests use this
    // for a goal without lines.
    std::vector<QuestConditionState> questConditionState(std::string const& condition) override {
        return records[condition];
    }
    void notifyQuestComplete(QuestItem&) override { }
    void notifyQuestFail(QuestItem&) override { }
    // Keeps the reward code of a won quest, so a test can see both what was paid and how often.
    void markQuestComplete(QuestItem& quest) override { rewarded.push_back(quest.rewardcode()); }

    // Independent of records: a goal's clauses can be on record while the goal itself is not held.
    std::set<std::string> held;
    std::map<std::string, std::vector<QuestConditionState>> records;
    std::vector<std::string> rewarded;
};

// Builds one clause. A failure clause is reported through reportFail and counts as failed once it
// no longer holds: record(false, true, ...) gives fail = true, while record(true, true, ...) gives
// fail = false. A plain clause that is incomplete has fail = false, since it may still be met.
QuestConditionState record(bool complete, bool failureClause, char const* line) {
    QuestConditionState state;
    state.complete = complete;
    state.reportComplete = !failureClause;
    state.reportFail = failureClause;
    state.fail = failureClause && !complete;
    state.customdata = line;
    return state;
}

// Opens reports on the fixture's layer and receives their dismissals. Opening only starts the
// animation, so a test must let time pass before it checks the final scale or opacity.
class QuestReportTest : public test::HudTest, public game::QuestReportDelegate {
protected:
    void didDismissQuestReport(QuestReport& report) override {
        dismissed.push_back(&report);
        // The report has to be off the layer already when its delegate hears of the dismissal.
        EXPECT_FALSE(report.parent());
    }

    // The quest asks the fixture's evaluator about its goal, so the tables must be filled before
    // the report is opened.
    base::Ref<QuestItem> quest(char const* condition, char const* reward) {
        auto item = QuestItem::create();
        item->setQuest_id("q");
        item->setCondition(condition);
        item->setRewardcode(reward);
        item->setQuestDelegate(&evaluator);
        return item;
    }
    base::Ref<QuestReport> open(QuestItem* item) {
        auto report = QuestReport::initWithQuest(item, this);
        layer->addChild(report, 10020);
        return report;
    }
    // A missing label reads as "(none)", which keeps it apart from a label that exists with empty
    // text.
    static std::string text(engine::Label* label) { return label ? label->getText() : "(none)"; }
    // A null sprite counts as not showing the file, so expecting false covers both a missing icon
    // and one with another picture.
    static bool shows(engine::Sprite* sprite, char const* file) {
        return sprite && sprite->texture() == texture(file);
    }

    TableEvaluator evaluator;
    // Pointers are kept to compare identity and count calls. A report dismissed twice would appear
    // twice.
    std::vector<QuestReport*> dismissed;
};

// Crosses three reward codes with three settlement states. The code alone decides the covers: two
// rewards leave both places open, one reward blocks the second place, and none covers the whole
// shelf. The settlement alone decides the title.
TEST_F(QuestReportTest, RewardsAndResultSettledAndUnsettled) {
    evaluator.records["service:3"] = {record(true, false, "Successfully serve 3 times (3/3)")};
    enum class Day { unsettled, won, lost };
    struct Case {
        char const* reward;
        Day day;
        char const* title;
        // At most one of the two covers is expected in a row: a full cover takes the place of the
        // block over the second reward.
        bool coin, petPoints, secondCovered, fullyCovered;
    } const cases[] = {
        {"coin:500,pp:5", Day::unsettled, "Today's Challenge", true, true, false, false},
        {"coin:500,pp:5", Day::won, "Challenge Complete!", true, true, false, false},
        {"coin:500,pp:5", Day::lost, "Challenge Failed", true, true, false, false},
        {"coin:500", Day::unsettled, "Today's Challenge", true, false, true, false},
        {"coin:500", Day::won, "Challenge Complete!", true, false, true, false},
        {"coin:500", Day::lost, "Challenge Failed", true, false, true, false},
        {"", Day::unsettled, "Today's Challenge", false, false, false, true},
        {"", Day::won, "Challenge Complete!", false, false, false, true},
        {"", Day::lost, "Challenge Failed", false, false, false, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.reward) + " " + c.title);
        auto item = quest("service:3", c.reward);
        // The quest is settled before the report is opened, because title and count follow the
        // state found at that time.
        if (c.day == Day::won)
            item->markQuestComplete();
        else if (c.day == Day::lost)
            item->markQuestFail();
        auto report = open(item.get());
        EXPECT_EQ(text(report->questTitleLabel()), c.title);
        EXPECT_EQ(text(report->rewardTitleLabel()), "Reward");
        EXPECT_EQ(text(report->req1Label()), "Successfully serve 3 times (3/3)");
        // One record fills the first line only; the second label is not created at all.
        EXPECT_FALSE(report->req2Label());
        EXPECT_EQ(shows(report->reward1Icon(), "money.png"), c.coin);
        EXPECT_EQ(text(report->reward1QuantityLabel()), c.coin ? "500" : "(none)");
        EXPECT_EQ(shows(report->reward2Icon(), "ppoint.png"), c.petPoints);
        EXPECT_EQ(text(report->reward2QuantityLabel()), c.petPoints ? "5" : "(none)");
        EXPECT_EQ(shows(report->reward2Cover(), "Reward_Block.png"), c.secondCovered);
        EXPECT_EQ(shows(report->rewardFullCover(), "RewardFail.png"), c.fullyCovered);
        // This label comes with the full cover, not with the result: it reads "Challenge Failed"
        // even in the won row that has no reward.
        EXPECT_EQ(text(report->questFailLabel()), c.fullyCovered ? "Challenge Failed" : "(none)");
        if (c.secondCovered) {
            // With the anchor at {0, 0} this position is the block's lower left corner, not its
            // centre.
            EXPECT_EQ(report->reward2Cover()->position(), (engine::Point {247, 76}));
            EXPECT_EQ(report->reward2Cover()->anchorPoint(), (engine::Point {0, 0}));
        }
        if (c.fullyCovered) {
            EXPECT_EQ(report->rewardFullCover()->position(), (engine::Point {24, 73}));
        }
        layer->removeChild(report.get(), engine::Cleanup::Yes);
    }
    // Every settled report counted its own settlement once.
    EXPECT_EQ(game::DataConrtoller::getChallengeCompleteCount(), 3);
    // Three of the nine rows are won and three are lost. The three unsettled ones must add to
    // neither count.
    EXPECT_EQ(game::DataConrtoller::getChallengeFailCount(), 3);
}

// One reward per code, so the first place shows the kind under test. A code without an amount,
// "pow", shows 0. An unknown kind, "gems", and a wrong case, "Coin", count as no reward and bring
// the full cover.
TEST_F(QuestReportTest, RewardKindsTheirIconsAndScales) {
    struct Case {
        char const* reward;
        char const* icon;
        float scale;
        char const* quantity;
    } const cases[] = {
        {"coin:500", "money.png", 1, "500"},
        {"pp:5", "ppoint.png", 1, "5"},
        {"tok:2", "Credits_Icon.png", 0.7f, "2"},
        {"tip:1", "sp_instant2.png", 0.875f, "1"},
        {"wild:3", "sp_wildcard.png", 0.875f, "3"},
        {"pow", "sp_power_up.png", 0.875f, "0"},
        {"gems:9", nullptr, 0, "(none)"},
        {"Coin:5", nullptr, 0, "(none)"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.reward);
        // The temporary reference to the quest ends with this statement, so the checks below run
        // without the test holding the quest.
        auto report = open(quest("service:3", c.reward).get());
        EXPECT_EQ(text(report->reward1QuantityLabel()), c.quantity);
        if (c.icon) {
            // Fatal on purpose, since the next lines dereference the icon. A failure here ends the
            // whole test, not just this row.
            ASSERT_TRUE(shows(report->reward1Icon(), c.icon));
            EXPECT_FLOAT_EQ(report->reward1Icon()->scale(), c.scale);
            EXPECT_EQ(report->reward1Icon()->position(), (engine::Point {70, 94}));
            EXPECT_EQ(report->reward1QuantityLabel()->position(), (engine::Point {200, 94}));
            // Anchored at its right edge, so a longer number grows to the left from x = 200 and
            // stays clear of the second place.
            EXPECT_EQ(report->reward1QuantityLabel()->anchorPoint(), (engine::Point {1, 0.5f}));
            EXPECT_EQ(report->reward1QuantityLabel()->color(), (engine::Color3B {12, 59, 90}));
            EXPECT_TRUE(report->reward2Cover());
        } else {
            EXPECT_FALSE(report->reward1Icon());
            EXPECT_TRUE(report->rewardFullCover());
        }
        layer->removeChild(report.get(), engine::Cleanup::Yes);
    }
}

// A plain clause that is done keeps the neutral icon during the day and gets the complete icon
// only after settlement. A broken failure clause shows the fail icon at once, because it cannot
// recover.
TEST_F(QuestReportTest, StatusIconsFollowTheRecordsAndTheSettlement) {
    // The second clause has complete = false and failureClause = true, so record() marks it as
    // failed.
    evaluator.records["goal"] = {
        record(true, false, "done"), record(false, true, "Finish with < 3 angry customers (3/3)")};
    struct Case {
        char const* what;
        int settle; // 0 unsettled, 1 won, 2 lost
        char const* first;
        char const* second;
    } const cases[] = {
        {"in the day", 0, "MissionIcon.png", "MissionFail.png"},
        {"settled", 2, "MissionComplete.png", "MissionFail.png"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto item = quest("goal", "coin:1");
        if (c.settle == 2)
            item->markQuestFail();
        auto report = open(item.get());
        EXPECT_TRUE(shows(report->req1Icon(), c.first));
        EXPECT_TRUE(shows(report->req2Icon(), c.second));
        float w = report->dialogBG()->contentSize().width;
        EXPECT_EQ(report->req1Label()->position(), (engine::Point {w / 2, 220}));
        EXPECT_EQ(report->req2Label()->position(), (engine::Point {w / 2, 184}));
        // Half the icon's width is added to 28, so with a centred anchor the left edge stays at x
        // = 28 whatever the width of the art.
        EXPECT_EQ(
            report->req1Icon()->position().x, 28 + report->req1Icon()->contentSize().width / 2);
        EXPECT_EQ(report->req2Icon()->position().y, 184);
        layer->removeChild(report.get(), engine::Cleanup::Yes);
    }
    // Nothing plain while nothing has failed.
    evaluator.records["goal"] = {record(false, false, "a"), record(true, true, "b")};
    auto report = open(quest("goal", "").get());
    // Neither clause has failed here: the first is plain and unfinished, and the second is a
    // failure clause that still holds, so its fail is true && !true = false. Both therefore keep
    // the neutral icon.
    EXPECT_TRUE(shows(report->req1Icon(), "MissionIcon.png"));
    EXPECT_TRUE(shows(report->req2Icon(), "MissionIcon.png"));
}

// Runs a goal through the controller rather than through quest(), so that payment and report can
// be compared. Two clauses of three hold, yet a report judging by the two lines it displays would
// wrongly claim success. The verdict has to come from the settlement of the whole goal.
TEST_F(QuestReportTest, AThreeClauseChallengeIsReportedAsItsRewardSays) {
    // The first two clauses hold; the third does not, so the goal is lost and pays nothing.
    evaluator.records["service:3,maxangry:3,lvl:9"]
        = {record(true, false, "one"), record(true, true, "two"), record(false, false, "")};
    auto controller = game::QuestController::init();
    controller->setQuestDelegate(&evaluator);
    auto list = base::Dictionary::create();
    auto entry = base::Dictionary::create();
    entry->setObject("prerequisite", "");
    entry->setObject("condition", "service:3,maxangry:3,lvl:9");
    entry->setObject("rewardcode", "coin:500,pp:5");
    // The key in the list is the id by which the quest is added and looked up below.
    list->setObject("three", base::Value(entry));
    controller->loadQuestList(*list);
    controller->addToCurrentQuestsById("three");
    // The evaluator's held set is still empty, so the settlement finds the goal unfinished and
    // pays nothing.
    controller->markCompletedQuests();
    EXPECT_TRUE(evaluator.rewarded.empty());

    // Must exist before the report is opened, as the warning is logged while the report is being
    // built.
    test::LogCapture log;
    // A raw pointer into the controller's quests. It is used to the end of the test, while the
    // controller is still in scope.
    auto* item = controller->getQuestById("three");
    auto report = open(item);
    EXPECT_TRUE(log.contains(
        "WARNING: more than two quest conditionals detected. Will only display the first two"));
    EXPECT_EQ(text(report->questTitleLabel()), "Challenge Failed");
    EXPECT_EQ(game::DataConrtoller::getChallengeCompleteCount(), 0);
    EXPECT_EQ(game::DataConrtoller::getChallengeFailCount(), 1);
    layer->removeChild(report.get(), engine::Cleanup::Yes);
    // Built again (the player opens it again): counted once.
    report = open(item);
    EXPECT_EQ(game::DataConrtoller::getChallengeFailCount(), 1);
    layer->removeChild(report.get(), engine::Cleanup::Yes);

    // When the whole goal holds, the reward is paid and the report says so.
    evaluator.held.insert("service:3,maxangry:3,lvl:9");
    // The same quest is settled again after it was lost: its condition is now held, so it turns
    // into a win.
    controller->markCompletedQuests();
    // Comparing the whole list also proves that the reward was paid exactly once.
    EXPECT_EQ(evaluator.rewarded, (std::vector<std::string> {"coin:500,pp:5"}));
    report = open(item);
    EXPECT_EQ(text(report->questTitleLabel()), "Challenge Complete!");
    EXPECT_EQ(game::DataConrtoller::getChallengeCompleteCount(), 1);
}

// Follows one report through its life. The opening is finished by 0.7 s; the closing still runs
// 0.4 s after the press and is over by 0.6 s.
TEST_F(QuestReportTest, OpensTakesEveryTouchAndClosesOnOK) {
    evaluator.records["goal"] = {record(false, false, "x")};
    auto report = open(quest("goal", "coin:5,tok:2").get());
    ASSERT_TRUE(report->dialogBG());
    EXPECT_EQ(report->dialogBG()->position(), (engine::Point {240, 160}));
    // No time has passed yet, so these are the starting values of the opening: the dialog has no
    // size and the backdrop is fully transparent.
    EXPECT_EQ(report->dialogBG()->scale(), 0);
    EXPECT_EQ(report->dimBG()->scale(), 2);
    EXPECT_EQ(report->dimBG()->opacity(), 0);
    EXPECT_TRUE(report->dialogBG()->getActionByTag(QuestReport::openingActionTag));
    EXPECT_TRUE(report->isTouchEnabled());
    seconds(0.7f);
    EXPECT_FLOAT_EQ(report->dialogBG()->scale(), 1);
    EXPECT_EQ(report->dimBG()->opacity(), 255);
    float w = report->dialogBG()->contentSize().width;
    EXPECT_EQ(report->buttonOK()->position(), (engine::Point {w / 2, 37}));
    EXPECT_EQ(report->buttonOKLabel()->position(), (engine::Point {w / 2, 37}));
    EXPECT_EQ(text(report->buttonOKLabel()), "OK");
    EXPECT_EQ(report->dimBG()->position(), (engine::Point {240, 160}));
    EXPECT_EQ(report->questTitleLabel()->position(), (engine::Point {w / 2, 257}));
    EXPECT_EQ(report->rewardTitleLabel()->position(), (engine::Point {w / 2, 138}));
    // The second entry of the code, "tok:2", goes to the right-hand place at the same height as
    // the first, y = 94.
    EXPECT_EQ(report->reward2Icon()->position(), (engine::Point {271, 94}));
    EXPECT_EQ(report->reward2QuantityLabel()->position(), (engine::Point {400, 94}));

    // A touch beside the button is taken and does nothing.
    auto ok = report->okButtonRect();
    // Two points above the button's upper edge, to catch a rectangle that reaches too far.
    auto outside = touchAt({ok.midX(), ok.maxY() + 2});
    EXPECT_TRUE(report->ccTouchesBegan(outside, nullptr));
    // Longer than the closing takes, so a close started by mistake would have reached the delegate
    // by now.
    seconds(1);
    EXPECT_TRUE(dismissed.empty());
    EXPECT_EQ(report->parent(), layer.get());

    auto inside = touchAt({ok.midX(), ok.midY()});
    EXPECT_TRUE(report->ccTouchesBegan(inside, nullptr));
    // Touches are switched off when the closing starts, not when it ends. The next call goes
    // straight to the handler, which must cope with a press during the closing by itself.
    EXPECT_FALSE(report->isTouchEnabled());
    EXPECT_TRUE(report->dialogBG()->getActionByTag(QuestReport::closingActionTag));
    // A second press while it closes changes nothing.
    EXPECT_TRUE(report->ccTouchesBegan(inside, nullptr));
    // Together with the 0.2 s below this brackets the end of the closing: not before 0.4 s, but by
    // 0.6 s.
    seconds(0.4f);
    EXPECT_TRUE(dismissed.empty());
    seconds(0.2f);
    ASSERT_EQ(dismissed.size(), 1u);
    EXPECT_EQ(dismissed.front(), report.get());
    EXPECT_FALSE(report->parent());
    EXPECT_FALSE(report->dialogBG()->parent());
    // Waits on, in case the second press had queued a second closing and with it another
    // dismissal.
    seconds(1);
    EXPECT_EQ(dismissed.size(), 1u);
}

// Checks proportions rather than fixed coordinates, since the dialog's final scale here depends on
// the size of its art.
TEST_F(QuestReportTest, OnTheTabletTheReportIsLaidOutAndTakesTouches) {
    // Has to come before the report is opened, so that the report is laid out for the 1024 x 768
    // screen, whose centre is {512, 384}.
    tablet();
    evaluator.records["goal"] = {record(true, false, "x")};
    auto report = open(quest("goal", "coin:5,pp:1").get());
    EXPECT_TRUE(report->isTouchEnabled());
    EXPECT_EQ(report->dialogBG()->position(), (engine::Point {512, 384}));
    seconds(0.7f);
    float s = report->dialogScale();
    EXPECT_FLOAT_EQ(report->dialogBG()->scale(), s);
    // The dialog spans the same share of the screen whatever size its art is drawn at, and
    // its button sits inside it.
    auto dialog = report->dialogBG()->contentSize();
    // The width on the screen is the content width times the scale: 430 * 1.8 = 774 points of the
    // 1024.
    EXPECT_NEAR(dialog.width * s, 430 * 1.8f, 0.5);
    auto button = report->buttonOK()->position();
    EXPECT_GT(button.y, 0);
    // Measured in the dialog's own unscaled units: the button's upper edge stays in the lower half
    // of the dialog.
    EXPECT_LT(button.y + report->buttonOK()->contentSize().height / 2, dialog.height / 2);
    EXPECT_NEAR(button.x, dialog.width / 2, 0.01);
    // The backdrop covers the whole screen.
    auto backdrop = report->dimBG()->contentSize();
    EXPECT_GE(backdrop.width * report->dimBG()->scale(), 1024);
    EXPECT_GE(backdrop.height * report->dimBG()->scale(), 768);
    // The button's rectangle is where the scaled dialog draws it.
    auto ok = report->okButtonRect();
    // Takes the button's centre through the dialog's scale and position. A rectangle computed
    // without the scale would miss this point, and presses would miss the button.
    auto centre = report->dialogBG()->convertToWorldSpace(report->buttonOK()->position());
    EXPECT_NEAR(ok.midX(), centre.x, 0.01);
    EXPECT_NEAR(ok.midY(), centre.y, 0.01);
    auto inside = touchAt({ok.midX(), ok.midY()});
    EXPECT_TRUE(report->ccTouchesBegan(inside, nullptr));
    seconds(0.6f);
    EXPECT_EQ(dismissed.size(), 1u);
}

TEST_F(QuestReportTest, AReportWithoutClauseRecordsShowsNoLines) {
    // No record exists for "nothing", so the evaluator answers with an empty list.
    auto report = open(quest("nothing", "coin:1").get());
    EXPECT_FALSE(report->req1Icon());
    EXPECT_FALSE(report->req1Label());
    EXPECT_EQ(text(report->questTitleLabel()), "Today's Challenge");
    // Without an evaluator the report still opens and closes.
    auto alone = QuestItem::create();
    // The first report is still on the layer and is not pressed, so the single dismissal at the
    // end belongs to this one. The press comes before any time has passed, which shows that OK
    // also works during the opening.
    auto second = open(alone.get());
    auto ok = second->okButtonRect();
    auto inside = touchAt({ok.midX(), ok.midY()});
    second->ccTouchesBegan(inside, nullptr);
    seconds(0.6f);
    EXPECT_EQ(dismissed.size(), 1u);
}

// The bar slides up within 0.3 s, is still there at 2.3 s and has left by 2.6 s. Both kinds of
// banner keep the same timing and differ in their text.
TEST_F(QuestReportTest, TheBannerSlidesUpForTwoAndAHalfSecondsAndLeaves) {
    for (bool complete : {true, false}) {
        SCOPED_TRACE(complete);
        auto banner = complete ? game::QuestNotification::initComplete()
                               : game::QuestNotification::initFail();
        layer->addChild(banner, 10000);
        auto* bar = banner->bar();
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->texture(), texture("ChallengaAchieved_PopUp.png"));
        EXPECT_EQ(bar->anchorPoint(), (engine::Point {0.5f, 0}));
        float height = bar->contentSize().height;
        // Anchored at its lower edge and placed one height below zero, the bar starts just under
        // the screen. It has arrived when y is 0.
        EXPECT_EQ(bar->position(), (engine::Point {240, -height}));
        EXPECT_EQ(text(banner->info()), complete ? "Challenge Complete" : "Challenge Failed");
        EXPECT_EQ(
            banner->info()->position(), (engine::Point {bar->contentSize().width / 2, height / 2}));
        seconds(0.3f);
        EXPECT_NEAR(bar->position().y, 0, 0.01);
        seconds(2);
        EXPECT_EQ(banner->parent(), layer.get());
        seconds(0.3f);
        // The banner takes itself off the layer. The test's own reference keeps it alive, so it
        // can still be asked for its parent and its bar.
        EXPECT_FALSE(banner->parent());
        EXPECT_FALSE(banner->bar());
    }
}

// Reads the same screen point with and without the block, because positions alone do not prove
// which sprite is drawn on top.
TEST_F(QuestReportTest, TheCoversAreDrawnOverTheRewardShelf) {
    auto draw = [this] {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        // Blending for colours already multiplied by their alpha: the source is added as it is,
        // and what lies below is weakened by 1 - alpha.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        layer->visit();
        glDisable(GL_BLEND);
        // Waits until the drawing is complete before pixel() reads the result.
        glFinish();
    };
    // A point of the second reward place between the lock and the number, in the scene.
    auto secondPlace = [](QuestReport& report) {
        // Counted from the block's lower left corner at {247, 76}, this gives {367, 96} in the
        // dialog.
        return report.dialogBG()->convertToWorldSpace({247 + 120, 76 + 20});
    };
    auto both = open(quest("goal", "coin:500,pp:5").get());
    // The dialog opens from scale 0, at which every point of it falls on one spot. The conversion
    // below is only useful after the opening.
    seconds(0.7f);
    auto at = secondPlace(*both);
    draw();
    auto open_ = pixel(int(at.x), int(at.y));
    // Must be gone before the next report is drawn, or both would be in the picture.
    layer->removeChild(both.get(), engine::Cleanup::Yes);

    auto one = open(quest("goal", "coin:500").get());
    seconds(0.7f);
    draw();
    auto covered = pixel(int(at.x), int(at.y));
    // The block is grey: its channels close together, unlike the honey shelf under it.
    EXPECT_LT(std::abs(int(covered.r) - int(covered.b)), 40);
    // Guards the check above: without the block the point is clearly coloured, so the small
    // difference there is due to the cover and not to a point that missed the shelf.
    EXPECT_GT(std::abs(int(open_.r) - int(open_.b)), 40);
}

}
