#include "ManagedModels.hpp"
#include "RestFixture.hpp"

#include <toolkit/rest/RLError.hpp>
#include <toolkit/rest/RLManagedObjectStore.hpp>
#include <toolkit/rest/RLObjectManager.hpp>

#include <foundation/Format.hpp>
#include <foundation/NotificationCenter.hpp>
#include <foundation/Thread.hpp>

#include <base/Exception.hpp>

#include <support/BuildPaths.hpp>
#include <support/Child.hpp>
#include <support/LogCapture.hpp>
#include <support/TempDir.hpp>

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <variant>

using namespace toolkit::rest;
using namespace test::managed;

namespace {

class RLManagedObjectStoreTest : public test::RestTest {
protected:
    RLManagedObjectStoreTest() {
        describeModels();
        store = open();
    }
    ~RLManagedObjectStoreTest() override {
        EXPECT_TRUE(foundation::Thread::waitForDetachedThreads(10));
        RLObjectManager::setSharedManager(nullptr);
    }

    base::Ref<RLManagedObjectStore> open(RLManagedObjectStore::Model model = {"Kennel", "Dog"}) {
        return RLManagedObjectStore::objectStoreWithStoreFilename(
            "Dogs.sqlite", folder.path().string(), std::nullopt, std::move(model));
    }

    base::Ref<RLManagedObject> dog(RLManagedObjectStore& onStore, long long key, std::string name) {
        auto made = onStore.managedObjectContext().insertNewObject(dogClass());
        stored(made).values["key"] = key;
        stored(made).values["name"] = std::move(name);
        return made;
    }

    // Runs sql on a connection of its own to the store file, as another program would.
    void runSQL(std::string const& sql) { runSQLOn(store->pathToStoreFile(), sql); }
    void runSQLOn(std::string const& path, std::string const& sql) {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
            << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(other);
    }

