#pragma once

#include <base/SharedInstance.hpp>

#include <atomic>
#include <utility>

namespace base {

// Lists reset with resetSharedInstances(), as the latest slot (moved there when
// already listed): for a value kept in a static of its own, under its own lock, whose
// setters call this so that the reset puts the default back. reset must be safe to
// call at any time, more than once.
void listValueReset(void (*reset)());

// A program-wide value that the program sets once or changes as it runs (a client's
// configuration, a selection, an installed hook), T's default until then. Each slot is
// listed with resetSharedInstances() from its first change on, which puts the default
// back (the value going is destroyed after the default is in place); the program never
// needs to. Listed like the shared instances, latest first: a value set before an
// instance was made is still there when that instance is torn down. Not locked: like
// the code that keeps such a value, it is set on the main thread (or before other
// threads read it). A file that keeps two values of one type apart gives each slot a
// Tag type of its own.
template<typename T, typename Tag = T> class SharedValue {
public:
    static T const& get() { return storage(); }

    // The value to change in place; the slot is listed for the reset.
    static T& edit() {
        list();
        return storage();
    }

    static void set(T value) {
        list();
        storage() = std::move(value);
    }

    // Back to the default at once.
    static void reset() {
        if (listed().exchange(false))
            detail::unlistSharedSlot(&drop);
        [[maybe_unused]] T going = std::exchange(storage(), T {});
    }

private:
    // Never destroyed, like the shared instances' slots: code running late still
    // reaches it.
    static T& storage() {
        static T* value = new T {};
        return *value;
    }
    static std::atomic<bool>& listed() {
        static std::atomic<bool> flag {false};
        return flag;
    }
    static void list() {
        if (!listed().exchange(true))
            detail::listSharedSlot(&drop);
    }

    // The registry's way in: the slot is already unlisted.
    static void drop() {
        listed().store(false);
        [[maybe_unused]] T going = std::exchange(storage(), T {});
    }
};

}
