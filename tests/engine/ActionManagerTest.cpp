/*
 * Runs the shared ActionManager through real nodes: actions are attached with runAction or
 * addAction, the fixture's tick drives the scheduler, and the steps come back as strings in a
 * journal, so order, skips and repeats show up in one list comparison. Hooks inside an action's
 * step change the manager while it is walking its targets. The live counters of StepAction and
 * JournalNode show when the manager lets go of what it held. References in a test body are
 * therefore often confined to an inner block, leaving the manager as sole owner before the tick.
 */
#include "ActionHelpers.hpp"
#include "EngineFixture.hpp"
#include "NodeHelpers.hpp"

#include <engine/ActionManager.hpp>
#include <engine/CompositeAction.hpp>
#include <engine/InstantAction.hpp>
#include <engine/SceneNode.hpp>
#include <engine/Scheduler.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using engine::Action;
using engine::ActionManager;
using engine::SceneNode;
using test::JournalNode;

namespace {

// An action that writes "name" to a journal on every step and runs a hook in
// its step; done after `stepCount` steps (never when 0). Counts live instances, so
// tests can see what was released.
class StepAction : public Action {
public:
    void start() override { ++starts; }
    // The ":stop" entry tells an action that ran to its end from one that was removed, since
    // removal does not call stop.
    void stop() override {
        ++stops;
        journal->push_back(name + ":stop");
    }
    void step(float) override {
        // The count and the journal entry come before the hook, so whatever the hook causes is
        // journaled after this step's own name.
        ++steps;
        journal->push_back(name);
        if (onStep)
            onStep(*this);
        // Still alive here, even when the hook removed this action.
        EXPECT_GT(retainCount(), 0);
    }
    // With doneAfter 2 this is false after the first step and true after the second; with 0 it
    // stays false and the action runs until it is removed.
    bool isDone() const override { return doneAfter > 0 && steps >= doneAfter; }

    std::string name;
    // Not owned. It points at the fixture's journal, which outlives the purge in TearDown.
    std::vector<std::string>* journal;
    int doneAfter;
    int starts {0};
    int steps {0};
    int stops {0};
    // Owned by the action, so freeing the action in mid-step would also destroy the function that
    // is being executed.
    std::function<void(StepAction&)> onStep;
    // Shared by all tests in the process, hence the reset in SetUp.
    static inline int alive = 0;

protected:
    // Protected, so an instance can't live on the stack or be deleted directly; it goes when its
    // last reference does.
    ~StepAction() override { --alive; }

private:
    friend base::Factory;

    StepAction(std::string label, std::vector<std::string>* log, int stepCount = 0)
        : name(std::move(label))
        , journal(log)
        , doneAfter(stepCount) {
        ++alive;
    }
};

class ActionManagerTest : public test::EngineTest {
protected:
    // The counters start from zero so that a failed test can't spoil the counts of the next one.
    void SetUp() override {
        EngineTest::SetUp();
        StepAction::alive = 0;
        JournalNode::alive = 0;
    }
    // A test's local references are gone by now, so an instance that survives the purge has been
    // leaked or is held in a cycle.
    void TearDown() override {
        // Everything the manager held is gone once it is purged.
        ActionManager::purgeSharedManager();
        EXPECT_EQ(StepAction::alive, 0);
        EXPECT_EQ(JournalNode::alive, 0);
    }

    // The node has to be entered, because actions on a node that isn't running are held paused and
    // would never reach the journal.
    base::Ref<JournalNode> runningNode(std::string name) {
        auto node = base::make<JournalNode>(std::move(name), nullptr);
        node->onEnter();
        return node;
    }

    // With the default of 0 steps the action goes on until something removes it.
    base::Ref<StepAction> stepAction(std::string name, int steps = 0) {
        return base::make<StepAction>(std::move(name), &journal, steps);
    }

    // Looked up on each call and not kept, since a purge replaces the shared instance.
    static ActionManager& manager() { return ActionManager::sharedManager(); }