    // The first value sql gives, as text, read on a connection of its own to the file.
    std::string firstValue(std::string const& path, std::string const& sql) {
        sqlite3* other = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(other, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
            << sqlite3_errmsg(other);
        std::string value;
        if (sqlite3_step(statement) == SQLITE_ROW)
            if (auto const* text = sqlite3_column_text(statement, 0))
                value = reinterpret_cast<char const*>(text);
        sqlite3_finalize(statement);
        sqlite3_close(other);
        return value;
    }

    // Damages table: the cells of its root page, a leaf holding as many rows as order
    // names, are put in the order given (order[i] is the place, among the cells as they
    // stand, of the cell put i-th). A search by key trusts that order; a scan does not.
    void reorderCells(std::string const& table, std::vector<int> const& order) {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(store->pathToStoreFile().c_str(), &other), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(other,
                      "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM "
                      "sqlite_master WHERE name = ?",
                      -1, &statement, nullptr),
            SQLITE_OK);
        sqlite3_bind_text(statement, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
        auto root = sqlite3_column_int64(statement, 0);
        auto pageSize = sqlite3_column_int64(statement, 1);
        sqlite3_finalize(statement);
        sqlite3_close(other);
        std::fstream file(
            store->pathToStoreFile(), std::ios::in | std::ios::out | std::ios::binary);
        // A table leaf page: its header is 8 bytes, then the 2-byte offsets of its cells.
        auto header = (root - 1) * pageSize + (root == 1 ? 100 : 0);
        std::vector<char> page(8 + 2 * order.size());
        file.seekg(header);
        ASSERT_TRUE(file.read(page.data(), std::streamsize(page.size())));
        ASSERT_EQ(page[0], 0x0D);
        ASSERT_EQ(page[3], 0);
        ASSERT_EQ(std::size_t(page[4]), order.size());
        std::vector<char> const offsets(page.begin() + 8, page.end());
        for (std::size_t i = 0; i < order.size(); ++i) {
            page[8 + 2 * i] = offsets[std::size_t(2 * order[i])];
            page[9 + 2 * i] = offsets[std::size_t(2 * order[i] + 1)];
        }
        file.seekp(header);
        ASSERT_TRUE(file.write(page.data(), std::streamsize(page.size())));
    }

    // The key and name of each row of Dog, read whole rather than searched by key.
    std::string scannedDogs() {
        sqlite3* other = nullptr;
        EXPECT_EQ(sqlite3_open(store->pathToStoreFile().c_str(), &other), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(
                      other, "SELECT Z_PK, name FROM Dog NOT INDEXED", -1, &statement, nullptr),
            SQLITE_OK);
        std::string rows;
        while (sqlite3_step(statement) == SQLITE_ROW)
            rows += (rows.empty() ? "" : ", ") + std::to_string(sqlite3_column_int64(statement, 0))
                + " " + reinterpret_cast<char const*>(sqlite3_column_text(statement, 1));
        sqlite3_finalize(statement);
        sqlite3_close(other);
        return rows;
    }

    // Each file of the store's folder (or of in) by name, with its bytes.
    std::map<std::string, std::string> folderFiles(std::filesystem::path const& in = {}) {
        std::map<std::string, std::string> files;
        for (auto const& entry :
            std::filesystem::directory_iterator(in.empty() ? folder.path() : in)) {
            std::ifstream bytes(entry.path(), std::ios::binary);
            files[entry.path().filename().string()] = std::string(
                std::istreambuf_iterator<char>(bytes), std::istreambuf_iterator<char>());
        }
        return files;
    }

    // The store's own file of 200 dogs, keys and rows 1 to 200, Dog<key> by name; the
    // store closed, its log written back into the file.
    std::string storeOfDogs() {
        for (int key = 1; key <= 200; ++key)
            dog(*store, key, "Dog" + std::to_string(key));
        EXPECT_FALSE(store->save());
        auto const path = store->pathToStoreFile();
        store = nullptr;
        EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
        return path;
    }

    // The names of the dogs a fetch of the store finds for property = value.
    std::string fetchedNames(
        RLManagedObjectStore& from, std::string const& property, base::Value const& value) {
        std::string error;
        auto found
            = from.managedObjectContext().executeFetchRequest({"Dog", {{property, value}}}, &error);
        if (!found)
            return "error: " + error;
        std::string names;
        for (auto const& object : *found)
            names += (names.empty() ? "" : ", ") + stored(object).value("name").stringValue();
        return names;
    }

    // Runs body on a worker thread while the main loop runs, until it is done.
    void onWorker(std::function<void()> body) {
        std::atomic<bool> done {false};
        ASSERT_TRUE(foundation::Thread::detach([&] {
            body();
            done = true;
        }));
        ASSERT_TRUE(runUntil([&] { return done.load(); }));
    }

    test::TempDir folder;
    base::Ref<RLManagedObjectStore> store;
};

TEST_F(RLManagedObjectStoreTest, GivesEachThreadItsOwnContextAndTheSameOneOnASecondCall) {
    auto* first = &store->managedObjectContext();
    EXPECT_EQ(&store->managedObjectContext(), first);
    RLManagedObjectContext* workers[2] {};
    onWorker([&] {
        workers[0] = &store->managedObjectContext();
        workers[1] = &store->managedObjectContext();
    });
    EXPECT_NE(workers[0], first);
    EXPECT_EQ(workers[0], workers[1]);
    EXPECT_NE(&open()->managedObjectContext(), first);
}

TEST_F(RLManagedObjectStoreTest, FindOrCreateGivesOneObjectPerKeyOnAThreadAndNilForANilKey) {
    test::LogCapture lines;
    auto seven = store->findOrCreateInstanceOfManagedObject(dogClass(), 7);
    ASSERT_TRUE(seven);
    EXPECT_TRUE(seven->isNew());
    EXPECT_TRUE(lines.contains("Caching all 0 Dog objects to thread local storage"));
    EXPECT_EQ(store->findOrCreateInstanceOfManagedObject(dogClass(), 7), seven);
    EXPECT_NE(store->findOrCreateInstanceOfManagedObject(dogClass(), 8), seven);
    EXPECT_NE(store->findOrCreateInstanceOfManagedObject(dogClass(), "7"), seven);
    EXPECT_FALSE(store->findOrCreateInstanceOfManagedObject(dogClass(), base::Value()));
    EXPECT_FALSE(store->findOrCreateInstanceOfManagedObject(RLObject::baseClass(), 7));
}

TEST_F(RLManagedObjectStoreTest, AnotherThreadFillsItsCacheFromTheTableAndFromItsOwnInserts) {
    auto saved = dog(*store, 3, "Rex");
    ASSERT_FALSE(store->save());
    onWorker([&] {
        test::LogCapture lines;
        auto found = store->findOrCreateInstanceOfManagedObject(dogClass(), 3);
        EXPECT_TRUE(lines.contains("Caching all 1 Dog objects to thread local storage"));
        ASSERT_TRUE(found);
        EXPECT_NE(found, saved);
        EXPECT_FALSE(found->isNew());
        EXPECT_EQ(stored(found).value("name"), "Rex");
        // An object inserted on this thread joins its cache once changes are processed.
        auto inserted = dog(*store, 4, "Bo");
        store->managedObjectContext().processPendingChanges();
        EXPECT_EQ(store->findOrCreateInstanceOfManagedObject(dogClass(), 4), inserted);
    });
}

// The main thread's finder, its cache filled before a worker saves a new row, finds that row
// by its key once the save is merged, as a fetch does, rather than making another object.
TEST_F(RLManagedObjectStoreTest, TheMainThreadsFinderFindsTheRowsAWorkerSaved) {
    EXPECT_FALSE(store->findOrCreateInstanceOfManagedObject(dogClass(), base::Value()));
    onWorker([&] {
        dog(*store, 42, "Worker's");
        EXPECT_FALSE(store->save());
    });
    auto found = store->findOrCreateInstanceOfManagedObject(dogClass(), 42);
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->isNew());
    EXPECT_EQ(stored(found).value("name"), "Worker's");
}

TEST_F(RLManagedObjectStoreTest, APrimaryKeyGivenAsTextFindsTheNumber) {
    auto manager = RLObjectManager::objectManagerWithBaseURL("http://127.0.0.1:9");
    manager->setObjectStore(store);
    RLObjectManager::setSharedManager(manager);
    dog(*store, 12, "Twelve");
    dog(*store, 120, "Hundred and twenty");
    ASSERT_FALSE(store->save());
    struct Case {
        base::Value key;
        char const* name;
    };
    for (auto const& [key, name] : {Case {"12", "Twelve"}, Case {12, "Twelve"},
             Case {"120", "Hundred and twenty"}, Case {"13", nullptr}}) {
        auto found = RLManagedObject::objectWithPrimaryKeyValue(dogClass(), key);
        if (!name) {
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_TRUE(found) << name;
        EXPECT_EQ(stored(found).value("name"), name);
        EXPECT_EQ(
            found->primaryKeyValue().longLongValue(), stored(found).value("key").longLongValue());
    }
    EXPECT_EQ(RLManagedObject::count(dogClass()), 2u);
    EXPECT_EQ(RLManagedObject::allObjects(dogClass())->size(), 2u);
    EXPECT_EQ(RLManagedObject::primaryKeyElement(dogClass()), "key");
}

TEST_F(RLManagedObjectStoreTest, ASecondStoreOnTheFileOpensTheSavedObjects) {
    auto kennel = store->managedObjectContext().insertNewObject(kennelClass());
    stored(kennel).values = {{"key", 1}, {"town", "Leeds"}};
    auto rex = dog(*store, 5, "Rex");
    stored(rex).values["born"] = base::Date {1000.5};
    stored(rex).values["weight"] = 12.25;
    stored(rex).relations["kennel"] = RLObjectList {kennel};
    ASSERT_FALSE(store->save());
    EXPECT_FALSE(rex->isNew());
    EXPECT_FALSE(rex->objectID().isTemporaryID());

    auto reopened = open();
    auto again = reopened->objectWithID(rex->objectID());
    ASSERT_TRUE(again);
    EXPECT_EQ(stored(again).value("name"), "Rex");
    EXPECT_EQ(stored(again).value("key").longLongValue(), 5);
    ASSERT_TRUE(stored(again).value("born").date());
    EXPECT_EQ(stored(again).value("born").date()->seconds, 1000.5);
    EXPECT_EQ(stored(again).value("weight").doubleValue(), 12.25);
    auto related = stored(again).relations["kennel"];
    ASSERT_TRUE(related && related->size() == 1);
    EXPECT_EQ(stored(related->front()).value("town"), "Leeds");
    EXPECT_EQ(reopened->objectsWithIDs({kennel->objectID(), rex->objectID()}).size(), 2u);
}

TEST_F(RLManagedObjectStoreTest, AToManyKeepsItsMembersInOrderAndTellsEmptyFromNil) {
    auto rex = dog(*store, 1, "Rex");
    ASSERT_FALSE(store->save());
    // Saved together with the kennel: it has no row yet when the kennel's row is written.
    auto ada = dog(*store, 2, "Ada");
    auto gone = dog(*store, 3, "Gone");
    auto full = store->managedObjectContext().insertNewObject(kennelClass());
    stored(full).values = {{"key", 1}};
    stored(full).relations["dogs"] = RLObjectList {ada, rex, gone};
    // Each side holds the other; the objects still go with the store (the leak
    // checker of the sanitizer build sees it).
    stored(ada).relations["kennel"] = RLObjectList {full};
    auto empty = store->managedObjectContext().insertNewObject(kennelClass());
    stored(empty).values = {{"key", 2}};
    stored(empty).relations["dogs"] = RLObjectList {};
    auto none = store->managedObjectContext().insertNewObject(kennelClass());
    stored(none).values = {{"key", 3}};
    ASSERT_FALSE(store->save());
    store->managedObjectContext().deleteObject(*gone);
    ASSERT_FALSE(store->save());

    auto reopened = open();
    auto dogs = [&](base::Ref<RLManagedObject> const& kennel) {
        auto again = reopened->objectWithID(kennel->objectID());
        EXPECT_TRUE(again);
        return again ? stored(again).relations["dogs"] : std::nullopt;
    };
    auto members = dogs(full);
    ASSERT_TRUE(members);
    ASSERT_EQ(members->size(), 2u);
    EXPECT_EQ(stored((*members)[0]).value("name"), "Ada");
    EXPECT_EQ(stored((*members)[1]).value("name"), "Rex");
    auto emptied = dogs(empty);
    ASSERT_TRUE(emptied);
    EXPECT_TRUE(emptied->empty());
    EXPECT_FALSE(dogs(none));
}

TEST_F(RLManagedObjectStoreTest, AToManyReadFromADamagedListKeepsTheRowsItCanFind) {
    auto rex = dog(*store, 1, "Rex");
    auto kennel = store->managedObjectContext().insertNewObject(kennelClass());
    stored(kennel).values = {{"key", 1}};
    stored(kennel).relations["dogs"] = RLObjectList {rex};
    ASSERT_FALSE(store->save());
    sqlite3* connection = nullptr;
    ASSERT_EQ(sqlite3_open(store->pathToStoreFile().c_str(), &connection), SQLITE_OK);
    auto sql = "UPDATE Kennel SET dogs = 'x  " + std::to_string(rex->objectID().rowID)
        + " 99999999999999999999999 -4 77'";
    EXPECT_EQ(sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(connection);

    auto reopened = open();
    auto again = reopened->objectWithID(kennel->objectID());
    ASSERT_TRUE(again);
    auto members = stored(again).relations["dogs"];
    ASSERT_TRUE(members);
    ASSERT_EQ(members->size(), 1u);
    EXPECT_EQ(stored(members->front()).value("name"), "Rex");
}

TEST_F(RLManagedObjectStoreTest, MappingLinksAToOneToTheStoredObjectWithTheKeyItHolds) {
    auto manager = RLObjectManager::objectManagerWithBaseURL("http://127.0.0.1:9");
    manager->setObjectStore(store);
    RLObjectManager::setSharedManager(manager);
    auto leeds = store->managedObjectContext().insertNewObject(kennelClass());
    stored(leeds).values = {{"key", 7}, {"town", "Leeds"}};
    ASSERT_FALSE(store->save());

    auto mapped = manager->mapper().mapFromString(
        R"([{"key":1,"name":"Rex","kennelKey":7},{"key":2,"name":"Bo","kennelKey":"8"},)"
        R"({"key":3,"name":"Ada","kennelKey":8},{"key":4,"name":"Cy"}])",
        &dogClass());
    auto const* dogs = std::get_if<RLObjectList>(&mapped);
    ASSERT_TRUE(dogs && dogs->size() == 4);
    auto kennelOf = [&](std::size_t index) -> base::Ref<RLObject> {
        auto related = stored((*dogs)[index]).relations["kennel"];
        return related && related->size() == 1 ? related->front() : nullptr;
    };
    EXPECT_EQ(kennelOf(0), base::Ref<RLObject>(leeds));
    // One kennel made for key 8, holding its key, shared by both dogs.
    ASSERT_TRUE(kennelOf(1));
    EXPECT_EQ(kennelOf(2), kennelOf(1));
    EXPECT_EQ(stored(kennelOf(1)).value("key").longLongValue(), 8);
    EXPECT_FALSE(kennelOf(3));
    ASSERT_FALSE(store->save());

    // Another thread's load finds both kennels by key instead of making more.
    onWorker([&] {
        auto again = manager->mapper().mapFromString(
            R"([{"key":5,"name":"Di","kennelKey":8}])", &dogClass());
        auto const* list = std::get_if<RLObjectList>(&again);
        ASSERT_TRUE(list && list->size() == 1);
        EXPECT_FALSE(
            static_cast<RLManagedObject&>(*stored(list->front()).relations["kennel"]->front())
                .isNew());
        EXPECT_FALSE(store->save());
    });
    EXPECT_EQ(RLManagedObject::count(kennelClass()), 2u);
}

TEST_F(RLManagedObjectStoreTest, ALinkWhoseKeyCannotBeReadIsLoggedAndLinksNothing) {
    auto manager = RLObjectManager::objectManagerWithBaseURL("http://127.0.0.1:9");
    manager->setObjectStore(store);
    RLObjectManager::setSharedManager(manager);
    describe("Cat", {property("key", RLPropertyKind::Number), toOne("home", "Kennel")},
        {{"home", "missing"}, {"nowhere", "key"}});
    test::LogCapture lines;
    auto mapped = manager->mapper().mapFromString(R"({"key":1})", RLObjectClass::classNamed("Cat"));
    auto const* cat = std::get_if<base::Ref<RLObject>>(&mapped);
    ASSERT_TRUE(cat && *cat);
    EXPECT_TRUE(lines.contains("Caught exception:"));
    EXPECT_TRUE(lines.contains("when trying valueForKeyPath with path:missing for object:"));
    EXPECT_FALSE(stored(*cat).relations["home"]);
    EXPECT_EQ(RLManagedObject::count(kennelClass()), 0u);
}

// A class with a collection or plain property of each kind, for the tests of stored
// collections and data.
RLObjectClass const& describeBag() {
    describe("Bag",
        {property("key", RLPropertyKind::Number), property("list", RLPropertyKind::Array),
            property("set", RLPropertyKind::Set), property("notes", RLPropertyKind::Dictionary),
            property("any", RLPropertyKind::Untyped)});
    return *RLObjectClass::classNamed("Bag");
}

TEST_F(RLManagedObjectStoreTest, CollectionsAndDataComeBackAsTheyWereSaved) {
    auto const& bagClass = describeBag();
    store = open({"Bag"});
    auto bytes = base::Value(base::Bytes {0, 255, '"', 10});
    auto dictionary = [](std::vector<base::Dictionary::Entry> entries) {
        return base::Value(base::Dictionary::create(std::move(entries)));
    };
    auto array = [](std::vector<base::Value> members) {
        return base::Value(base::Array::create(std::move(members)));
    };
    struct Case {
        char const* property;
        base::Value saved;
        base::Value read;
    };
    auto mixed = array({1, 2.5, "three", true, base::Value::nullObject(),
        dictionary({{"when", base::Date {12.5}}, {"raw", bytes}}), array({})});
    std::vector<Case> cases {
        {"list", mixed, mixed},
        {"list", array({}), array({})},
        {"set", array({"a", "b"}), array({"a", "b"})},
        {"list", array({std::nan(""), HUGE_VAL, base::Date {HUGE_VAL}}),
            array(
                {base::Value::nullObject(), base::Value::nullObject(), base::Value::nullObject()})},
        // Dictionaries that look like the coding's own tags stay dictionaries.
        {"notes", dictionary({{"$data", "AAEC"}}), dictionary({{"$data", "AAEC"}})},
        {"notes", dictionary({{"$date", 3}}), dictionary({{"$date", 3}})},
        {"notes", dictionary({{"$dictionary", dictionary({{"$data", "x"}})}}),
            dictionary({{"$dictionary", dictionary({{"$data", "x"}})}})},
        {"notes", dictionary({}), dictionary({})},
        {"any", bytes, bytes},
        {"any", base::Value(base::Bytes {}), base::Value(base::Bytes {})},
        {"any", mixed, mixed},
        // Text that reads as JSON stays text.
        {"any", "[1]", "[1]"},
    };
    std::vector<base::Ref<RLManagedObject>> bags;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto bag = store->managedObjectContext().insertNewObject(bagClass);
        stored(bag).values = {{"key", int(i)}, {cases[i].property, cases[i].saved}};
        bags.push_back(bag);
    }
    ASSERT_FALSE(store->save());
    EXPECT_FALSE(store->managedObjectContext().hasChanges());

    auto reopened = open({"Bag"});
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(foundation::format("case %d: %@", int(i), cases[i].saved));
        auto again = reopened->objectWithID(bags[i]->objectID());
        ASSERT_TRUE(again);
        auto value = stored(again).value(cases[i].property);
        EXPECT_EQ(value.kind(), cases[i].read.kind());
        EXPECT_EQ(value, cases[i].read);
        EXPECT_FALSE(again->hasChanges());
    }
    // A change inside a collection is a change of the object.
    auto first = reopened->objectWithID(bags[0]->objectID());
    ASSERT_TRUE(first);
    ASSERT_TRUE(stored(first).values["list"].array());
    stored(first).values["list"].array()->add("four");
    EXPECT_TRUE(reopened->managedObjectContext().hasChanges());
}

TEST_F(RLManagedObjectStoreTest, CollectionsReadFromADamagedFileAreNilOrPlain) {
    auto const& bagClass = describeBag();
    store = open({"Bag"});
    auto bag = store->managedObjectContext().insertNewObject(bagClass);
    stored(bag).values = {{"key", 1}};
    ASSERT_FALSE(store->save());
    std::string deep(2000, '[');
    struct Case {
        std::string blob;
        base::Value read;
    };
    std::vector<Case> cases {
        {"\xff\x00garbage", {}},
        {"[1,2]", {}},
        {"[]", {}},
        {"{\"a\":1}", {}},
        {"[null]", {}},
        {deep, {}},
        {R"([{"$data":"not base64!"}])", base::Dictionary::create({{"$data", "not base64!"}})},
        {R"([{"$date":"soon"}])", base::Dictionary::create({{"$date", "soon"}})},
        {R"([{"$dictionary":7}])", base::Dictionary::create({{"$dictionary", 7}})},
        {R"([{"$data":"AAE="}])", base::Value(base::Bytes {0, 1})},
        {R"(["plain"])", "plain"},
        {R"([[1,{"$date":2}]])", base::Array::create({1, base::Date {2}})},
    };
    for (auto const& row : cases) {
        SCOPED_TRACE(row.blob.substr(0, 40));
        sqlite3* connection = nullptr;
        ASSERT_EQ(sqlite3_open(store->pathToStoreFile().c_str(), &connection), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(
                      connection, "UPDATE Bag SET \"any\" = ?, list = ?", -1, &statement, nullptr),
            SQLITE_OK);
        for (int column : {1, 2})
            sqlite3_bind_blob(
                statement, column, row.blob.data(), int(row.blob.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_finalize(statement);
        sqlite3_close(connection);

        auto reopened = open({"Bag"});
        auto again = reopened->objectWithID(bag->objectID());
        ASSERT_TRUE(again);
        EXPECT_EQ(stored(again).value("any"), row.read);
        // A list property holds a list or nothing.
        EXPECT_EQ(stored(again).value("list"), row.read.isArray() ? row.read : base::Value());
    }
    sqlite3* connection = nullptr;
    ASSERT_EQ(sqlite3_open(store->pathToStoreFile().c_str(), &connection), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(connection, "UPDATE Bag SET list = '[[1]]', notes = 7", nullptr, nullptr,
                  nullptr),
        SQLITE_OK);
    sqlite3_close(connection);
    auto reopened = open({"Bag"});
    auto again = reopened->objectWithID(bag->objectID());
    ASSERT_TRUE(again);
    EXPECT_TRUE(stored(again).value("list").isNil());
    EXPECT_TRUE(stored(again).value("notes").isNil());
    EXPECT_FALSE(again->hasChanges());
}

TEST_F(RLManagedObjectStoreTest, ATriggerAddedUnderAnOpenStoreDoesNotRunAndTheNextOpenRefusesIt) {
    auto kennel = store->managedObjectContext().insertNewObject(kennelClass());
    stored(kennel).values = {{"key", 1}, {"town", "Leeds"}};
    ASSERT_FALSE(store->save());
    // Another program adds a trigger while the store has the file open.
    runSQL("CREATE TRIGGER wipe AFTER INSERT ON Dog BEGIN DELETE FROM Kennel; END");

    store->managedObjectContext().insertNewObject(dogClass());
    ASSERT_FALSE(store->save());
    EXPECT_EQ(firstValue(store->pathToStoreFile(), "SELECT town FROM Kennel"), "Leeds");
    std::string error;
    EXPECT_FALSE(RLManagedObjectContext::contextWithStoreFile(store->pathToStoreFile(), &error));
    EXPECT_EQ(error,
        "The store file " + store->pathToStoreFile()
            + " was not made by the store: it holds the trigger \"wipe\" on \"Dog\"");
}

TEST_F(RLManagedObjectStoreTest, AStoreMadeByAnOlderModelOpensWithTheNewColumns) {
    describe("Cat", {property("key", RLPropertyKind::Number)});
    auto older = open({"Cat"});
    auto tom = older->managedObjectContext().insertNewObject(*RLObjectClass::classNamed("Cat"));
    stored(tom).values["key"] = 1;
    ASSERT_FALSE(older->save());

    describe("Cat",
        {property("key", RLPropertyKind::Number), property("colour", RLPropertyKind::String)});
    auto newer = open({"Cat"});
    auto again = newer->objectWithID(tom->objectID());
    ASSERT_TRUE(again);
    EXPECT_TRUE(stored(again).value("colour").isNull());
    stored(again).values["colour"] = "ginger";
    ASSERT_FALSE(newer->save());
    auto saved = open({"Cat"})->objectWithID(tom->objectID());
    ASSERT_TRUE(saved);
    EXPECT_EQ(stored(saved).value("colour"), "ginger");
}

class OpenFailures : public RLManagedObjectStoreDelegate {
public:
    bool managedObjectStoreDidFailToCreatePersistentStoreCoordinatorWithError(
        RLManagedObjectStore&, std::string const& error) override {
        errors.push_back(error);
        return true;
    }
    bool managedObjectStoreDidFailToSaveContext(RLManagedObjectStore&, RLManagedObjectContext&,
        std::optional<foundation::URLError> const& error, std::exception_ptr) override {
        saveErrors.push_back(error ? error->localizedDescription : "none");
        return true;
    }
    std::vector<std::string> errors;
    std::vector<std::string> saveErrors;
};

TEST_F(RLManagedObjectStoreTest, AFileWhoseTableLiesOnAnotherTablesPagesIsRefusedAndLeftAsItWas) {
    auto kennel = store->managedObjectContext().insertNewObject(kennelClass());
    stored(kennel).values = {{"key", 1}, {"town", "Leeds"}};
    auto rex = dog(*store, 5, "Rex");
    ASSERT_FALSE(store->save());
    auto const path = store->pathToStoreFile();
    // A store that has opened the file, told of failures by a delegate.
    auto watched = open();
    OpenFailures failures;
    watched->setDelegate(&failures);
    // The last connection goes, writing its log back into the file.
    store = nullptr;
    ASSERT_FALSE(std::filesystem::exists(path + "-wal"));

    // Kennel's schema roots it on Dog's pages, as a damaged or hostile file may.
    auto rootOn = [&](std::string const& page) {
        runSQLOn(path,
            "PRAGMA writable_schema=ON; UPDATE sqlite_master SET rootpage = " + page
                + " WHERE name = 'Kennel'; PRAGMA writable_schema=OFF");
    };
    auto const kennelRoot
        = firstValue(path, "SELECT rootpage FROM sqlite_master WHERE name = 'Kennel'");
    ASSERT_FALSE(kennelRoot.empty());
    rootOn("(SELECT rootpage FROM sqlite_master WHERE name = 'Dog')");
    if (HasFatalFailure())
        return;
    // Read as it stands, the file serves Dog's row as a kennel: its town is Rex's name.
    EXPECT_EQ(firstValue(path, "SELECT town FROM Kennel"), "Rex");
    auto const before = folderFiles();
    ASSERT_EQ(before.size(), 1u);

    // Refused at once with SQLite's words, by a context, a new store and a store
    // opening the file again, and by a thread's context after that; nothing written.
    auto const said = "The store file " + path + " is damaged: 2nd reference to page ";
    std::string error;
    EXPECT_FALSE(RLManagedObjectContext::contextWithStoreFile(path, &error));
    EXPECT_EQ(error.rfind(said, 0), 0u) << error;
    EXPECT_EQ(folderFiles(), before);
    try {
        open();
        ADD_FAILURE() << "no failure";
    } catch (base::Exception const& failure) {
        EXPECT_EQ(failure.reason(),
            "Managed object store failed to create persistent store coordinator: " + error);
    }
    EXPECT_EQ(folderFiles(), before);
    EXPECT_FALSE(watched->createPersistentStoreCoordinator());
    EXPECT_EQ(failures.errors, std::vector<std::string> {error});
    {
        test::LogCapture lines;
        EXPECT_FALSE(watched->newManagedObjectContext());
        EXPECT_TRUE(lines.contains(error));
    }
    // The store, kept by its delegate, reads nothing from the file and writes nothing
    // to it: its thread's fetches and saves fail with the reason, the changes pending.
    EXPECT_FALSE(watched->objectWithID(kennel->objectID()));
    std::string fetchError;
    EXPECT_FALSE(watched->managedObjectContext().executeFetchRequest({"Dog"}, &fetchError));
    EXPECT_EQ(fetchError, error);
    auto bo = dog(*watched, 6, "Bo");
    auto saveError = watched->save();
    ASSERT_TRUE(saveError);
    EXPECT_EQ(saveError->localizedDescription, error);
    EXPECT_EQ(failures.saveErrors, std::vector<std::string> {error});
    EXPECT_TRUE(bo->isNew());
    EXPECT_TRUE(watched->managedObjectContext().hasChanges());
    EXPECT_EQ(folderFiles(), before);

    // With Kennel on its own pages again, the same file opens and reads as it was saved.
    rootOn(kennelRoot);
    if (HasFatalFailure())
        return;
    auto mended = open();
    auto again = mended->objectWithID(kennel->objectID());
    ASSERT_TRUE(again);
    EXPECT_EQ(stored(again).value("town"), "Leeds");
    ASSERT_TRUE(mended->objectWithID(rex->objectID()));
    EXPECT_EQ(stored(mended->objectWithID(rex->objectID())).value("name"), "Rex");

    // The same damage held in the file's write-ahead log, not yet written into the file
    // (the store's connection stays open, so the one that writes it leaves its log): a
    // copy of file and log is refused, and neither is changed, the log not written
    // into the file.
    rootOn("(SELECT rootpage FROM sqlite_master WHERE name = 'Dog')");
    if (HasFatalFailure())
        return;
    auto const logged = (folder / "Logged.sqlite").string();
    std::filesystem::copy_file(path, logged);
    std::filesystem::copy_file(path + "-wal", logged + "-wal");
    auto const copied
        = std::map<std::string, std::string> {{"Logged.sqlite", folderFiles().at("Logged.sqlite")},
            {"Logged.sqlite-wal", folderFiles().at("Logged.sqlite-wal")}};
    ASSERT_GT(copied.at("Logged.sqlite-wal").size(), 0u);
    EXPECT_FALSE(RLManagedObjectContext::contextWithStoreFile(logged, &error));
    EXPECT_EQ(
        error.rfind("The store file " + logged + " is damaged: 2nd reference to page ", 0), 0u)
        << error;
    auto const after = folderFiles();
    EXPECT_EQ(after.at("Logged.sqlite"), copied.at("Logged.sqlite"));
    ASSERT_TRUE(after.contains("Logged.sqlite-wal"));
    EXPECT_EQ(after.at("Logged.sqlite-wal"), copied.at("Logged.sqlite-wal"));
}

TEST_F(RLManagedObjectStoreTest, AnEmptiedFileIsRefusedAndLeftAsItWasWhereNoFileMakesANewStore) {
    dog(*store, 5, "Rex");
    ASSERT_FALSE(store->save());
    auto const path = store->pathToStoreFile();
    store = nullptr;
    // Emptied, as a write cut short or a full disk may leave it.
    std::filesystem::resize_file(path, 0);
    auto const before = folderFiles();
    ASSERT_EQ(before, (std::map<std::string, std::string> {{"Dogs.sqlite", ""}}));

    auto const said = "The store file " + path + " is empty";
    std::string error;
    EXPECT_FALSE(RLManagedObjectContext::contextWithStoreFile(path, &error));
    EXPECT_EQ(error.rfind(said, 0), 0u) << error;
    std::string headerError;
    EXPECT_FALSE(RLManagedObjectContext::contextWithStoreFile(
        path, &headerError, RLManagedObjectContext::FileCheck::Header));
    EXPECT_EQ(headerError, error);
    EXPECT_EQ(folderFiles(), before);
    try {
        open();
        ADD_FAILURE() << "no failure";
    } catch (base::Exception const& failure) {
        EXPECT_EQ(failure.reason(),
            "Managed object store failed to create persistent store coordinator: " + error);
    }
    // A seed database is copied only where no file is, never over the emptied one.
    try {
        RLManagedObjectStore::objectStoreWithStoreFilename(
            "Dogs.sqlite", folder.path().string(), "Older.sqlite", {"Kennel", "Dog"});
        ADD_FAILURE() << "no failure";
    } catch (base::Exception const& failure) {
        EXPECT_EQ(failure.reason(),
            "Managed object store failed to create persistent store coordinator: " + error);
    }
    EXPECT_EQ(folderFiles(), before);

    // Where no file is, the store is new, with its tables and no objects.
    std::filesystem::remove(path);
    store = open();
    EXPECT_GT(std::filesystem::file_size(path), 0u);
    std::string fetchError;
    auto dogs = store->managedObjectContext().executeFetchRequest({"Dog"}, &fetchError);
    ASSERT_TRUE(dogs) << fetchError;
    EXPECT_TRUE(dogs->empty());
}

class SaveFailures : public RLManagedObjectStoreDelegate {
public:
    bool managedObjectStoreDidFailToSaveContext(RLManagedObjectStore&, RLManagedObjectContext&,
        std::optional<foundation::URLError> const& error, std::exception_ptr) override {
        errors.push_back(error ? error->localizedDescription : "none");
        return true;
    }
    std::vector<std::string> errors;
};

TEST_F(RLManagedObjectStoreTest, AFailingSavePostsItsErrorTellsTheDelegateAndKeepsTheChanges) {
    SaveFailures delegate;
    store->setDelegate(&delegate);
    auto rex = dog(*store, 5, "Rex");
    // Another program removes the table under the store.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(store->pathToStoreFile().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "DROP TABLE \"Dog\"", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    std::vector<base::Value> posted;
    auto token = foundation::NotificationCenter::defaultCenter().observe(
        RLManagedObjectStoreDidFailSaveNotification,
        [&](foundation::Notification const& notification) {
            EXPECT_EQ(notification.object(), store.get());
            posted.push_back(notification.userInfo());
        });
    auto error = store->save();
    ASSERT_TRUE(error);
    EXPECT_NE(error->localizedDescription.find("no such table"), std::string::npos);
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_TRUE(posted[0].dictionary());
    EXPECT_TRUE(posted[0].dictionary()->objectForKey("error").dictionary());
    EXPECT_EQ(delegate.errors, std::vector<std::string> {error->localizedDescription});
    EXPECT_TRUE(rex->isNew());
    EXPECT_TRUE(rex->objectID().isTemporaryID());
    EXPECT_TRUE(store->managedObjectContext().hasChanges());
}

TEST_F(RLManagedObjectStoreTest, ASaveIsAnErrorWhenADamagedTableHandsOutAKeyItsObjectsHold) {
    // Rows 0 and 4 of Dog with their cells swapped on the page, and the table's key
    // sequence put back to 2: SQLite sees 0 as the last row, so the second of two
    // new rows gets 4, the key of a row already read into the context.
    runSQL("INSERT INTO Dog (Z_PK, key, name) VALUES (0, 0, 'Zero'), (4, 4, 'Four');"
           "UPDATE sqlite_sequence SET seq = 2 WHERE name = 'Dog'");
    reorderCells("Dog", {1, 0});
    if (HasFatalFailure())
        return;

    auto four = store->objectWithID({"Dog", 4});
    ASSERT_TRUE(four);
    ASSERT_EQ(stored(four).value("name"), "Four");
    auto first = dog(*store, 10, "First");
    auto second = dog(*store, 11, "Second");
    auto error = store->save();
    ASSERT_TRUE(error);
    EXPECT_NE(error->localizedDescription.find("key 4"), std::string::npos);
    EXPECT_TRUE(first->objectID().isTemporaryID());
    EXPECT_TRUE(second->objectID().isTemporaryID());
    EXPECT_TRUE(store->managedObjectContext().hasChanges());
    EXPECT_EQ(store->objectWithID({"Dog", 4}), four);
    EXPECT_EQ(stored(four).value("name"), "Four");
}

TEST_F(RLManagedObjectStoreTest, ASaveIsAnErrorWhenADamagedTableHandsOutTheKeyOfARowNotRead) {
    // Rows of Dog with their cells out of order on the page and the table's key sequence
    // put back: SQLite sees the last cell as the last row and gives a new row the key of
    // a row the context has not read, or cannot read, as a search by key misses it.
    struct Case {
        char const* what;
        std::vector<int> rows;
        std::vector<int> order; // of the cells, as reorderCells takes it
        int sequence;
        std::vector<int> read; // rows the context reads first
        std::vector<int> unreadable;
    };
    Case const cases[] = {
        {"a row the context could not read", {0, 1, 2, 3, 4}, {0, 4, 1, 2, 3}, 3, {1, 2, 3}, {4}},
        {"a row the context has not read", {0, 4}, {1, 0}, 2, {}, {}},
    };
    auto listed = [](std::vector<int> const& keys) {
        std::string rows;
        for (auto key : keys)
            rows += (rows.empty() ? "" : ", ") + std::to_string(key) + " Dog" + std::to_string(key);
        return rows;
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        runSQL("DELETE FROM Dog");
        for (auto row : c.rows)
            runSQL(foundation::format(
                "INSERT INTO Dog (Z_PK, key, name) VALUES (%d, %d, 'Dog%d')", row, row, row));
        runSQL(foundation::format(
            "UPDATE sqlite_sequence SET seq = %d WHERE name = 'Dog'", c.sequence));
        store = open();
        reorderCells("Dog", c.order);
        if (HasFatalFailure())
            return;
        std::vector<int> onPage;
        for (auto place : c.order)
            onPage.push_back(c.rows[std::size_t(place)]);
        ASSERT_EQ(scannedDogs(), listed(onPage));
        for (auto row : c.read)
            ASSERT_TRUE(store->objectWithID({"Dog", row})) << row;
        for (auto row : c.unreadable)
            ASSERT_FALSE(store->objectWithID({"Dog", row})) << row;

        auto first = dog(*store, 10, "First");
        auto second = dog(*store, 11, "Second");
        auto error = store->save();
        ASSERT_TRUE(error);
        EXPECT_NE(error->localizedDescription.find("key 4"), std::string::npos)
            << error->localizedDescription;
        // Nothing was written, and the new objects wait, unsaved, for the next save.
        EXPECT_EQ(scannedDogs(), listed(onPage));
        EXPECT_TRUE(first->isNew());
        EXPECT_TRUE(second->isNew());
        EXPECT_TRUE(store->managedObjectContext().hasChanges());
        std::string fetchError;
        auto found = store->managedObjectContext().executeFetchRequest(
            {"Dog", {{"key", 11}}}, &fetchError);
        ASSERT_TRUE(found) << fetchError;
        ASSERT_EQ(found->size(), 1u);
        EXPECT_EQ(found->front(), second);

        // With the cells in order again and the sequence at the last row, the same save
        // gives the new rows keys no row holds.
        std::vector<int> repair(c.order.size());
        for (std::size_t place = 0; place < c.order.size(); ++place)
            repair[std::size_t(c.order[place])] = int(place);
        reorderCells("Dog", repair);
        if (HasFatalFailure())
            return;
        runSQL("UPDATE sqlite_sequence SET seq = 4 WHERE name = 'Dog'");
        ASSERT_FALSE(store->save());
        EXPECT_EQ(first->objectID().rowID, 5);
        EXPECT_EQ(second->objectID().rowID, 6);
        EXPECT_FALSE(store->managedObjectContext().hasChanges());
        EXPECT_EQ(scannedDogs(), listed(c.rows) + ", 5 First, 6 Second");
        auto reopened = open();
        auto four = reopened->objectWithID({"Dog", 4});
        ASSERT_TRUE(four);
        EXPECT_EQ(stored(four).value("name"), "Dog4");
        auto again = reopened->objectWithID(second->objectID());
        ASSERT_TRUE(again);
        EXPECT_EQ(stored(again).value("name"), "Second");
    }
}

TEST_F(RLManagedObjectStoreTest, ASaveIsAnErrorWhenATableGivesANewRowTheKeyOfAnUnsavedObject) {
    // A table whose last row is -1 and whose key sequence was put back to -1: SQLite
    // gives the next row 0.
    runSQL("INSERT INTO Dog (Z_PK, key, name) VALUES (-1, 1, 'Minus');"
           "UPDATE sqlite_sequence SET seq = -1 WHERE name = 'Dog'");
    store = open();

    auto rex = dog(*store, 5, "Rex");
    auto error = store->save();
    ASSERT_TRUE(error);
    EXPECT_NE(error->localizedDescription.find("key 0"), std::string::npos);
    EXPECT_TRUE(rex->isNew());
    EXPECT_TRUE(store->managedObjectContext().hasChanges());
    std::string fetchError;
    auto dogs = store->managedObjectContext().executeFetchRequest({"Dog"}, &fetchError);
    ASSERT_TRUE(dogs) << fetchError;
    EXPECT_EQ(dogs->size(), 2u); // the row -1 and Rex, still unsaved
}

TEST_F(RLManagedObjectStoreTest, TwoWorkersSavingAtOnceAreBothSeenByTheMainContext) {
    auto kept = dog(*store, 1, "Kept");
    auto refreshed = dog(*store, 2, "Old name");
    ASSERT_FALSE(store->save());
    // An unsaved change on the main thread wins over a worker's saved one.
    stored(kept).values["name"] = "Main's name";

    std::atomic<int> done {0};
    for (int worker = 0; worker < 2; ++worker) {
        ASSERT_TRUE(foundation::Thread::detach([&, worker] {
            for (int i = 0; i < 5; ++i)
                dog(*store, 100 * (worker + 1) + i, "worker");
            for (auto key : {1, 2}) {
                auto found = store->findOrCreateInstanceOfManagedObject(dogClass(), key);
                ASSERT_TRUE(found);
                stored(found).values["name"] = "Worker " + std::to_string(worker);
            }
            EXPECT_FALSE(store->save());
            ++done;
        }));
    }
    ASSERT_TRUE(runUntil([&] { return done == 2; }));
    std::string error;
    auto all = store->managedObjectContext().executeFetchRequest({"Dog"}, &error);
    ASSERT_TRUE(all) << error;
    EXPECT_EQ(all->size(), 12u);
    EXPECT_EQ(stored(kept).value("name"), "Main's name");
    EXPECT_EQ(stored(refreshed).value("name").string()->rfind("Worker ", 0), 0u);
}

TEST_F(RLManagedObjectStoreTest, ADeleteSavedOnAWorkerRemovesTheObjectFromTheMainContext) {
    auto rex = dog(*store, 5, "Rex");
    ASSERT_FALSE(store->save());
    auto objectID = rex->objectID();
    onWorker([&] {
        auto mine = store->objectWithID(objectID);
        ASSERT_TRUE(mine);
        store->managedObjectContext().deleteObject(*mine);
        EXPECT_FALSE(store->save());
    });
    EXPECT_TRUE(rex->isDeleted());
    EXPECT_FALSE(store->objectWithID(objectID));
    EXPECT_FALSE(open()->objectWithID(objectID));
}

// Two stores on one file, two contexts of one thread: the first deletes a dog the second
// has read, and saves; the second then changes or deletes that dog, and inserts another.
// Its save writes nothing and names the dog; the dog leaves the second context, and
// saving again writes the new one.
TEST_F(
    RLManagedObjectStoreTest, ASaveOfAnObjectAnotherContextDeletedFailsNamingItAndWritesNothing) {
    enum class Then { Change, Delete };
    for (auto then : {Then::Change, Then::Delete}) {
        SCOPED_TRACE(then == Then::Change ? "changed" : "deleted");
        long long const key = then == Then::Change ? 12 : 13;
        auto mine = dog(*store, key, "Rex");
        ASSERT_FALSE(store->save());
        auto row = mine->objectID().rowID;
        auto second = open();
        SaveFailures delegate;
        second->setDelegate(&delegate);
        auto theirs = second->objectWithID(mine->objectID());
        ASSERT_TRUE(theirs);

        store->managedObjectContext().deleteObject(*mine);
        ASSERT_FALSE(store->save());
        if (then == Then::Change)
            stored(theirs).values["name"] = "Renamed";
        else
            second->managedObjectContext().deleteObject(*theirs);
        auto added = dog(*second, key + 100, "Added");

        auto error = second->save();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, RLErrorDomain);
        EXPECT_NE(error->localizedDescription.find(
                      foundation::format("Dog at row %d with key %d", row, key)),
            std::string::npos)
            << error->localizedDescription;
        EXPECT_EQ(delegate.errors, std::vector<std::string> {error->localizedDescription});
        // Nothing was written: no row for the dog, none for the new one.
        EXPECT_EQ(firstValue(store->pathToStoreFile(),
                      foundation::format(
                          "SELECT COUNT(*) FROM Dog WHERE key IN (%d, %d)", key, key + 100)),
            "0");
        EXPECT_TRUE(added->objectID().isTemporaryID());
        // The dog whose row is gone has left the context; the new one is still to save.
        EXPECT_TRUE(theirs->isDeleted());
        EXPECT_FALSE(second->objectWithID(mine->objectID()));
        EXPECT_FALSE(second->findOrCreateInstanceOfManagedObject(dogClass(), key)->isDeleted());
        second->managedObjectContext().deleteObject(
            *second->findOrCreateInstanceOfManagedObject(dogClass(), key));
        EXPECT_TRUE(second->managedObjectContext().hasChanges());
        EXPECT_FALSE(second->save());
        EXPECT_FALSE(added->objectID().isTemporaryID());
        EXPECT_EQ(firstValue(store->pathToStoreFile(),
                      foundation::format("SELECT name FROM Dog WHERE key = %d", key + 100)),
            "Added");
        EXPECT_EQ(firstValue(store->pathToStoreFile(),
                      foundation::format("SELECT COUNT(*) FROM Dog WHERE key = %d", key)),
            "0");
    }
}

// As a load does it: a worker's context reads the table, the main thread then deletes a dog
// and saves, and the worker maps a payload naming that dog and saves. The save is an error
// naming the dog, never a success with the change gone.
TEST_F(RLManagedObjectStoreTest, AWorkerMappingADogTheMainThreadDeletedGetsAnErrorNamingIt) {
    auto manager = RLObjectManager::objectManagerWithBaseURL("http://127.0.0.1:9");
    manager->setObjectStore(store);
    RLObjectManager::setSharedManager(manager);
    auto rex = dog(*store, 12, "Rex");
    ASSERT_FALSE(store->save());
    auto const row = rex->objectID().rowID;

    std::atomic<bool> read {false};
    std::atomic<bool> deleted {false};
    std::atomic<bool> done {false};
    std::optional<foundation::URLError> error;
    bool renamedWasDeleted = false;
    ASSERT_TRUE(foundation::Thread::detach([&] {
        // The worker's finder reads every dog into its context.
        auto found = store->findOrCreateInstanceOfManagedObject(dogClass(), 12);
        read = true;
        while (!deleted)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        auto mapped
            = manager->mapper().mapFromString(R"([{"key":"12","name":"Renamed"}])", &dogClass());
        auto const* dogs = std::get_if<RLObjectList>(&mapped);
        if (found && dogs && dogs->size() == 1 && dogs->front() == base::Ref<RLObject>(found)) {
            error = store->save();
            renamedWasDeleted = found->isDeleted();
        }
        done = true;
    }));
    bool const workerRead = runUntil([&] { return read.load(); });
    if (workerRead) {
        store->managedObjectContext().deleteObject(*rex);
        EXPECT_FALSE(store->save());
    }
    deleted = true;
    ASSERT_TRUE(workerRead);
    ASSERT_TRUE(runUntil([&] { return done.load(); }));
    ASSERT_TRUE(error);
    EXPECT_NE(
        error->localizedDescription.find(foundation::format("Dog at row %d with key 12", row)),
        std::string::npos)
        << error->localizedDescription;
    EXPECT_TRUE(renamedWasDeleted);
    EXPECT_EQ(RLManagedObject::count(dogClass()), 0u);
    EXPECT_EQ(firstValue(store->pathToStoreFile(), "SELECT COUNT(*) FROM Dog"), "0");
}

// The roles of the test above swapped: the main thread's context holds a change of a dog
// not yet saved, and a worker deletes that dog and saves. The merge takes the dog out of
// the main context and says so; the main context's next save writes its other changes and
// fails naming the dog, once. A delete not yet saved is done by the worker's: no error.
TEST_F(RLManagedObjectStoreTest, AMergedDeleteOfADogTheMainThreadChangedFailsItsNextSaveNamingIt) {
    enum class Then { Change, Delete };
    for (auto then : {Then::Change, Then::Delete}) {
        SCOPED_TRACE(then == Then::Change ? "changed" : "deleted");
        long long const key = then == Then::Change ? 12 : 13;
        auto rex = dog(*store, key, "Rex");
        auto other = dog(*store, key + 100, "Other");
        ASSERT_FALSE(store->save());
        auto const objectID = rex->objectID();
        SaveFailures delegate;
        store->setDelegate(&delegate);
        if (then == Then::Change)
            stored(rex).values["name"] = "Renamed";
        else
            store->managedObjectContext().deleteObject(*rex);
        stored(other).values["name"] = "Other renamed";
        auto added = dog(*store, key + 200, "Added");

        test::LogCapture lines;
        onWorker([&] {
            auto theirs = store->objectWithID(objectID);
            ASSERT_TRUE(theirs);
            store->managedObjectContext().deleteObject(*theirs);
            EXPECT_FALSE(store->save());
        });
        auto const named = foundation::format("Dog at row %d with key %d", objectID.rowID, key);
        EXPECT_TRUE(rex->isDeleted());
        EXPECT_EQ(lines.contains(named), then == Then::Change);

        auto error = store->save();
        if (then == Then::Change) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain, RLErrorDomain);
            EXPECT_NE(error->localizedDescription.find(named), std::string::npos)
                << error->localizedDescription;
            EXPECT_EQ(delegate.errors, std::vector<std::string> {error->localizedDescription});
        } else {
            EXPECT_FALSE(error) << error->localizedDescription;
            EXPECT_TRUE(delegate.errors.empty());
        }
        // The other changes of that save are written; the dog's row stays gone.
        auto const path = store->pathToStoreFile();
        EXPECT_FALSE(added->objectID().isTemporaryID());
        EXPECT_EQ(
            firstValue(path, foundation::format("SELECT name FROM Dog WHERE key = %d", key + 200)),
            "Added");
        EXPECT_EQ(
            firstValue(path, foundation::format("SELECT name FROM Dog WHERE key = %d", key + 100)),
            "Other renamed");
        EXPECT_EQ(
            firstValue(path, foundation::format("SELECT COUNT(*) FROM Dog WHERE key = %d", key)),
            "0");
        // Nothing is left to save, and the next save is clean.
        EXPECT_FALSE(store->managedObjectContext().hasChanges());
        EXPECT_FALSE(store->save());
        store->setDelegate(nullptr);
    }
}

