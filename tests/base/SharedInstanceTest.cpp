/*
 * Follows process-wide instances through their slots: made on first use, found again, then dropped
 * by a reset of their own, by an install or by the common reset. The instance types append to one
 * event list as they are made, torn down and destroyed, so a test can compare the exact order with
 * the one it expects. Slots for installed objects and shared values go through the same common
 * reset. The last part sends several threads at one slot and checks that they never see a
 * half-made instance. Two listener tests need their written order, since the first leaves behind
 * what the second looks for.
 */
#include <base/SharedValue.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the instances of this file did, in order: "made A", "torn down A",
// "destroyed A", ...
std::vector<std::string> events;

using SharedB = base::SharedInstance<class Plain>;

// Has no maker or teardown function of its own, so its slot makes it through the factory and drops
// it without a teardown event. Only the made and destroyed lines appear for it.
class Plain final : public base::Object {
public:
    ~Plain() override {
        --alive;
        events.push_back("destroyed B");
    }

    static inline int alive = 0;
    static inline int made = 0;

private:
    friend base::Factory;

    Plain() {
        ++alive;
        ++made;
        events.push_back("made B");
    }
};

// Made and torn down by its own private functions; the C kind's maker makes a
// Plain first, so C is made after B and goes first.
template<char Name> class Counted final : public base::Object {
public:
    ~Counted() override {
        --alive;
        events.push_back(std::string("destroyed ") + Name);
    }

    // Each letter gives a class of its own with its own statics, so the counts of A, C and D do
    // not mix.
    static inline int alive = 0;
    static inline int made = 0;
    static inline bool currentWhenTornDown = false;

private:
    friend base::Factory;
    // Lets the slot call the private maker and teardown below.
    friend base::SharedInstance<Counted>;

    Counted() {
        ++alive;
        ++made;
        events.push_back(std::string("made ") + Name);
    }

    static base::Ref<Counted> makeShared() {
        if (Name == 'C')
            SharedB::get();
        return base::make<Counted>();
    }
    // D's teardown uses B, which the reset dropped before it.
    static void tearDownShared(Counted& instance) {
        events.push_back(std::string("torn down ") + Name);
        // Compares addresses while the teardown runs, to record whether the slot still gives out
        // this very instance. The flag is static because the instance is gone when the test reads
        // it.
        currentWhenTornDown = base::SharedInstance<Counted>::current().get() == &instance;
        if (Name == 'D')
            SharedB::get();
    }
};

using A = Counted<'A'>;
using B = Plain;
using C = Counted<'C'>;
using SharedA = base::SharedInstance<A>;
using D = Counted<'D'>;
using SharedC = base::SharedInstance<C>;
using SharedD = base::SharedInstance<D>;

class Service {
public:
    virtual ~Service() = default;
    virtual std::string name() const { return "fallback"; }
};

class OtherService final : public Service {
public:
    std::string name() const override { return "other"; }
};

// Lives as long as the program, so the reference handed to currentOr() stays valid in each test.
Service fallbackService;

// Declared but never defined: it serves only as a second template argument, which makes HostName a
// type apart from other shared strings.
struct Host;
using HostName = base::SharedValue<std::string, Host>;

// Reads the host name as it goes.
class HostReader final : public base::Object {
public:
    static inline std::string seen;

private:
    friend base::Factory;
    friend base::SharedInstance<HostReader>;
    HostReader() = default;
    static void tearDownShared(HostReader&) { seen = HostName::get(); }
};

// The test main drops every instance after each test.
class SharedInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        events.clear();
        // Tests name exact totals, so these start at zero. The alive counts are left alone, since
        // the destructors bring them back down.
        A::made = B::made = C::made = 0;
    }
};

}

TEST_F(SharedInstanceTest, MadeOnFirstUseAndThenTheSame) {
    // Asking for the current instance must not make one, or the count of 1 below would hide it.
    EXPECT_FALSE(SharedB::current());
    auto& first = SharedB::get();
    EXPECT_EQ(&SharedB::get(), &first);
    EXPECT_EQ(SharedB::current().get(), &first);
    EXPECT_EQ(B::made, 1);
    // The slot holds the only count: neither get() nor the current() calls above left one behind.
    EXPECT_EQ(first.retainCount(), 1);
}

TEST_F(SharedInstanceTest, ResetDropsTheInstanceAndTheNextUseMakesANewOne) {
    SharedB::get();
    SharedB::reset();
    EXPECT_FALSE(SharedB::current());
    EXPECT_EQ(B::alive, 0);
    SharedB::get();
    EXPECT_EQ(B::made, 2);
    EXPECT_EQ(B::alive, 1);
}