    std::vector<std::string> journal;
};

}

// Order of stepping

TEST_F(ActionManagerTest, StepsTargetsInTheOrderTheyFirstGotAnActionAndActionsInTheirOrder) {
    std::vector<base::Ref<JournalNode>> nodes;
    for (int i = 0; i < 12; ++i)
        nodes.push_back(runningNode("n" + std::to_string(i)));
    // Neither creation order nor address order: a fixed shuffle.
    int const order[] = {7, 2, 11, 0, 5, 9, 1, 10, 3, 8, 6, 4};
    // Starts as a7, a2, a11, a0 and so on, following the shuffle.
    std::vector<std::string> expected;
    for (int i : order) {
        nodes[i]->runAction(stepAction("a" + std::to_string(i)));
        expected.push_back("a" + std::to_string(i));
    }
    // Node 2 already has an action, so it keeps its place as second target, and b2 is stepped
    // right behind a2, ahead of a11.
    nodes[2]->runAction(stepAction("b2"));
    expected.insert(std::find(expected.begin(), expected.end(), "a2") + 1, "b2");
    tick();
    EXPECT_EQ(journal, expected);
}

TEST_F(ActionManagerTest, ATargetThatLostAllItsActionsComesLastWhenItGetsANewOne) {
    auto a = runningNode("a");
    auto b = runningNode("b");
    a->runAction(stepAction("a1"));
    b->runAction(stepAction("b1"));
    // Removing a1 leaves the node without actions and costs it its place: b is now first, and a
    // joins again behind it with a2.
    a->stopAllActions();
    a->runAction(stepAction("a2"));
    tick();
    EXPECT_EQ(journal, (std::vector<std::string> {"b1", "a2"}));
}

TEST_F(ActionManagerTest, StepsGoThroughTheSchedulerTimer) {
    auto node = runningNode("n");
    auto action = stepAction("a");
    node->runAction(action);
    // Each tick of 0.25 now reaches the actions as 0.5. The recorder's first step counts no time,
    // so it sees 0 and then 0.5, while the plain action is stepped once per tick whatever the
    // scale.
    engine::Scheduler::sharedScheduler().setTimeScale(2);
    auto recorder = test::ProgressRecorder::make(1);
    node->runAction(recorder);
    tick(0.25f);
    tick(0.25f);
    EXPECT_EQ(action->steps, 2);
    EXPECT_EQ(recorder->updates, (std::vector<float> {0, 0.5f}));
}

// Finishing and removing

TEST_F(ActionManagerTest, AFinishedActionIsStoppedOnceAndGoneAfterThatTick) {
    auto node = runningNode("n");
    auto action = stepAction("a", 2);
    node->runAction(action);
    tick();
    // One step of two is done, so the action must still be held and not yet stopped.
    EXPECT_EQ(action->stops, 0);
    EXPECT_EQ(node->numberOfRunningActions(), 1);
    tick();
    EXPECT_EQ(action->stops, 1);
    EXPECT_EQ(node->numberOfRunningActions(), 0);
    // The one reference left is the local one; the manager has dropped its own.
    EXPECT_EQ(action->retainCount(), 1);
    tick();
    // The third tick must change nothing: neither another step nor a second stop.
    EXPECT_EQ(action->steps, 2);
    EXPECT_EQ(action->stops, 1);
}

TEST_F(ActionManagerTest, AnActionThatRemovesItselfInItsStepIsNotFreedAndSkipsNoOther) {
    auto node = runningNode("n");
    node->runAction(stepAction("first"));
    {
        auto self = stepAction("self");
        // The manager holds the last reference here, so it has to keep the action alive until step
        // returns, as step still reads its own retain count after the hook.
        self->onStep = [](StepAction& a) { a.target()->stopAction(&a); };
        node->runAction(self);
    }
    node->runAction(stepAction("third"));
    tick();
    // "third" moves up one place when "self" leaves, and must still get its step in the same tick.
    EXPECT_EQ(journal, (std::vector<std::string> {"first", "self", "third"}));
    EXPECT_EQ(node->numberOfRunningActions(), 2);
    // Released without stop once its step was over.
    EXPECT_EQ(StepAction::alive, 2);
    journal.clear();
    tick();
    EXPECT_EQ(journal, (std::vector<std::string> {"first", "third"}));
}

