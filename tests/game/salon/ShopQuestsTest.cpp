/*
 * Checks the salon's challenges from the text of their conditions to their banners, rewards and
 * return after a restart. A condition is a comma-separated list of clauses, compared with counters
 * in GameGlobals. Counters ending in P hold the earlier figures that the "prev" and "pct" clauses
 * use. The fixture writes the counters, makes "q" the only active challenge and reads the banners
 * from the layer. An update of the active challenges decides from the records which the preceding
 * update stored, so the order and number of updates matter.
 */
#include "SalonDay.hpp"

#include <foundation/Random.hpp>
#include <foundation/UserDefaults.hpp>
#include <game/progression/QuestNotification.hpp>
#include <game/progression/QuestReport.hpp>
#include <game/salon/QBY_Character.hpp>
#include <game/shell/DataConrtoller.hpp>
#include <game/shell/GameGlobals.hpp>
#include <support/LogCapture.hpp>

#include <gtest/gtest.h>

namespace {

using game::GameGlobals;

class ShopQuestsTest : public test::SalonDayTest {
protected:
    // The defaults let a case name just the counters it is about. set() writes every field, so a
    // case cannot inherit a value from the one before it.
    struct Counters {
        int level {1};
        int happy {0}, happyP {0}, angry {0}, angryP {0}, hurry {0}, hurryP {0};
        int income {0}, incomeP {0}, service {0}, serviceP {0}, fast {0};
    };
    static void set(Counters const& c) {
        auto& g = GameGlobals::shared();
        g.shopLevel = c.level;
        g.customerHappyCount = c.happy;
        g.customerHappyCountP = c.happyP;
        g.customerAngryCount = c.angry;
        g.customerAngryCountP = c.angryP;
        g.customerHurryCount = c.hurry;
        g.customerHurryCountP = c.hurryP;
        g.customerIncome = c.income;
        g.customerIncomeP = c.incomeP;
        g.customerService = c.service;
        g.customerServiceP = c.serviceP;
        g.customerFastService = c.fast;
    }
    // Makes the salon's only challenge "q" with this goal and reward, and activates it.
    game::QuestItem* activate(char const* condition, char const* reward) {
        // The list is loaded before the challenge is added, because adding looks it up by id.
        // Clearing the current challenges in between removes the one left by an earlier case.
        auto entry = base::Dictionary::create();
        entry->setObject("prerequisite", "");
        entry->setObject("condition", condition);
        entry->setObject("rewardcode", reward);
        auto list = base::Dictionary::create();
        list->setObject("q", base::Value(entry));
        auto* controller = shop->questController();
        controller->loadQuestList(*list);
        controller->clearCurrentQuests();
        controller->addToCurrentQuestsById("q");
        return controller->getQuestById("q");
    }
    // The banners on the salon's layer, as "complete" or "fail", oldest first.
    std::vector<std::string> banners() const {
        std::vector<std::string> found;
        for (auto const& child : layer->children()) {
            // The layer also holds the rest of the salon, so the cast picks out the banners.
            if (auto* banner = dynamic_cast<game::QuestNotification*>(child.get())) {
                // Every title other than this exact text is returned as "fail".
                found.push_back(
                    banner->info()->getText() == "Challenge Complete" ? "complete" : "fail");
                // Checked here so that each reading of the banners also confirms their place in
                // the drawing order.
                EXPECT_EQ(banner->zOrder(), 10000);
            }
        }
        return found;
    }
};

// All clauses must hold, while empty and unknown ones count as met. Goals such as lvl, service and
// previncome are inclusive. The limits for angry and hurry are exclusive: 2 angry customers break
// maxangry:2 but satisfy maxangry:3. A percentage is taken of the earlier figures and rounded:
// fastpct:50 of 5 services is 2.5, so 3 are needed. happypct:50 of 6 happy and 4 angry customers
// needs 5. Without earlier figures happypct, fastpct and incomepct are not met, however good today
// is.
TEST_F(ShopQuestsTest, ConditionGrammar) {
    struct Case {
        char const* condition;
        Counters counters;
        bool met;
    } const cases[] = {
        {"", {}, true},
        {",", {}, true},
        {"mystery", {}, true},
        {"lvl:3,maxangry:2", {.level = 3, .angry = 2}, false},
        {"lvl:3,maxangry:3", {.level = 3, .angry = 2}, true},
        {"lvl:4", {.level = 3}, false},
        {"happypct:50", {.happy = 5, .happyP = 6, .angryP = 4}, true},
        {"happypct:50", {.happy = 4, .happyP = 6, .angryP = 4}, false},
        {"happypct:50", {.happy = 5}, false},
        {"fastpct:50", {.serviceP = 5, .fast = 3}, true},
        {"fastpct:50", {.serviceP = 5, .fast = 2}, false},
        {"fastpct:50", {.fast = 3}, false},
        // round(0.4) = 0: nobody can be below it, as the progress record shows.
        {"angrypct:10", {.happyP = 2, .angryP = 2}, false},
        {"angrypct:50", {.happyP = 2, .angry = 2, .angryP = 2}, false},
        {"angrypct:50", {.happyP = 4, .angry = 1, .angryP = 2}, true},
        {"hurrypct:50", {.happyP = 4, .angryP = 2, .hurry = 2}, true},
        {"incomepct:50", {.income = 50, .incomeP = 100}, true},
        {"incomepct:50", {.income = 49, .incomeP = 100}, false},
        {"incomepct:50", {.income = 49}, false},
        {"previncome:100", {.incomeP = 100}, true},
        {"service:3,prevservice:2", {.service = 3, .serviceP = 2}, true},
        {"service:3,prevservice:2", {.service = 3, .serviceP = 1}, false},
        {"maxhurry:1", {.hurry = 1}, false},
        {"prevhappypct:50", {.happyP = 2, .angryP = 2}, true},
        {"service:x", {}, true},
    };
    // In the last row the goal "x" is not a number, and the clause holds with service at 0, just
    // as a goal of 0 would.
    for (auto const& c : cases) {
        set(c.counters);
        EXPECT_EQ(shop->questConditionFinished(c.condition), c.met) << c.condition;
    }
}

TEST_F(ShopQuestsTest, ProgressRecordsAgreeWithTheTest) {
    set({.happyP = 2, .angry = 0, .angryP = 2});
    // There is one record for each clause, in the order of the text, including clauses that have
    // nothing to display.
    auto records
        = shop->questConditionState("angrypct:10,service:4,lvl:2,prevservice:1,maxhurry:3");
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].condition, "angrypct");
    // 10 percent of 2 + 2 earlier customers is 0.4, which rounds to 0. The count must stay below
    // the goal, and 0 is not below 0, so the clause has failed before anybody came.
    EXPECT_EQ(records[0].maxprogress, 0);
    EXPECT_FALSE(records[0].complete);
    EXPECT_TRUE(records[0].fail);
    EXPECT_TRUE(records[0].reportFail);
    EXPECT_EQ(records[0].customdata, "Finish with < 0 angry customers (0/0)");
    EXPECT_FALSE(shop->questConditionFinished("angrypct:10"));
    EXPECT_EQ(records[1].customdata, "Successfully serve 4 times (0/4)");
    // reportComplete tells whether reaching the goal is announced, not whether it has been
    // reached: here it is set at 0 of 4.
    EXPECT_TRUE(records[1].reportComplete);
    EXPECT_EQ(records[2].progress, 1);
    EXPECT_EQ(records[2].maxprogress, 2);
    EXPECT_FALSE(records[2].complete);
    // No record for the keys the report does not show.
    EXPECT_EQ(records[3].customdata, "");
    // An upper limit is complete from the start, as 0 is below 3, and stays so until the count
    // reaches it.
    EXPECT_TRUE(records[4].complete);
    EXPECT_EQ(records[4].customdata, "Finish with < 3 impatient customers (0/3)");

    set({.serviceP = 5, .fast = 2});
    auto fast = shop->questConditionState("fastpct:50");
    // The displayed goal is rounded like the tested one: 2.5 becomes 3, so 2 fast services are not
    // enough.
    EXPECT_EQ(fast[0].maxprogress, 3);
    EXPECT_FALSE(fast[0].complete);
    EXPECT_EQ(fast[0].customdata, "Get tipped for fast service 3 times (2/3)");
    set({.happy = 5, .happyP = 6, .angryP = 4});
    auto happy = shop->questConditionState("happypct:50");
    EXPECT_TRUE(happy[0].complete);
    set({});
    // With all counts at 0 the progress would equal a goal of 0. The clause stays incomplete all
    // the same, because there are no earlier customers to compare with.
    EXPECT_FALSE(shop->questConditionState("happypct:50")[0].complete);
}