// A save that fails for another reason as well (a dog another store on the file deleted)
// writes nothing and names both dogs; the dog the merge took out is not forgotten.
TEST_F(RLManagedObjectStoreTest, ASaveFailingOtherwiseAlsoNamesTheDogAMergedDeleteTookOut) {
    auto rex = dog(*store, 12, "Rex");
    auto spot = dog(*store, 14, "Spot");
    auto other = dog(*store, 15, "Other");
    ASSERT_FALSE(store->save());
    for (auto const& changed : {rex, spot})
        stored(changed).values["name"] = "Renamed";
    stored(other).values["name"] = "Other renamed";
    onWorker([&] {
        auto theirs = store->objectWithID(rex->objectID());
        ASSERT_TRUE(theirs);
        store->managedObjectContext().deleteObject(*theirs);
        EXPECT_FALSE(store->save());
    });
    {
        auto second = open();
        auto theirs = second->objectWithID(spot->objectID());
        ASSERT_TRUE(theirs);
        second->managedObjectContext().deleteObject(*theirs);
        ASSERT_FALSE(second->save());
    }

    auto error = store->save();
    ASSERT_TRUE(error);
    for (auto const& [gone, key] : {std::pair {rex, 12}, std::pair {spot, 14}})
        EXPECT_NE(error->localizedDescription.find(
                      foundation::format("Dog at row %d with key %d", gone->objectID().rowID, key)),
            std::string::npos)
            << error->localizedDescription;
    auto const path = store->pathToStoreFile();
    EXPECT_EQ(firstValue(path, "SELECT name FROM Dog WHERE key = 15"), "Other");
    // Saving again writes the rest, the dogs already named.
    EXPECT_FALSE(store->save());
    EXPECT_EQ(firstValue(path, "SELECT name FROM Dog WHERE key = 15"), "Other renamed");
}

