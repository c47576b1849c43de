/*
 * Loads dogs over HTTP from a loopback server into a SQLite store and checks what the delegate,
 * the main thread's context and the store file hold afterwards. Each test routes a path on its own
 * server, makes a manager whose store lies in a temporary folder, and runs the main loop until the
 * log of delegate events has ended. Results are then read in one of two ways: through the
 * manager's own store, or through a second store opened on the same file, which shows what was
 * really saved. The manager is also made the shared one, so it outlives the test body and is let
 * go in the fixture's destructor.
 */
#include "ManagedModels.hpp"
#include "ObjectLoaderFixture.hpp"

#include <toolkit/rest/RLError.hpp>
#include <toolkit/rest/RLManagedObjectLoader.hpp>
#include <toolkit/rest/RLManagedObjectStore.hpp>
#include <toolkit/rest/RLObjectManager.hpp>

#include <foundation/Thread.hpp>

#include <support/TempDir.hpp>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>

using namespace toolkit::rest;
using namespace test::managed;
using test::LoopbackServer;
using test::ObjectLog;

namespace {

using Events = std::vector<std::string>;

// Answers every stored dog for "/dogs".
class DogsCache : public RLManagedObjectCache {
public:
    // An empty list means that the cache knows nothing of the path. The store then answers with an
    // empty list of objects, which differs from the missing answer it gives when it has no cache
    // at all.
    std::vector<RLFetchRequest> fetchRequestsForResourcePath(std::string const& path) override {
        if (path != "/dogs")
            return {};
        return {RLFetchRequest {"Dog"}};
    }
};

class RLManagedObjectLoaderTest : public test::ObjectLoaderTest {
protected:
    // The models are described before a test body opens a store, since open() names the classes
    // Kennel and Dog.
    RLManagedObjectLoaderTest() { describeModels(); }
    ~RLManagedObjectLoaderTest() override {
        // Worker threads may still use the store, so they must end before the manager is released
        // and before the folder, a member destroyed after this body, goes away.
        EXPECT_TRUE(foundation::Thread::waitForDetachedThreads(10));
        RLObjectManager::setSharedManager(nullptr);
    }

    // Each call makes another store on the same file. Called after a load, it therefore reads
    // saved rows and not the objects the manager's context holds.
    base::Ref<RLManagedObjectStore> open() {
        return RLManagedObjectStore::objectStoreWithStoreFilename(
            "Dogs.sqlite", folder.path().string(), std::nullopt, {"Kennel", "Dog"});
    }
    base::Ref<RLObjectManager> dogManager(LoopbackServer const& server) {
        auto manager = RLObjectManager::objectManagerWithBaseURL(server.baseURL());
        manager->setObjectStore(open());
        RLObjectManager::setSharedManager(manager);
        return manager;
    }
    // Loads the dogs at path and waits until the loader has ended.
    void loadDogs(RLObjectManager& manager, std::string const& path, ObjectLog& log) {
        // The log is hooked up before the loader is sent, so that it misses no event.
        record(log);
        auto loader = manager.objectLoaderWithResourcePath(path, &log);
        // With an object store set, the manager must hand out the managed kind of loader. A failed
        // assertion leaves only this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(dynamic_cast<RLManagedObjectLoader*>(loader.get()));
        loader->setObjectClass(&dogClass());
        loader->send();
        ASSERT_TRUE(runUntil([&] { return log.ended(); }));
    }
    std::vector<std::string> storedNames(RLManagedObjectStore& store) {
        std::string error;
        std::vector<std::string> names;
        // Each stored dog needs a text name here, because the result of string() is dereferenced
        // without a check.
        for (auto const& object : store.managedObjectContext()
                                      .executeFetchRequest({"Dog"}, &error)
                                      .value_or(RLObjectList {}))
            names.push_back(*stored(object).value("name").string());
        return names;
    }