TEST_F(ActionManagerTest, RemovingAnEarlierActionDuringAStepNeitherSkipsNorRepeats) {
    auto node = runningNode("n");
    auto first = stepAction("first");
    node->runAction(first);
    auto second = stepAction("second");
    // Captures the local reference itself and clears it after the removal, so the hook does
    // nothing in the second tick.
    second->onStep = [&first](StepAction& a) {
        if (first)
            a.target()->stopAction(first.get());
        first = nullptr;
    };
    node->runAction(second);
    node->runAction(stepAction("third"));
    node->runAction(stepAction("fourth"));
    tick();
    // With "first" gone from place 0, "second" moves from 1 to 0 and "third" from 2 to 1. A walk
    // that simply went on to place 2 would miss "third", and one that started over would repeat
    // "second".
    EXPECT_EQ(journal, (std::vector<std::string> {"first", "second", "third", "fourth"}));
    journal.clear();
    tick();
    EXPECT_EQ(journal, (std::vector<std::string> {"second", "third", "fourth"}));
}

TEST_F(ActionManagerTest, RemovingALaterActionDuringAStepKeepsItFromBeingStepped) {
    auto node = runningNode("n");
    auto later = stepAction("later");
    auto first = stepAction("first");
    // "later" is added after this action, so it is still waiting for its step when the hook
    // removes it.
    first->onStep = [&later](StepAction& a) { a.target()->stopAction(later.get()); };
    node->runAction(first);
    node->runAction(later);
    node->runAction(stepAction("last"));
    tick();
    EXPECT_EQ(journal, (std::vector<std::string> {"first", "last"}));
    // Removed and not finished, so stop was not called, and the local reference is the last one.
    EXPECT_EQ(later->stops, 0);
    EXPECT_EQ(later->retainCount(), 1);
}

TEST_F(ActionManagerTest, RemovingByTagDuringItsOwnStepKeepsTheActionAlive) {
    auto node = runningNode("n");
    {
        auto tagged = stepAction("tagged");
        tagged->setTag(5);
        // The action is found through its tag and not its pointer, but it is the one being
        // stepped, so it needs the same protection as in removal by pointer.
        tagged->onStep = [](StepAction& a) { a.target()->stopActionByTag(5); };
        node->runAction(tagged);
    }
    node->runAction(stepAction("next"));
    tick();
    EXPECT_EQ(journal, (std::vector<std::string> {"tagged", "next"}));
    EXPECT_EQ(node->getActionByTag(5), nullptr);
    // Only "next" is left; "tagged" was released after its step.
    EXPECT_EQ(StepAction::alive, 1);
}

TEST_F(ActionManagerTest, StoppingAllActionsOfTheNodeFromAStepEndsThemAllAndFreesTheTarget) {
    // A plain pointer, so that it doesn't keep the node alive. It may be used only before the tick
    // that frees the node.
    JournalNode* watched = nullptr;
    {
        auto node = runningNode("n");
        watched = node.get();
        node->runAction(stepAction("first"));
        auto killer = stepAction("killer");
        // This drops the running action, the one behind it and the last hold on the node at once,
        // while the step is still using both the action and its target.
        killer->onStep = [](StepAction& a) { a.target()->stopAllActions(); };
        node->runAction(killer);
        node->runAction(stepAction("never"));
    }
    // Only the manager holds the node now.
    EXPECT_EQ(JournalNode::alive, 1);
    EXPECT_EQ(watched->retainCount(), 1);
    tick();
    EXPECT_EQ(journal, (std::vector<std::string> {"first", "killer"}));
    EXPECT_EQ(StepAction::alive, 0);
    EXPECT_EQ(JournalNode::alive, 0);
    // The emptied target must leave the manager's set as well, not just lose its actions.
    EXPECT_EQ(manager().targetCount(), 0);
}

