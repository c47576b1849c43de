#include <toolkit/rest/RLManagedObjectContext.hpp>

#include <toolkit/rest/RLError.hpp>
#include <toolkit/rest/RLManagedObjectSchemaCheck.hpp>
#include <toolkit/rest/RLSQLite.hpp>

#include <foundation/Base64.hpp>
#include <foundation/Format.hpp>
#include <toolkit/json/JSONDecoder.hpp>
#include <toolkit/json/JSONEncoder.hpp>

#include <base/Exception.hpp>

#include <sqlite3.h>

#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <system_error>

namespace toolkit::rest {

namespace {

using sqlite::execute;
using sqlite::Statement;

constexpr std::string_view DataTag = "$data";
constexpr std::string_view DateTag = "$date";
constexpr std::string_view DictionaryTag = "$dictionary";

base::Value tagged(std::string_view tag, base::Value value) {
    auto dictionary = base::Dictionary::create();
    dictionary->setObject(tag, std::move(value));
    return dictionary;
}

// The value as a tree the JSON encoder can write; nullopt past the encoder's depth
// (which also ends a collection that holds itself).
std::optional<base::Value> codedTree(base::Value const& value, std::size_t depth) {
    if (depth > toolkit::json::JCMaximumEncodeDepth)
        return std::nullopt;
    switch (value.kind()) {
    case base::Value::Kind::Null:
        return base::Value::nullObject();
    case base::Value::Kind::Real:
        return std::isfinite(value.doubleValue()) ? value : base::Value::nullObject();
    case base::Value::Kind::Decimal:
        return value.decimal()->isNaN() ? base::Value::nullObject() : value;
    case base::Value::Kind::Data:
        return tagged(DataTag, foundation::Base64::encode(*value.data()));
    case base::Value::Kind::Date:
        return std::isfinite(value.date()->seconds) ? tagged(DateTag, value.date()->seconds)
                                                    : base::Value::nullObject();
    case base::Value::Kind::Array: {
        auto array = base::Array::create();
        for (auto const& member : *value.array()) {
            auto coded = codedTree(member, depth + 1);
            if (!coded)
                return std::nullopt;
            array->add(std::move(*coded));
        }
        return array;
    }
    case base::Value::Kind::Dictionary: {
        auto dictionary = base::Dictionary::create();
        for (auto const& [key, member] : *value.dictionary()) {
            auto coded = codedTree(member, depth + 1);
            if (!coded)
                return std::nullopt;
            dictionary->setObject(key.str(), std::move(*coded));
        }
        if (dictionary->size() == 1 && dictionary->begin()->first.str().starts_with('$'))
            return tagged(DictionaryTag, std::move(dictionary));
        return dictionary;
    }
    default:
        return value;
    }
}

base::Value decodedTree(base::Value const& value);

base::Ref<base::Dictionary> decodedDictionary(base::Dictionary const& dictionary) {
    auto decoded = base::Dictionary::create();
    for (auto const& [key, member] : dictionary)
        decoded->setObject(key.str(), decodedTree(member));
    return decoded;
}

// The parser bounds the depth of what it hands out, so this recursion is bounded too.
base::Value decodedTree(base::Value const& value) {
    if (auto const* array = value.array()) {
        auto decoded = base::Array::create();
        for (auto const& member : *array)
            decoded->add(decodedTree(member));
        return decoded;
    }
    auto const* dictionary = value.dictionary();
    if (!dictionary)
        return value;
    if (dictionary->size() == 1) {
        auto const& [key, member] = *dictionary->begin();
        if (key.str() == DataTag && member.isString())
            if (auto bytes = foundation::Base64::decode(*member.string()))
                return base::Value(std::move(*bytes));
        if (key.str() == DateTag && member.isNumber() && std::isfinite(member.doubleValue()))
            return base::Date {member.doubleValue()};
        if (key.str() == DictionaryTag && member.dictionary())
            return decodedDictionary(*member.dictionary());
    }
    return decodedDictionary(*dictionary);
}

void bindValue(sqlite3_stmt* statement, int index, RLStoredValue const& value) {
    if (auto const* i = std::get_if<std::int64_t>(&value))
        sqlite3_bind_int64(statement, index, *i);
    else if (auto const* d = std::get_if<double>(&value))
        sqlite3_bind_double(statement, index, *d);
    else if (auto const* s = std::get_if<std::string>(&value))
        sqlite3_bind_text(statement, index, s->data(), int(s->size()), SQLITE_TRANSIENT);
    else if (auto const* b = std::get_if<base::Bytes>(&value))
        sqlite3_bind_blob(statement, index, b->empty() ? "" : static_cast<void const*>(b->data()),
            int(b->size()), SQLITE_TRANSIENT);
    else
        sqlite3_bind_null(statement, index);
}

RLStoredValue columnValue(sqlite3_stmt* statement, int index) {
    switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER:
        return std::int64_t(sqlite3_column_int64(statement, index));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, index);
    case SQLITE_TEXT: {
        auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(statement, index));
        return std::string(text ? text : "", std::size_t(sqlite3_column_bytes(statement, index)));
    }
    case SQLITE_BLOB: {
        auto const* bytes = static_cast<std::uint8_t const*>(sqlite3_column_blob(statement, index));
        return bytes ? base::Bytes(bytes, bytes + sqlite3_column_bytes(statement, index))
                     : base::Bytes {};
    }
    default:
        return std::monostate {};
    }
}