    test::TempDir folder;
};

TEST_F(RLManagedObjectLoaderTest, FillsAStoreThatASecondRunOpensWithTheSameObjects) {
    LoopbackServer server;
    server.route("GET", "/dogs", json(R"([{"key":1,"name":"Rex"},{"key":2,"name":"Bo"}])"));
    auto manager = dogManager(server);
    ObjectLog log;
    ASSERT_NO_FATAL_FAILURE(loadDogs(*manager, "/dogs", log));
    ASSERT_EQ(log.events, (Events {"load 200", "objects 2", "received"}));
    // The delegate gets the main thread's objects, saved.
    for (auto const& object : log.objects) {
        auto* managed = dynamic_cast<RLManagedObject*>(object.get());
        ASSERT_TRUE(managed);
        EXPECT_FALSE(managed->isNew());
        EXPECT_EQ(managed->context(), &manager->objectStore()->managedObjectContext());
    }
    EXPECT_EQ(stored(log.objects[1]).value("name"), "Bo");

    // Loading again updates the same rows instead of adding new ones.
    ObjectLog again;
    ASSERT_NO_FATAL_FAILURE(loadDogs(*manager, "/dogs", again));
    // The second load matches keys 1 and 2 to the objects already in the main context, so the
    // delegate gets the very same two objects, in the same order.
    EXPECT_EQ(again.objects, log.objects);
    EXPECT_EQ(storedNames(*open()), (std::vector<std::string> {"Rex", "Bo"}));
}

TEST_F(RLManagedObjectLoaderTest, ADeleteLoaderDeletesItsStoredTargetAndReportsNoObjects) {
    LoopbackServer server;
    server.route("DELETE", "/dogs/1", json("{}"));
    auto manager = dogManager(server);
    auto& store = *manager->objectStore();
    auto rex = store.managedObjectContext().insertNewObject(dogClass());
    // The test never saves Rex itself; he is only inserted into the main context before the loader
    // is sent.
    stored(rex).values = {{"key", 1}, {"name", "Rex"}};
    auto loader = manager->objectLoaderWithResourcePath("/dogs/1", nullptr);
    ObjectLog log;
    record(log);
    loader->setDelegate(&log);
    // The target and the method must be in place before send(), as together they tell the loader
    // which object to delete.
    loader->setTargetObject(rex);
    loader->setMethod(RLRequest::DELETE);
    loader->send();
    ASSERT_TRUE(runUntil([&] { return log.ended(); }));
    EXPECT_EQ(log.events, (Events {"load 200", "objects 0", "received"}));
    auto* managedLoader = dynamic_cast<RLManagedObjectLoader*>(loader.get());
    // The loader still knows the target's ID after the object itself has been deleted.
    ASSERT_TRUE(managedLoader && managedLoader->targetObjectID());
    EXPECT_TRUE(rex->isDeleted());
    EXPECT_TRUE(storedNames(*open()).empty());
    // A new target is not known by the old one's ID.
    managedLoader->setTargetObject(nullptr);
    EXPECT_FALSE(managedLoader->targetObjectID());
}

TEST_F(RLManagedObjectLoaderTest, AReloadThatNoLongerListsAnObjectDeletesItThroughTheCache) {
    LoopbackServer server;
    std::atomic<int> served {0};
    server.route("GET", "/dogs", [&](test::HttpRequest const&) {
        // The first request makes served 1 and gets both dogs; each later request gets Bo alone,
        // so Rex is missing from the reload.
        return json(++served == 1 ? R"([{"key":1,"name":"Rex"},{"key":2,"name":"Bo"}])"
                                  : R"([{"key":2,"name":"Bo"}])");
    });
    auto manager = dogManager(server);
    DogsCache cache;
    // The store is given a plain pointer to a local variable, while the shared manager keeps the
    // store alive beyond the test body. That is why the cache is taken out again at the end.
    manager->objectStore()->setManagedObjectCache(&cache);
    ObjectLog first;
    ASSERT_NO_FATAL_FAILURE(loadDogs(*manager, "/dogs", first));
    ASSERT_EQ(first.objects.size(), 2u);
    ObjectLog second;
    ASSERT_NO_FATAL_FAILURE(loadDogs(*manager, "/dogs", second));
    // Only the dog that was listed is counted for the delegate; the deletion of Rex brings no
    // event of its own.
    EXPECT_EQ(second.events, (Events {"load 200", "objects 1", "received"}));
    EXPECT_EQ(storedNames(*manager->objectStore()), (std::vector<std::string> {"Bo"}));
    // The first log still holds a reference to Rex, so his state can be read after the deletion.
    EXPECT_TRUE(static_cast<RLManagedObject&>(*first.objects[0]).isDeleted());
    ASSERT_TRUE(manager->objectStore()->objectsForResourcePath("/dogs"));
    EXPECT_EQ(manager->objectStore()->objectsForResourcePath("/dogs")->size(), 1u);
    ASSERT_TRUE(manager->objectStore()->objectsForResourcePath("/cats"));
    EXPECT_TRUE(manager->objectStore()->objectsForResourcePath("/cats")->empty());
    manager->objectStore()->setManagedObjectCache(nullptr);
    EXPECT_FALSE(manager->objectStore()->objectsForResourcePath("/dogs"));
}

TEST_F(RLManagedObjectLoaderTest, AFailedSaveOnTheWorkerReachesTheDelegateAsAnErrorOfTheToolkit) {
    LoopbackServer server;
    server.route("GET", "/dogs", json(R"([{"key":1,"name":"Rex"}])"));
    auto manager = dogManager(server);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(manager->objectStore()->pathToStoreFile().c_str(), &other), SQLITE_OK);
    // The table is dropped on a second connection once the store is open. The server's answer
    // still arrives, hence "load 200" comes before the error, and SQLite's own words end up in the
    // error's description.
    ASSERT_EQ(sqlite3_exec(other, "DROP TABLE \"Dog\"", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    ObjectLog log;
    ASSERT_NO_FATAL_FAILURE(loadDogs(*manager, "/dogs", log));
    EXPECT_EQ(log.events, (Events {"load 200", "error 1", "failed"}));
    EXPECT_EQ(log.error.domain, RLErrorDomain);
    EXPECT_NE(log.error.localizedDescription.find("no such table"), std::string::npos);
}

}
