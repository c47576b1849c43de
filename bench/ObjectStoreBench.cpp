// The object store's open of a store file of 100,000 objects, as the store opens a file
// (RLManagedObjectContext::FileCheck::Whole: SQLite's quick_check over every page
// before anything is written), against the open without that reading (FileCheck::Header:
// the open as it was before the check, which another thread's context of an opened
// store still makes). Each round opens a connection and closes it, the file in the
// system's cache; the ratio is the cost of the check.

#include "Compare.hpp"

#include <toolkit/rest/RLManagedObjectContext.hpp>

#include <sqlite3.h>

#include <filesystem>
#include <string>

using toolkit::rest::RLManagedObjectContext;

namespace {

constexpr int Dogs = 100000;
constexpr int Kennels = 100;

void run(sqlite3* connection, char const* sql) {
    bench::require(sqlite3_exec(connection, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sql);
}

// A store file of 100 kennels and 100,000 dogs, as the store writes them (a table a class,
// a column a property, collections as coded BLOBs, a to-one as the related row), made
// once in the run's own folder, which goes when it exits.
std::string const& storeFile() {
    static std::string const path = [] {
        auto file = (bench::freshFolder("object-store") / "Dogs.sqlite").string();
        std::string error;
        auto context = RLManagedObjectContext::contextWithStoreFile(file, &error);
        bench::require(bool(context), "a new store file opens");
        auto* connection = context->connection();
        run(connection,
            "CREATE TABLE \"Kennel\" (Z_PK INTEGER PRIMARY KEY AUTOINCREMENT, \"key\", "
            "\"town\", \"dogs\");"
            "CREATE TABLE \"Dog\" (Z_PK INTEGER PRIMARY KEY AUTOINCREMENT, \"key\", \"name\", "
            "\"born\", \"weight\", \"tags\", \"notes\", \"kennel\")");
        run(connection, "BEGIN");
        sqlite3_stmt* kennel = nullptr;
        bench::require(
            sqlite3_prepare_v2(connection, "INSERT INTO Kennel (key, town, dogs) VALUES (?, ?, '')",
                -1, &kennel, nullptr)
                == SQLITE_OK,
            "kennels are written");
        for (int i = 1; i <= Kennels; ++i) {
            sqlite3_bind_int(kennel, 1, i);
            auto town = "Town " + std::to_string(i);
            sqlite3_bind_text(kennel, 2, town.c_str(), -1, SQLITE_TRANSIENT);
            bench::require(sqlite3_step(kennel) == SQLITE_DONE, "a kennel is written");
            sqlite3_reset(kennel);
        }
        sqlite3_finalize(kennel);
        auto tags = toolkit::rest::RLStoredCoding(base::Array::create({"groomed", 3, 4.5}));
        auto notes = toolkit::rest::RLStoredCoding(
            base::Dictionary::create({{"colour", "brown"}, {"visits", 12}}));
        bench::require(tags && notes, "collections are coded");
        sqlite3_stmt* dog = nullptr;
        bench::require(sqlite3_prepare_v2(connection,
                           "INSERT INTO Dog (key, name, born, weight, tags, notes, kennel) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?)",
                           -1, &dog, nullptr)
                == SQLITE_OK,
            "dogs are written");
        for (int i = 1; i <= Dogs; ++i) {
            sqlite3_bind_int(dog, 1, i);
            auto name = "Dog number " + std::to_string(i);
            sqlite3_bind_text(dog, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(dog, 3, 1.7e9 + i);
            sqlite3_bind_double(dog, 4, 5.0 + i % 40);
            sqlite3_bind_blob(dog, 5, tags->data(), int(tags->size()), SQLITE_STATIC);
            sqlite3_bind_blob(dog, 6, notes->data(), int(notes->size()), SQLITE_STATIC);
            sqlite3_bind_int(dog, 7, 1 + i % Kennels);
            bench::require(sqlite3_step(dog) == SQLITE_DONE, "a dog is written");
            sqlite3_reset(dog);
        }
        sqlite3_finalize(dog);
        run(connection, "COMMIT");
        sqlite3_stmt* count = nullptr;
        bench::require(
            sqlite3_prepare_v2(connection, "SELECT count(*) FROM Dog", -1, &count, nullptr)
                    == SQLITE_OK
                && sqlite3_step(count) == SQLITE_ROW && sqlite3_column_int(count, 0) == Dogs,
            "the store holds 100,000 dogs");
        sqlite3_finalize(count);
        // The last connection goes: the log is written into the file.
        context = nullptr;
        return file;
    }();
    return path;
}

// The check is real: a copy of the file whose schema roots Kennel on Dog's pages is
// refused when read whole and opened when it is not.
void requireTheCheckSeesDamage() {
    static bool const done = [] {
        auto const copy = std::filesystem::path(storeFile()).replace_filename("Crossed.sqlite");
        std::filesystem::copy_file(
            storeFile(), copy, std::filesystem::copy_options::overwrite_existing);
        sqlite3* other = nullptr;
        bench::require(sqlite3_open(copy.c_str(), &other) == SQLITE_OK, "the copy opens");
        run(other,
            "PRAGMA writable_schema=ON; UPDATE sqlite_master SET rootpage = (SELECT rootpage "
            "FROM sqlite_master WHERE name = 'Dog') WHERE name = 'Kennel'");
        sqlite3_close(other);
        std::string error;
        bench::require(!RLManagedObjectContext::contextWithStoreFile(
                           copy, &error, RLManagedObjectContext::FileCheck::Whole)
                && error.find("is damaged") != std::string::npos,
            "the check refuses a table on another table's pages");
        bench::require(bool(RLManagedObjectContext::contextWithStoreFile(
                           copy, &error, RLManagedObjectContext::FileCheck::Header)),
            "the open without the check takes it");
        std::filesystem::remove(copy);
        return true;
    }();
    (void)done;
}

bench::Body opening(RLManagedObjectContext::FileCheck check) {
    return [check](benchmark::State& state) {
        auto const& file = storeFile();
        requireTheCheckSeesDamage();
        for (auto _ : state) {
            std::string error;
            auto context = RLManagedObjectContext::contextWithStoreFile(file, &error, check);
            bench::require(bool(context), "the store file opens");
            benchmark::DoNotOptimize(context.get());
        }
    };
}

int const registered = [] {
    bench::compare("ObjectStore/open/100,000 rows",
        opening(RLManagedObjectContext::FileCheck::Whole),
        {{"without the check", opening(RLManagedObjectContext::FileCheck::Header)}},
        benchmark::kMillisecond);
    return 0;
}();

}
