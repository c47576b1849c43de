#include "ManagedModels.hpp"
#include "RestFixture.hpp"

#include <toolkit/rest/RLManagedObjectStore.hpp>
#include <toolkit/rest/RLObjectManager.hpp>

#include <foundation/Format.hpp>
#include <support/TempDir.hpp>

#include <base/Exception.hpp>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

using namespace toolkit::rest;
using namespace test::managed;

namespace {

// A store of the shared manager over a file of its own: Dogs keyed by numbers and
// Tags keyed by text.
class RLManagedObjectKeyTest : public test::RestTest {
protected:
    RLManagedObjectKeyTest() {
        describeModels();
        describe("Tag",
            {property("key", RLPropertyKind::String), property("name", RLPropertyKind::String)});
        reopen();
    }
    ~RLManagedObjectKeyTest() override { RLObjectManager::setSharedManager(nullptr); }

    static RLObjectClass const& tagClass() { return *RLObjectClass::classNamed("Tag"); }

    // A store over the file made anew, the old one let go, as the shared manager's.
    void reopen() {
        store = nullptr;
        store = RLManagedObjectStore::objectStoreWithStoreFilename(
            "Keys.sqlite", folder.path().string(), std::nullopt, {"Kennel", "Dog", "Tag"});
        auto manager = RLObjectManager::objectManagerWithBaseURL("http://127.0.0.1:9");
        manager->setObjectStore(store);
        RLObjectManager::setSharedManager(manager);
    }

    void insert(RLObjectClass const& objectClass, base::Value key, std::string name) {
        auto made = store->managedObjectContext().insertNewObject(objectClass);
        stored(made).values = {{"key", std::move(key)}, {"name", std::move(name)}};
    }

    // The name of the object objectWithPrimaryKeyValue finds; "" for none.
    static std::string byKey(RLObjectClass const& objectClass, base::Value const& key) {
        auto found = RLManagedObject::objectWithPrimaryKeyValue(objectClass, key);
        return found ? stored(found).value("name").stringValue() : "";
    }

    // The names of the objects a fetch of key = value finds, as the value is given.
    std::string fetched(RLObjectClass const& objectClass, base::Value const& value) {
        return fetched({objectClass.name, {{"key", value}}});
    }

    // The names of the objects the request finds, in the order given.
    std::string fetched(RLFetchRequest const& request) {
        std::string error;
        auto found = store->managedObjectContext().executeFetchRequest(request, &error);
        if (!found)
            return "error: " + error;
        std::string names;
        for (auto const& object : *found)
            names += (names.empty() ? "" : ", ") + stored(object).value("name").stringValue();
        return names;
    }