TEST_F(ActionManagerTest, StoppingAllAndRunningAgainInAStepKeepsTheTarget) {
    auto node = runningNode("n");
    auto replacer = stepAction("replacer");
    // Between the two calls the target has no actions, though it gets one before the step ends.
    // The manager may therefore not discard the target until the step is over and it is known to
    // be empty.
    replacer->onStep = [this](StepAction& a) {
        SceneNode* target = a.target();
        target->stopAllActions();
        target->runAction(stepAction("replacement"));
    };
    node->runAction(replacer);
    tick();
    EXPECT_EQ(node->numberOfRunningActions(), 1);
    // What the first tick journaled is thrown away unchecked, so the test leaves open whether the
    // replacement is already stepped in that tick.
    journal.clear();
    tick();
    EXPECT_EQ(journal, (std::vector<std::string> {"replacement"}));
}

TEST_F(ActionManagerTest, StoppingAnotherTargetsActionsFromAStepSkipsThatTarget) {
    auto a = runningNode("a");
    auto b = runningNode("b");
    auto c = runningNode("c");
    auto stopper = stepAction("a1");
    // c is two places ahead of the target being stepped, so its removal must neither disturb the
    // walk nor cost b, in between, its step.
    stopper->onStep = [&c](StepAction&) { c->stopAllActions(); };
    a->runAction(stopper);
    b->runAction(stepAction("b1"));
    c->runAction(stepAction("c1"));
    tick();
    EXPECT_EQ(journal, (std::vector<std::string> {"a1", "b1"}));
    EXPECT_EQ(c->numberOfRunningActions(), 0);
}

TEST_F(ActionManagerTest, ATargetNobodyElseHoldsLivesUntilItsLastActionEnds) {
    // The node's reference is a temporary that ends with this statement, which leaves the manager
    // as the node's only owner.
    runningNode("n")->runAction(stepAction("a", 2));
    EXPECT_EQ(JournalNode::alive, 1);
    tick();
    EXPECT_EQ(JournalNode::alive, 1);
    // The second step finishes the action; its release empties the target, and the node goes in
    // the same tick.
    tick();
    EXPECT_EQ(JournalNode::alive, 0);
    EXPECT_EQ(StepAction::alive, 0);
}

TEST_F(ActionManagerTest, ATargetCleanedUpWhileItsActionsRunDropsThemForGood) {
    auto parent = runningNode("parent");
    auto child = base::make<JournalNode>("child", nullptr);
    // The parent is already running, so adding the child enters it too. Otherwise its actions
    // would stay paused.
    parent->addChild(child);
    auto remover = stepAction("remover");
    remover->onStep
        = [&parent](StepAction& a) { parent->removeChild(a.target(), engine::Cleanup::Yes); };
    // Detaching the child with cleanup takes away all its actions, including this one in the
    // middle of its step, so "after" is never reached.
    child->runAction(remover);
    child->runAction(stepAction("after"));
    tick();
    EXPECT_EQ(journal, (std::vector<std::string> {"remover"}));
    EXPECT_EQ(child->numberOfRunningActions(), 0);
    // Neither the parent nor the manager still holds the child; this is the local reference.
    EXPECT_EQ(child->retainCount(), 1);
}

// Adding during a tick

