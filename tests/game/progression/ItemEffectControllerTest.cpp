/*
 * Checks the order and the arguments of the calls a timeline makes to its effects as stage time
 * moves on. Time moves only through update(): a test schedules effects, passes in stage times by
 * hand and compares the log that the recording effects wrote. That log is a local of the test, so
 * some tests clear it after the setup to see just what the step under test adds. The last two
 * tests run the game's own effects in place of recorded ones.
 */
#include "RecordingEffect.hpp"

#include <foundation/Random.hpp>
#include <game/progression/ItemEffectController.hpp>
#include <game/progression/StaffFinishEffect.hpp>
#include <game/progression/TestEffect.hpp>
#include <support/LogCapture.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>

namespace {

using game::ItemEffectController;
using game::ItemEffectEvent;
using test::RecordingEffect;
using Log = std::vector<std::string>;

// One scheduleEffect() call of a case: at is the stage time of the event, while duration and
// cooldown go to the effect.
struct Scheduled {
    char const* name;
    float duration;
    float cooldown;
    float at;
};

// calls is the whole log over all updates, and left is the number of events still on the timeline
// afterwards. updates must hold at least one time, because the test reads its last element.
struct TimelineCase {
    char const* what;
    std::vector<Scheduled> effects;
    std::vector<float> updates;
    Log calls;
    std::size_t left;
};

TEST(ItemEffectController, TimelineCallSequences) {
    // The number after update and end is the start time minus the stage time; the one after
    // cooldown is what remains of duration plus cooldown. With duration 2 and cooldown 1 from time
    // 0, time 1 gives "update -1" and 3 - 1 = 2, time 2 gives "end -2" and 1, and time 3 leaves
    // nothing, so endCooldown comes instead. An event takes one step per update, which is why even
    // a zero duration needs three updates.
    TimelineCase const cases[] = {
        {"an empty timeline only records the time", {}, {5}, {}, 0},
        {"duration 0, cooldown 0: start, end on the next update, removed on the one after",
            {{"a", 0, 0, 1}}, {1, 2, 3},
            {"a start", "a cooldown 0", "a end -1", "a cooldown -1", "a endCooldown"}, 0},
        {"an event at exactly the current time starts; a later one is not touched",
            {{"a", 5, 0, 2}, {"b", 5, 0, 3}}, {2}, {"a start", "a cooldown 5"}, 2},
        {"an event behind a later one is not touched either", {{"b", 5, 0, 9}, {"a", 5, 0, 2}}, {2},
            {"a start", "a cooldown 5"}, 2},
        {"equal times: both start on one update", {{"a", 1, 0, 1}, {"b", 1, 0, 1}}, {1},
            {"a start", "a cooldown 1", "b start", "b cooldown 1"}, 2},
        {"active: update until the end, then end and the cooldown", {{"a", 2, 1, 0}},
            {0, 1, 2, 2.5f, 3},
            {"a start", "a cooldown 3", "a update -1", "a cooldown 2", "a end -2", "a cooldown 1",
                "a cooldown 0.5", "a endCooldown"},
            0},
        {"a removal does not skip the event behind it", {{"a", 0, 0, 0}, {"b", 5, 0, 0}}, {0, 1, 2},
            {"a start", "a cooldown 0", "b start", "b cooldown 5", "a end -1", "a cooldown -1",
                "b update -1", "b cooldown 4", "a endCooldown", "b update -2", "b cooldown 3"},
            1},
        {"a paused clock: the same arguments every update, no end", {{"a", 2, 0, 0}}, {0, 1, 1, 1},
            {"a start", "a cooldown 2", "a update -1", "a cooldown 1", "a update -1",
                "a cooldown 1", "a update -1", "a cooldown 1"},
            1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the timeline so that it is destroyed after the effects that write into
        // it.
        Log calls;
        auto timeline = ItemEffectController::create();
        for (auto const& s : c.effects)
            timeline->scheduleEffect(
                RecordingEffect::create(s.name, calls, s.duration, s.cooldown), s.at);
        for (float time : c.updates)
            timeline->update(time);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(timeline->timeline().size(), c.left);
        // The time is stored as given, so exact comparison of floats holds, also when no event was
        // there to run.
        EXPECT_EQ(timeline->stageTime(), c.updates.back());
    }
}

TEST(ItemEffectController, OptionalOperationsAreSentOnlyWhenImplemented) {
    Log calls;
    auto timeline = ItemEffectController::create();
    auto effect = RecordingEffect::create("a", calls, 1);
    // With the start operation switched off, the event still becomes due at 0 and reports its
    // cooldown; just the start call drops out of the log.
    effect->withoutStart = true;
    timeline->scheduleEffect(effect, 0);
    timeline->update(0);
    EXPECT_EQ(calls, (Log {"a cooldown 1"}));
}

TEST(ItemEffectController, CancelInEachState) {
    struct Case {
        char const* what;
        std::vector<float> updates;
        int state;
        Log calls;
    };
    // The event starts at 1, ends at 3 and cools down until 8. Stage time 1.5 therefore finds it
    // active and 4 finds it cooling down. A cancelled active effect gets the stage time itself in
    // its end call, 1.5, not the negative elapsed time that an update passes.
    Case const cases[] = {
        {"scheduled: never starts, hears nothing", {}, ItemEffectEvent::scheduled, {}},
        {"active: ends with the stage time, then the cooldown ends", {1, 1.5f},
            ItemEffectEvent::active, {"a end 1.5", "a endCooldown"}},
        {"cooling down: removed without a call", {1, 4}, ItemEffectEvent::coolingDown, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Log calls;
        auto timeline = ItemEffectController::create();
        auto effect = RecordingEffect::create("a", calls, 2, 5);
        timeline->scheduleEffect(effect, 1);
        for (float time : c.updates)
            timeline->update(time);
        ASSERT_EQ(timeline->timeline().front()->eventState, c.state);
        // Drops the calls made while reaching the state, so that the comparison covers the cancel
        // alone.
        calls.clear();
        timeline->cancelEffect(effect.get());
        EXPECT_EQ(calls, c.calls);
        EXPECT_TRUE(timeline->timeline().empty());
        // Time 10 is past the end of the cooldown at 8, so an event that had survived the cancel
        // would show up in the log here.
        timeline->update(10);
        EXPECT_EQ(calls, c.calls);
    }
}

TEST(ItemEffectController, CancelEffectRemovesEveryEventOfThatVeryObjectOnly) {
    Log calls;
    auto timeline = ItemEffectController::create();
    auto twice = RecordingEffect::create("a", calls, 1);
    auto other = RecordingEffect::create("b", calls, 1);
    timeline->scheduleEffect(twice, 1);
    timeline->scheduleEffect(other, 2);
    timeline->scheduleEffect(twice, 3);
    // An equal effect with the same name is still another object, so this cancel must leave all
    // three events. The temporary lives until the end of the statement, long enough for the raw
    // pointer.
    timeline->cancelEffect(RecordingEffect::create("a", calls, 1).get());
    EXPECT_EQ(timeline->timeline().size(), 3u);
    timeline->cancelEffect(twice.get());
    ASSERT_EQ(timeline->timeline().size(), 1u);
    EXPECT_EQ(timeline->timeline().front()->item_effect(), other.get());
}

TEST(ItemEffectController, CancelAllEndsOnlyTheActiveEvents) {
    Log calls;
    auto timeline = ItemEffectController::create();
    timeline->scheduleEffect(RecordingEffect::create("cooling", calls, 0, 9), 0);
    timeline->scheduleEffect(RecordingEffect::create("active", calls, 9), 1);
    timeline->scheduleEffect(RecordingEffect::create("later", calls, 9), 50);
    // Two updates are needed to get three different states: the first starts "cooling", the second
    // ends it into its cooldown of 9 and starts "active". "later" stays scheduled for 50.
    timeline->update(0);
    timeline->update(1);
    calls.clear();
    timeline->cancelAllEffects();
    EXPECT_EQ(calls, (Log {"active end 1", "active endCooldown"}));
    EXPECT_TRUE(timeline->timeline().empty());
}

TEST(ItemEffectController, ScheduleWithADelayCountsFromTheLastStageTime) {
    Log calls;
    auto timeline = ItemEffectController::create();
    // Sets the stage time to 7 on an empty timeline, so delays of 0 and 2 must give event times 7
    // and 9.
    timeline->update(7);
    timeline->scheduleEffectDelay(RecordingEffect::create("a", calls, 1), 0);
    timeline->scheduleEffectDelay(RecordingEffect::create("b", calls, 1), 2);
    EXPECT_EQ(timeline->timeline()[0]->eventTime, 7);
    EXPECT_EQ(timeline->timeline()[1]->eventTime, 9);
    // The stage time has not moved, yet the event with delay 0 is due, since an event time equal
    // to the current one counts as reached.
    timeline->update(7);
    EXPECT_EQ(calls, (Log {"a start", "a cooldown 1"}));
}

TEST(ItemEffectController, InsertionKeepsTheTimelineSortedAndATimeThatIsNotANumberStopsTheScan) {
    Log calls;
    auto timeline = ItemEffectController::create();
    // Every ordered comparison with this value is false, so where it lands depends on the
    // insertion scan. The test fixes no position for it and counts the events in front of it
    // instead.
    float const nan = std::numeric_limits<float>::quiet_NaN();
    for (float at : {5.0f, 1.0f, 3.0f, nan, 2.0f, 4.0f})
        timeline->scheduleEffect(RecordingEffect::create("e", calls, 100), at);
    ASSERT_EQ(timeline->timeline().size(), 6u);
    timeline->update(1000);
    int started = 0;
    for (auto const& event : timeline->timeline()) {
        if (std::isnan(event->eventTime))
            break;
        EXPECT_EQ(event->eventState, ItemEffectEvent::active);
        ++started;
    }
    // Starts in the log must match the events in front of the odd one: a higher count would mean
    // that the scan had gone past it.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "e start"), started);
    EXPECT_LT(started, 6);
    EXPECT_EQ(
        game::compareItemEffectEventTime(*timeline->timeline()[0], *timeline->timeline()[1]), -1);
}

TEST(ItemEffectController, UpdateHoldsTheLockWhileEffectsRunAndReleasesItWhenOneThrows) {
    Log calls;
    auto timeline = ItemEffectController::create();
    auto effect = RecordingEffect::create("a", calls, 5);
    bool lockedDuringStart = false;
    effect->onStart = [&] {
        // The attempt has to come from a second thread, because the lock lets its own thread in
        // again and would hide that it is held.
        std::thread other([&] {
            lockedDuringStart = !timeline->timelineLock().try_lock();
            if (!lockedDuringStart)
                timeline->timelineLock().unlock();
        });
        // Joining first makes the flag safe to read and ends the other thread's use of the lock
        // before this one schedules again.
        other.join();
        // The same thread may come back in.
        timeline->scheduleEffect(RecordingEffect::create("b", calls, 5), 100);
        throw std::runtime_error("effect failed");
    };
    timeline->scheduleEffect(effect, 0);
    EXPECT_THROW(timeline->update(0), std::runtime_error);
    EXPECT_TRUE(lockedDuringStart);
    // Released: another thread can take it now.
    bool freeAfter = false;
    std::thread other([&] {
        freeAfter = timeline->timelineLock().try_lock();
        if (freeAfter)
            timeline->timelineLock().unlock();
    });
    other.join();
    EXPECT_TRUE(freeAfter);
    // The state it had reached is kept: the effect counts as started.
    ASSERT_EQ(timeline->timeline().size(), 2u);
    // The event was marked active before the exception left the start call, so the next update
    // goes on with "update" and does not start the effect twice.
    EXPECT_EQ(timeline->timeline()[0]->eventState, ItemEffectEvent::active);
    effect->onStart = nullptr;
    calls.clear();
    timeline->update(1);
    // One second into a duration of 5 leaves 4. The effect added during the failed start waits for
    // 100 and stays silent.
    EXPECT_EQ(calls, (Log {"a update -1", "a cooldown 4"}));
}

TEST(ItemEffectController, TestEffectRunsOnTheTimelineAndLogsWithItsId) {
    // A fixed seed makes the random draws repeatable, while the expected lines take the id from
    // the effect itself.
    foundation::Rand48::shared().seed(3);
    test::LogCapture log;
    auto timeline = ItemEffectController::create();
    auto effect = game::TestEffect::init();
    timeline->scheduleEffect(effect, 0);
    for (float time : {0.0f, 1.0f, 2.5f, 3.0f})
        timeline->update(time);
    EXPECT_TRUE(timeline->timeline().empty());
    int id = effect->uid();
    EXPECT_NE(id, 0);
    auto text = std::to_string(id);
    // The start comes at 0, an update at 1 and the end at 2.5; the update at 3 only removes the
    // event and logs nothing.
    EXPECT_EQ(log.lines(),
        (Log {"TEST EVENT " + text + " START", "TEST EVENT " + text + " UPDATE -1.000000",
            "TEST EVENT " + text + " END -2.500000"}));
    EXPECT_EQ(effect->remainingTime(), 0);
}

TEST(ItemEffectController, StaffFinishEffectRunsAndIsGoneOnTheSecondUpdateAfter) {
    auto timeline = ItemEffectController::create();
    auto effect = game::StaffFinishEffect::init();
    EXPECT_EQ(effect->defaultCount(), 3);
    timeline->scheduleEffect(effect, 0);
    timeline->update(0);
    timeline->update(0.1f);
    // At 0.1 the effect has had its second update but is still on the timeline; the next update
    // takes it off.
    EXPECT_EQ(timeline->timeline().size(), 1u);
    timeline->update(0.2f);
    EXPECT_TRUE(timeline->timeline().empty());
    EXPECT_EQ(effect->remainingTime(), 0);
}

}