// A value as the database keeps it: collections and data coded in a BLOB.
RLStoredValue storedValue(base::Value const& value) {
    switch (value.kind()) {
    case base::Value::Kind::Data:
    case base::Value::Kind::Array:
    case base::Value::Kind::Dictionary:
        if (auto coded = RLStoredCoding(value))
            return std::move(*coded);
        return std::monostate {};
    case base::Value::Kind::Unsigned:
        // Past the integers' range, the nearest real, as SQLite keeps a number that
        // large: cast to a signed integer, 2^64 - 1 would be saved as -1.
        if (value.unsignedLongLongValue() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return value.doubleValue();
        return std::int64_t(value.longLongValue());
    case base::Value::Kind::Boolean:
    case base::Value::Kind::Integer:
        return std::int64_t(value.longLongValue());
    case base::Value::Kind::Real:
    case base::Value::Kind::Decimal:
        return value.doubleValue();
    case base::Value::Kind::String:
        return *value.string();
    case base::Value::Kind::Date:
        return value.date()->seconds;
    default:
        return std::monostate {};
    }
}

base::Value plainValue(RLStoredValue const& stored, RLPropertyKind kind) {
    if (auto const* i = std::get_if<std::int64_t>(&stored)) {
        if (kind == RLPropertyKind::Date)
            return base::Date {double(*i)};
        return base::Value(static_cast<long long>(*i));
    }
    if (auto const* d = std::get_if<double>(&stored)) {
        if (kind == RLPropertyKind::Date)
            return base::Date {*d};
        return *d;
    }
    if (auto const* s = std::get_if<std::string>(&stored))
        return *s;
    if (auto const* b = std::get_if<base::Bytes>(&stored))
        return RLStoredDecoding(*b);
    return {};
}

// A collection property gets a collection of its kind or nil, whatever the column
// holds (a damaged file may hold anything).
base::Value propertyValue(RLStoredValue const& stored, RLPropertyKind kind) {
    auto value = plainValue(stored, kind);
    switch (kind) {
    case RLPropertyKind::Array:
    case RLPropertyKind::Set:
        return value.isArray() ? value : base::Value();
    case RLPropertyKind::Dictionary:
        return value.isDictionary() ? value : base::Value();
    default:
        return value;
    }
}

bool isStoredKind(RLProperty const& property) {
    switch (property.kind) {
    case RLPropertyKind::Untyped:
    case RLPropertyKind::String:
    case RLPropertyKind::Number:
    case RLPropertyKind::DecimalNumber:
    case RLPropertyKind::Date:
    case RLPropertyKind::URL:
        return bool(property.get) && bool(property.set);
    case RLPropertyKind::Array:
    case RLPropertyKind::Set:
    case RLPropertyKind::Dictionary:
        // Collections of plain values; those of model objects are relationships.
        return property.className.empty() && bool(property.get) && bool(property.set);
    default:
        return false;
    }
}

// The integer a real equals: one without fraction, within the integers' range.
std::optional<std::int64_t> integerOfReal(double real) {
    if (real >= -0x1p63 && real < 0x1p63 && std::trunc(real) == real)
        return static_cast<std::int64_t>(real);
    return std::nullopt;
}

// Whether a fetch finds a row whose column holds value, asked for match: the answer
// SQLite gives to the statement the fetch runs ("IS NULL" for a null match, else
// "= ?" with match bound), so that an object inserted and not yet saved is found as
// it is once saved. The store's columns are declared without a type (their affinity
// is BLOB), so SQLite converts neither side: numbers are compared by value, an
// integer and a real exactly (9007199254740993 is not 9007199254740992.0), texts and
// BLOBs byte for byte, and a number never equals a text or a BLOB. A real that is
// not a number is kept as NULL.
bool matchesStored(RLStoredValue const& value, RLStoredValue const& match) {
    auto isNull = [](RLStoredValue const& stored) {
        auto const* real = std::get_if<double>(&stored);
        return std::holds_alternative<std::monostate>(stored) || (real && std::isnan(*real));
    };
    if (std::holds_alternative<std::monostate>(match))
        return isNull(value);
    if (isNull(value) || isNull(match))
        return false;
    // An integer equals a real that has the same value exactly.
    auto const* integer = std::get_if<std::int64_t>(&value);
    auto const* real = std::get_if<double>(&value);
    auto const* matchInteger = std::get_if<std::int64_t>(&match);
    auto const* matchReal = std::get_if<double>(&match);
    if (integer && matchReal)
        return integerOfReal(*matchReal) == *integer;
    if (real && matchInteger)
        return integerOfReal(*real) == *matchInteger;
    return value == match;
}

bool isToMany(RLProperty const& property) {
    return property.kind == RLPropertyKind::Array || property.kind == RLPropertyKind::Set;
}

// Why SQLite could not read the file at path, after a statement failed: what happened
// where SQLite's codes tell it. A store file is in WAL mode, and every connection
// reads it through the log's shared-memory file, which SQLite makes beside the file
// on the first read; a folder that may not be written to, a read-only file system or
// a full disk keep it from that, and SQLite's own words would say only that the file
// cannot be opened, or a disk I/O error.
std::string unreadableFile(sqlite3* connection, std::string const& path) {
    int const code = sqlite3_extended_errcode(connection);
    int const number = sqlite3_system_errno(connection);
    std::string const said = sqlite3_errmsg(connection);
    bool const aboutLog = (code & 0xff) == SQLITE_CANTOPEN || (code & 0xff) == SQLITE_FULL
        || code == SQLITE_READONLY_DIRECTORY || code == SQLITE_READONLY_CANTINIT
        || code == SQLITE_IOERR_SHMOPEN || code == SQLITE_IOERR_SHMSIZE
        || code == SQLITE_IOERR_SHMMAP;
    if (!aboutLog)
        return "cannot be read: " + said;
    auto const log = " SQLite cannot make the log's shared-memory file " + path + "-shm (" + said;
    if (number == ENOSPC || number == EDQUOT || (code & 0xff) == SQLITE_FULL)
        return "cannot be opened: the disk is full, so" + log + ")";
    auto const folder = std::filesystem::path(path).parent_path();
    struct statvfs system { };
    if (statvfs(folder.empty() ? "." : folder.c_str(), &system) == 0 && (system.f_flag & ST_RDONLY))
        return "cannot be opened: it lies on a read-only file system, where" + log + ")";
    if (code == SQLITE_READONLY_DIRECTORY || number == EACCES || number == EPERM)
        return "cannot be opened: its folder may not be written to, so" + log + ")";
    return "cannot be opened:" + log + (number ? std::string(": ") + std::strerror(number) : "")
        + ")";
}

// Whether the store file holds only what the store makes; false, with the problem,
// when it holds anything else or its schema cannot be read.
bool checkStoreSchema(sqlite3* connection, std::string const& path, std::string& problem) {
    std::string error;
    auto foreign = RLForeignStoreSchema(connection, error);
    if (foreign) {
        problem = "was not made by the store: " + *foreign;
        return false;
    }
    if (!error.empty()) {
        problem = unreadableFile(connection, path);
        return false;
    }
    return true;
}

// Judges an existing store file before the store writes to it: false, with what is
// wrong ("is empty", "cannot be opened: " and why, "is damaged: " and SQLite's words,
// "was not made by the store: " and what it holds), when the store must not use it.
// Reads only.
bool checkStoreFile(sqlite3* connection, std::string const& path,
    RLManagedObjectContext::FileCheck check, std::string& problem) {
    auto unreadable = [&] {
        problem = unreadableFile(connection, path);
        return false;
    };
    // The pages SQLite sees, the write-ahead log's included: none in a file of no
    // bytes, which once held a store or was meant to (a new store is made only where
    // no file is).
    {
        Statement count(connection, "PRAGMA page_count", nullptr);
        if (!count || sqlite3_step(count.get()) != SQLITE_ROW)
            return unreadable();
        if (sqlite3_column_int64(count.get(), 0) == 0) {
            problem = "is empty: it holds no store, not even a new one";
            return false;
        }
    }
    if (check != RLManagedObjectContext::FileCheck::Whole)
        return checkStoreSchema(connection, path, problem);
    // SQLite's reading of every page of every b-tree: a page that two trees (or a
    // tree and the free list) claim, as when the schema roots a table on another
    // table's pages; cells outside their page, keys out of order, pages nothing uses.
    Statement quickCheck(connection, "PRAGMA quick_check(10)", nullptr);
    if (!quickCheck)
        return unreadable();
    std::string findings;
    int step;
    while ((step = sqlite3_step(quickCheck.get())) == SQLITE_ROW) {
        auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(quickCheck.get(), 0));
        std::string line = text ? text : "";
        // The findings come as lines under one heading per database.
        std::size_t start = 0;
        while (start <= line.size()) {
            auto end = line.find('\n', start);
            if (end == std::string::npos)
                end = line.size();
            auto part = line.substr(start, end - start);
            if (!part.empty() && part != "ok" && !part.starts_with("*** in database"))
                findings += (findings.empty() ? "" : "; ") + part;
            start = end + 1;
        }
    }
    if (step != SQLITE_DONE)
        return unreadable();
    if (!findings.empty()) {
        problem = "is damaged: " + findings;
        return false;
    }
    return checkStoreSchema(connection, path, problem);
}

