#pragma once

#include <base/Forward.hpp>
#include <base/Ref.hpp>

#include <atomic>
#include <mutex>
#include <utility>

namespace base {

// Drops every shared instance and uninstalls every installed object, the latest
// first: an instance made while another was being made (or after it) goes before
// the one it may still use. A teardown or destructor that asks for an instance
// already dropped makes a new one, which is dropped in turn. Tests call it after
// every test; the program never needs to.
void resetSharedInstances();

namespace detail {

// The order in which shared instances were made and objects installed. Each entry
// is the function that drops one slot; a slot is listed at most once.
void listSharedSlot(void (*drop)());
void unlistSharedSlot(void (*drop)());

}

// The program-wide instance of an Object class, made on first use and dropped by
// reset() or by resetSharedInstances(), after which the next use makes a new one.
// Only making and dropping are locked: get() of an instance already made reads one
// atomic pointer, published when the instance is made (release, read with acquire),
// so that paths run per character and frame pay nothing for it. What the instance
// does is up to the class (most are main-thread only); a reference get() returned
// stays valid until the instance is dropped, so a thread other than the one that
// drops it holds on with current().
//
// The class may declare two static functions that the slot calls, private ones
// when it names `friend base::SharedInstance<T>;`:
//   static base::Ref<T> makeShared();   makes the instance (base::make<T>() if absent)
//   static void tearDownShared(T&);     runs once on each instance as it is dropped,
//                                       while it is still the current one
// The maker runs under the slot's lock (it must not ask for the instance it makes).
// The teardown runs outside it, so that what it releases may still ask for the
// instance and find the one going; the slot lets go of it afterwards. Both may use
// other shared instances: those made while this one is made, or before, are dropped
// after it.
//
// The slot itself is never destroyed, so an instance still there when the program
// exits is not torn down by static destructors in arbitrary order: code running late
// (an observer removing itself, a node releasing a texture) still reaches it. A class
// uses it only from its own source file, through its named accessor
// (sharedScheduler(), defaultCenter(), ...). A file that keeps two instances of one
// class apart gives each slot a Tag type of its own.
template<typename T, typename Tag> class SharedInstance {
public:
    // The instance, made on first use.
    static T& get() {
        if (T* made = made_.load(std::memory_order_acquire))
            return *made;
        return makeIfNone([] {
            if constexpr (requires { T::makeShared(); })
                return T::makeShared();
            else
                return make<T>();
        });
    }

    // The instance, made by `make` (which returns a Ref<T>) when there is none: for
    // an instance made from arguments. `make` runs under the lock, as makeShared does.
    template<typename Make> static T& get(Make&& make) {
        if (T* made = made_.load(std::memory_order_acquire))
            return *made;
        return makeIfNone(std::forward<Make>(make));
    }

    // The instance if there is one, without making one.
    static Ref<T> current() {
        Slot& slot = shared();
        std::lock_guard lock(slot.mutex);
        return slot.instance;
    }

    // Makes `instance` the shared one (null drops it); the one it replaces is torn
    // down and dropped.
    static void install(Ref<T> instance) {
        if (auto going = current(); going && going != instance)
            tearDown(*going);
        Ref<T> old; // let go of after the lock
        {
            Slot& slot = shared();
            std::lock_guard lock(slot.mutex);
            old = std::exchange(slot.instance, std::move(instance));
            made_.store(slot.instance.get(), std::memory_order_release);
            if (slot.instance)
                detail::listSharedSlot(&drop);
            else
                detail::unlistSharedSlot(&drop);
        }
    }

    // Drops the instance, if there is one.
    static void reset() { install(nullptr); }

    // Drops the instance only while it is still `expected`; a newer instance
    // stays. Returns whether it dropped it.
    static bool resetIfCurrent(T const* expected) {
        if (!expected || current().get() != expected)
            return false;
        tearDown(*current());
        Ref<T> old; // let go of after the lock
        {
            Slot& slot = shared();
            std::lock_guard lock(slot.mutex);
            if (slot.instance.get() != expected)
                return true;
            old = std::move(slot.instance);
            made_.store(nullptr, std::memory_order_release);
            detail::unlistSharedSlot(&drop);
        }
        return true;
    }

private:
    // The slow path of get(): makes the instance under the lock unless another thread
    // made it meanwhile, and publishes it once it is whole.
    template<typename Make> static T& makeIfNone(Make&& make) {
        Slot& slot = shared();
        std::lock_guard lock(slot.mutex);
        if (!slot.instance) {
            slot.instance = std::forward<Make>(make)();
            made_.store(slot.instance.get(), std::memory_order_release);
            detail::listSharedSlot(&drop);
        }
        return *slot.instance;
    }

    // The instance and its lock. `made_` below is the instance's address while the slot
    // holds it, written only under the lock.
    struct Slot {
        std::mutex mutex;
        Ref<T> instance;
    };

    static Slot& shared() {
        static Slot* slot = new Slot;
        return *slot;
    }

    static inline constinit std::atomic<T*> made_ {nullptr};

    static void tearDown(T& instance) {
        if constexpr (requires { T::tearDownShared(instance); })
            T::tearDownShared(instance);
    }

    // The registry's way in: the slot is already unlisted.
    static void drop() {
        auto old = current();
        if (!old)
            return;
        tearDown(*old);
        Slot& slot = shared();
        std::unique_lock lock(slot.mutex);
        if (slot.instance != old)
            return;
        auto released = std::move(slot.instance);
        made_.store(nullptr, std::memory_order_release);
        lock.unlock(); // before `released` lets go of it
    }
};

// A seam the program fills: an object that the program (or a test) installs and keeps
// alive, which the code behind the seam reaches through a named accessor
// (ShellServices::shared(), ...). While none is installed the accessor hands out its
// own fallback (or nothing); resetSharedInstances() uninstalls it. Main thread only for
// installing; reading is safe from any thread.
template<typename T> class Installed {
public:
    // The installed object, null when there is none.
    static T* current() { return installed().load(std::memory_order_acquire); }

    // The installed object, or `fallback` while there is none.
    static T& currentOr(T& fallback) {
        T* object = current();
        return object ? *object : fallback;
    }

    // Installs `object`, which the caller keeps alive until it installs another
    // one or null.
    static void install(T* object) {
        T* old = installed().exchange(object, std::memory_order_acq_rel);
        if (old)
            detail::unlistSharedSlot(&uninstall);
        if (object)
            detail::listSharedSlot(&uninstall);
    }

private:
    static std::atomic<T*>& installed() {
        static std::atomic<T*> object {nullptr};
        return object;
    }

    // The registry's way in: the slot is already unlisted.
    static void uninstall() { installed().store(nullptr, std::memory_order_release); }
};

}
