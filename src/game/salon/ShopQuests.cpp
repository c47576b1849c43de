// The salon's answers to the daily challenges: condition tests, progress records,
// rewards and notifications.

#include <foundation/UserDefaults.hpp>
#include <game/progression/QuestClause.hpp>
#include <game/progression/QuestNotification.hpp>
#include <game/salon/Shop.hpp>
#include <game/salon/ShopSupport.hpp>
#include <game/shell/Balance.hpp>
#include <game/shell/DataConrtoller.hpp>

#include <cmath>

namespace game {

using namespace shop_support;

namespace {

// The target of a percentage term over the customers of the previous period. The
// rounded target is used by the test and the progress record alike, so a condition
// shown as not complete is never counted as met.
double roundedShare(double p, int base) {
    // The half-way case goes up: 25% of 10 is 2.5, so the target is 3. A base of 0 gives a target
    // of 0, which a goal would meet at once, so the callers test the base separately.
    return std::round(p * double(base));
}

// Above the salon's characters and furniture.
constexpr int questBannerZ = 10000;

}

// Folds the list into one answer: each term has to hold. A key without a branch leaves its term
// holding, and an empty list gives true. The method only reads the counters, so it can be called
// at any time without disturbing progress.
bool Shop::questConditionFinished(std::string const& condition) {
    auto const& g = GameGlobals::shared();
    bool met = true;
    int totalP = g.customerHappyCountP + g.customerAngryCountP;
    for (auto const& term : QuestClause::parseList(condition)) {
        int n = term.value;
        // The percentage as a fraction, 80 becoming 0.8. Only the keys that end in "pct" use it;
        // the others compare with n itself.
        double p = double(n) / 100;
        bool holds = true;
        auto const& key = term.key;
        if (key == "lvl") {
            holds = g.shopLevel >= n;
        } else if (key == "maxangry") {
            // The limit itself is already too many: with n = 3, two angry customers pass and the
            // third breaks the term.
            holds = g.customerAngryCount < n;
        } else if (key == "maxhurry") {
            holds = g.customerHurryCount < n;
        } else if (key == "fastpct") {
            // The base is tested first because a period without service would give a target of 0,
            // which a count of 0 reaches. With 50% of 7 the target is 3.5 rounded to 4, so three
            // fast services are not enough.
            holds = g.customerServiceP != 0
                && double(g.customerFastService) >= roundedShare(p, g.customerServiceP);
        } else if (key == "service") {
            holds = g.customerService >= n;
        } else if (key == "prevservice") {
            holds = g.customerServiceP >= n;
        } else if (key == "happypct" || key == "prevhappypct") {
            // Both keys measure against the previous period's total and differ only in whose happy
            // count they compare. The target stays unrounded here: 30% of 11 is 3.3, so four happy
            // customers are needed, where a rounded target would accept three.
            double target = p * double(totalP);
            int count = key == "happypct" ? g.customerHappyCount : g.customerHappyCountP;
            holds = totalP != 0 && target != 0 && double(count) >= target;
        } else if (key == "angrypct" || key == "hurrypct") {
            // A ceiling, so the count must stay below the rounded share: 20% of 12 is 2.4, the
            // target is 2, one customer passes and two do not. If the share rounds to 0, a count
            // of 0 does not pass either.
            double target = roundedShare(p, totalP);
            int count = key == "angrypct" ? g.customerAngryCount : g.customerHurryCount;
            holds = totalP != 0 && p * double(totalP) != 0 && double(count) < target;
        } else if (key == "incomepct") {
            // Income is compared without rounding, and a previous income of 0 can never satisfy
            // the term. At 90% of 500 the term holds from 450 on.
            holds = g.customerIncomeP != 0
                && double(g.customerIncome) >= p * double(g.customerIncomeP);
        } else if (key == "previncome") {
            holds = g.customerIncomeP != 0 && g.customerIncomeP >= n;
        }
        met = met && holds;
    }
    return met;
}

// Gives one record per term, in list order, so a record's index is also its term's index. Nothing
// is combined here, in contrast to questConditionFinished. A key without a branch still adds a
// record, which then carries the key and otherwise default values.
std::vector<QuestConditionState> Shop::questConditionState(std::string const& condition) {
    auto const& g = GameGlobals::shared();
    int totalP = g.customerHappyCountP + g.customerAngryCountP;
    std::vector<QuestConditionState> records;
    for (auto const& term : QuestClause::parseList(condition)) {
        QuestConditionState state;
        state.condition = term.key;
        int n = term.value;
        double p = double(n) / 100;
        // The target fills the first and last places of the text and the count the middle one: a
        // service goal of 5 with 2 done reads "Successfully serve 5 times (2/5)". The lambdas
        // write to this pass's record by reference, so they must run before it is moved into the
        // list.
        auto line = [&state](char const* format, double target, int count) {
            state.customdata = foundation::format(format, int(target), count, int(target));
        };
        auto const& key = term.key;
        // For limits, which hold from the start and can be broken later. Complete and fail are
        // exact opposites here, and only the failure is flagged for reporting, since being under
        // the limit now settles nothing. With a limit of 3, a count of 2 is complete and a count
        // of 3 is a failure.
        auto upperBound = [&](int count, double target, bool complete, char const* format) {
            state.progress = count;
            state.maxprogress = target;
            state.complete = complete;
            state.fail = !complete;
            state.reportFail = true;
            state.reportComplete = false;
            line(format, target, count);
        };
        // For targets to be reached, the reverse of upperBound: falling short is not a failure
        // yet, so only completion is flagged for reporting. A null format leaves customdata as it
        // was, which previncome uses.
        auto goal = [&](int count, double target, bool complete, char const* format) {
            state.progress = count;
            state.maxprogress = target;
            state.complete = complete;
            state.fail = false;
            state.reportFail = false;
            state.reportComplete = true;
            if (format)
                line(format, target, count);
        };
        // Set by hand instead of through goal, so the fail and report fields keep their defaults
        // and no text is written.
        if (key == "lvl") {
            state.progress = g.shopLevel;
            state.maxprogress = n;
            state.complete = g.shopLevel >= n;
        } else if (key == "service") {
            goal(g.customerService, n, g.customerService >= n,
                "Successfully serve %d times (%d/%d)");
        } else if (key == "maxangry") {
            upperBound(g.customerAngryCount, n, g.customerAngryCount < n,
                "Finish with < %d angry customers (%d/%d)");
        } else if (key == "maxhurry") {
            upperBound(g.customerHurryCount, n, g.customerHurryCount < n,
                "Finish with < %d impatient customers (%d/%d)");
        } else if (key == "fastpct") {
            double target = roundedShare(p, g.customerServiceP);
            goal(g.customerFastService, target,
                g.customerServiceP != 0 && double(g.customerFastService) >= target,
                "Get tipped for fast service %d times (%d/%d)");
        } else if (key == "happypct") {
            // The target is 0 when the previous period had no customers or the percentage is 0;
            // the test below then keeps the goal from being complete at a count of 0.
            double target = p * double(totalP);
            goal(g.customerHappyCount, target,
                target != 0 && double(g.customerHappyCount) >= target,
                "Serve %d Happy Customers (%d/%d)");
        } else if (key == "angrypct") {
            double target = roundedShare(p, totalP);
            upperBound(g.customerAngryCount, target,
                totalP != 0 && double(g.customerAngryCount) < target,
                "Finish with < %d angry customers (%d/%d)");
        } else if (key == "hurrypct") {
            double target = roundedShare(p, totalP);
            upperBound(g.customerHurryCount, target,
                totalP != 0 && double(g.customerHurryCount) < target,
                "Finish with < %d impatient customers (%d/%d)");
        } else if (key == "incomepct") {
            double target = p * double(g.customerIncomeP);
            goal(g.customerIncome, target,
                g.customerIncomeP != 0 && double(g.customerIncome) >= target,
                "Finish with $%d in income (%d/%d)");
        } else if (key == "previncome") {
            goal(g.customerIncomeP, n, g.customerIncomeP >= n, nullptr);
        }
        records.push_back(std::move(state));
    }
    return records;
}

void Shop::notifyQuestComplete(QuestItem& quest) {
    foundation::log("QUEST ID:%@ Completed", quest.quest_id());
    if (pLayer)
        pLayer->addChild(QuestNotification::initComplete(), questBannerZ);
}

void Shop::notifyQuestFail(QuestItem& quest) {
    foundation::log("Quest ID:%@ Failed", quest.quest_id());
    if (pLayer)
        pLayer->addChild(QuestNotification::initFail(), questBannerZ);
}

// Pays each clause of the reward code, the key choosing the kind and the value the amount; other
// keys pay nothing. No record of the payment is kept here, so a second call pays a second time and
// the caller has to make sure there is only one.
void Shop::markQuestComplete(QuestItem& quest) {
    auto& globals = GameGlobals::shared();
    for (auto const& term : QuestClause::parseList(quest.rewardcode())) {
        int c = term.value;
        auto* hud = interface();
        if (term.key == "coin") {
            if (hud)
                hud->updateGameplayMoney(c);
            else
                globals.money = addSaturating(globals.money, c);
            // A reward is not income.
            if (hud && c > 0)
                globals.customerIncome -= c;
            // Written within the loop, so each coin clause is stored before the next clause is
            // handled.
            DataConrtoller::saveMoney();
        } else if (term.key == "pp") {
            globals.petPoints = addSaturating(globals.petPoints, c);
            DataConrtoller::savePetPoints();
        } else if (term.key == "tok") {
            // This balance is kept in the user defaults and not in the globals, so it is read,
            // raised and written back in one go.
            auto& defaults = foundation::UserDefaults::standardUserDefaults();
            defaults.setInteger(defaults.integerForKey("credit") + c, "credit");
        } else if (term.key == "tip" || term.key == "wild" || term.key == "pow") {
            // The enclosing test admits three keys only, so the last arm stands for "pow" and
            // nothing else. A new key needs a change in both places.
            char const* item = term.key == "tip" ? "IncomeBonus"
                : term.key == "wild"             ? "WildcardBonus"
                                                 : "SpeedBonus";
            if (hud)
                hud->didPurchaseConsumableNamed(item, c);
        }
    }
}

}