// Whether another row of table holds one of keys, the keys just given to new rows:
// taken is then the first such key. False, with the error, when the table cannot be
// read. The table is read whole, neither searched by key nor through an index: in a
// damaged table a search by key, which trusts the order of the rows, can miss the
// older row that holds the key, as it misses a row that cannot be read by its key.
bool findTakenKey(sqlite3* connection, std::string const& table, std::set<std::int64_t> const& keys,
    std::optional<std::int64_t>& taken, std::string* error) {
    taken.reset();
    if (keys.empty())
        return true;
    Statement statement(connection,
        "SELECT Z_PK FROM " + RLQuotedSQLName(table) + " NOT INDEXED WHERE +Z_PK BETWEEN ? AND ?",
        error);
    if (!statement)
        return false;
    sqlite3_bind_int64(statement.get(), 1, *keys.begin());
    sqlite3_bind_int64(statement.get(), 2, *keys.rbegin());
    std::set<std::int64_t> seen;
    int step;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
        auto const key = sqlite3_column_int64(statement.get(), 0);
        if (keys.contains(key) && !seen.insert(key).second) {
            taken = key;
            return true;
        }
    }
    if (step != SQLITE_DONE) {
        if (error)
            *error = sqlite3_errmsg(connection);
        return false;
    }
    return true;
}

// Each object by class, row and key ("Dog at row 3 with key 12"), apart by commas.
std::string objectNames(std::vector<base::Ref<RLManagedObject>> const& objects) {
    std::string names;
    for (auto const& object : objects) {
        auto const& objectID = object->objectID();
        names += (names.empty() ? "" : ", ")
            + foundation::format("%@ at row %d", objectID.entityName, objectID.rowID);
        try {
            auto key = object->primaryKeyValue();
            if (!key.isNull())
                names += foundation::format(" with key %@", key);
        } catch (base::Exception const&) {
            // A class without a primary key is named by its row alone.
        }
    }
    return names;
}

// The error of a save that found the rows of objects gone.
std::string vanishedObjectsError(std::vector<base::Ref<RLManagedObject>> const& objects) {
    return "Nothing was saved: another context deleted from the store what this one changed "
           "or deleted after reading it: "
        + objectNames(objects)
        + ". Those objects have left this context, their changes lost; its other changes are "
          "kept to save again.";
}

std::string columnList(std::vector<RLStoredColumn> const& columns) {
    std::string text = "Z_PK";
    for (auto const& column : columns)
        text += ", " + RLQuotedSQLName(column.property->name);
    return text;
}

}