TEST_F(SharedInstanceTest, TeardownRunsOnceBeforeTheInstanceGoes) {
    SharedA::get();
    SharedA::reset();
    // The slot is already empty here, so this reset and the common one after it add no events.
    SharedA::reset();
    base::resetSharedInstances();
    EXPECT_EQ(events, (std::vector<std::string> {"made A", "torn down A", "destroyed A"}));
}

TEST_F(SharedInstanceTest, TheTeardownStillFindsTheInstanceGoing) {
    for (bool all : {false, true}) {
        // Cleared in each round, or the flag set by the first way of dropping would pass for the
        // second.
        A::currentWhenTornDown = false;
        SharedA::get();
        if (all)
            base::resetSharedInstances();
        else
            SharedA::reset();
        EXPECT_TRUE(A::currentWhenTornDown) << all;
        EXPECT_FALSE(SharedA::current()) << all;
    }
}

TEST_F(SharedInstanceTest, ResetOfAllDropsTheLatestFirst) {
    SharedA::get();
    SharedC::get(); // makes B, then C
    base::resetSharedInstances();
    // Making C makes B on the way, so the order is A, B, C and the drop runs C, B, A. B shows no
    // teardown line because it has none.
    EXPECT_EQ(events,
        (std::vector<std::string> {"made A", "made B", "made C", "torn down C", "destroyed C",
            "destroyed B", "torn down A", "destroyed A"}));
    EXPECT_FALSE(SharedA::current());
    EXPECT_FALSE(SharedB::current());
    EXPECT_FALSE(SharedC::current());
}

TEST_F(SharedInstanceTest, AnInstanceMadeAgainAfterAResetCountsAsTheLatest) {
    SharedA::get();
    SharedB::get();
    // Dropping A takes it out of the order and making it again puts it at the end: A, B becomes B,
    // A, so A goes first below.
    SharedA::reset();
    SharedA::get();
    events.clear();
    base::resetSharedInstances();
    EXPECT_EQ(events, (std::vector<std::string> {"torn down A", "destroyed A", "destroyed B"}));
}

TEST_F(SharedInstanceTest, ResetOfAllThenUseMakesNewInstances) {
    SharedC::get();
    base::resetSharedInstances();
    EXPECT_EQ(C::alive, 0);
    EXPECT_EQ(B::alive, 0);
    SharedC::get();
    EXPECT_EQ(C::made, 2);
    EXPECT_EQ(B::made, 2);
    EXPECT_EQ(C::alive, 1);
}

TEST_F(SharedInstanceTest, ResetOfAllDropsWhatATeardownMakesAgain) {
    SharedD::get();
    SharedB::get();
    // B is the latest and goes first. D's teardown then makes a second B in the middle of the
    // reset, which has to go on until that one is dropped too, after D.
    base::resetSharedInstances();
    EXPECT_EQ(events,
        (std::vector<std::string> {"made D", "made B", "destroyed B", "torn down D", "made B",
            "destroyed D", "destroyed B"}));
    EXPECT_FALSE(SharedB::current());
    EXPECT_EQ(B::alive, 0);
}

TEST_F(SharedInstanceTest, InstallReplacesTheInstanceAndTearsTheOldOneDown) {
    SharedA::get();
    // The argument is made before install() runs, so both made lines come before the old
    // instance's teardown. For that moment two are alive.
    SharedA::install(base::make<A>());
    EXPECT_EQ(
        events, (std::vector<std::string> {"made A", "made A", "torn down A", "destroyed A"}));
    EXPECT_EQ(A::alive, 1);
    SharedA::install(nullptr);
    EXPECT_FALSE(SharedA::current());
    EXPECT_EQ(A::alive, 0);
}

TEST_F(SharedInstanceTest, ResetIfCurrentLeavesANewerInstance) {
    auto old = SharedB::current();
    EXPECT_FALSE(old);
    SharedB::get();
    // Taken before the reset, so that it stands for the dropped instance and not for the newer
    // one.
    old = SharedB::current();
    SharedB::reset();
    auto* newer = &SharedB::get();
    // A pointer to anything but the held instance is refused, and the newer one stays. Only the
    // matching pointer below empties the slot.
    EXPECT_FALSE(SharedB::resetIfCurrent(old.get()));
    EXPECT_EQ(SharedB::current().get(), newer);
    EXPECT_TRUE(SharedB::resetIfCurrent(newer));
    EXPECT_FALSE(SharedB::current());
    // On an empty slot a null pointer does not count as a match: nothing was dropped, so the
    // answer is false.
    EXPECT_FALSE(SharedB::resetIfCurrent(nullptr));
}