TEST_F(ShopQuestsTest, RewardsAreHandedOut) {
    load();
    auto& globals = GameGlobals::shared();
    globals.money = 0;
    globals.petPoints = 0;
    globals.customerIncome = 7;
    auto quest = game::QuestItem::create();
    quest->setQuest_id("Q1");
    // One code string with several rewards: "tip" has no amount and "bogus" is not a known name.
    // Neither may stop the others from being paid.
    quest->setRewardcode("coin:100,pp:2,tok:1,wild:3,tip,bogus:9");
    shop->markQuestComplete(*quest);
    EXPECT_EQ(globals.money, 100);
    // A reward raises the money but not the income from customers. Otherwise it would count
    // towards incomepct goals.
    EXPECT_EQ(globals.customerIncome, 7);
    EXPECT_EQ(globals.petPoints, 2);
    EXPECT_EQ(foundation::UserDefaults::standardUserDefaults().integerForKey("credit"), 1);
    EXPECT_EQ(hud->items["WildcardBonus"], 3);
    EXPECT_EQ(hud->items["IncomeBonus"], 0);
    // Uses count() because reading a missing key with [] would create it.
    EXPECT_EQ(hud->items.count("bogus"), 0u);
}

// An update judges the records stored by the update before it and then stores fresh ones, so a
// banner comes one update after the counters change. Take service:3: the first update stores 2,
// the second still reads 2 and stores 3, the third reads 3 and announces. Only a first update,
// with nothing stored, judges its own fresh records.
TEST_F(ShopQuestsTest, BannerDecisionsReadThePreviousUpdate) {
    load();
    // The banners of a step are all those on the layer at that moment, not just the new ones. A
    // single "complete" in two successive steps therefore means that the second update announced
    // nothing.
    struct Step {
        Counters counters;
        std::vector<std::string> banners;
    };
    struct Case {
        char const* condition;
        std::vector<Step> steps;
    };
    std::vector<std::string> const none;
    std::vector<std::string> const complete {"complete"};
    std::vector<std::string> const fail {"fail"};
    // In the last case half of 4 services is 2. The second step reaches it, but the stored record
    // still says 1, so the banner waits for the third step.
    Case const cases[] = {
        // Met at the second update: announced at the third, once.
        {"service:3",
            {{{.service = 2}, none}, {{.service = 3}, none}, {{.service = 3}, complete},
                {{.service = 4}, complete}}},
        // Met at the first update: nothing was stored before, so the fresh records count.
        {"service:3", {{{.service = 5}, complete}, {{.service = 5}, complete}}},
        // The third angry customer fails it one update later, and it is never met.
        {"maxangry:3",
            {{{.angry = 0}, none}, {{.angry = 2}, none}, {{.angry = 3}, none}, {{.angry = 3}, fail},
                {{.angry = 4}, fail}}},
        // A clause that is not announced on completion keeps the banner back.
        {"service:3,lvl:1", {{{.service = 3}, none}, {{.service = 3}, none}}},
        // Every clause must be met and announced.
        {"incomepct:50,fastpct:50",
            {{{.income = 60, .incomeP = 100, .serviceP = 4, .fast = 1}, none},
                {{.income = 60, .incomeP = 100, .serviceP = 4, .fast = 2}, none},
                {{.income = 60, .incomeP = 100, .serviceP = 4, .fast = 2}, complete}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.condition);
        activate(c.condition, "coin:1");
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            set(c.steps[i].counters);
            shop->updateActiveQuests();
            EXPECT_EQ(banners(), c.steps[i].banners);
        }
        // Also clears the layer for the next case, whose steps compare the full list of banners.
        framesFor(3);
        EXPECT_TRUE(banners().empty()) << "a banner leaves after 2.5 s";
    }
}

