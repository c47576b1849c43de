/*
 * Checks that a store file whose text encoding is UTF-16 is refused without a byte of it changing,
 * while the same tables in UTF-8 open and keep even malformed text intact. The files are made on a
 * plain SQLite connection with the store's own table statements, so the encoding is what sets the
 * two cases apart. The refusal is tried through a context with both kinds of file check and
 * through a whole store, and the folder is compared before and after. The UTF-8 case writes
 * through one store, releases it and reads through another.
 */
#include "ManagedModels.hpp"

#include <toolkit/rest/RLManagedObjectContext.hpp>
#include <toolkit/rest/RLManagedObjectStore.hpp>

#include <base/Exception.hpp>

#include <support/TempDir.hpp>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

using namespace toolkit::rest;
using namespace test::managed;

namespace {

class RLManagedObjectSchemaCheckTest : public ::testing::Test {
protected:
    // The classes must be described first: storeTables() walks their columns and open() names
    // them.
    RLManagedObjectSchemaCheckTest() { describeModels(); }

    // Runs sql on a connection of its own to the file at path, as another program would.
    static void runSQL(std::filesystem::path const& path, std::string const& sql) {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
            << (message ? message : "");
        // SQLite allocates the message, so SQLite must free it. On success it is null, which
        // sqlite3_free() accepts.
        sqlite3_free(message);
        sqlite3_close(other);
    }

    // What text becomes once written into the file at path and read back, on a
    // connection of its own.
    static std::string textWrittenInto(std::filesystem::path const& path, std::string const& text) {
        sqlite3* other = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        // RETURNING hands back the value as stored, so one statement makes the whole round trip
        // through the file's encoding.
        EXPECT_EQ(sqlite3_prepare_v2(other, "INSERT INTO Dog (name) VALUES (?) RETURNING name", -1,
                      &statement, nullptr),
            SQLITE_OK);
        // The length is passed explicitly, and SQLITE_TRANSIENT makes SQLite take its own copy of
        // the bytes.
        sqlite3_bind_text(statement, 1, text.data(), int(text.size()), SQLITE_TRANSIENT);
        // Stays empty when the insert gives no row.
        std::string read;
        if (sqlite3_step(statement) == SQLITE_ROW)
            read = std::string(reinterpret_cast<char const*>(sqlite3_column_text(statement, 0)),
                std::size_t(sqlite3_column_bytes(statement, 0)));
        sqlite3_finalize(statement);
        sqlite3_close(other);
        return read;
    }

    // Each file of the folder by name, with its bytes.
    static std::map<std::string, std::string> folderFiles(std::filesystem::path const& in) {
        // Comparing two such maps covers names as well as bytes, so a log or shared-memory file
        // left beside the store shows up as a difference too. The map's sorting makes the order of
        // the directory listing irrelevant.
        std::map<std::string, std::string> files;
        for (auto const& entry : std::filesystem::directory_iterator(in)) {
            std::ifstream bytes(entry.path(), std::ios::binary);
            files[entry.path().filename().string()] = std::string(
                std::istreambuf_iterator<char>(bytes), std::istreambuf_iterator<char>());
        }
        return files;
    }

    // The statements by which the store makes the tables of Kennel and Dog.
    static std::string storeTables() {
        std::string sql;
        // Gives one CREATE TABLE for each class, followed by one statement for each stored column,
        // using the functions the toolkit itself provides for this.
        for (auto const* objectClass : {&kennelClass(), &dogClass()}) {
            sql += RLCreateTableSQL(objectClass->name) + ";";
            for (auto const& column : RLStoredColumnsOfClass(*objectClass))
                sql += RLAddColumnSQL(objectClass->name, column.property->name) + ";";
        }
        return sql;
    }

    static base::Ref<RLManagedObjectStore> open(std::filesystem::path const& place) {
        return RLManagedObjectStore::objectStoreWithStoreFilename(
            "Dogs.sqlite", place.string(), std::nullopt, {"Kennel", "Dog"});
    }