std::optional<base::Bytes> RLStoredCoding(base::Value const& value) {
    auto tree = codedTree(value, 0);
    if (!tree)
        return std::nullopt;
    auto text = toolkit::json::JSONData(*base::Array::create({std::move(*tree)}));
    if (!text)
        return std::nullopt;
    return std::move(*text);
}

base::Value RLStoredDecoding(base::Bytes const& bytes) {
    auto parsed = toolkit::json::objectFromJSONData(bytes);
    auto const* wrapper = parsed.array();
    if (!wrapper || wrapper->size() != 1 || wrapper->at(0).isNull())
        return {};
    return decodedTree(wrapper->at(0));
}

std::optional<std::string> RLPrimaryKeyCacheKey(base::Value const& value) {
    // The value as a column keeps it, in the terms matchesStored compares: two values
    // get one key exactly when a fetch asked for one finds a row holding the other.
    auto stored = storedValue(value);
    if (auto const* real = std::get_if<double>(&stored)) {
        if (std::isnan(*real))
            return std::nullopt;
        if (auto integer = integerOfReal(*real))
            return "n:" + std::to_string(*integer);
        // Any other real by the fewest digits that read back as it.
        char digits[32];
        auto written
            = std::to_chars(digits, digits + sizeof digits, *real, std::chars_format::scientific);
        return "r:" + std::string(digits, written.ptr);
    }
    if (auto const* integer = std::get_if<std::int64_t>(&stored))
        return "n:" + std::to_string(*integer);
    if (auto const* text = std::get_if<std::string>(&stored))
        return "s:" + *text;
    if (auto const* bytes = std::get_if<base::Bytes>(&stored))
        return "b:" + std::string(bytes->begin(), bytes->end());
    return std::nullopt;
}

std::string RLQuotedSQLName(std::string const& name) {
    std::string text = "\"";
    for (char c : name) {
        if (c == '"')
            text += '"';
        text += c;
    }
    return text + "\"";
}

std::string RLCreateTableSQL(std::string const& table) {
    return "CREATE TABLE IF NOT EXISTS " + RLQuotedSQLName(table)
        + " (Z_PK INTEGER PRIMARY KEY AUTOINCREMENT)";
}

std::string RLAddColumnSQL(std::string const& table, std::string const& column) {
    return "ALTER TABLE " + RLQuotedSQLName(table) + " ADD COLUMN " + RLQuotedSQLName(column);
}

std::vector<RLStoredColumn> RLStoredColumnsOfClass(RLObjectClass const& objectClass) {
    std::vector<RLStoredColumn> columns;
    std::vector<std::string> seen;
    auto add = [&](RLProperty const& property, bool relationship) {
        if (std::find(seen.begin(), seen.end(), property.name) != seen.end())
            return;
        seen.push_back(property.name);
        columns.push_back({&property, relationship});
    };
    for (auto const* c = &objectClass; c; c = c->superclass())
        for (auto const& property : c->properties)
            if (isStoredKind(property))
                add(property, false);
    for (auto const* c = &objectClass; c; c = c->superclass())
        for (auto const& property : c->properties)
            if ((property.kind == RLPropertyKind::Object || isToMany(property))
                && property.getObjects && property.setObjects && !property.className.empty())
                add(property, true);
    return columns;
}

std::vector<RLStoredValue> RLStoredValuesOfObject(RLManagedObject const& object) {
    std::vector<RLStoredValue> values;
    for (auto const& column : RLStoredColumnsOfClass(object.objectClass())) {
        if (!column.isRelationship) {
            auto value = storedValue(column.property->get(object));
            // sqlite3_bind_double binds NULL for a real that is not a number; held as
            // NULL here too, it compares equal to itself, so that an object holding one
            // has no change once saved and is not written again.
            if (auto const* real = std::get_if<double>(&value); real && std::isnan(*real))
                value = std::monostate {};
            values.push_back(std::move(value));
            continue;
        }
        auto related = column.property->getObjects(object);
        RLStoredValue row;
        if (isToMany(*column.property)) {
            // The members' rows as a list of numbers; members not saved yet get
            // theirs written once they have a row.
            if (related) {
                std::string rows;
                for (auto const& member : *related)
                    if (auto* managed = dynamic_cast<RLManagedObject*>(member.get()))
                        if (!managed->objectID().isTemporaryID())
                            rows += (rows.empty() ? "" : " ")
                                + std::to_string(managed->objectID().rowID);
                row = rows;
            }
        } else if (related && !related->empty())
            if (auto* managed = dynamic_cast<RLManagedObject*>(related->front().get()))
                if (!managed->objectID().isTemporaryID())
                    row = managed->objectID().rowID;
        values.push_back(row);
    }
    return values;
}