TEST_F(ShopQuestsTest, TheThirdAngryCustomerFailsTheChallengeAtTheNextUpdate) {
    load();
    // Has to exist before the updates below, since it is searched for the messages they log.
    test::LogCapture log;
    activate("maxangry:3", "pp:1");
    for (int i = 0; i < 3; ++i) {
        // A customer walks out angry: counted, then the angry face updates the challenges.
        auto pair = makePair();
        // The count is raised before the emotion is shown, so the update triggered by showEmotion
        // already stores the new number. The third time it stores 3 but still judges the stored 2,
        // which is below the limit, and no banner appears.
        GameGlobals::shared().customerAngryCount += 1;
        pair.customer->showEmotion(1);
        EXPECT_TRUE(banners().empty());
    }
    // The next reaction or bubble press.
    shop->updateActiveQuests();
    EXPECT_EQ(banners(), (std::vector<std::string> {"fail"}));
    EXPECT_TRUE(log.contains("Quest ID:q Failed"));
    // The challenge may be logged as failed only. Its clause held for the first two customers, and
    // that must not be taken for completion.
    EXPECT_FALSE(log.contains("Completed"));
}

TEST_F(ShopQuestsTest, AThreeClauseChallengeIsReportedAsItsRewardSays) {
    load();
    auto& globals = GameGlobals::shared();
    globals.petPoints = 0;
    // Both shown clauses hold; the level does not.
    set({.level = 2, .service = 5});
    // With service at 5 and no angry customers the first two clauses hold, while level 2 misses
    // lvl:9. The reward must depend on all three, although the level is not shown to the player.
    auto* quest = activate("service:3,maxangry:3,lvl:9", "pp:5");
    shop->questController()->markCompletedQuests();
    EXPECT_EQ(globals.petPoints, 0);
    // The report needs a delegate, but nothing in this test dismisses it, so the listener has
    // nothing to do.
    struct Listener final : game::QuestReportDelegate {
        void didDismissQuestReport(game::QuestReport&) override { }
    } listener;
    auto report = game::QuestReport::initWithQuest(quest, &listener);
    EXPECT_EQ(report->questTitleLabel()->getText(), "Challenge Failed");
    EXPECT_EQ(game::DataConrtoller::getChallengeFailCount(), 1);
    EXPECT_EQ(game::DataConrtoller::getChallengeCompleteCount(), 0);

    set({.level = 9, .service = 5});
    // The earlier call left the challenge open, so once level 9 makes the last clause true the
    // same quest can still be settled and paid.
    shop->questController()->markCompletedQuests();
    EXPECT_EQ(globals.petPoints, 5);
    report = game::QuestReport::initWithQuest(quest, &listener);
    EXPECT_EQ(report->questTitleLabel()->getText(), "Challenge Complete!");
    EXPECT_EQ(game::DataConrtoller::getChallengeCompleteCount(), 1);
    // A second report on the same completed quest must not raise the count again.
    report = game::QuestReport::initWithQuest(quest, &listener);
    EXPECT_EQ(game::DataConrtoller::getChallengeCompleteCount(), 1);
}