    test::TempDir folder;
};

// Neither UTF-8 nor a text at all: SQLite replaces its bytes in a file of UTF-16.
std::string const NotUTF8 = "Bad\xff\xfe-bytes";

TEST_F(RLManagedObjectSchemaCheckTest, AFileWhoseTextIsNotUTF8IsRefusedAndLeftAsItWas) {
    // 3 bytes of "Bad", 2 escaped bytes and 6 of "-bytes" make 11. The count guards the literal: a
    // hex escape takes in every hex digit after it, and here the hyphen ends the second one.
    ASSERT_EQ(NotUTF8.size(), 11u);
    for (std::string const encoding : {"UTF-16le", "UTF-16be"}) {
        SCOPED_TRACE(encoding);
        auto const place = folder / encoding;
        std::filesystem::create_directory(place);
        auto const path = place / "Dogs.sqlite";
        // Another program's file of the store's own tables, holding a dog.
        runSQL(path,
            "PRAGMA encoding = '" + encoding + "';" + storeTables()
                + "INSERT INTO Dog (key, name) VALUES (5, 'Rex')");
        // What the store would lose there: a text comes back otherwise than it went in.
        {
            // The trial write goes to a copy outside the folder under test, which leaves the
            // original untouched for the comparison.
            auto const copy = folder / ("copy of " + encoding);
            std::filesystem::copy_file(path, copy);
            EXPECT_NE(textWrittenInto(copy, NotUTF8), NotUTF8);
        }
        auto const before = folderFiles(place);
        // The closed connection must have left the database file alone in the folder; otherwise
        // the later comparison would start from leftovers.
        ASSERT_EQ(before.size(), 1u);

        auto const said = "The store file " + path.string()
            + " was not made by the store: its text encoding is " + encoding
            + ", where the store's files are UTF-8";
        // Checking the header alone must find the encoding too, with the same message as the whole
        // check.
        for (auto check :
            {RLManagedObjectContext::FileCheck::Whole, RLManagedObjectContext::FileCheck::Header}) {
            std::string error;
            EXPECT_FALSE(RLManagedObjectContext::contextWithStoreFile(path, &error, check));
            EXPECT_EQ(error, said);
        }
        // This store has no delegate to take the failure, so it is raised as an exception, with
        // the context's message after the store's own prefix.
        try {
            open(place);
            ADD_FAILURE() << "no failure";
        } catch (base::Exception const& failure) {
            EXPECT_EQ(failure.reason(),
                "Managed object store failed to create persistent store coordinator: " + said);
        }
        EXPECT_EQ(folderFiles(place), before);
    }
}

TEST_F(RLManagedObjectSchemaCheckTest, AFileOfTheStoresTablesInUTF8OpensAndKeepsTextsAsTheyWere) {
    auto const path = folder / "Dogs.sqlite";
    runSQL(path,
        "PRAGMA encoding = 'UTF-8';" + storeTables()
            + "INSERT INTO Dog (key, name) VALUES (5, 'Rex')");
    auto store = open(folder.path());
    auto made = store->managedObjectContext().insertNewObject(dogClass());
    stored(made).values = {{"key", 6}, {"name", NotUTF8}};
    // save() returns an error if there is one, so a false result means success.
    ASSERT_FALSE(store->save());
    // Releasing the store drops its context, so the next one has to read the texts from the file.
    store = nullptr;

    store = open(folder.path());
    std::string error;
    auto all = store->managedObjectContext().executeFetchRequest({"Dog"}, &error);
    ASSERT_TRUE(all) << error;
    ASSERT_EQ(all->size(), 2u);
    EXPECT_EQ(stored(all->at(0)).value("name"), "Rex");
    EXPECT_EQ(stored(all->at(1)).value("name"), NotUTF8);
    // Searching by the malformed text must match its exact bytes. Both fetches use the same
    // context, so the row comes back as the same object.
    auto found
        = store->managedObjectContext().executeFetchRequest({"Dog", {{"name", NotUTF8}}}, &error);
    ASSERT_TRUE(found) << error;
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(found->front(), all->at(1));
}

}
