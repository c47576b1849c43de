/*
 * Adds up plain counters by group and drives named event sequences. A sequence is created with its
 * time-out, then given its order, and only then can events advance it. Each event visits all
 * sequences, and each one either moves a step on or falls back to idle.
 */
#include <game/salon/ComboTracker.hpp>

#include <base/SharedInstance.hpp>
#include <base/Verify.hpp>
#include <foundation/Clock.hpp>
#include <foundation/Format.hpp>

namespace game {

ComboTracker& ComboTracker::sharedTracker() {
    return base::SharedInstance<ComboTracker>::get();
}

void ComboTracker::purgeSharedTracker() {
    base::SharedInstance<ComboTracker>::reset();
}

void ComboTracker::addComboCount(int count, std::string const& group) {
    // An absent group starts at 0, so the first add creates it.
    comboCache[group] += count;
}

int ComboTracker::getComboCountForGroup(std::string const& group) const {
    // A lookup rather than an index, so reading an unknown group does not create it.
    auto found = comboCache.find(group);
    return found == comboCache.end() ? 0 : found->second;
}

void ComboTracker::resetComboCountForGroup(std::string const& group) {
    comboCache.erase(group);
}

ComboTracker::OrderedCombo* ComboTracker::findCombo(std::string const& name) {
    for (auto& [comboName, combo] : orderedComboCache) {
        if (comboName == name)
            return &combo;
    }
    return nullptr;
}

void ComboTracker::createOrderedCombo(std::string const& name, double timeout) {
    OrderedCombo combo;
    combo.timeout = timeout;
    // Replacing in place keeps the combo's position in the visiting order, but clears its event
    // order, so setEventOrder is needed again.
    if (auto* existing = findCombo(name))
        *existing = std::move(combo);
    else
        orderedComboCache.emplace_back(name, std::move(combo));
}

void ComboTracker::setEventOrder(std::vector<std::string> order, std::string const& name) {
    auto* combo = findCombo(name);
    if (!combo) {
        auto message = foundation::format("Ordered Combo %@ must be created prior to use", name);
        base::verificationFailed("combo", __FILE__, __LINE__, message.c_str());
    }
    combo->eventorder = std::move(order);
    combo->completion = 0;
}

int ComboTracker::completion(std::string const& name) const {
    for (auto const& [comboName, combo] : orderedComboCache) {
        if (comboName == name)
            return combo.completion;
    }
    return 0;
}

double ComboTracker::now() const {
    return clock_ ? clock_() : foundation::Clock::current().wallTime();
}

std::optional<std::string> ComboTracker::triggerOrderedComboEvent(std::string_view event) {
    // Read once, so all combos judge the event by the same time.
    double time = now();
    std::optional<std::string> finished;
    for (auto& [name, combo] : orderedComboCache) {
        std::size_t step = std::size_t(combo.completion);
        // An empty order expects nothing, so such a combo stays idle.
        bool expected = step < combo.eventorder.size() && combo.eventorder[step] == event;
        // An idle combo has no last step and cannot be late. With a time-out of 2 and a last step
        // at 10, an event at 12 still counts and one at 12.5 is late.
        bool late = combo.updateTime != 0 && time - combo.updateTime > combo.timeout;
        if (!expected || late) {
            // A wrong or late event ends the run; it does not start a new one, even
            // when it is the first event of the order.
            combo.completion = 0;
            combo.updateTime = 0;
            continue;
        }
        foundation::log("Combo Advanced: %@ - %@", name, event);
        combo.completion += 1;
        combo.updateTime = time;
        if (std::size_t(combo.completion) >= combo.eventorder.size()) {
            foundation::log("Combo finished: %@", name);
            // Back to idle at once, so the next event can begin a new run.
            combo.completion = 0;
            combo.updateTime = 0;
            finished = name;
        }
    }
    return finished;
}

}
