#include "ManagedModels.hpp"
#include "RestFixture.hpp"

#include <toolkit/rest/RLManagedObjectStore.hpp>
#include <toolkit/rest/RLObjectManager.hpp>

#include <support/TempDir.hpp>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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
        // A number key: asked as a number or as text that is a number, by value.
        {dogs, Asked::ByKey, 113, "Real 113"},
        {dogs, Asked::ByKey, "113", "Real 113"},
        {dogs, Asked::ByKey, 113.0, "Real 113"},
        {dogs, Asked::ByKey, "113.0", "Real 113"},
        {dogs, Asked::ByKey, " 113\n", "Real 113"},
        {dogs, Asked::ByKey, "+1.13e2", "Real 113"},
        {dogs, Asked::ByKey, "00113", "Real 113"},
        {dogs, Asked::ByKey, 7, "Integer 7"},
        {dogs, Asked::ByKey, 7.0, "Integer 7"},
        {dogs, Asked::ByKey, "7", "Integer 7"},
        {dogs, Asked::ByKey, "7.0", "Integer 7"},
        {dogs, Asked::ByKey, 0.5, "Half"},
        {dogs, Asked::ByKey, ".5", "Half"},
        {dogs, Asked::ByKey, PastReals, "Past reals"},
        {dogs, Asked::ByKey, "9007199254740993", "Past reals"},
        // Never another key's object.
        {dogs, Asked::ByKey, "113.5", ""},
        {dogs, Asked::ByKey, 113.5, ""},
        {dogs, Asked::ByKey, "abc", ""},
        {dogs, Asked::ByKey, 114, ""},
        {dogs, Asked::ByKey, "114", ""},
        {dogs, Asked::ByKey, "113abc", ""},
        {dogs, Asked::ByKey, "0x71", ""},
        {dogs, Asked::ByKey, "", ""},
        {dogs, Asked::ByKey, "7.5", ""},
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

// SQLite's reading of text as a number where a column's affinity asks for one: the
// text again, or the number, as SQLite's own NUMERIC column keeps it.
base::Value sqliteReading(std::string const& text) {
    sqlite3* memory = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &memory), SQLITE_OK);
    EXPECT_EQ(
        sqlite3_exec(memory, "CREATE TABLE t (x NUMERIC)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(
        sqlite3_prepare_v2(memory, "INSERT INTO t VALUES (?) RETURNING x", -1, &statement, nullptr),
        SQLITE_OK);
    sqlite3_bind_text(statement, 1, text.data(), int(text.size()), SQLITE_TRANSIENT);
    base::Value reading;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        switch (sqlite3_column_type(statement, 0)) {
        case SQLITE_INTEGER:
            reading = static_cast<long long>(sqlite3_column_int64(statement, 0));
            break;
        case SQLITE_FLOAT:
            reading = sqlite3_column_double(statement, 0);
            break;
        default:
            reading = std::string(reinterpret_cast<char const*>(sqlite3_column_text(statement, 0)),
                std::size_t(sqlite3_column_bytes(statement, 0)));
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(memory);
    return reading;
}

// Whether SQLite finds the two values equal, as a column without a type holding one
// is compared with the other.
bool sqliteEqual(base::Value const& one, base::Value const& other) {
    sqlite3* memory = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &memory), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(memory, "SELECT ?1 = ?2", -1, &statement, nullptr), SQLITE_OK);
    int index = 1;
    for (auto const* value : {&one, &other}) {
        if (value->isString())
            sqlite3_bind_text(statement, index, value->string()->data(),
                int(value->string()->size()), SQLITE_TRANSIENT);
        else if (value->kind() == base::Value::Kind::Integer)
            sqlite3_bind_int64(statement, index, value->longLongValue());
        else
            sqlite3_bind_double(statement, index, value->doubleValue());
        ++index;
    }
    bool const equal
        = sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int(statement, 0) == 1;
    sqlite3_finalize(statement);
    sqlite3_close(memory);
    return equal;
}

TEST_F(RLManagedObjectKeyTest, ATextKeyIsTheNumberSQLiteReadsFromItOrElseTheText) {
    std::vector<std::string> const texts {"113", " 113", "113 ", "\t\n\v\f\r113", "+113", "-113",
        "113.", ".5", "+.5", "113.0", "113.5", "1e2", "1E+2", "1.5e-3", "00113", "-0", "-0.0",
        "9223372036854775807", "9223372036854775808", "-9223372036854775808",
        "-9223372036854775809", "1e400", "-1e400", "1e-400", "12345678901234567890123", "1e", "1e+",
        "0x10", "", " ", "abc", "113abc", "inf", "nan", ".", "-", "+", "-.e1", "1 2", "1_000",
        "\xc2\xa0"
        "113",
        "\xef\xbc\x91\xef\xbc\x91\xef\xbc\x93", std::string("113\0", 4)};
    // A dog for each reading, named after the first text read so; a text finds the
    // first dog whose key SQLite finds equal to its reading (-2^63 read as an integer
    // and as a real are one number).
    std::vector<std::pair<base::Value, std::string>> dogs;
    std::vector<std::string> expected;
    for (auto const& text : texts) {
        auto reading = sqliteReading(text);
        ASSERT_FALSE(reading.isNil());
        auto same = std::find_if(dogs.begin(), dogs.end(),
            [&](auto const& dog) { return sqliteEqual(dog.first, reading); });
        if (same == dogs.end()) {
            dogs.emplace_back(reading, "read from \"" + text + "\"");
            insert(dogClass(), reading, dogs.back().second);
            same = dogs.end() - 1;
        }
        expected.push_back(same->second);
    }
    // Numbers and texts alike, so every text finds the one dog of its reading.
    ASSERT_TRUE(dogs.size() > 20);
    auto check = [&](char const* phase) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            SCOPED_TRACE(std::string(phase) + ": \"" + texts[i] + "\"");
            EXPECT_EQ(byKey(dogClass(), texts[i]), expected[i]);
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
        EXPECT_EQ(byKey(dogClass(), "1e999"), "Infinite");
    };
    check("not yet saved");
    ASSERT_FALSE(store->save());
    check("saved");
    reopen();
    check("reopened");
}

}
