/*
 * Runs actions by keeping one element per target, reachable in two ways: a hash set finds it by
 * node address, and a map ordered by serial owns it and sets the stepping order. addAction creates
 * elements, tick walks them, and the remove methods take actions out of them. An element emptied
 * while tick is processing it is only flagged, through currentTarget and currentTargetSalvaged,
 * and tick frees it afterwards; at other times it is freed at once. Calls back into the manager
 * can come from start, step, stop or a release, so lists and flags are updated before references
 * are dropped.
 */
#include <base/SharedInstance.hpp>
#include <base/Verify.hpp>
#include <engine/Action.hpp>
#include <engine/ActionManager.hpp>
#include <engine/SceneNode.hpp>
#include <engine/Scheduler.hpp>

#include <algorithm>
#include <cstdint>

namespace engine {

namespace {

// Whether sharedManager() has an instance, for the constructor's check; set with
// the shared slot's lock held, cleared on the main thread.
bool installed = false;

constexpr int initialTargetCapacity = 131;
constexpr std::size_t initialActionCapacity = 4;

}

ActionManager& ActionManager::sharedManager() {
    return base::SharedInstance<ActionManager>::get();
}

void ActionManager::purgeSharedManager() {
    base::SharedInstance<ActionManager>::reset();
}

base::Ref<ActionManager> ActionManager::makeShared() {
    auto manager = base::make<ActionManager>();
    // Raised only after construction, because the constructor verifies that it is still false.
    installed = true;
    return manager;
}

void ActionManager::tearDownShared(ActionManager& manager) {
    // Releasing actions and targets may run teardown code that asks for the
    // manager again: it still finds this one, and nothing is left for it.
    manager.removeAllActions();
    // From here a new manager may be constructed; during the removals above the constructor's
    // check would still refuse one.
    installed = false;
    auto& scheduler = Scheduler::sharedScheduler();
    if (scheduler.isScheduled(manager.timer_.get()))
        scheduler.unscheduleTimer(manager.timer_.get());
}

ActionManager::ActionManager()
    : targets(initialTargetCapacity, &ActionManager::ActionTargetsEqual) {
    VERIFY_MSG(!installed, "Attempted to allocate a second instance of a singleton.");
    timer_ = Timer::timerWithTarget(this, Selector::make(&ActionManager::tick, this, "tick:"));
    Scheduler::sharedScheduler().scheduleTimer(timer_);
}

ActionManager::~ActionManager() {
    removeAllActions();
}

bool ActionManager::ActionTargetsEqual(HashElement const* key, HashElement const* stored) {
    return key->target == stored->target;
}

std::uint32_t ActionManager::hashOf(SceneNode const* target) {
    // The bytes of the address, least significant first.
    auto address = reinterpret_cast<std::uintptr_t>(target);
    unsigned char bytes[sizeof address];
    // Shifting fixes the byte order whatever the machine: 0x0804A1B0 gives B0, A1, 04, 08,
    // followed by zeros where pointers are wider.
    for (std::size_t i = 0; i < sizeof address; ++i)
        bytes[i] = static_cast<unsigned char>(address >> (8 * i));
    return HashBytes(bytes, sizeof bytes);
}

ActionManager::HashElement* ActionManager::find(SceneNode* target) const {
    if (!target)
        return nullptr;
    // A temporary element with only the target filled in serves as the key, since
    // ActionTargetsEqual reads nothing else.
    HashElement key;
    key.target = target;
    return targets.find(hashOf(target), &key);
}

void ActionManager::deleteHashElement(HashElement* element) {
    targets.remove(hashOf(element->target), element);
    // Extracting moves ownership out of the map, so the element outlives its entry and dies when
    // this function returns.
    auto node = elements_.extract(element->serial);
    VERIFY(!node.empty());
    std::unique_ptr<HashElement> doomed = std::move(node.mapped());
    if (currentTarget == doomed.get())
        currentTarget = nullptr;
    // The element is out of reach now: releasing may run teardown code that
    // calls back into the manager.
    while (!doomed->actions.empty()) {
        base::Ref<Action> last = std::move(doomed->actions.back());
        doomed->actions.pop_back();
    }
    // The target goes after the actions, because their own target pointers do not retain it.
    doomed->retainedTarget = nullptr;
}

void ActionManager::actionAllocWithHashElement(HashElement* element) {
    if (element->actions.capacity() == 0)
        element->actions.reserve(initialActionCapacity);
}

void ActionManager::removeActionAtIndex(unsigned index, HashElement* element) {
    base::Ref<Action> doomed = std::move(element->actions[index]);
    element->actions.erase(element->actions.begin() + index);
    // Keeps the tick's place. With A, B, C and B at 1 being stepped, removing A makes the index 0,
    // and the loop's increment goes on to C, now at 1. Outside a tick the value does not matter,
    // as the loop starts it at 0.
    if (element->actionIndex >= index)
        --element->actionIndex;
    if (element->actions.empty()) {
        // The tick still uses its current element after the step returns, so that one must not be
        // freed here.
        if (currentTarget == element)
            currentTargetSalvaged = true;
        else
            deleteHashElement(element);
    }
    // `doomed` goes last, once the manager is consistent again.
}

void ActionManager::pauseAllActionsForTarget(SceneNode* target) {
    if (auto* element = find(target))
        element->paused = true;
}

void ActionManager::resumeAllActionsForTarget(SceneNode* target) {
    if (auto* element = find(target))
        element->paused = false;
}

void ActionManager::addAction(base::Ref<Action> action, SceneNode* target, bool paused) {
    VERIFY_MSG(action, "Argument action must be non-nil");
    VERIFY_MSG(target, "Argument target must be non-nil");
    HashElement* element = find(target);
    if (!element) {
        auto made = std::make_unique<HashElement>();
        made->target = target;
        made->retainedTarget = base::Ref<SceneNode>(target);
        made->paused = paused;
        // Serials start at 1, so the walks that begin with upper_bound(0) miss no element.
        made->serial = nextSerial_++;
        element = made.get();
        targets.insert(hashOf(target), element);
        elements_.emplace(element->serial, std::move(made));
    }
    actionAllocWithHashElement(element);
    // Compares by identity and only within this target's list.
    bool running = std::any_of(element->actions.begin(), element->actions.end(),
        [&action](auto const& a) { return a == action; });
    VERIFY_MSG(!running, "runAction: Action already running");
    // Start may run code that removes the action again.
    base::Ref<Action> started = action;
    // Growing the vector during a tick is harmless to the loop, which works by index and holds its
    // own reference to the stepped action.
    element->actions.push_back(std::move(action));
    // removeAction finds the element through the action's target, so this must be set before start
    // can run code that removes the action.
    started->setTarget(target);
    started->start();
}

void ActionManager::removeAllActions() {
    // Removing may free other targets, or add new ones: find the next by order
    // each time.
    std::uint64_t last = 0;
    for (;;) {
        // Searching by serial needs no iterator kept across removals: after 3, with 4 already
        // gone, it yields 5.
        auto next = elements_.upper_bound(last);
        if (next == elements_.end())
            return;
        // Moving past the serial also ends the walk when called during a tick, where the current
        // element stays in the map although its list is empty.
        last = next->first;
        removeAllActionsFromTarget(next->second->target);
    }
}

void ActionManager::removeAllActionsFromTarget(SceneNode* target) {
    HashElement* element = find(target);
    if (!element)
        return;
    // Marks the action being stepped as removed, so that the tick asks it neither isDone nor stop.
    if (element->currentAction && !element->currentActionSalvaged) {
        bool held = std::any_of(element->actions.begin(), element->actions.end(),
            [element](auto const& a) { return a == element->currentAction; });
        if (held)
            element->currentActionSalvaged = true;
    }
    // The list is moved out first, so code run by the releases finds the target without these
    // actions. The element may be freed below, and only the local list is used after that.
    std::vector<base::Ref<Action>> doomed = std::move(element->actions);
    element->actions.clear();
    if (currentTarget == element)
        currentTargetSalvaged = true;
    else
        deleteHashElement(element);
    while (!doomed.empty()) {
        base::Ref<Action> last = std::move(doomed.back());
        doomed.pop_back();
    }
}

void ActionManager::removeAction(Action* action) {
    if (!action)
        return;
    // The search covers only the list of the action's present target.
    HashElement* element = find(action->target());
    if (!element)
        return;
    auto found = std::find_if(element->actions.begin(), element->actions.end(),
        [action](auto const& a) { return a.get() == action; });
    if (found == element->actions.end())
        return;
    if (element->currentAction.get() == action && !element->currentActionSalvaged)
        element->currentActionSalvaged = true;
    removeActionAtIndex(static_cast<unsigned>(found - element->actions.begin()), element);
}

void ActionManager::removeActionByTag(int tag, SceneNode* target) {
    VERIFY_MSG(tag != -1, "Invalid tag");
    VERIFY_MSG(target, "Target should be ! nil");
    HashElement* element = find(target);
    if (!element)
        return;
    for (unsigned i = 0; i < element->actions.size(); ++i) {
        Action* action = element->actions[i].get();
        if (action->tag() == tag && action->target() == target) {
            if (element->currentAction.get() == action && !element->currentActionSalvaged)
                element->currentActionSalvaged = true;
            // The element may be freed by this call, so the loop must not go on to read its list.
            removeActionAtIndex(i, element);
            return;
        }
    }
}

// The returned pointer carries no reference; it is good only while something else keeps the
// action.
Action* ActionManager::getActionByTag(int tag, SceneNode* target) const {
    VERIFY_MSG(tag != -1, "Invalid tag");
    HashElement* element = find(target);
    if (!element)
        return nullptr;
    for (auto const& action : element->actions) {
        if (action->tag() == tag)
            return action.get();
    }
    return nullptr;
}

int ActionManager::numberOfRunningActionsInTarget(SceneNode* target) const {
    HashElement* element = find(target);
    return element ? static_cast<int>(element->actions.size()) : 0;
}

void ActionManager::tick(float dt) {
    // A step may purge the manager or release every outside reference to it.
    base::Ref<ActionManager> self(this);
    std::uint64_t last = 0;
    for (;;) {
        auto next = elements_.upper_bound(last);
        if (next == elements_.end())
            break;
        HashElement* element = next->second.get();
        last = element->serial;
        currentTarget = element;
        currentTargetSalvaged = false;
        // Read once per target, so an action that pauses its own target does not stop the rest of
        // that target's actions in this tick.
        if (!element->paused) {
            // The size is read again on each pass, which lets actions added by a step be reached
            // in the same tick.
            for (element->actionIndex = 0; element->actionIndex < element->actions.size();
                 ++element->actionIndex) {
                element->currentAction = element->actions[element->actionIndex];
                element->currentActionSalvaged = false;
                element->currentAction->step(dt);
                // The flag is tested first: an action removed during its step is not asked whether
                // it is done.
                if (!element->currentActionSalvaged && element->currentAction->isDone()) {
                    element->currentAction->stop();
                    // Moved out so that the element no longer names it as current while it is
                    // removed; the local keeps it alive until the block ends.
                    base::Ref<Action> done = std::move(element->currentAction);
                    // Removal lowers actionIndex and the loop raises it again: finishing at index
                    // 1 goes to 0, then back to 1, where the next action now sits. If stop already
                    // removed the action, nothing is found.
                    removeAction(done.get());
                }
                // Releases the hold on an action removed during its step.
                element->currentAction = nullptr;
            }
        }
        bool salvaged = currentTargetSalvaged;
        // Cleared before the deletion below, so that later removals free emptied elements
        // directly.
        currentTarget = nullptr;
        currentTargetSalvaged = false;
        // Actions added after the list ran empty keep the element, with its serial and paused
        // state.
        if (salvaged && element->actions.empty())
            deleteHashElement(element);
    }
}

}