TEST_F(RLManagedObjectStoreTest, DeletingThePersistentStoreStartsAnEmptyOne) {
    dog(*store, 5, "Rex");
    ASSERT_FALSE(store->save());
    store->deletePersistantStore();
    std::string error;
    auto all = store->managedObjectContext().executeFetchRequest({"Dog"}, &error);
    ASSERT_TRUE(all) << error;
    EXPECT_TRUE(all->empty());
}

TEST_F(RLManagedObjectStoreTest, SetUpFailuresAreAssertionsWithoutADelegate) {
    auto missing = (folder / "missing").string();
    try {
        RLManagedObjectStore::objectStoreWithStoreFilename(
            "x.sqlite", missing, std::nullopt, {"Dog"});
        ADD_FAILURE() << "no failure";
    } catch (base::Exception const& failure) {
        EXPECT_EQ(failure.reason(), "Specified storage directory exists");
    }
    std::filesystem::create_directory(folder / "taken.sqlite");
    try {
        RLManagedObjectStore::objectStoreWithStoreFilename(
            "taken.sqlite", folder.path().string(), std::nullopt, {"Dog"});
        ADD_FAILURE() << "no failure";
    } catch (base::Exception const& failure) {
        EXPECT_EQ(failure.reason().rfind(
                      "Managed object store failed to create persistent store coordinator: ", 0),
            0u);
    }
}

}

