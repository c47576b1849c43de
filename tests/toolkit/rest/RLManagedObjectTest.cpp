#include "ManagedModels.hpp"
#include "RestFixture.hpp"

#include <toolkit/rest/RLManagedObjectStore.hpp>
#include <toolkit/rest/RLObjectManager.hpp>

#include <support/TempDir.hpp>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <string>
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
        std::string error;
        auto found = store->managedObjectContext().executeFetchRequest(
            {objectClass.name, {{"key", value}}}, &error);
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

}
