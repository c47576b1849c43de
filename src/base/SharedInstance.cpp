#include <base/SharedValue.hpp>

#include <algorithm>
#include <vector>

namespace base {

namespace {

// The slots holding an instance or an installed object, in the order they were
// filled. Never destroyed, like the slots themselves.
struct Registry {
    std::mutex mutex;
    std::vector<void (*)()> slots;
};

Registry& registry() {
    static Registry* shared = new Registry;
    return *shared;
}

}

namespace detail {

void listSharedSlot(void (*drop)()) {
    auto& list = registry();
    std::lock_guard lock(list.mutex);
    std::erase(list.slots, drop);
    list.slots.push_back(drop);
}

void unlistSharedSlot(void (*drop)()) {
    auto& list = registry();
    std::lock_guard lock(list.mutex);
    std::erase(list.slots, drop);
}

}

void listValueReset(void (*reset)()) {
    detail::listSharedSlot(reset);
}

void resetSharedInstances() {
    auto& list = registry();
    for (;;) {
        void (*drop)() = nullptr;
        {
            std::lock_guard lock(list.mutex);
            if (list.slots.empty())
                return;
            drop = list.slots.back();
            list.slots.pop_back();
        }
        // Outside the lock: the teardown may make or drop other instances.
        drop();
    }
}

}