TEST_F(SharedInstanceTest, InstalledServesTheFallbackUntilAnObjectIsInstalled) {
    using Seam = base::Installed<Service>;
    EXPECT_EQ(Seam::current(), nullptr);
    EXPECT_EQ(Seam::currentOr(fallbackService).name(), "fallback");
    OtherService other;
    // The object is a local variable, so the slot cannot own it. It has to be uninstalled before
    // the function ends, here by installing null, in the next test by the common reset.
    Seam::install(&other);
    EXPECT_EQ(Seam::current(), &other);
    EXPECT_EQ(Seam::currentOr(fallbackService).name(), "other");
    Seam::install(nullptr);
    EXPECT_EQ(Seam::currentOr(fallbackService).name(), "fallback");
}

TEST_F(SharedInstanceTest, ResetOfAllUninstallsTheInstalledObject) {
    using Seam = base::Installed<Service>;
    OtherService other;
    Seam::install(&other);
    base::resetSharedInstances();
    EXPECT_EQ(Seam::current(), nullptr);
    EXPECT_EQ(Seam::currentOr(fallbackService).name(), "fallback");
}

TEST_F(SharedInstanceTest, ASharedValueIsItsDefaultUntilSetAndAgainAfterTheReset) {
    struct Settings {
        std::string host;
        int retries {3};
    };
    using Value = base::SharedValue<Settings>;
    EXPECT_EQ(Value::get().host, "");
    EXPECT_EQ(Value::get().retries, 3);
    // Replaces the value as a whole, while edit() further down changes one field in place.
    Value::set({"a.test", 5});
    EXPECT_EQ(Value::get().host, "a.test");
    base::resetSharedInstances();
    EXPECT_EQ(Value::get().host, "");
    EXPECT_EQ(Value::get().retries, 3);
    // A change in place is listed too, and a reset of its own unlists it.
    Value::edit().retries = 9;
    EXPECT_EQ(Value::get().retries, 9);
    Value::reset();
    EXPECT_EQ(Value::get().retries, 3);
    // The reset of its own took the value off the list, so this edit has to list it again for the
    // common reset to reach it.
    Value::edit().host = "b.test";
    base::resetSharedInstances();
    EXPECT_EQ(Value::get().host, "");
}

TEST_F(SharedInstanceTest, ATeardownSeesAValueSetBeforeItsInstanceWasMade) {
    HostReader::seen.clear();
    // Set before the instance is made, so the latest-first order drops the instance while the
    // value still stands. The other way round, the teardown would read the default.
    HostName::set("early");
    base::SharedInstance<HostReader>::get();
    base::resetSharedInstances();
    EXPECT_EQ(HostReader::seen, "early");
    EXPECT_EQ(HostName::get(), "");
}

// The test main's reset, seen from two tests run in order in one process (CTest runs
// them so under the name base_test_reset_between_tests).
TEST(SharedInstanceListener, AFirstTestLeavesInstancesAndAnInstalledObject) {
    // Static because its pointer stays installed after the test body returns, until the reset that
    // follows the test.
    static Service installed;
    SharedB::get();
    SharedC::get();
    base::Installed<Service>::install(&installed);
    // Service acts only as a tag here, keeping this string apart from HostName.
    base::SharedValue<std::string, Service>::set("left");
}

TEST(SharedInstanceListener, TheNextTestFindsNoneOfThem) {
    // These checks tell something only when the test above ran before in the same process. Run
    // alone, this test finds the slots empty anyway.
    EXPECT_FALSE(SharedB::current());
    EXPECT_FALSE(SharedC::current());
    EXPECT_EQ(base::Installed<Service>::current(), nullptr);
    EXPECT_EQ((base::SharedValue<std::string, Service>::get()), "");
}

namespace {

// An instance that readers on other threads check for being whole. Every instance made
// is also kept by the test, so that a reader still holding one that a reset dropped
// reads live memory: what is under test is the slot, not the instance's lifetime.
class Probe final : public base::Object {
public:
    // Differs from zero, the value mark_ has before the constructor's body runs, so an unfinished
    // instance can be told from a whole one.
    static constexpr int wholeMark = 0x5eed;

    int mark() const { return mark_; }
    int const* table() const { return table_.data(); }

    static std::vector<base::Ref<Probe>> kept() {
        std::lock_guard lock(keptMutex);
        return keptProbes;
    }
    static void forgetKept() {
        std::lock_guard lock(keptMutex);
        keptProbes.clear();
    }
    static inline std::atomic<int> made {0};

    // Every probe is made here, the slot's own included.
    static base::Ref<Probe> makeShared() {
        auto probe = base::make<Probe>();
        // The main thread calls this for install() while readers may reach it through get(), so
        // the list needs the lock.
        std::lock_guard lock(keptMutex);
        keptProbes.push_back(probe);
        return probe;
    }

private:
    friend base::Factory;

