// An object store opened on any file: the bytes are written where the store file
// goes, then the store is opened, every object of its classes read, objects found
// by key and a new one saved. A damaged or hostile file gives failures the store's
// delegate is told of, or objects read from what it holds; never a crash. The open
// reads the file whole and its schema: a file that SQLite's own quick_check (run here
// on a copy of the bytes) does not find sound, an empty one, and one the open refuses
// for its schema, are left byte for byte as they were, no log of writes beside them; a
// store opens only on a file that quick_check finds sound, and whose schema, read
// here on a connection of its own, holds no index, trigger or view, only tables whose
// Z_PK is the row id of every row and whose columns compare bytes. A file opened
// answers right: a fetch of all dogs or kennels gives the rows of the table, read here
// in the order of their row ids, and a fetch by name the rows whose name is those
// bytes, less the rows that cannot be read whole; a save writes the new objects' rows
// and changes no other. Collection
// properties read only collections of their kind, or nil. A save that went through
// leaves the new object readable by its ID, and another context reads its
// collections and data back as they were. The bytes are also read as a coded
// collection: coding what that gives, then reading and coding it again, gives the
// same bytes.
#include "FuzzSupport.hpp"

#include <toolkit/rest/RLManagedObjectStore.hpp>

#include <base/Exception.hpp>

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using namespace toolkit::rest;

namespace {

// A managed model whose values and relationships live in maps.
class Record : public RLManagedObject {
public:
    std::map<std::string, base::Value> values;
    std::map<std::string, std::optional<RLObjectList>> relations;
    std::string className;

    RLObjectClass const& objectClass() const override {
        return *RLObjectClass::classNamed(className);
    }

private:
    friend base::Factory;
    Record() = default;
};

RLProperty plain(std::string name, RLPropertyKind kind) {
    RLProperty described;
    described.name = name;
    described.kind = kind;
    described.get = [name](RLObject const& object) {
        auto const& values = static_cast<Record const&>(object).values;
        auto found = values.find(name);
        return found == values.end() ? base::Value() : found->second;
    };
    described.set = [name](RLObject& object, base::Value const& value) {
        static_cast<Record&>(object).values[name] = value;
    };
    return described;
}

RLProperty related(std::string name, std::string className, RLPropertyKind kind) {
    RLProperty described;
    described.name = name;
    described.kind = kind;
    described.className = std::move(className);
    described.getObjects = [name](RLObject const& object) -> std::optional<RLObjectList> {
        auto const& relations = static_cast<Record const&>(object).relations;
        auto found = relations.find(name);
        return found == relations.end() ? std::nullopt : found->second;
    };
    described.setObjects = [name](RLObject& object, std::optional<RLObjectList> objects) {
        static_cast<Record&>(object).relations[name] = std::move(objects);
    };
    return described;
}

void describe(std::string const& name, std::vector<RLProperty> properties) {
    RLMappings mappings;
    for (auto const& described : properties)
        mappings.emplace_back(described.name, described.name);
    RLObjectClass::registerClass(
        {name, "RLManagedObject", std::move(properties), std::move(mappings), {}, {},
            [name] {
                auto made = base::make<Record>();
                made->className = name;
                return base::Ref<RLObject>(made);
            },
            "key"});
}

// Takes every failure so that none is raised.
class Failures : public RLManagedObjectStoreDelegate {
public:
    bool managedObjectStoreDidFailToCreatePersistentStoreCoordinatorWithError(
        RLManagedObjectStore&, std::string const&) override {
        return true;
    }
    bool managedObjectStoreDidFailToSaveContext(RLManagedObjectStore&, RLManagedObjectContext&,
        std::optional<foundation::URLError> const&, std::exception_ptr) override {
        return true;
    }
};

void removeStoreFile(std::filesystem::path const& file) {
    for (char const* suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(file.string() + suffix);
}

void writeFile(std::filesystem::path const& file, std::uint8_t const* data, std::size_t size) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<char const*>(data), std::streamsize(size));
}