TEST_F(ShopQuestsTest, ARestartMidDayBringsTheChallengeBack) {
    load();
    // A fixed seed makes the draw of the challenge repeatable. The id is read back instead of
    // written into the test, so it does not depend on which challenge is drawn.
    foundation::srand48(11);
    ASSERT_TRUE(shop->prepareDailyChallenge());
    auto id = shop->questController()->getActiveQuests().front()->quest_id();
    // Set before saving to show that this flag is not restored: after the reload the challenge
    // counts as not yet announced.
    shop->questController()->getActiveQuests().front()->setNotified(true);
    shop->saveGame();

    // The program leaves the salon and comes back to it.
    shop->cleanup();
    // The globals are renewed after the cleanup and before the load, so the challenge found
    // afterwards has come from the save.
    SetUpGlobalsForReload();
    load();
    ASSERT_TRUE(shop->isDailyChallenge());
    auto active = shop->questController()->getActiveQuests();
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active.front()->quest_id(), id);
    // The delegate is a pointer and has to be attached again after loading. It must be the shop
    // that now holds the challenge.
    EXPECT_EQ(active.front()->questDelegate(), shop.get());
    EXPECT_FALSE(active.front()->notified());
    EXPECT_FALSE(active.front()->marked());

    // With daily challenges off the saved challenge stays saved but does not come back.
    game::DataConrtoller::setDailyChallengeEnabled(false);
    shop->cleanup();
    SetUpGlobalsForReload();
    load();
    EXPECT_FALSE(shop->isDailyChallenge());
    EXPECT_TRUE(foundation::UserDefaults::standardUserDefaults().arrayForKey(
        game::QuestController::activeQuestsKey));
}

}