    Probe()
        : table_(64, wholeMark) {
        mark_ = wholeMark;
        // Relaxed is enough for a plain count: the tests that compare it do so after joining their
        // threads.
        made.fetch_add(1, std::memory_order_relaxed);
    }

    int mark_ {0};
    std::vector<int> table_;

    static inline std::mutex keptMutex;
    static inline std::vector<base::Ref<Probe>> keptProbes;
};

using SharedProbe = base::SharedInstance<Probe>;

bool whole(Probe const& probe) {
    // Looks at a member and at the last of the 64 table entries, so both the object and the memory
    // it points to have to be filled in.
    return probe.mark() == Probe::wholeMark && probe.table()[63] == Probe::wholeMark;
}

class SharedInstanceThreads : public ::testing::Test {
protected:
    void SetUp() override { Probe::made = 0; }
    void TearDown() override {
        // By now the threads are joined, so no reader can still hold a probe when the kept ones
        // are let go.
        SharedProbe::reset();
        Probe::forgetKept();
    }

    static constexpr int threads = 6;
};

}

TEST_F(SharedInstanceThreads, ThreadsAskingAtOnceShareTheOneInstanceMade) {
    for (int round = 0; round < 40; ++round) {
        SharedProbe::reset();
        // Holds the threads until all six have arrived, so that their first calls meet on the
        // empty slot.
        std::latch start(threads);
        std::vector<Probe*> seen(threads, nullptr);
        std::vector<std::thread> askers;
        for (int i = 0; i < threads; ++i) {
            askers.emplace_back([&start, &seen, i] {
                start.arrive_and_wait();
                Probe& probe = SharedProbe::get();
                // Each thread writes its own element, so no lock is needed. A probe that is not
                // whole is recorded as null and fails the comparison below.
                seen[std::size_t(i)] = whole(probe) ? &probe : nullptr;
            });
        }
        for (auto& asker : askers)
            asker.join();
        // Each round may make only one: 1 after round 0, 40 after round 39.
        EXPECT_EQ(Probe::made.load(), round + 1) << "round " << round;
        for (Probe* probe : seen)
            EXPECT_EQ(probe, SharedProbe::current().get()) << "round " << round;
    }
}

TEST_F(SharedInstanceThreads, ReadersSeeAWholeInstanceWhileItIsMadeAndDropped) {
    std::atomic<bool> stop {false};
    std::atomic<int> broken {0};
    std::atomic<long> reads {0};
    // Counts the six readers and the main thread, which arrives below, so the drops begin only
    // once the readers are running.
    std::latch start(threads + 1);
    std::vector<std::thread> readers;
    for (int i = 0; i < threads; ++i) {
        readers.emplace_back([&, i] {
            start.arrive_and_wait();
            while (!stop.load(std::memory_order_relaxed)) {
                if (!whole(SharedProbe::get()))
                    broken.fetch_add(1);
                // Every other reader also asks without making one.
                if (i % 2 == 1) {
                    // Null is a proper answer here, as a drop may have just emptied the slot. Only
                    // a probe that is there but not whole counts as broken.
                    if (auto probe = SharedProbe::current(); probe && !whole(*probe))
                        broken.fetch_add(1);
                }
                reads.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    start.arrive_and_wait();
    // Drops it in each of the ways there are, while the readers make it again.
    for (int drop = 0; drop < 300; ++drop) {
        switch (drop % 4) {
        case 0:
            SharedProbe::reset();
            break;
        case 1:
            // The pointer may be null, when no reader has made an instance since the last drop.
            SharedProbe::resetIfCurrent(SharedProbe::current().get());
            break;
        case 2:
            // Fills the slot with a probe made outside it, whether or not a reader has already put
            // one there.
            SharedProbe::install(Probe::makeShared());
            break;
        default:
            base::resetSharedInstances();
            break;
        }
        // Gives the readers a chance to make the instance again before the next drop.
        std::this_thread::yield();
    }
    // Has to come before the joins, since the readers loop until they see it.
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(broken.load(), 0);
    EXPECT_GT(reads.load(), 0);
    // The slot ends consistent: what get() reads is what it holds, and one instance more
    // is made only once it is dropped.
    Probe& last = SharedProbe::get();
    EXPECT_EQ(&last, SharedProbe::current().get());
    // With the readers joined nobody else makes probes, so the count stands still and exactly one
    // more is expected after the reset.
    int const made = Probe::made.load();
    EXPECT_EQ(&SharedProbe::get(), &last);
    SharedProbe::reset();
    EXPECT_FALSE(SharedProbe::current());
    EXPECT_TRUE(whole(SharedProbe::get()));
    EXPECT_EQ(Probe::made.load(), made + 1);
}