TEST_F(ActionManagerTest, ActionsAddedDuringATickAreSteppedWhenTheirTargetIsStillAhead) {
    auto early = runningNode("early");
    auto current = runningNode("current");
    auto fresh = runningNode("fresh");
    early->runAction(stepAction("e1"));
    // Limited to one step, because each further step of the hook would add three more actions.
    auto adder = stepAction("adder", 1);
    adder->onStep = [&, this](StepAction& a) {
        early->runAction(stepAction("e2"));
        a.target()->runAction(stepAction("c2"));
        fresh->runAction(stepAction("f1"));
    };
    current->runAction(adder);
    tick();
    // The walk has already passed "early", so e2 has to wait. "current" is still being walked and
    // picks up c2 at the end of its list, and "fresh" joins as the last target, so f1 is stepped
    // as well. The adder is stopped right after its step, before c2.
    EXPECT_EQ(journal, (std::vector<std::string> {"e1", "adder", "adder:stop", "c2", "f1"}));
    journal.clear();
    tick();
    // Now e2 gets its first step, in its place behind e1.
    EXPECT_EQ(journal, (std::vector<std::string> {"e1", "e2", "c2", "f1"}));
}

// Pausing

TEST_F(ActionManagerTest, APausedTargetIsFrozenWhileOthersRun) {
    auto a = runningNode("a");
    auto b = runningNode("b");
    auto moveA = test::ProgressRecorder::make(1);
    auto moveB = test::ProgressRecorder::make(1);
    a->runAction(moveA);
    b->runAction(moveB);
    tick(0.25f);
    manager().pauseAllActionsForTarget(a.get());
    tick(0.25f);
    tick(0.25f);
    // The two ticks spent paused leave no trace: one update before the pause, and after it the
    // progress continues from 0 to 0.25 instead of jumping to 0.75.
    EXPECT_EQ(moveA->updates, (std::vector<float> {0}));
    EXPECT_EQ(moveB->updates, (std::vector<float> {0, 0.25f, 0.5f}));
    manager().resumeAllActionsForTarget(a.get());
    tick(0.25f);
    EXPECT_EQ(moveA->updates, (std::vector<float> {0, 0.25f}));
    EXPECT_EQ(a->numberOfRunningActions(), 1);
}

TEST_F(ActionManagerTest, PausingATargetWithoutActionsDoesNothing) {
    auto node = runningNode("n");
    // The manager holds nothing for this node, so no paused state is remembered, and the action
    // added afterwards runs normally.
    manager().pauseAllActionsForTarget(node.get());
    manager().resumeAllActionsForTarget(nullptr);
    node->runAction(stepAction("a"));
    tick();
    EXPECT_EQ(journal, (std::vector<std::string> {"a"}));
}

TEST_F(ActionManagerTest, PausingFromAStepLetsTheTargetsOtherActionsFinishThatTick) {
    auto node = runningNode("n");
    auto pauser = stepAction("pauser");
    // The pause stops the target from the next tick on; a target already being walked is finished
    // first. Two ticks thus give each action exactly one step.
    pauser->onStep = [](StepAction& a) {
        ActionManager::sharedManager().pauseAllActionsForTarget(a.target());
    };
    node->runAction(pauser);
    node->runAction(stepAction("other"));
    tick();
    tick();
    EXPECT_EQ(journal, (std::vector<std::string> {"pauser", "other"}));
}

TEST_F(ActionManagerTest, ANodeNotRunningGetsItsActionsStartedButPaused) {
    auto node = base::make<JournalNode>("n", nullptr);
    auto action = stepAction("a");
    node->runAction(action);
    // Being paused holds back the steps but not the start, which runActions does at once and which
    // sets the target.
    EXPECT_EQ(action->starts, 1);
    EXPECT_EQ(action->target(), node.get());
    tick();
    EXPECT_EQ(action->steps, 0);
    // Entering the node resumes its actions and leaving it pauses them again, with no call to the
    // manager from the test.
    node->onEnter();
    tick();
    EXPECT_EQ(action->steps, 1);
    node->onExit();
    tick();
    EXPECT_EQ(action->steps, 1);
}

TEST_F(ActionManagerTest, AddingPausedToATargetWithActionsKeepsItsState) {
    auto node = runningNode("n");
    node->runAction(stepAction("first"));
    // The last argument asks for a paused start, but it counts only for a target the manager
    // doesn't hold yet. This node is already running, so "second" is stepped too.
    manager().addAction(stepAction("second"), node.get(), true);
    tick();
    EXPECT_EQ(journal, (std::vector<std::string> {"first", "second"}));
}