namespace {

class RaisedFailures : public RLManagedObjectStoreDelegate {
public:
    bool managedObjectStoreDidFailToSaveContext(RLManagedObjectStore&, RLManagedObjectContext&,
        std::optional<foundation::URLError> const& error, std::exception_ptr failure) override {
        told += (error ? "error " : "") + std::string(failure ? "failure" : "");
        return answers;
    }
    bool answers {true};
    std::string told;
};

TEST_F(RLManagedObjectStoreTest, AFailureRaisedWhileSavingGoesToTheDelegateOrOnAndWritesNothing) {
    auto mood = property("mood", RLPropertyKind::String);
    mood.get = [](RLObject const& object) -> base::Value {
        auto value = static_cast<Stored const&>(object).value("mood");
        if (value.string() && *value.string() == "explode")
            throw base::Exception(base::InvalidArgumentException, "The model refused.");
        return value;
    };
    describe("Grumpy", {property("key", RLPropertyKind::Number), mood});
    auto grumpyStore = open({"Grumpy"});
    auto const& grumpyClass = *RLObjectClass::classNamed("Grumpy");
    RaisedFailures delegate;
    grumpyStore->setDelegate(&delegate);
    auto grumpy = grumpyStore->managedObjectContext().insertNewObject(grumpyClass);
    stored(grumpy).values = {{"key", 1}, {"mood", "explode"}};

    EXPECT_FALSE(grumpyStore->save());
    EXPECT_EQ(delegate.told, "failure");
    delegate.answers = false;
    EXPECT_THROW(grumpyStore->save(), base::Exception);

    // The transaction was undone, so a later save goes through.
    stored(grumpy).values["mood"] = "calm";
    EXPECT_FALSE(grumpyStore->save());
    EXPECT_FALSE(grumpy->isNew());
    auto saved = open({"Grumpy"})->objectWithID(grumpy->objectID());
    ASSERT_TRUE(saved);
    EXPECT_EQ(stored(saved).value("mood"), "calm");
}

}