    // The first value sql gives on a connection of its own to the store file, as text.
    std::string firstValue(std::string const& sql) {
        sqlite3* other = nullptr;
        EXPECT_EQ(sqlite3_open(store->pathToStoreFile().c_str(), &other), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(other, sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
        std::string value;
        if (sqlite3_step(statement) == SQLITE_ROW)
            if (auto const* text = sqlite3_column_text(statement, 0))
                value = reinterpret_cast<char const*>(text);
        sqlite3_finalize(statement);
        sqlite3_close(other);
        return value;
    }

    test::TempDir folder;
    base::Ref<RLManagedObjectStore> store;
};

// 2^53 + 1, which no real holds: the reals beside it are 2^53 and 2^53 + 2.
constexpr long long PastReals = 9007199254740993LL;

TEST_F(RLManagedObjectKeyTest, AnObjectNotYetSavedIsFoundByItsKeyAsOnceSavedAndReopened) {
    // A number the object mapper reads from the text "113" is a real.
    insert(dogClass(), 113.0, "Real 113");
    insert(dogClass(), 7, "Integer 7");
    insert(dogClass(), PastReals, "Past reals");
    insert(dogClass(), 0.5, "Half");
    insert(tagClass(), "113", "Text 113");
    insert(tagClass(), "113.0", "Text 113.0");
    insert(tagClass(), "abc", "Text abc");

    enum class Asked { ByKey, ByFetch };
    struct Case {
        RLObjectClass const& objectClass;
        Asked how;
        base::Value key;
        char const* found;
    };
    auto const& dogs = dogClass();
    auto const& tags = tagClass();
    Case const cases[] = {
        // A number key: asked as a number, by value; asked as text, by the text's
        // integer value.
        {dogs, Asked::ByKey, 113, "Real 113"},
        {dogs, Asked::ByKey, 113.0, "Real 113"},
        {dogs, Asked::ByKey, "113", "Real 113"},
        {dogs, Asked::ByKey, "113.0", "Real 113"},
        {dogs, Asked::ByKey, " 113\n", "Real 113"},
        {dogs, Asked::ByKey, "113.5", "Real 113"},
        {dogs, Asked::ByKey, "113abc", "Real 113"},
        {dogs, Asked::ByKey, "00113", "Real 113"},
        {dogs, Asked::ByKey, 7, "Integer 7"},
        {dogs, Asked::ByKey, 7.0, "Integer 7"},
        {dogs, Asked::ByKey, "7", "Integer 7"},
        {dogs, Asked::ByKey, "7.0", "Integer 7"},
        {dogs, Asked::ByKey, "7.5", "Integer 7"},
        {dogs, Asked::ByKey, 0.5, "Half"},
        {dogs, Asked::ByKey, PastReals, "Past reals"},
        {dogs, Asked::ByKey, "9007199254740993", "Past reals"},
        // Never another key's object: a number is not rounded, and a text's integer
        // value ends at its first character that is not a digit.
        {dogs, Asked::ByKey, 113.5, ""},
        {dogs, Asked::ByKey, 114, ""},
        {dogs, Asked::ByKey, "114", ""},
        {dogs, Asked::ByKey, "+1.13e2", ""},
        {dogs, Asked::ByKey, ".5", ""},
        {dogs, Asked::ByKey, "abc", ""},
        {dogs, Asked::ByKey, "0x71", ""},
        {dogs, Asked::ByKey, "", ""},
        {dogs, Asked::ByKey, 0, ""},
        // The reals nearest 2^53 + 1 are other numbers: an integer and a real are
        // equal only when they are the same number.
        {dogs, Asked::ByKey, 9007199254740992.0, ""},
        {dogs, Asked::ByKey, 9007199254740994.0, ""},
        // A text key: asked as that text, byte for byte.
        {tags, Asked::ByKey, "113", "Text 113"},
        {tags, Asked::ByKey, "113.0", "Text 113.0"},
        {tags, Asked::ByKey, "abc", "Text abc"},
        {tags, Asked::ByKey, 113, ""},
        {tags, Asked::ByKey, 113.0, ""},
        {tags, Asked::ByKey, " 113", ""},
        {tags, Asked::ByKey, "ABC", ""},
        // A fetch compares the value as given: a text is never a number.
        {dogs, Asked::ByFetch, 113, "Real 113"},
        {dogs, Asked::ByFetch, "113", ""},
        {dogs, Asked::ByFetch, 7.0, "Integer 7"},
        {tags, Asked::ByFetch, 113, ""},
        {tags, Asked::ByFetch, "113", "Text 113"},
    };
    auto check = [&](char const* phase) {
        for (auto const& [objectClass, how, key, found] : cases) {
            SCOPED_TRACE(std::string(phase) + ": " + objectClass.name + " asked "
                + (key.isString() ? "\"" + key.stringValue() + "\"" : key.stringValue())
                + (how == Asked::ByKey ? " by key" : " by a fetch"));
            EXPECT_EQ(
                how == Asked::ByKey ? byKey(objectClass, key) : fetched(objectClass, key), found);
        }
    };
    check("not yet saved");
    ASSERT_FALSE(store->save());
    // SQLite holds the key as the real it was given, and compares it by value.
    ASSERT_EQ(firstValue("SELECT typeof(key) FROM Dog WHERE name = 'Real 113'"), "real");
    check("saved");
    reopen();
    check("reopened");
}

TEST_F(RLManagedObjectKeyTest, ATextKeyIsItsIntegerValue) {
    using namespace std::string_literals;
    constexpr long long Largest = std::numeric_limits<long long>::max();
    constexpr long long Smallest = std::numeric_limits<long long>::min();
    // The integer value of a text: white space, a sign, then the digits up to the first
    // character that is not one; beyond 64 bits, the nearest limit.
    struct Case {
        std::string text;
        long long value;
    };
    Case const cases[] = {
        {"113", 113},
        {" 113", 113},
        {"113 ", 113},
        {"\t\n\v\f\r113", 113},
        {"+113", 113},
        {"-113", -113},
        {"113.", 113},
        {"113.0", 113},
        {"113.5", 113},
        {"113.9", 113},
        {"-113.5", -113},
        {"113abc", 113},
        {"00113", 113},
        // The text ends at a NUL.
        {"113\0007"s, 113},
        {"1 2", 1},
        {"1_000", 1},
        {"1e2", 1},
        {"1E+2", 1},
        {"1.5e-3", 1},
        {"1e400", 1},
        {".5", 0},
        {"+.5", 0},
        {"-0", 0},
        {"-0.0", 0},
        {"0x10", 0},
        {"", 0},
        {" ", 0},
        {"abc", 0},
        {"inf", 0},
        {"nan", 0},
        {".", 0},
        {"-", 0},
        {"+-1", 0},
        {"- 1", 0},
        // A no-break space is not white space, nor a full-width digit a digit.
        {"\u00a0113", 0},
        {"\uff11\uff11\uff13", 0},
        {"9223372036854775807", Largest},
        {"9223372036854775808", Largest},
        {"12345678901234567890123", Largest},
        {"-9223372036854775808", Smallest},
        {"-9223372036854775809", Smallest},
    };
    // A dog for each value, named after it.
    std::vector<long long> values;
    for (auto const& [text, value] : cases)
        if (std::find(values.begin(), values.end(), value) == values.end()) {
            values.push_back(value);
            insert(dogClass(), value, "key " + std::to_string(value));
        }
    auto check = [&](char const* phase) {
        for (auto const& [text, value] : cases) {
            SCOPED_TRACE(std::string(phase) + ": \"" + text + "\"");
            EXPECT_EQ(byKey(dogClass(), text), "key " + std::to_string(value));
        }
    };
    check("not yet saved");
    ASSERT_FALSE(store->save());
    check("saved");
    reopen();
    check("reopened");
}

TEST_F(RLManagedObjectKeyTest, ARealThatIsNotANumberIsFoundAsNilBeforeASaveAsAfterIt) {
    // SQLite keeps such a real as NULL: a fetch for nil finds it, one for it finds nothing.
    insert(dogClass(), std::numeric_limits<double>::quiet_NaN(), "Not a number");
    insert(dogClass(), base::Value(), "No key");
    insert(dogClass(), std::numeric_limits<double>::infinity(), "Infinite");
    auto check = [&](char const* phase) {
        SCOPED_TRACE(phase);
        EXPECT_EQ(fetched(dogClass(), base::Value()), "Not a number, No key");
        EXPECT_EQ(fetched(dogClass(), std::numeric_limits<double>::quiet_NaN()), "");
        EXPECT_EQ(fetched(dogClass(), std::numeric_limits<double>::infinity()), "Infinite");
        // Asked as text, the key is the text's integer value: "1e999" is 1.
        EXPECT_EQ(byKey(dogClass(), "1e999"), "");
    };
    check("not yet saved");
    ASSERT_FALSE(store->save());
    check("saved");
    reopen();
    check("reopened");
}

TEST_F(RLManagedObjectKeyTest, ChangesNotYetSavedAreFoundAsOnceSavedAndReopened) {
    // Five dogs saved in rows 1 to 5, in two kennels.
    struct Saved {
        char const* name;
        int key;
        int kennel;
    };
    Saved const saved[]
        = {{"Rex", 500, 1}, {"Bo", 600, 2}, {"Kit", 700, 1}, {"Cy", 800, 1}, {"Dot", 900, 2}};
    std::map<std::string, base::Ref<RLManagedObject>> dogs;
    for (auto const& [name, key, kennel] : saved) {
        auto made = store->managedObjectContext().insertNewObject(dogClass());
        stored(made).values = {{"key", key}, {"name", name}, {"kennelKey", kennel}};
        dogs.emplace(name, made);
    }
    ASSERT_FALSE(store->save());
    // Then, not saved: Rex's key set anew, Bo renamed and moved to kennel 1, Kit
    // deleted, Cy moved to kennel 2, Ace inserted into kennel 1; Dot unchanged.
    stored(dogs["Rex"]).values["key"] = 501;
    stored(dogs["Bo"]).values["name"] = "Max";
    stored(dogs["Bo"]).values["kennelKey"] = 1;
    store->managedObjectContext().deleteObject(*dogs["Kit"]);
    stored(dogs["Cy"]).values["kennelKey"] = 2;
    auto ace = store->managedObjectContext().insertNewObject(dogClass());
    stored(ace).values = {{"key", 1000}, {"name", "Ace"}, {"kennelKey", 1}};

    struct Case {
        std::optional<std::pair<std::string, base::Value>> predicate;
        std::size_t limit;
        char const* found;
    };
    auto by = [](char const* property, base::Value value) {
        return std::optional<std::pair<std::string, base::Value>>({property, std::move(value)});
    };
    Case const fetches[] = {
        // The key changed: found by the new one only.
        {by("key", 500), 0, ""},
        {by("key", 501), 0, "Rex"},
        // Another property changed: found by its new value, and by the key it kept.
        {by("name", "Bo"), 0, ""},
        {by("name", "Max"), 0, "Max"},
        {by("key", 600), 0, "Max"},
        // Deleted: not found by any of its values.
        {by("key", 700), 0, ""},
        {by("name", "Kit"), 0, ""},
        // Inserted: found.
        {by("key", 1000), 0, "Ace"},
        {by("name", "Ace"), 0, "Ace"},
        // Unchanged.
        {by("key", 900), 0, "Dot"},
        // In the order of their rows, the changed among the saved, inserted ones last;
        // a limit takes the first of them.
        {by("kennelKey", 1), 0, "Rex, Max, Ace"},
        {by("kennelKey", 1), 1, "Rex"},
        {by("kennelKey", 1), 2, "Rex, Max"},
        {by("kennelKey", 1), 3, "Rex, Max, Ace"},
        {by("kennelKey", 2), 0, "Cy, Dot"},
        {by("kennelKey", 2), 1, "Cy"},
        {std::nullopt, 0, "Rex, Max, Cy, Dot, Ace"},
        {std::nullopt, 4, "Rex, Max, Cy, Dot"},
    };
    struct Lookup {
        base::Value key;
        char const* found;
    };
    Lookup const lookups[] = {{500, ""}, {"500", ""}, {501, "Rex"}, {"501", "Rex"}, {501.0, "Rex"},
        {600, "Max"}, {700, ""}, {1000, "Ace"}, {900, "Dot"}};
    auto check = [&](char const* phase) {
        for (auto const& [predicate, limit, found] : fetches) {
            SCOPED_TRACE(std::string(phase) + ": a fetch of "
                + (predicate ? predicate->first + " = " + predicate->second.stringValue()
                             : "every dog")
                + (limit ? ", at most " + std::to_string(limit) : ""));
            EXPECT_EQ(fetched({"Dog", predicate, limit}), found);
        }
        for (auto const& [key, found] : lookups) {
            SCOPED_TRACE(std::string(phase) + ": asked the key "
                + (key.isString() ? "\"" + key.stringValue() + "\"" : key.stringValue()));
            EXPECT_EQ(byKey(dogClass(), key), found);
        }
        std::string error;
        EXPECT_EQ(store->managedObjectContext().countForFetchRequest({"Dog"}, &error), 5u)
            << phase << ": " << error;
    };
    check("not yet saved");
    ASSERT_FALSE(store->save());
    check("saved");
    dogs.clear();
    ace = nullptr;
    reopen();
    check("reopened");
}

TEST_F(RLManagedObjectKeyTest, AnObjectChangedHereIsFoundByWhatItHoldsAfterAnotherContextsSave) {
    insert(dogClass(), 10, "Pip");
    ASSERT_FALSE(store->save());
    auto pip = RLManagedObject::objectWithPrimaryKeyValue(dogClass(), 10);
    ASSERT_TRUE(pip);
    stored(pip).values["name"] = "Pippa";
    // Another context gives the dog another key; this context keeps its own changes
    // (they win), the key 10 among them, which its save writes back.
    auto other = store->newManagedObjectContext();
    ASSERT_TRUE(other);
    std::string error;
    auto theirs = other->executeFetchRequest({"Dog", {{"key", 10}}}, &error);
    ASSERT_TRUE(theirs && theirs->size() == 1) << error;
    stored(theirs->front()).values["key"] = 11;
    other->didSave = [&](RLSaveChanges const& changes) {
        store->managedObjectContext().mergeChangesFromSave(changes);
    };
    ASSERT_FALSE(other->save());
    EXPECT_EQ(firstValue("SELECT key FROM Dog"), "11");
    auto check = [&](char const* phase) {
        SCOPED_TRACE(phase);
        EXPECT_EQ(byKey(dogClass(), 10), "Pippa");
        EXPECT_EQ(byKey(dogClass(), 11), "");
        EXPECT_EQ(fetched({"Dog", {{"name", "Pippa"}}}), "Pippa");
    };
    check("not yet saved");
    ASSERT_FALSE(store->save());
    check("saved");
    pip = nullptr;
    other = nullptr;
    reopen();
    check("reopened");
}

TEST_F(RLManagedObjectKeyTest, TheFinderGivesOneObjectPerKeyThatALookupTellsApart) {
    constexpr auto Infinity = std::numeric_limits<double>::infinity();
    constexpr long long Largest = std::numeric_limits<long long>::max();
    constexpr long long Smallest = std::numeric_limits<long long>::min();
    constexpr unsigned long long LargestUnsigned = std::numeric_limits<unsigned long long>::max();
    // The keys a lookup finds one another by, a group each: numbers compared by value,
    // an integer and a real equal only when they are the same number; an unsigned
    // number past 2^63 - 1 is kept as the nearest real (2^64 - 1 has none: 2^64).
    struct Group {
        char const* name;
        std::vector<base::Value> keys;
    };
    std::vector<Group> const groups {
        {"1e20", {1e20}},
        {"2e20", {2e20}},
        {"infinity", {Infinity}},
        {"-infinity", {-Infinity}},
        {"2^63 - 1", {Largest, static_cast<unsigned long long>(Largest)}},
        {"2^63", {9223372036854775808ULL, 0x1p63}},
        {"2^64", {LargestUnsigned, 0x1p64}},
        {"-1", {-1}},
        {"-2^63", {Smallest, -0x1p63}},
        {"1", {1, 1.0, true, 1ULL}},
        {"2^53 + 1", {PastReals}},
        {"2^53", {9007199254740992LL, 9007199254740992.0}},
        {"0.5", {0.5}},
    };
    auto check = [&](char const* phase, bool made) {
        std::set<RLManagedObject*> objects;
        for (auto const& [name, keys] : groups) {
            base::Ref<RLManagedObject> first;
            for (auto const& key : keys) {
                SCOPED_TRACE(std::string(phase) + ": " + name + " asked "
                    + foundation::format("%@ (%d)", key, int(key.kind())));
                auto found = store->findOrCreateInstanceOfManagedObject(dogClass(), key);
                ASSERT_TRUE(found);
                if (!first) {
                    first = found;
                    // A new object takes its key and name, as the mapper gives them.
                    EXPECT_EQ(found->isNew(), made);
                    if (made)
                        stored(found).values = {{"key", keys.front()}, {"name", name}};
                }
                EXPECT_EQ(found, first);
                EXPECT_EQ(stored(found).value("name").stringValue(), name);
                EXPECT_EQ(byKey(dogClass(), key), name);
            }
            objects.insert(first.get());
        }
        EXPECT_EQ(objects.size(), groups.size()) << phase;
    };
    check("not yet saved", true);
    ASSERT_FALSE(store->save());
    check("saved", false);
    // A store opened anew fills its cache from the saved rows.
    reopen();
    check("reopened", false);
}

// The finder, its cache filled from the saved rows, then asked after keys are set anew,
// objects deleted and inserted: before the save, after it and after a reopen, each key
// finds what a fetch by it finds, and a key no fetch finds makes one new object.
TEST_F(RLManagedObjectKeyTest, TheFinderAnswersAsAFetchByTheKeyBeforeASaveAfterItAndReopened) {
    constexpr auto NaN = std::numeric_limits<double>::quiet_NaN();
    insert(dogClass(), 500, "Rex");
    insert(dogClass(), 600, "Bo");
    insert(dogClass(), 700, "Kit");
    insert(dogClass(), 800, "Cy");
    insert(dogClass(), NaN, "Nan");
    ASSERT_FALSE(store->save());
    // The cache is filled from the saved rows before anything changes.
    auto bo = store->findOrCreateInstanceOfManagedObject(dogClass(), 600);
    ASSERT_TRUE(bo);
    ASSERT_FALSE(bo->isNew());
    // Rex's key set anew, Kit deleted and its key given to Kat, inserted, as is Ace; Cy's
    // key taken away.
    auto rex = RLManagedObject::objectWithPrimaryKeyValue(dogClass(), 500);
    auto kit = RLManagedObject::objectWithPrimaryKeyValue(dogClass(), 700);
    auto cy = RLManagedObject::objectWithPrimaryKeyValue(dogClass(), 800);
    ASSERT_TRUE(rex && kit && cy);
    stored(rex).values["key"] = 501;
    store->managedObjectContext().deleteObject(*kit);
    insert(dogClass(), 700, "Kat");
    insert(dogClass(), 1000, "Ace");
    stored(cy).values["key"] = NaN;
    rex = nullptr;
    kit = nullptr;
    cy = nullptr;
    bo = nullptr;

    struct Case {
        base::Value key;
        // The names of the objects a fetch by the key finds.
        char const* fetched;
        // Whether the finder answers an object: the first the fetch found, else a new one.
        bool found;
    };
    Case const cases[] = {
        {500, "", true},
        {"500", "", true},
        {501, "Rex", true},
        {501.0, "Rex", true},
        {600, "Bo", true},
        {700, "Kat", true},
        {800, "", true},
        {1000, "Ace", true},
        {"1000", "", true},
        // SQLite keeps such a real as NULL, which a fetch by a value never finds; the
        // finder finds nothing for it, as for nil.
        {NaN, "", false},
        {base::Value(), "Cy, Nan", false},
    };
    auto check = [&](char const* phase) {
        for (auto const& [key, names, answered] : cases) {
            SCOPED_TRACE(std::string(phase) + ": asked "
                + (key.isString() ? "\"" + key.stringValue() + "\"" : key.stringValue()));
            EXPECT_EQ(fetched({"Dog", {{"key", key}}}), names);
            std::string error;
            auto answer = store->managedObjectContext().executeFetchRequest(
                {"Dog", {{"key", key}}}, &error);
            ASSERT_TRUE(answer) << error;
            auto found = store->findOrCreateInstanceOfManagedObject(dogClass(), key);
            if (!answered) {
                EXPECT_FALSE(found);
                continue;
            }
            ASSERT_TRUE(found);
            EXPECT_EQ(store->findOrCreateInstanceOfManagedObject(dogClass(), key), found);
            if (!answer->empty()) {
                EXPECT_EQ(static_cast<RLObject*>(found.get()), answer->front().get());
                continue;
            }
            // No fetch finds the key: one new object, answered again for it until it is
            // given a key. It is let go here, so that it is never saved.
            EXPECT_TRUE(found->isNew());
            EXPECT_TRUE(found->primaryKeyValue().isNull());
            store->managedObjectContext().deleteObject(*found);
        }
        // The finder left no object of its own behind: the six dogs kept.
        EXPECT_EQ(fetched({"Dog"}), "Rex, Bo, Cy, Nan, Kat, Ace") << phase;
    };
    check("not yet saved");
    ASSERT_FALSE(store->save());
    check("saved");
    reopen();
    check("reopened");
}

// SQLite keeps a real that is not a number as NULL; the object holding one has no change
// once saved, so a later save does not write its row again.
TEST_F(RLManagedObjectKeyTest, AnObjectHoldingARealThatIsNotANumberIsNotWrittenAgain) {
    insert(dogClass(), std::numeric_limits<double>::quiet_NaN(), "Nan");
    insert(dogClass(), 1, "Bo");
    ASSERT_FALSE(store->save());
    EXPECT_FALSE(store->managedObjectContext().hasChanges());
    std::string error;
    auto all = store->managedObjectContext().executeFetchRequest({"Dog"}, &error);
    ASSERT_TRUE(all && all->size() == 2) << error;
    EXPECT_FALSE(static_cast<RLManagedObject&>(*all->front()).hasChanges());
    // Another program renames the row; a save of another change leaves it as it is.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(store->pathToStoreFile().c_str(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "UPDATE Dog SET name = 'Renamed' WHERE key IS NULL", nullptr,
                  nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(other);
    stored(all->back()).values["name"] = "Max";
    ASSERT_FALSE(store->save());
    EXPECT_EQ(firstValue("SELECT name FROM Dog WHERE key IS NULL"), "Renamed");
    EXPECT_EQ(firstValue("SELECT name FROM Dog WHERE key = 1"), "Max");
}
}

namespace {

// The objects the shared manager's mapper makes of a payload of Dogs.
RLObjectList mappedDogs(std::string_view payload) {
    auto mapped = RLObjectManager::sharedManager()->mapper().mapFromString(payload, &dogClass());
    auto const* list = std::get_if<RLObjectList>(&mapped);
    return list ? *list : RLObjectList {};
}

}

// A number key, however the payload spells it, is one object on a thread: payloads
// mapped one after another and a payload naming it twice all give the object that holds
// it, before a save, after it and after a reopen, and the file holds one row for it.
TEST_F(RLManagedObjectKeyTest, TheMapperGivesOneObjectPerNumberKeyHoweverThePayloadSpellsIt) {
    // Each payload names key 12 (and one of them key 13); each mapped twice.
    char const* const payloads[] = {
        R"([{"key":"12","name":"Twelve"}])",
        R"([{"key":12,"name":"Twelve"}])",
        R"([{"key":12.0,"name":"Twelve"}])",
        R"([{"key":"12.0","name":"Twelve"}])",
        R"([{"key":"12","name":"Twelve"},{"key":"12","name":"Twelve"}])",
        R"([{"key":12,"name":"Twelve"},{"key":"12.0","name":"Twelve"}])",
        R"([{"key":"13","name":"Thirteen"},{"key":12.0,"name":"Twelve"},{"key":13}])",
    };
    // stored13: whether both keys are in the file already.
    auto check = [&](char const* phase, bool stored13) {
        base::Ref<RLObject> twelve;
        base::Ref<RLObject> thirteen;
        for (auto const* payload : payloads) {
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE(std::string(phase) + ": " + payload);
                auto dogs = mappedDogs(payload);
                ASSERT_FALSE(dogs.empty());
                for (auto const& mapped : dogs) {
                    auto& kept = stored(mapped).value("name") == "Thirteen" ? thirteen : twelve;
                    if (!kept)
                        kept = mapped;
                    EXPECT_EQ(mapped, kept);
                }
                EXPECT_EQ(RLManagedObject::count(dogClass()), stored13 || thirteen ? 2u : 1u);
            }
        }
        ASSERT_TRUE(twelve && thirteen);
        EXPECT_EQ(stored(twelve).value("key").doubleValue(), 12.0) << phase;
        for (auto const& key : {base::Value("12"), base::Value(12), base::Value("12.0")})
            EXPECT_EQ(
                RLManagedObject::objectWithPrimaryKeyValue(dogClass(), key).get(), twelve.get())
                << phase;
        EXPECT_EQ(byKey(dogClass(), "13"), "Thirteen") << phase;
    };
    check("not yet saved", false);
    ASSERT_FALSE(store->save());
    EXPECT_EQ(firstValue("SELECT COUNT(*) FROM Dog WHERE key = 12"), "1");
    check("saved", true);
    ASSERT_FALSE(store->save());
    reopen();
    check("reopened", true);
    ASSERT_FALSE(store->save());
    EXPECT_EQ(firstValue("SELECT COUNT(*) FROM Dog"), "2");
    EXPECT_EQ(firstValue("SELECT COUNT(*) FROM Dog WHERE key = 12"), "1");
    EXPECT_EQ(firstValue("SELECT COUNT(*) FROM Dog WHERE key = 13"), "1");
}

// A key the key property cannot take fails the mapping before any object is made for it.
TEST_F(RLManagedObjectKeyTest, AKeyTheKeyPropertyCannotTakeMakesNoObject) {
    auto& mapper = RLObjectManager::sharedManager()->mapper();
    try {
        mapper.mapFromString(R"([{"key":12,"name":"Number for text"}])", &tagClass());
        ADD_FAILURE() << "a number was taken for a text key";
    } catch (base::Exception const& failure) {
        EXPECT_EQ(failure.name(), "NoElementValueConversionMethod");
    }
    EXPECT_EQ(RLManagedObject::count(tagClass()), 0u);
    EXPECT_FALSE(store->managedObjectContext().hasChanges());
    // A text key is that text, a number spelled in it another key than "12".
    auto first = mapper.mapFromString(R"([{"key":"12","name":"A"},{"key":"12.0"}])", &tagClass());
    auto const* tags = std::get_if<RLObjectList>(&first);
    ASSERT_TRUE(tags && tags->size() == 2);
    EXPECT_NE(tags->front(), tags->back());
    EXPECT_EQ(RLManagedObject::count(tagClass()), 2u);
}

// A model's text holding the key of a number-keyed object links to the object a payload
// of that object finds by the number.
TEST_F(RLManagedObjectKeyTest, ALinkByAKeyHeldAsTextFindsTheObjectMappedByTheNumber) {
    describe("Pup",
        {property("key", RLPropertyKind::Number), property("kennelKey", RLPropertyKind::String),
            toOne("kennel", "Kennel")},
        {{"kennel", "kennelKey"}});
    auto& mapper = RLObjectManager::sharedManager()->mapper();
    auto pup
        = mapper.mapFromString(R"({"key":1,"kennelKey":"8"})", RLObjectClass::classNamed("Pup"));
    auto const* made = std::get_if<base::Ref<RLObject>>(&pup);
    ASSERT_TRUE(made && *made);
    auto linked = stored(*made).relations["kennel"];
    ASSERT_TRUE(linked && linked->size() == 1);
    auto kennels = mapper.mapFromString(R"([{"key":8,"town":"Leeds"}])", &kennelClass());
    auto const* list = std::get_if<RLObjectList>(&kennels);
    ASSERT_TRUE(list && list->size() == 1);
    EXPECT_EQ(list->front(), linked->front());
    EXPECT_EQ(RLManagedObject::count(kennelClass()), 1u);
    // The pup has no table in this store: only the kennel is saved.
    store->managedObjectContext().deleteObject(static_cast<RLManagedObject&>(**made));
    ASSERT_FALSE(store->save());
    EXPECT_EQ(firstValue("SELECT COUNT(*) FROM Kennel WHERE key = 8"), "1");
}