base::Ref<RLManagedObjectContext> RLManagedObjectContext::contextWithStoreFile(
    std::string const& path, std::string* error, FileCheck check) {
    // A new store is made only where no file is: an existing file is opened without
    // SQLite's leave to create one, and judged before anything is written to it.
    std::error_code failure;
    auto const status = std::filesystem::status(path, failure);
    bool const exists = status.type() != std::filesystem::file_type::not_found;
    // A log that holds frames is part of the file: a refused file keeps it unread into
    // the file. Without one, the log this connection makes is empty, and closing the
    // connection removes it again without writing to the file.
    auto const logSize = std::filesystem::file_size(path + "-wal", failure);
    bool const hasLog = !failure && logSize > 0;

    // A new file that could not be made whole (on a full disk, say) goes again:
    // left empty, it would be refused as a store emptied by accident.
    auto removeMade = [&] {
        if (exists)
            return;
        for (char const* suffix : {"", "-wal", "-shm", "-journal"})
            std::filesystem::remove(path + suffix, failure);
    };

    sqlite3* connection = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (exists ? 0 : SQLITE_OPEN_CREATE);
    if (sqlite3_open_v2(path.c_str(), &connection, flags, nullptr) != SQLITE_OK) {
        if (error) {
            *error = "The store file " + path
                + (exists ? " cannot be opened: " : " cannot be made: ")
                + (connection ? sqlite3_errmsg(connection) : "out of memory");
            if (auto number = connection ? sqlite3_system_errno(connection) : 0)
                *error += std::string(": ") + std::strerror(number);
        }
        sqlite3_close(connection);
        removeMade();
        return nullptr;
    }
    if (hasLog)
        sqlite3_db_config(connection, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Other contexts write to the same file from other threads; a writer waits for
    // the one before it instead of failing at once.
    sqlite3_busy_timeout(connection, 10000);
    // A damaged file is read with SQLite's extra checks on its pages, and no statement
    // may change the file's own structure behind the store's back.
    sqlite3_db_config(connection, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // The store's tables are plain tables. Triggers or views a file brings along
    // (a hostile one, say) neither run on a save nor stand in for a table, and no
    // function named in the file's schema runs.
    sqlite3_db_config(connection, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(connection, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(connection, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    auto refuse = [&](std::string const& message) -> base::Ref<RLManagedObjectContext> {
        if (error)
            *error = message;
        sqlite3_close(connection);
        removeMade();
        return nullptr;
    };
    if (!execute(connection, "PRAGMA cell_size_check=ON", error))
        return refuse(error ? *error : std::string());
    if (exists) {
        std::string problem;
        if (!checkStoreFile(connection, path, check, problem))
            return refuse(foundation::format("The store file %@ %@", path, problem));
        if (hasLog)
            sqlite3_db_config(connection, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    }
    // The first write: a new file gets its first page here.
    std::string failed;
    if (!execute(connection, "PRAGMA journal_mode=WAL", &failed))
        return refuse("The store file " + path
            + (exists ? " cannot be written: " : " cannot be made: ") + failed);
    return base::make<RLManagedObjectContext>(connection, std::string());
}

base::Ref<RLManagedObjectContext> RLManagedObjectContext::contextWithoutStoreFile(
    std::string error) {
    return base::make<RLManagedObjectContext>(nullptr, std::move(error));
}

RLManagedObjectContext::RLManagedObjectContext(sqlite3* connection, std::string unopened)
    : connection_(connection)
    , unopened_(std::move(unopened)) {
}

RLManagedObjectContext::~RLManagedObjectContext() {
    // Related objects hold each other (a to-one and its inverse to-many), so their
    // relationships are let go with the context, else they would never be freed.
    auto release = [](RLManagedObject& object) {
        object.context_ = nullptr;
        for (auto const& column : RLStoredColumnsOfClass(object.objectClass()))
            if (column.isRelationship)
                column.property->setObjects(object, std::nullopt);
    };
    for (auto& [objectID, object] : registeredObjects_)
        release(*object);
    for (auto& object : insertedObjects_)
        release(*object);
    for (auto& object : deletedObjects_)
        release(*object);
    sqlite3_close(connection_);
}

base::Ref<RLManagedObject> RLManagedObjectContext::insertNewObject(
    RLObjectClass const& objectClass) {
    auto made = objectClass.object();
    auto object = base::Ref<RLManagedObject>(dynamic_cast<RLManagedObject*>(made.get()));
    if (!object)
        throw base::Exception(base::InvalidArgumentException,
            foundation::format("%@ is not a managed class", objectClass.name));
    object->objectID_ = {objectClass.name, 0};
    object->context_ = this;
    insertedObjects_.push_back(object);
    return object;
}

void RLManagedObjectContext::deleteObject(RLManagedObject& object) {
    if (object.context_ != this || object.deleted_)
        return;
    object.deleted_ = true;
    auto inserted = std::find_if(insertedObjects_.begin(), insertedObjects_.end(),
        [&](auto const& o) { return o.get() == &object; });
    if (inserted != insertedObjects_.end()) {
        if (std::size_t(inserted - insertedObjects_.begin()) < reportedInserts_)
            --reportedInserts_;
        insertedObjects_.erase(inserted);
        return;
    }
    deletedObjects_.push_back(base::Ref<RLManagedObject>(&object));
}

bool RLManagedObjectContext::readRow(RLManagedObject& object, std::string* error) {
    auto const* objectClass = RLObjectClass::classNamed(object.objectID_.entityName);
    if (!objectClass)
        return false;
    if (!connection_) {
        if (error)
            *error = unopened_;
        return false;
    }
    auto columns = RLStoredColumnsOfClass(*objectClass);
    Statement statement(connection_,
        "SELECT " + columnList(columns) + " FROM " + RLQuotedSQLName(objectClass->name)
            + " NOT INDEXED WHERE Z_PK = ?",
        error);
    if (!statement)
        return false;
    sqlite3_bind_int64(statement.get(), 1, object.objectID_.rowID);
    if (sqlite3_step(statement.get()) != SQLITE_ROW)
        return false;
    std::vector<RLStoredValue> values;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        auto stored = columnValue(statement.get(), int(i + 1));
        auto const& property = *columns[i].property;
        if (!columns[i].isRelationship) {
            property.set(object, propertyValue(stored, property.kind));
        } else if (isToMany(property)) {
            if (auto const* text = std::get_if<std::string>(&stored))
                property.setObjects(object, relatedRows(*text, property.className));
            else
                property.setObjects(object, std::nullopt);
        } else {
            base::Ref<RLManagedObject> related;
            auto const* relatedClass = RLObjectClass::classNamed(property.className);
            if (auto const* row = std::get_if<std::int64_t>(&stored); row && relatedClass)
                related = objectWithID({relatedClass->name, *row});
            if (related)
                property.setObjects(object, RLObjectList {related});
            else
                property.setObjects(object, std::nullopt);
        }
        values.push_back(std::move(stored));
    }
    object.committedValues_ = RLStoredValuesOfObject(object);
    return true;
}

RLObjectList RLManagedObjectContext::relatedRows(
    std::string const& rows, std::string const& className) {
    RLObjectList members;
    auto const* relatedClass = RLObjectClass::classNamed(className);
    if (!relatedClass)
        return members;
    char const* at = rows.data();
    char const* end = rows.data() + rows.size();
    while (at < end) {
        if (*at == ' ') {
            ++at;
            continue;
        }
        std::int64_t row = 0;
        auto [next, failure] = std::from_chars(at, end, row);
        if (failure != std::errc()) {
            // Not a number: skip the word.
            while (at < end && *at != ' ')
                ++at;
            continue;
        }
        at = next;
        if (auto related = objectWithID({relatedClass->name, row}))
            members.push_back(related);
    }
    return members;
}

base::Ref<RLManagedObject> RLManagedObjectContext::registeredObject(
    RLObjectClass const& objectClass, std::int64_t rowID, bool refresh) {
    RLManagedObjectID objectID {objectClass.name, rowID};
    auto found = registeredObjects_.find(objectID);
    if (found != registeredObjects_.end()) {
        if (refresh && !found->second->hasChanges())
            readRow(*found->second, nullptr);
        return found->second;
    }
    auto made = objectClass.object();
    auto object = base::Ref<RLManagedObject>(dynamic_cast<RLManagedObject*>(made.get()));
    if (!object)
        return nullptr;
    object->objectID_ = objectID;
    object->context_ = this;
    registeredObjects_.emplace(objectID, object);
    if (!readRow(*object, nullptr)) {
        registeredObjects_.erase(objectID);
        object->context_ = nullptr;
        return nullptr;
    }
    return object;
}

base::Ref<RLManagedObject> RLManagedObjectContext::objectWithID(RLManagedObjectID const& objectID) {
    if (objectID.isTemporaryID()) {
        return nullptr;
    }
    auto found = registeredObjects_.find(objectID);
    if (found != registeredObjects_.end())
        return found->second->deleted_ ? nullptr : found->second;
    auto const* objectClass = RLObjectClass::classNamed(objectID.entityName);
    return objectClass ? registeredObject(*objectClass, objectID.rowID, false) : nullptr;
}

base::Ref<RLManagedObject> RLManagedObjectContext::heldObjectMatching(
    RLObjectClass const& objectClass, std::string const& property, base::Value const& value) const {
    auto const* stored = objectClass.property(property);
    if (!stored || !isStoredKind(*stored))
        return nullptr;
    auto const match = storedValue(value);
    auto matches = [&](RLManagedObject const& object) {
        return !object.deleted_ && matchesStored(storedValue(stored->get(object)), match);
    };
    for (auto entry = registeredObjects_.lower_bound(
             {objectClass.name, std::numeric_limits<std::int64_t>::min()});
         entry != registeredObjects_.end() && entry->first.entityName == objectClass.name; ++entry)
        if (matches(*entry->second))
            return entry->second;
    for (auto const& object : insertedObjects_)
        if (object->objectID_.entityName == objectClass.name && matches(*object))
            return object;
    return nullptr;
}

std::optional<RLObjectList> RLManagedObjectContext::executeFetchRequest(
    RLFetchRequest const& request, std::string* error) {
    auto const* objectClass = RLObjectClass::classNamed(request.entityName);
    if (!objectClass) {
        if (error)
            *error = foundation::format("No entity named %@", request.entityName);
        return std::nullopt;
    }
    if (!connection_) {
        if (error)
            *error = unopened_;
        return std::nullopt;
    }
    // The table is read in the order of its row ids, compared byte for byte: the store
    // makes no index and no collation, and none that another program adds is used.
    std::string sql = "SELECT Z_PK FROM " + RLQuotedSQLName(objectClass->name) + " NOT INDEXED";
    RLProperty const* property = nullptr;
    RLStoredValue match;
    if (request.predicate) {
        property = objectClass->property(request.predicate->first);
        if (!property || !isStoredKind(*property)) {
            if (error)
                *error = foundation::format(
                    "No stored property %@ in %@", request.predicate->first, objectClass->name);
            return std::nullopt;
        }
        match = storedValue(request.predicate->second);
        sql += " WHERE " + RLQuotedSQLName(property->name)
            + (std::holds_alternative<std::monostate>(match) ? " IS NULL" : " COLLATE BINARY = ?");
    }
    sql += " ORDER BY Z_PK";
    Statement statement(connection_, sql, error);
    if (!statement)
        return std::nullopt;
    if (!std::holds_alternative<std::monostate>(match))
        bindValue(statement.get(), 1, match);

    // SQLite answers from the saved rows; an object is found by what it holds now, as
    // it will be once saved. So the objects of this context with changes not yet saved
    // (a key set anew, say), which the save writes whole, are matched here instead:
    // their rows are passed over, and those that match take their place in row order.
    std::set<std::int64_t> changedRows;
    std::vector<base::Ref<RLManagedObject>> changedMatches;
    if (property) {
        for (auto entry = registeredObjects_.lower_bound(
                 {objectClass->name, std::numeric_limits<std::int64_t>::min()});
             entry != registeredObjects_.end() && entry->first.entityName == objectClass->name;
             ++entry) {
            auto const& object = entry->second;
            if (object->deleted_ || !object->hasChanges())
                continue;
            changedRows.insert(entry->first.rowID);
            if (matchesStored(storedValue(property->get(*object)), match))
                changedMatches.push_back(object);
        }
    }

    RLObjectList results;
    auto full = [&] { return request.fetchLimit && results.size() >= request.fetchLimit; };
    auto nextChanged = changedMatches.begin();
    // The changed objects that match, those before row (all of them without one).
    auto addChangedBefore = [&](std::optional<std::int64_t> row) {
        for (; nextChanged != changedMatches.end() && !full()
             && (!row || (*nextChanged)->objectID_.rowID < *row);
             ++nextChanged)
            results.push_back(*nextChanged);
    };
    int step = SQLITE_DONE;
    std::optional<std::int64_t> previous;
    while (!full() && (step = sqlite3_step(statement.get())) == SQLITE_ROW) {
        auto rowID = sqlite3_column_int64(statement.get(), 0);
        // Keys come in rising order; one that does not rise is a damaged table that
        // could hand out the same rows for ever.
        if (previous && rowID <= *previous) {
            if (error)
                *error = foundation::format("The table %@ is damaged", objectClass->name);
            return std::nullopt;
        }
        previous = rowID;
        if (changedRows.contains(rowID))
            continue;
        addChangedBefore(rowID);
        if (full())
            break;
        auto object = registeredObject(*objectClass, rowID, false);
        if (object && !object->deleted_)
            results.push_back(object);
    }
    if (!full() && step != SQLITE_DONE) {
        if (error)
            *error = sqlite3_errmsg(connection_);
        return std::nullopt;
    }
    addChangedBefore(std::nullopt);
    for (auto const& object : insertedObjects_) {
        if (full())
            break;
        if (object->objectID_.entityName != objectClass->name)
            continue;
        if (property && !matchesStored(storedValue(property->get(*object)), match))
            continue;
        results.push_back(object);
    }
    return results;
}

std::optional<std::size_t> RLManagedObjectContext::countForFetchRequest(
    RLFetchRequest const& request, std::string* error) {
    auto results = executeFetchRequest(request, error);
    if (!results)
        return std::nullopt;
    return results->size();
}

bool RLManagedObjectContext::hasChanges() const {
    if (!insertedObjects_.empty() || !deletedObjects_.empty())
        return true;
    return std::any_of(registeredObjects_.begin(), registeredObjects_.end(),
        [](auto const& entry) { return entry.second->hasChanges(); });
}

void RLManagedObjectContext::processPendingChanges() {
    if (reportedInserts_ >= insertedObjects_.size())
        return;
    RLObjectList inserted(
        insertedObjects_.begin() + long(reportedInserts_), insertedObjects_.end());
    reportedInserts_ = insertedObjects_.size();
    if (objectsDidChange)
        objectsDidChange(inserted);
}

bool RLManagedObjectContext::writeObject(RLManagedObject& object, bool insert, std::string* error) {
    auto const& objectClass = object.objectClass();
    auto columns = RLStoredColumnsOfClass(objectClass);
    auto values = RLStoredValuesOfObject(object);
    std::string sql;
    if (insert) {
        sql = "INSERT INTO " + RLQuotedSQLName(objectClass.name) + " (" + columnList(columns)
            + ") VALUES (NULL";
        for (std::size_t i = 0; i < columns.size(); ++i)
            sql += ", ?";
        // The key is the one the row written holds.
        sql += ") RETURNING Z_PK";
    } else {
        sql = "UPDATE " + RLQuotedSQLName(objectClass.name) + " NOT INDEXED SET Z_PK = Z_PK";
        for (auto const& column : columns)
            sql += ", " + RLQuotedSQLName(column.property->name) + " = ?";
        sql += " WHERE Z_PK = ?";
    }
    Statement statement(connection_, sql, error);
    if (!statement)
        return false;
    for (std::size_t i = 0; i < values.size(); ++i)
        bindValue(statement.get(), int(i + 1), values[i]);
    if (!insert)
        sqlite3_bind_int64(statement.get(), int(values.size() + 1), object.objectID_.rowID);
    int step = sqlite3_step(statement.get());
    if (insert) {
        // A key that is not the row's id (or none) reads as key 0, which no save takes.
        object.objectID_.rowID = 0;
        if (step == SQLITE_ROW) {
            auto const rowID = sqlite3_last_insert_rowid(connection_);
            if (sqlite3_column_type(statement.get(), 0) == SQLITE_INTEGER
                && sqlite3_column_int64(statement.get(), 0) == rowID)
                object.objectID_.rowID = rowID;
            step = sqlite3_step(statement.get());
        }
    }
    if (step != SQLITE_DONE) {
        if (error)
            *error = sqlite3_errmsg(connection_);
        return false;
    }
    return true;
}

std::optional<foundation::URLError> RLManagedObjectContext::save() {
    auto error = writeChanges();
    if (droppedByMerge_.empty())
        return error;
    auto const names = objectNames(droppedByMerge_);
    droppedByMerge_.clear();
    if (error) {
        error->localizedDescription += " Before it, a delete merged from another context took "
                                       "out objects this one had changed and not saved, their "
                                       "changes lost: "
            + names + ".";
        return error;
    }
    return foundation::URLError {RLErrorDomain, 1,
        "This context's changes were saved, but not those of objects another context deleted "
        "from the store while this one held them changed: "
            + names
            + ". Those objects left this context when that delete was merged, their changes lost.",
        {}, {}};
}

std::optional<foundation::URLError> RLManagedObjectContext::writeChanges() {
    processPendingChanges();
    if (!hasChanges())
        return std::nullopt;
    if (!connection_)
        return foundation::URLError {RLErrorDomain, 1, unopened_, {}, {}};
    std::string error;
    std::vector<base::Ref<RLManagedObject>> updated;
    for (auto const& [objectID, object] : registeredObjects_)
        if (!object->deleted_ && object->hasChanges())
            updated.push_back(object);

    // The stored objects whose row is gone (another context deleted it after this one
    // read it): their update or delete changes no row.
    std::vector<base::Ref<RLManagedObject>> vanished;
    auto fail = [&]() -> std::optional<foundation::URLError> {
        execute(connection_, "ROLLBACK", nullptr);
        for (auto const& object : insertedObjects_)
            object->objectID_.rowID = 0;
        // Nothing was written. The objects whose rows are gone leave this context, as
        // a delete merged from another context takes them, so that the other changes
        // can be saved again; their own changes are lost, which the error says.
        for (auto const& object : vanished)
            forgetDeletedObject(*object);
        return foundation::URLError {RLErrorDomain, 1, error, {}, {}};
    };
    if (!execute(connection_, "BEGIN IMMEDIATE", &error))
        return foundation::URLError {RLErrorDomain, 1, error, {}, {}};
    auto writeAll = [&] {
        // Rows first, so that every related object has its row when the relationships
        // are written in a second pass.
        auto unusable = [&](std::string const& table, std::int64_t key) {
            error
                = foundation::format("The table %@ gave a new row the unusable key %d", table, key);
            return false;
        };
        // The keys given to new rows, by table.
        std::map<std::string, std::set<std::int64_t>> given;
        for (auto const& object : insertedObjects_) {
            if (!writeObject(*object, true, &error))
                return false;
            // The new row's key must be one no object of this context holds: a
            // damaged table can give a key one of its rows already has, and the new
            // object would then share its ID with the object read from that row.
            // Key 0 marks an unsaved object, so a row given it could not be found.
            auto const& objectID = object->objectID_;
            if (objectID.isTemporaryID() || registeredObjects_.contains(objectID)
                || !given[objectID.entityName].insert(objectID.rowID).second)
                return unusable(objectID.entityName, objectID.rowID);
        }
        // Nor one that any other row of the file holds, read or not: the context may
        // not have read that row, or not have been able to.
        for (auto const& [table, keys] : given) {
            std::optional<std::int64_t> taken;
            if (!findTakenKey(connection_, table, keys, taken, &error))
                return false;
            if (taken)
                return unusable(table, *taken);
        }
        // Each new row takes its relationships: the row of its key must be there.
        for (auto const& object : insertedObjects_) {
            if (!writeObject(*object, false, &error))
                return false;
            if (sqlite3_changes(connection_) != 1)
                return unusable(object->objectID_.entityName, object->objectID_.rowID);
        }
        // An update or delete must change the object's row: one that changes none
        // would be a change lost, reported as saved.
        for (auto const& object : updated) {
            if (!writeObject(*object, false, &error))
                return false;
            if (sqlite3_changes(connection_) != 1)
                vanished.push_back(object);
        }
        for (auto const& object : deletedObjects_) {
            Statement statement(connection_,
                "DELETE FROM " + RLQuotedSQLName(object->objectID_.entityName)
                    + " NOT INDEXED WHERE Z_PK = ?",
                &error);
            if (!statement)
                return false;
            sqlite3_bind_int64(statement.get(), 1, object->objectID_.rowID);
            if (sqlite3_step(statement.get()) != SQLITE_DONE) {
                error = sqlite3_errmsg(connection_);
                return false;
            }
            if (sqlite3_changes(connection_) != 1)
                vanished.push_back(object);
        }
        if (!vanished.empty()) {
            error = vanishedObjectsError(vanished);
            return false;
        }
        return bool(execute(connection_, "COMMIT", &error));
    };
    // A failure raised by a model while its values are read leaves nothing written.
    try {
        if (!writeAll())
            return fail();
    } catch (...) {
        fail();
        throw;
    }

    RLSaveChanges changes;
    for (auto const& object : insertedObjects_) {
        object->committedValues_ = RLStoredValuesOfObject(*object);
        registeredObjects_.emplace(object->objectID_, object);
        changes.inserted.push_back(object->objectID_);
    }
    for (auto const& object : updated) {
        object->committedValues_ = RLStoredValuesOfObject(*object);
        changes.updated.push_back(object->objectID_);
    }
    for (auto const& object : deletedObjects_) {
        registeredObjects_.erase(object->objectID_);
        object->context_ = nullptr;
        changes.deleted.push_back(object->objectID_);
    }
    insertedObjects_.clear();
    deletedObjects_.clear();
    reportedInserts_ = 0;
    if (didSave)
        didSave(changes);
    return std::nullopt;
}

void RLManagedObjectContext::forgetDeletedObject(RLManagedObject& object) {
    object.deleted_ = true;
    object.context_ = nullptr;
    registeredObjects_.erase(object.objectID_);
    std::erase_if(deletedObjects_, [&](auto const& o) { return o.get() == &object; });
}

void RLManagedObjectContext::mergeChangesFromSave(RLSaveChanges const& changes) {
    for (auto const& objectID : changes.deleted) {
        auto found = registeredObjects_.find(objectID);
        if (found == registeredObjects_.end())
            continue;
        auto object = found->second;
        // A delete this context has not saved is done by the other one's; a change is
        // lost with the row, and the next save says so.
        if (!object->deleted_ && object->hasChanges()) {
            foundation::log("Another context deleted %@ from the store; its changes here, not "
                            "yet saved, are lost, and the next save fails naming it",
                objectNames({object}));
            droppedByMerge_.push_back(object);
        }
        forgetDeletedObject(*object);
    }
    for (auto const& objectID : changes.updated) {
        auto found = registeredObjects_.find(objectID);
        if (found != registeredObjects_.end() && !found->second->hasChanges())
            readRow(*found->second, nullptr);
    }
}

}