namespace {

// Another program's statement that edits the text of Dog's schema (its table's data
// as it was), replacing from by to.
std::string editDogSchema(std::string const& from, std::string const& to) {
    return "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = replace(sql, '" + from
        + "', '" + to + "') WHERE name = 'Dog'";
}

// An index on Dog(key) whose entries point each key at the row before: built on a
// table of the same rows with each key one higher, then handed to Dog.
std::vector<std::string> const lyingIndex {
    "CREATE TABLE Twin (key); INSERT INTO Twin (rowid, key) SELECT Z_PK, key + 1 FROM Dog;"
    "CREATE INDEX DogKey ON Twin (key); PRAGMA writable_schema=ON;"
    "UPDATE sqlite_schema SET tbl_name = 'Dog', sql = 'CREATE INDEX DogKey ON Dog (key)'"
    " WHERE name = 'DogKey'",
    "DROP TABLE Twin"};

TEST_F(RLManagedObjectStoreTest, AFileOfAnotherSchemaThanTheStoresIsRefusedAndLeftAsItWas) {
    auto const made = storeOfDogs();
    struct Shape {
        char const* what;
        // Each run on a connection of its own to a copy of the store's file.
        std::vector<std::string> steps;
        // What the file as it stands answers wrongly to a reader that trusts it.
        std::string query;
        std::string answer;
        // What the store says after "was not made by the store: ".
        std::string said;
    };
    Shape const shapes[] = {
        {"an index whose entries point each key at the row before", lyingIndex,
            "SELECT name FROM Dog WHERE key = 100", "Dog99",
            R"(it holds the index "DogKey" on "Dog")"},
        {"Z_PK not the row id and one above it",
            {editDogSchema("Z_PK INTEGER PRIMARY KEY AUTOINCREMENT", "Z_PK INTEGER"),
                "UPDATE Dog SET Z_PK = rowid + 1"},
            "SELECT name FROM Dog WHERE Z_PK = 5", "Dog4",
            R"(in its table "Dog", Z_PK is not the row id)"},
        {"Z_PK not the row id, NULL in every row",
            {editDogSchema("Z_PK INTEGER PRIMARY KEY AUTOINCREMENT", "Z_PK INTEGER")},
            "SELECT count(*) FROM Dog WHERE Z_PK IS NULL", "200",
            R"(in its table "Dog", Z_PK is not the row id)"},
        {"Z_PK the row id of a table without AUTOINCREMENT", {editDogSchema(" AUTOINCREMENT", "")},
            "", "",
            R"(its table "Dog" is not made as the store makes its tables: )"
            R"(CREATE TABLE "Dog" (Z_PK INTEGER PRIMARY KEY, "key", "name", "born", )"
            R"("weight", "kennelKey", "kennel"))"},
        {"name declared COLLATE NOCASE", {editDogSchema(R"("name")", R"("name" COLLATE NOCASE)")},
            "SELECT Z_PK FROM Dog WHERE name = 'DOG5'", "5",
            R"(in its table "Dog", the column "name" is declared COLLATE NOCASE)"},
        {"key declared INTEGER", {editDogSchema(R"("key")", R"("key" INTEGER)")},
            "SELECT Z_PK FROM Dog WHERE key = '5'", "5",
            R"(in its table "Dog", the column "key" is declared INTEGER)"},
        {"an extra table", {"CREATE TABLE Notes (text TEXT)"}, "", "",
            R"(its table "Notes" has no column Z_PK, the key of the store's tables)"},
        {"an extra table keyed as the store's with a UNIQUE column",
            {R"(CREATE TABLE "Tags" (Z_PK INTEGER PRIMARY KEY AUTOINCREMENT, "tag" UNIQUE))"}, "",
            "",
            R"(its table "Tags" is not made as the store makes its tables: )"
            R"(CREATE TABLE "Tags" (Z_PK INTEGER PRIMARY KEY AUTOINCREMENT, "tag" UNIQUE))"},
        {"an index of right entries", {"CREATE INDEX DogName ON Dog (name)"}, "", "",
            R"(it holds the index "DogName" on "Dog")"},
        {"a trigger", {"CREATE TRIGGER wipe AFTER INSERT ON Dog BEGIN DELETE FROM Kennel; END"}, "",
            "", R"(it holds the trigger "wipe" on "Dog")"},
        {"a view", {"CREATE VIEW Names AS SELECT name FROM Dog"}, "", "",
            R"(it holds the view "Names")"},
        {"SQLite's statistics", {"ANALYZE"}, "", "",
            R"(its table "sqlite_stat1" has no column Z_PK, the key of the store's tables)"},
    };
    for (std::size_t i = 0; i < std::size(shapes); ++i) {
        auto const& shape = shapes[i];
        SCOPED_TRACE(shape.what);
        auto const place = folder / ("shape" + std::to_string(i));
        std::filesystem::create_directory(place);
        auto const path = (place / "Dogs.sqlite").string();
        std::filesystem::copy_file(made, path);
        for (auto const& step : shape.steps)
            runSQLOn(path, step);
        // Sound to SQLite's quick_check, and wrong to a reader that trusts it.
        ASSERT_EQ(firstValue(path, "PRAGMA quick_check"), "ok");
        if (!shape.query.empty()) {
            EXPECT_EQ(firstValue(path, shape.query), shape.answer);
        }
        auto const before = folderFiles(place);
        ASSERT_EQ(before.size(), 1u);

        auto const said = "The store file " + path + " was not made by the store: " + shape.said;
        for (auto check :
            {RLManagedObjectContext::FileCheck::Whole, RLManagedObjectContext::FileCheck::Header}) {
            std::string error;
            EXPECT_FALSE(RLManagedObjectContext::contextWithStoreFile(path, &error, check));
            EXPECT_EQ(error, said);
        }
        try {
            RLManagedObjectStore::objectStoreWithStoreFilename(
                "Dogs.sqlite", place.string(), std::nullopt, {"Kennel", "Dog"});
            ADD_FAILURE() << "no failure";
        } catch (base::Exception const& failure) {
            EXPECT_EQ(failure.reason(),
                "Managed object store failed to create persistent store coordinator: " + said);
        }
        EXPECT_EQ(folderFiles(place), before);
    }

    // The store's own file, as it made it, opens and answers right.
    store = open();
    EXPECT_EQ(fetchedNames(*store, "key", 100), "Dog100");
    EXPECT_EQ(fetchedNames(*store, "name", "Dog5"), "Dog5");
    EXPECT_EQ(fetchedNames(*store, "name", "DOG5"), "");
}

TEST_F(RLManagedObjectStoreTest, AnIndexOrKeyChangedUnderAnOpenStoreChangesNoAnswerAndNoRow) {
    auto const path = storeOfDogs();
    store = open();
    ASSERT_EQ(fetchedNames(*store, "key", 5), "Dog5");
    // Another program gives Dog an index that points each key at the row before.
    for (auto const& step : lyingIndex)
        runSQL(step);
    ASSERT_EQ(firstValue(path, "SELECT name FROM Dog WHERE key = 5"), "Dog4");
    EXPECT_EQ(fetchedNames(*store, "key", 5), "Dog5");
    EXPECT_EQ(fetchedNames(*store, "key", 100), "Dog100");
    EXPECT_EQ(fetchedNames(*store, "name", "Dog7"), "Dog7");

    // Then Dog's Z_PK stops being the row id, one above it in every row (the table
    // made again tells the store's connection that the schema changed).
    runSQL(editDogSchema("Z_PK INTEGER PRIMARY KEY AUTOINCREMENT", "Z_PK INTEGER"));
    runSQL("UPDATE Dog SET Z_PK = rowid + 1; CREATE TABLE Gone (a); DROP TABLE Gone");
    ASSERT_EQ(firstValue(path, "SELECT name FROM Dog WHERE Z_PK = 200"), "Dog199");
    auto const rows = firstValue(path, "SELECT group_concat(rowid || Z_PK || name) FROM Dog");
    auto first = dog(*store, 201, "First");
    auto second = dog(*store, 202, "Second");
    auto error = store->save();
    ASSERT_TRUE(error);
    EXPECT_NE(error->localizedDescription.find("unusable key 0"), std::string::npos)
        << error->localizedDescription;
    EXPECT_TRUE(first->isNew());
    EXPECT_TRUE(second->isNew());
    EXPECT_EQ(firstValue(path, "SELECT group_concat(rowid || Z_PK || name) FROM Dog"), rows);
}

TEST_F(RLManagedObjectStoreTest, AFileAnEarlierStoreWroteOpensAndAnswersAsItWasSaved) {
    auto const& bagClass = describeBag();
    std::filesystem::copy_file(
        std::string(build_paths::testData()) + "/store/kennels.sqlite", folder / "Kennels.sqlite");
    auto const earlier = [&] {
        return RLManagedObjectStore::objectStoreWithStoreFilename(
            "Kennels.sqlite", folder.path().string(), std::nullopt, {"Kennel", "Dog", "Bag"});
    };
    store = earlier();
    EXPECT_EQ(fetchedNames(*store, "key", 3), "Bo");
    EXPECT_EQ(fetchedNames(*store, "kennelKey", 1), "Rex, Ada, Bo");
    EXPECT_EQ(fetchedNames(*store, "name", "Gone"), "");
    auto bo = store->findOrCreateInstanceOfManagedObject(dogClass(), 3);
    ASSERT_TRUE(bo && !bo->isNew());
    ASSERT_TRUE(stored(bo).value("born").date());
    EXPECT_EQ(stored(bo).value("born").date()->seconds, 1002.5);
    EXPECT_EQ(stored(bo).value("weight").doubleValue(), 12.25);
    auto kennel = stored(bo).relations["kennel"];
    ASSERT_TRUE(kennel && kennel->size() == 1);
    EXPECT_EQ(stored(kennel->front()).value("town"), "Leeds");
    auto dogs = stored(kennel->front()).relations["dogs"];
    ASSERT_TRUE(dogs && dogs->size() == 3);
    EXPECT_EQ(dogs->at(2), base::Ref<RLObject>(bo));
    auto york = store->findOrCreateInstanceOfManagedObject(kennelClass(), 2);
    ASSERT_TRUE(york && stored(york).relations["dogs"]);
    EXPECT_TRUE(stored(york).relations["dogs"]->empty());
    auto bag = store->findOrCreateInstanceOfManagedObject(bagClass, 1);
    ASSERT_TRUE(bag && !bag->isNew());
    EXPECT_EQ(stored(bag).value("list"), base::Array::create({1, "two", base::Date {3.5}}));
    EXPECT_EQ(stored(bag).value("notes"), base::Dictionary::create({{"$data", "AAEC"}}));
    EXPECT_EQ(stored(bag).value("any"), base::Value(base::Bytes {0, 255, 10}));

    // A new dog takes a key above every key the table gave (the sixth dog's was deleted).
    auto eve = dog(*store, 7, "Eve");
    stored(bo).values["name"] = "Bobby";
    ASSERT_FALSE(store->save());
    EXPECT_EQ(eve->objectID().rowID, 7);
    auto reopened = earlier();
    EXPECT_EQ(fetchedNames(*reopened, "key", 7), "Eve");
    EXPECT_EQ(fetchedNames(*reopened, "key", 3), "Bobby");
}

}