// Look-ups and misuse

TEST_F(ActionManagerTest, LooksUpByTagAndCountsPerTarget) {
    auto node = runningNode("n");
    auto other = runningNode("other");
    auto a = stepAction("a");
    auto b = stepAction("b");
    auto c = stepAction("c");
    // Two actions share tag 3 on purpose: look-up and removal both take the first one in running
    // order.
    b->setTag(3);
    c->setTag(3);
    node->runAction(a);
    node->runAction(b);
    node->runAction(c);
    EXPECT_EQ(manager().getActionByTag(3, node.get()), b.get());
    EXPECT_EQ(manager().getActionByTag(4, node.get()), nullptr);
    EXPECT_EQ(manager().getActionByTag(3, other.get()), nullptr);
    EXPECT_EQ(manager().numberOfRunningActionsInTarget(node.get()), 3);
    EXPECT_EQ(manager().numberOfRunningActionsInTarget(other.get()), 0);
    EXPECT_EQ(manager().numberOfRunningActionsInTarget(nullptr), 0);
    // Removes b alone, after which the same look-up finds c.
    manager().removeActionByTag(3, node.get());
    EXPECT_EQ(manager().getActionByTag(3, node.get()), c.get());
    // This node has no actions, so there is nothing to remove and the call has no effect.
    manager().removeActionByTag(9, other.get());
    EXPECT_EQ(manager().numberOfRunningActionsInTarget(node.get()), 2);
}

TEST_F(ActionManagerTest, RemovingWhatTheManagerDoesNotHoldIsIgnored) {
    auto node = runningNode("n");
    node->runAction(stepAction("a"));
    auto loose = stepAction("loose");
    manager().removeAction(nullptr);
    // This action has no target yet, so there is no list to search.
    manager().removeAction(loose.get());
    // Now its target is one the manager knows, but the action was never added there. The search
    // has to come up empty without touching "a".
    loose->setTarget(node.get());
    manager().removeAction(loose.get());
    manager().removeAllActionsFromTarget(nullptr);
    EXPECT_EQ(node->numberOfRunningActions(), 1);
}

TEST_F(ActionManagerTest, MisuseIsABrokenInvariant) {
    auto node = runningNode("n");
    auto action = stepAction("a");
    node->runAction(action);
    // EXPECT_DEATH runs its statement in a child process, so nothing done there, such as creating
    // "b" below, changes the state or the live counts of this test.
    EXPECT_DEATH(node->runAction(action), "runAction: Action already running");
    EXPECT_DEATH(manager().getActionByTag(-1, node.get()), "Invalid tag");
    EXPECT_DEATH(manager().removeActionByTag(-1, node.get()), "Invalid tag");
    EXPECT_DEATH(manager().removeActionByTag(1, nullptr), "Target should be ! nil");
    EXPECT_DEATH(
        manager().addAction(nullptr, node.get(), false), "Argument action must be non-nil");
    EXPECT_DEATH(
        manager().addAction(stepAction("b"), nullptr, false), "Argument target must be non-nil");
    // The shared manager already exists by now, so any further one is a second.
    EXPECT_DEATH(
        base::make<ActionManager>(), "Attempted to allocate a second instance of a singleton.");
}

TEST_F(ActionManagerTest, ManyTargetsGrowTheSetAndAreAllFound) {
    std::vector<base::Ref<JournalNode>> nodes;
    EXPECT_EQ(manager().targetBucketCount(), 131);
    // 393 is three targets for each of the initial 131 buckets, enough to make the set grow along
    // the way.
    for (int i = 0; i < 393; ++i) {
        nodes.push_back(runningNode(""));
        nodes.back()->runAction(stepAction("a"));
    }
    EXPECT_EQ(manager().targetCount(), 393);
    EXPECT_EQ(manager().targetBucketCount(), 257);
    // Each count needs a look-up by node, so a target lost while the set grew would show up as 0.
    for (auto const& node : nodes)
        EXPECT_EQ(node->numberOfRunningActions(), 1);
    tick();
    // One entry per target: growing neither dropped a target from the stepping order nor entered
    // it twice.
    EXPECT_EQ(journal.size(), 393u);
}