std::string fileBytes(std::filesystem::path const& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// SQLite's own judgement of the bytes, on a copy of them in a file of its own, read
// with the store's settings: whether quick_check finds them a sound SQLite file that
// is not empty.
bool sound(std::filesystem::path const& copy, std::uint8_t const* data, std::size_t size) {
    if (size == 0)
        return false;
    removeStoreFile(copy);
    writeFile(copy, data, size);
    sqlite3* connection = nullptr;
    bool found = false;
    if (sqlite3_open_v2(copy.c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_db_config(connection, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(connection, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_db_config(connection, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
        sqlite3_db_config(connection, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_exec(connection, "PRAGMA cell_size_check=ON", nullptr, nullptr, nullptr);
        sqlite3_stmt* check = nullptr;
        if (sqlite3_prepare_v2(connection, "PRAGMA quick_check(1)", -1, &check, nullptr)
                == SQLITE_OK
            && sqlite3_step(check) == SQLITE_ROW) {
            auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(check, 0));
            found = text && std::string(text) == "ok" && sqlite3_step(check) == SQLITE_DONE;
        }
        sqlite3_finalize(check);
    }
    sqlite3_close(connection);
    removeStoreFile(copy);
    return found;
}

// A connection of its own to the store file, reading only, with the store's settings.
class Reader {
public:
    explicit Reader(std::filesystem::path const& file) {
        if (sqlite3_open_v2(file.c_str(), &connection_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            return;
        sqlite3_db_config(connection_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(connection_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_db_config(connection_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
        sqlite3_db_config(connection_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    }
    ~Reader() { sqlite3_close(connection_); }
    Reader(Reader const&) = delete;
    Reader& operator=(Reader const&) = delete;

    // Each row of sql, its columns' texts joined by "|"; nullopt when the statement
    // fails.
    std::optional<std::vector<std::string>> rows(std::string const& sql) const {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(connection_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            return std::nullopt;
        std::vector<std::string> found;
        int step;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(statement, i));
                row += (i ? "|" : "")
                    + std::string(
                        text ? text : "", std::size_t(sqlite3_column_bytes(statement, i)));
            }
            found.push_back(std::move(row));
        }
        sqlite3_finalize(statement);
        if (step != SQLITE_DONE)
            return std::nullopt;
        return found;
    }

    // Whether the schema holds only tables whose Z_PK is the row id of every row and
    // whose columns compare bytes.
    bool storeShaped() const {
        auto others = rows("SELECT name FROM sqlite_schema WHERE type != 'table'");
        auto tables = rows("SELECT name FROM sqlite_schema WHERE name != 'sqlite_sequence'");
        if (!others || !others->empty() || !tables)
            return false;
        for (auto const& table : *tables) {
            auto keyed = rows("SELECT count(*) FROM " + RLQuotedSQLName(table)
                + " NOT INDEXED WHERE Z_PK IS NOT rowid");
            if (!keyed || keyed->size() != 1 || keyed->front() != "0")
                return false;
            auto columns = rows("SELECT name FROM pragma_table_xinfo(" + quotedText(table) + ")");
            if (!columns)
                return false;
            for (auto const& column : *columns) {
                char const* collation = nullptr;
                if (sqlite3_table_column_metadata(connection_, "main", table.c_str(),
                        column.c_str(), nullptr, &collation, nullptr, nullptr, nullptr)
                        != SQLITE_OK
                    || !collation || std::string_view(collation) != "BINARY")
                    return false;
            }
        }
        return true;
    }

    // Those of keys whose row of table reads whole, with these columns.
    std::vector<std::string> readable(std::string const& table, std::string const& columns,
        std::vector<std::string> const& keys) const {
        std::vector<std::string> kept;
        for (auto const& key : keys)
            if (rows("SELECT " + columns + " FROM " + RLQuotedSQLName(table)
                    + " NOT INDEXED WHERE Z_PK = " + key))
                kept.push_back(key);
        return kept;
    }

    // text as an SQL string.
    static std::string quotedText(std::string const& text) {
        std::string quoted = "'";
        for (char c : text)
            quoted += c == '\'' ? std::string("''") : std::string(1, c);
        return quoted + "'";
    }

private:
    sqlite3* connection_ {nullptr};
};

// The row ids of the objects, in their order, as text.
std::vector<std::string> keysOf(RLObjectList const& objects) {
    std::vector<std::string> keys;
    for (auto const& object : objects)
        keys.push_back(std::to_string(static_cast<RLManagedObject&>(*object).objectID().rowID));
    return keys;
}

std::filesystem::path const& folder() {
    static auto const made = [] {
        auto const& path = fuzz::scratchFolder("object-store");
        RLManagedObject::managedBaseClass();
        describe("Kennel",
            {plain("key", RLPropertyKind::Number), plain("town", RLPropertyKind::String),
                related("dogs", "Dog", RLPropertyKind::Array)});
        describe("Dog",
            {plain("key", RLPropertyKind::Number), plain("name", RLPropertyKind::String),
                plain("born", RLPropertyKind::Date), plain("weight", RLPropertyKind::Untyped),
                plain("tags", RLPropertyKind::Array), plain("marks", RLPropertyKind::Set),
                plain("notes", RLPropertyKind::Dictionary),
                related("kennel", "Kennel", RLPropertyKind::Object)});
        return std::filesystem::path(path);
    }();
    return made;
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    fuzz::silenceLog();
    auto const& directory = folder();
    auto file = directory / "Fuzz.sqlite";
    bool const soundFile = sound(directory / "Judged.sqlite", data, size);
    removeStoreFile(file);
    writeFile(file, data, size);

    Failures failures;
    // Without a delegate a file that cannot be opened is an assertion failure; the
    // store tells the delegate instead when it has one, so the store is made with a
    // readable name first and pointed at the delegate before it opens the file.
    base::Ref<RLManagedObjectStore> store;
    try {
        store = RLManagedObjectStore::objectStoreWithStoreFilename(
            "Fuzz.sqlite", directory.string(), std::nullopt, {"Kennel", "Dog"});
    } catch (base::Exception const& refusal) {
        // The file is not a store: reported as an assertion failure. One that SQLite
        // does not find sound, and one the open refuses for what it holds, were refused
        // before anything was written to them.
        if (!soundFile
            || refusal.reason().find("The store file " + file.string() + " ")
                != std::string::npos) {
            FUZZ_CHECK(fileBytes(file) == std::string(reinterpret_cast<char const*>(data), size));
            std::error_code failure;
            auto const logSize = std::filesystem::file_size(file.string() + "-wal", failure);
            FUZZ_CHECK(failure || logSize == 0);
        }
        return 0;
    }
    FUZZ_CHECK(soundFile);
    store->setDelegate(&failures);
    // What the file holds, read on a connection of the target's own.
    Reader reader(file);
    FUZZ_CHECK(reader.storeShaped());
    auto const dogColumns = "SELECT Z_PK, quote(key), quote(name), quote(born), quote(weight),"
                            " quote(tags), quote(marks), quote(notes), quote(kennel) FROM Dog"
                            " NOT INDEXED ORDER BY rowid";
    // Null when a row of Dog cannot be read whole.
    auto const dogsBefore = reader.rows(dogColumns);
    std::map<std::string, std::string> const columns {{"Kennel", R"("key", "town", "dogs")"},
        {"Dog", R"("key", "name", "born", "weight", "tags", "marks", "notes", "kennel")"}};
    // A row that cannot be read whole (a damaged value past the columns the file
    // declared, read once the store adds a column) is left out of a fetch.
    for (auto const& [className, names] : columns) {
        std::string error;
        auto objects = store->managedObjectContext().executeFetchRequest({className}, &error);
        auto const rows
            = reader.rows("SELECT Z_PK FROM " + className + " NOT INDEXED ORDER BY rowid");
        FUZZ_CHECK(objects && rows && keysOf(*objects) == reader.readable(className, names, *rows));
    }
    // A fetch by name gives the rows whose name is the same bytes, in no other case.
    if (auto names = reader.rows("SELECT name FROM Dog NOT INDEXED WHERE typeof(name) = 'text'"
                                 " ORDER BY rowid LIMIT 2")) {
        for (auto const& name : *names) {
            // The statement below is read up to its first NUL.
            if (name.find('\0') != std::string::npos)
                continue;
            std::string error;
            auto found = store->managedObjectContext().executeFetchRequest(
                {"Dog", {{"name", name}}}, &error);
            auto rows = reader.rows("SELECT Z_PK FROM Dog NOT INDEXED WHERE typeof(name) = "
                                    "'text' AND CAST(name AS BLOB) = CAST("
                + Reader::quotedText(name) + " AS BLOB) ORDER BY rowid");
            FUZZ_CHECK(bool(found) == bool(rows));
            if (found && rows)
                FUZZ_CHECK(keysOf(*found) == reader.readable("Dog", columns.at("Dog"), *rows));
        }
    }
    for (char const* className : {"Kennel", "Dog"}) {
        std::string error;
        auto objects = store->managedObjectContext().executeFetchRequest({className}, &error);
        FUZZ_CHECK(objects || !error.empty());
        if (objects)
            for (auto const& object : *objects) {
                FUZZ_CHECK(&object->objectClass() == RLObjectClass::classNamed(className));
                auto const& values = static_cast<Record&>(*object).values;
                for (char const* name : {"tags", "marks"})
                    if (auto found = values.find(name); found != values.end())
                        FUZZ_CHECK(found->second.isNil() || found->second.isArray());
                if (auto found = values.find("notes"); found != values.end())
                    FUZZ_CHECK(found->second.isNil() || found->second.isDictionary());
            }
    }
    auto const* dogClass = RLObjectClass::classNamed("Dog");
    auto found = store->findOrCreateInstanceOfManagedObject(*dogClass, base::Value(1));
    FUZZ_CHECK(found);
    auto made = store->managedObjectContext().insertNewObject(*dogClass);
    // Coded values are BLOBs, which SQLite keeps as they are whatever type a file's
    // columns declare.
    auto tags = base::Array::create(
        {1, "two", base::Value(base::Bytes {0, 255}), base::Date {3.5}, base::Array::create()});
    auto notes = base::Dictionary::create({{"$data", "AAE="}});
    static_cast<Record&>(*made).values = {{"key", 424242}, {"name", "Fuzz"},
        {"weight", base::Value(base::Bytes {1, 2, 3})}, {"tags", tags}, {"notes", notes}};
    if (!store->save()) {
        FUZZ_CHECK(!made->objectID().isTemporaryID());
        // Every row that was there is as it was; the new object's row holds its values.
        if (dogsBefore) {
            auto const dogsAfter = reader.rows(dogColumns);
            FUZZ_CHECK(dogsAfter);
            std::set<std::string> const after(dogsAfter->begin(), dogsAfter->end());
            for (auto const& row : *dogsBefore)
                FUZZ_CHECK(after.contains(row));
        }
        auto const madeRow = reader.rows("SELECT key, name FROM Dog NOT INDEXED WHERE Z_PK = "
            + std::to_string(made->objectID().rowID));
        FUZZ_CHECK(madeRow && *madeRow == std::vector<std::string> {"424242|Fuzz"});
        auto again = store->managedObjectContext().objectWithID(made->objectID());
        FUZZ_CHECK(again.get() == made.get());
        auto other = store->newManagedObjectContext();
        if (auto read = other ? other->objectWithID(made->objectID()) : nullptr) {
            auto const& values = static_cast<Record&>(*read).values;
            FUZZ_CHECK(values.at("tags") == base::Value(tags));
            FUZZ_CHECK(values.at("notes") == base::Value(notes));
            FUZZ_CHECK(values.at("weight") == base::Value(base::Bytes {1, 2, 3}));
        }
    }

    auto decoded = RLStoredDecoding(base::Bytes(data, data + size));
    if (!decoded.isNil())
        if (auto coded = RLStoredCoding(decoded)) {
            auto again = RLStoredCoding(RLStoredDecoding(*coded));
            FUZZ_CHECK(again && *again == *coded);
        }
    return 0;
}