namespace {

using test::inChild;

bool writeWhole(char const* path, std::string const& text) {
    std::ofstream out(path);
    return bool(out << text << std::flush);
}

// In a child of a user other than root: a user namespace of its own, in which it may
// mount file systems of its own. Its ids map to themselves, so that it is the same user
// there and the files it makes stay its own.
bool ownUserNamespace() {
    auto const uid = std::to_string(geteuid());
    auto const gid = std::to_string(getegid());
    return unshare(CLONE_NEWUSER) == 0 && writeWhole("/proc/self/setgroups", "deny")
        && writeWhole("/proc/self/uid_map", uid + " " + uid + " 1")
        && writeWhole("/proc/self/gid_map", gid + " " + gid + " 1");
}

// In a child: a small file system of its own mounted at folder, seen only by the child
// (a mount namespace of its own, in a user namespace of its own for a user other than
// root); false where the system does not let the test make one.
bool mountOwnFileSystem(std::filesystem::path const& folder, char const* size) {
    return (geteuid() == 0 || ownUserNamespace()) && unshare(CLONE_NEWNS) == 0
        && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
        && mount("tmpfs", folder.c_str(), "tmpfs", 0, size) == 0;
}

// In a child: whether it may make a file in folder (which it then removes).
bool mayWriteIn(std::filesystem::path const& folder) {
    auto const probe = folder / "probe";
    int const fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    std::filesystem::remove(probe);
    return true;
}

constexpr int CannotMakePlace = 77;

TEST_F(RLManagedObjectStoreTest, AFileWhoseLogCannotBeMadeBesideItIsRefusedSayingWhy) {
    dog(*store, 5, "Rex");
    ASSERT_FALSE(store->save());
    auto const made = store->pathToStoreFile();
    store = nullptr;
    std::string saved;
    {
        std::ifstream in(made, std::ios::binary);
        saved.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Anyone may pass through the test's folder: the child may give up root.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    struct Place {
        char const* what;
        // Puts the store file (or none) in folder, in the child; false when it cannot.
        std::function<bool(std::filesystem::path const& folder)> make;
        // What the store says after "The store file <path> ", or "" for a file that is
        // not made at all.
        std::string said;
    };
    auto copy = [&](std::filesystem::path const& into) {
        std::ofstream out(into / "Dogs.sqlite", std::ios::binary);
        out << saved;
        return bool(out.flush());
    };
    auto fill = [](std::filesystem::path const& into) {
        std::ofstream out(into / "filler", std::ios::binary);
        std::string const block(4096, 'x');
        while (out.write(block.data(), std::streamsize(block.size())) && out.flush()) { }
        return true;
    };
    Place const places[] = {
        {"a folder that may not be written to",
            [&](std::filesystem::path const& into) {
                using std::filesystem::perms;
                if (!copy(into))
                    return false;
                // The file may be written by anyone, its folder by no one; root writes
                // anywhere, so the child gives it up.
                std::filesystem::permissions(into / "Dogs.sqlite",
                    perms::owner_read | perms::owner_write | perms::others_read
                        | perms::others_write);
                std::filesystem::permissions(into,
                    perms::owner_read | perms::owner_exec | perms::group_read | perms::group_exec
                        | perms::others_read | perms::others_exec);
                if (geteuid() == 0
                    && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
                    return false;
                // A user that writes anywhere all the same (one holding CAP_DAC_OVERRIDE)
                // cannot be shown the folder as read-only.
                return !mayWriteIn(into);
            },
            "cannot be opened: its folder may not be written to, so SQLite cannot make the "
            "log's shared-memory file %@-shm (attempt to write a readonly database)"},
        {"a read-only file system",
            [&](std::filesystem::path const& into) {
                return mountOwnFileSystem(into, "size=1m") && copy(into)
                    && mount("tmpfs", into.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m")
                    == 0;
            },
            "cannot be opened: it lies on a read-only file system, where SQLite cannot make "
            "the log's shared-memory file %@-shm (unable to open database file)"},
        {"a full disk",
            [&](std::filesystem::path const& into) {
                return mountOwnFileSystem(into, "size=128k") && copy(into) && fill(into);
            },
            "cannot be opened: the disk is full, so SQLite cannot make the log's shared-memory "
            "file %@-shm (disk I/O error)"},
        {"a full disk where no store file is yet",
            [&](std::filesystem::path const& into) {
                return mountOwnFileSystem(into, "size=128k") && fill(into);
            },
            "cannot be made: database or disk is full"},
    };
    auto const report = folder / "said";
    int tried = 0;
    for (auto const& place : places) {
        SCOPED_TRACE(place.what);
        auto const into = folder / "place";
        std::filesystem::remove_all(into);
        std::filesystem::create_directory(into);
        std::filesystem::remove(report);
        auto const path = (into / "Dogs.sqlite").string();
        // The child opens the file and writes down what it was told and whether the
        // file is as it was, no log holding a write beside it.
        int status = inChild([&] {
            if (!place.make(into))
                return CannotMakePlace;
            bool const existed = std::filesystem::exists(path);
            std::string error;
            if (RLManagedObjectContext::contextWithStoreFile(path, &error))
                return 1;
            std::string bytes;
            {
                std::ifstream in(path, std::ios::binary);
                bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
            std::error_code failure;
            auto const logSize = std::filesystem::file_size(path + "-wal", failure);
            bool const kept = existed ? bytes == saved : !std::filesystem::exists(path);
            std::ofstream out(report);
            out << error << '\n'
                << (kept ? "kept" : "changed") << '\n'
                << (failure || logSize == 0);
            return 0;
        });
        // The folder may be emptied again, whatever the child left of its permissions.
        std::error_code ignored;
        std::filesystem::permissions(
            into, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
        if (status == CannotMakePlace) {
            std::cout << "[ SKIPPED  ] " << place.what
                      << ": this system does not let the test make it\n";
            continue;
        }
        ASSERT_EQ(status, 0);
        ++tried;
        std::ifstream in(report);
        std::string error, kept, noLog;
        std::getline(in, error);
        std::getline(in, kept);
        std::getline(in, noLog);
        EXPECT_EQ(error, "The store file " + path + " " + foundation::format(place.said, path));
        EXPECT_EQ(kept, "kept");
        EXPECT_EQ(noLog, "1");
    }
    if (tried == 0)
        GTEST_SKIP() << "neither a read-only folder nor a file system of the test's own";
}

}
