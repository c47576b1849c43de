/*
 * Checks group counters and timed event sequences on the single shared ComboTracker. The fixture
 * points the tracker's clock at its own field, so tests move time by changing a number. A combo is
 * created, then given its event order, then fed events, and the event that completes it answers
 * its name. The fixture itself clears no counters or combos between tests.
 */
#include <foundation/Clock.hpp>
#include <game/salon/ComboTracker.hpp>
#include <support/LogCapture.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using game::ComboTracker;

class ComboTrackerTest : public ::testing::Test {
protected:
    ComboTrackerTest() {
        tracker().setClock([this] { return now; });
    }

    static ComboTracker& tracker() { return ComboTracker::sharedTracker(); }

    // The clock closure reads this field on each call, so adding to it moves the tracker's time at
    // once.
    double now {1000};
};

TEST_F(ComboTrackerTest, GroupCountersAddReadAndReset) {
    EXPECT_EQ(tracker().getComboCountForGroup("PET_COMBO_1"), 0);
    tracker().addComboCount(1, "PET_COMBO_1");
    tracker().addComboCount(1, "PET_COMBO_1");
    tracker().addComboCount(5, "PET_COMBO_2");
    EXPECT_EQ(tracker().getComboCountForGroup("PET_COMBO_1"), 2);
    EXPECT_EQ(tracker().getComboCountForGroup("PET_COMBO_2"), 5);
    tracker().resetComboCountForGroup("PET_COMBO_1");
    EXPECT_EQ(tracker().getComboCountForGroup("PET_COMBO_1"), 0);
    EXPECT_EQ(tracker().getComboCountForGroup("PET_COMBO_2"), 5);
}

TEST_F(ComboTrackerTest, SharedTrackerIsOneInstance) {
    EXPECT_EQ(&ComboTracker::sharedTracker(), &ComboTracker::sharedTracker());
}

TEST_F(ComboTrackerTest, OrderedCombosByEventsAndTimes) {
    struct Step {
        char const* event;
        double advance;
        std::optional<std::string> answer;
    };
    struct Case {
        char const* name;
        std::vector<Step> steps;
        int completionAfter;
    };
    using std::nullopt;
    // With a time-out of 5, a B exactly 5 after A still counts and one at 6 does not. In the third
    // case the second A resets the run without becoming its new first step, so the B after it
    // finishes nothing.
    Case const cases[] = {
        {"in order within the time-out", {{"A", 0, nullopt}, {"B", 5, "AB"}}, 0},
        {"too late", {{"A", 0, nullopt}, {"B", 6, nullopt}}, 0},
        {"out of order resets and does not restart",
            {{"A", 0, nullopt}, {"A", 1, nullopt}, {"B", 1, nullopt}}, 0},
        {"a wrong event ends the run", {{"A", 0, nullopt}, {"C", 1, nullopt}, {"B", 1, nullopt}},
            0},
        {"half way", {{"A", 0, nullopt}}, 1},
        {"again after finishing",
            {{"A", 0, nullopt}, {"B", 1, "AB"}, {"A", 1, nullopt}, {"B", 1, "AB"}}, 0},
    };
    for (auto const& c : cases) {
        // Creating it again clears the progress a case leaves, such as the 1 of the half way case;
        // now is not set back.
        tracker().createOrderedCombo("AB", 5);
        tracker().setEventOrder({"A", "B"}, "AB");
        for (auto const& step : c.steps) {
            now += step.advance;
            EXPECT_EQ(tracker().triggerOrderedComboEvent(step.event), step.answer)
                << c.name << " at " << step.event;
        }
        EXPECT_EQ(tracker().completion("AB"), c.completionAfter) << c.name;
    }
}

TEST_F(ComboTrackerTest, LogsEachStepAndTheFinish) {
    tracker().createOrderedCombo("RINSE_REPEAT", 10);
    tracker().setEventOrder({"EVT_BATH", "EVT_DRYING"}, "RINSE_REPEAT");
    test::LogCapture log;
    tracker().triggerOrderedComboEvent("EVT_BATH");
    EXPECT_TRUE(log.contains("Combo Advanced: RINSE_REPEAT - EVT_BATH"));
    EXPECT_FALSE(log.contains("Combo finished"));
    tracker().triggerOrderedComboEvent("EVT_DRYING");
    EXPECT_TRUE(log.contains("Combo finished: RINSE_REPEAT"));
}

TEST_F(ComboTrackerTest, TwoCombosEndingAlikeAnswerTheLastOne) {
    tracker().createOrderedCombo("first", 5);
    tracker().setEventOrder({"X"}, "first");
    tracker().createOrderedCombo("second", 5);
    tracker().setEventOrder({"Y", "X"}, "second");
    tracker().triggerOrderedComboEvent("Y");
    // Y moved only "second" forward. This X completes both combos and answers "second"; the next X
    // finishes "first" alone, because "second" waits for Y again.
    EXPECT_EQ(tracker().triggerOrderedComboEvent("X"), "second");
    // "first" finished on the same event and is idle again as well.
    EXPECT_EQ(tracker().completion("first"), 0);
    EXPECT_EQ(tracker().triggerOrderedComboEvent("X"), "first");
}

TEST_F(ComboTrackerTest, ComboWithoutOrderNeverAdvances) {
    tracker().createOrderedCombo("empty", 5);
    // An order of zero events must not count as already complete.
    EXPECT_EQ(tracker().triggerOrderedComboEvent("A"), std::nullopt);
    EXPECT_EQ(tracker().completion("empty"), 0);
}

TEST_F(ComboTrackerTest, RecreatingAComboResetsIt) {
    tracker().createOrderedCombo("AB", 5);
    tracker().setEventOrder({"A", "B"}, "AB");
    tracker().triggerOrderedComboEvent("A");
    // Had the old order and the progress of 1 survived, the B below would answer "AB".
    tracker().createOrderedCombo("AB", 5);
    // The new state has no order until one is set.
    EXPECT_EQ(tracker().triggerOrderedComboEvent("B"), std::nullopt);
}

TEST_F(ComboTrackerTest, DefaultClockIsThePlatformsAbsoluteTime) {
    // Drops the tracker that holds the fixture's clock, so the next tracker() call gets one with
    // the default clock.
    ComboTracker::purgeSharedTracker();
    foundation::ScopedManualClock clock;
    tracker().createOrderedCombo("AB", 5);
    tracker().setEventOrder({"A", "B"}, "AB");
    tracker().triggerOrderedComboEvent("A");
    clock->advance(6);
    EXPECT_EQ(tracker().triggerOrderedComboEvent("B"), std::nullopt);
    // The late B ended the run, so this A starts a new one and the B 4 later is in time.
    tracker().triggerOrderedComboEvent("A");
    clock->advance(4);
    EXPECT_EQ(tracker().triggerOrderedComboEvent("B"), "AB");
}

TEST(ComboTrackerDeathTest, OrderForAnUnknownComboIsABrokenInvariant) {
    // EXPECT_DEATH runs the call in a child process, so the shared tracker of this process is
    // untouched.
    EXPECT_DEATH(ComboTracker::sharedTracker().setEventOrder({"A"}, "missing"),
        "Ordered Combo missing must be created prior to use");
}

}