// Purging and teardown

TEST_F(ActionManagerTest, RemoveAllActionsReleasesEveryActionAndTarget) {
    // The node's reference ends with each round, so the five nodes live on through the manager
    // alone.
    for (int i = 0; i < 5; ++i) {
        auto node = runningNode("n");
        node->runAction(stepAction("a"));
        node->runAction(stepAction("b"));
    }
    EXPECT_EQ(JournalNode::alive, 5);
    manager().removeAllActions();
    EXPECT_EQ(JournalNode::alive, 0);
    EXPECT_EQ(StepAction::alive, 0);
    EXPECT_EQ(manager().targetCount(), 0);
}

TEST_F(ActionManagerTest, PurgingDuringATickFinishesTheTickSafely) {
    auto a = runningNode("a");
    auto b = runningNode("b");
    {
        auto purger = stepAction("purger");
        // The manager is purged from within its own tick, so it has to stay usable until that tick
        // returns, yet step nothing more: neither a2 on the same target nor b1 on the next.
        purger->onStep = [](StepAction&) { ActionManager::purgeSharedManager(); };
        a->runAction(purger);
    }
    a->runAction(stepAction("a2"));
    b->runAction(stepAction("b1"));
    tick();
    EXPECT_EQ(journal, (std::vector<std::string> {"purger"}));
    EXPECT_EQ(StepAction::alive, 0);
    // Asking for the count goes to the manager that replaced the purged one, and it knows no
    // targets.
    EXPECT_EQ(a->numberOfRunningActions(), 0);
    // A new manager runs what is run next.
    a->runAction(stepAction("again"));
    tick();
    tick();
    // "again" appears once for each of the two ticks, so the new manager is driven by the
    // scheduler, and not twice.
    EXPECT_EQ(journal, (std::vector<std::string> {"purger", "again", "again"}));
}

TEST_F(ActionManagerTest, ReleasingAnActionMayStopActionsOfOtherTargets) {
    // A call-back action keeps a parent alive; the parent's children have
    // actions. When the call-back goes, the parent dies and cleans up its
    // children, which removes their actions while the manager is removing.
    auto holder = runningNode("holder");
    {
        auto parent = base::make<JournalNode>("parent", nullptr);
        // When the block ends, this action holds the only reference to the parent.
        holder->runAction(engine::CallFunc::actionWithTarget(parent.get(), [] {}));
        holder->runAction(stepAction("h"));
        for (int i = 0; i < 3; ++i) {
            auto child = runningNode("child");
            parent->addChild(child);
            child->runAction(stepAction("c"));
        }
    }
    // The holder, the parent and its three children.
    EXPECT_EQ(JournalNode::alive, 5);
    manager().removeAllActions();
    EXPECT_EQ(StepAction::alive, 0);
    // Only the holder is left, kept by the local reference.
    EXPECT_EQ(JournalNode::alive, 1);
}

TEST_F(ActionManagerTest, ATickReleasingAnActionMayStopActionsOfTargetsAhead) {
    // The holder gets its action first, so it is stepped ahead of the child.
    auto holder = runningNode("holder");
    {
        auto parent = base::make<JournalNode>("parent", nullptr);
        auto child = runningNode("child");
        parent->addChild(child);
        // The call-back finishes at the first tick and goes, taking the parent
        // and the child's actions with it, before the tick reaches the child.
        holder->runAction(engine::CallFunc::actionWithTarget(parent.get(), [] {}));
        child->runAction(stepAction("c"));
    }
    tick();
    // The child was entered and had an action waiting, but it was removed before its turn came.
    EXPECT_EQ(journal, (std::vector<std::string> {}));
    EXPECT_EQ(StepAction::alive, 0);
    EXPECT_EQ(JournalNode::alive, 1);
}
