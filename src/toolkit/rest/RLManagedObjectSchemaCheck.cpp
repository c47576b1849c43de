#include <toolkit/rest/RLManagedObjectSchemaCheck.hpp>

#include <toolkit/rest/RLManagedObjectContext.hpp>
#include <toolkit/rest/RLSQLite.hpp>

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <vector>

namespace toolkit::rest {

namespace {

using sqlite::execute;
using sqlite::Statement;
using sqlite::textOf;

// The store's own schema for a table of that name with those columns (Z_PK first),
// as SQLite keeps it: the text of the table's statement, and that of its key
// sequence. Made by the store's own statements in a database of its own, in memory;
// nullopt when they fail (a name SQLite keeps for itself, the same name twice).
struct OwnSchema {
    std::string table;
    std::string sequence;
};
std::optional<OwnSchema> madeSchema(
    std::string const& table, std::vector<std::string> const& columns) {
    sqlite3* memory = nullptr;
    if (sqlite3_open_v2(":memory:", &memory, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        sqlite3_close(memory);
        return std::nullopt;
    }
    std::optional<OwnSchema> own;
    bool made = execute(memory, RLCreateTableSQL(table).c_str(), nullptr);
    for (std::size_t i = 1; made && i < columns.size(); ++i)
        made = execute(memory, RLAddColumnSQL(table, columns[i]).c_str(), nullptr);
    if (made) {
        Statement text(memory,
            "SELECT (SELECT sql FROM sqlite_schema WHERE name = ?1),"
            " (SELECT sql FROM sqlite_schema WHERE name = 'sqlite_sequence')",
            nullptr);
        sqlite3_bind_text(text.get(), 1, table.data(), int(table.size()), SQLITE_TRANSIENT);
        if (text && sqlite3_step(text.get()) == SQLITE_ROW)
            own = OwnSchema {textOf(text.get(), 0), textOf(text.get(), 1)};
    }
    sqlite3_close(memory);
    return own;
}

// madeSchema, remembered: each column SQLite adds to a table reads the whole schema
// again, and every context of a store checks the same few tables. Any thread.
std::optional<OwnSchema> ownSchema(
    std::string const& table, std::vector<std::string> const& columns) {
    static std::mutex mutex;
    static std::map<std::vector<std::string>, std::optional<OwnSchema>> made;
    auto key = columns;
    key.insert(key.begin(), table);
    {
        std::lock_guard lock(mutex);
        if (auto found = made.find(key); found != made.end())
            return found->second;
    }
    auto own = madeSchema(table, columns);
    std::lock_guard lock(mutex);
    // A bound for the odd file of many tables or names never seen again.
    if (made.size() >= 64)
        made.clear();
    made.emplace(std::move(key), own);
    return own;
}

// What is wrong with the table name of the store file, whose statement is sql: nullopt
// when it is a table the store makes. Reads only the schema. The columns' type and
// collation, and whether Z_PK is the row id, are said by name; whatever else differs
// (a constraint, a default, a generated column) by the table's statement.
std::optional<std::string> foreignTable(
    sqlite3* connection, std::string const& name, std::string const& sql, std::string& error) {
    auto const quoted = RLQuotedSQLName(name);
    {
        Statement kind(connection,
            "SELECT type, wr FROM pragma_table_list WHERE schema = 'main' AND name = ?", &error);
        if (!kind)
            return std::nullopt;
        sqlite3_bind_text(kind.get(), 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
        if (int step = sqlite3_step(kind.get()); step != SQLITE_ROW) {
            if (step == SQLITE_DONE)
                return "its table " + quoted + " is not one SQLite reads as a table";
            error = sqlite3_errmsg(connection);
            return std::nullopt;
        }
        auto const type = textOf(kind.get(), 0);
        if (type != "table")
            return "it holds the " + type + " table " + quoted;
        if (sqlite3_column_int(kind.get(), 1))
            return "in its table " + quoted + ", Z_PK is not the row id (WITHOUT ROWID)";
    }
    std::vector<std::string> columns;
    bool keyed = false;
    {
        Statement info(
            connection, "SELECT name, type, pk FROM pragma_table_xinfo(?) ORDER BY cid", &error);
        if (!info)
            return std::nullopt;
        sqlite3_bind_text(info.get(), 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
        int step;
        while ((step = sqlite3_step(info.get())) == SQLITE_ROW) {
            auto const column = textOf(info.get(), 0);
            auto type = textOf(info.get(), 1);
            auto const key = sqlite3_column_int(info.get(), 2);
            std::transform(type.begin(), type.end(), type.begin(),
                [](unsigned char c) { return char(std::toupper(c)); });
            if (columns.empty())
                keyed = column == "Z_PK" && type == "INTEGER" && key == 1;
            else if (key != 0)
                keyed = false;
            columns.push_back(column);
        }
        if (step != SQLITE_DONE) {
            error = sqlite3_errmsg(connection);
            return std::nullopt;
        }
    }
    if (std::find(columns.begin(), columns.end(), "Z_PK") == columns.end())
        return "its table " + quoted + " has no column Z_PK, the key of the store's tables";
    if (!keyed)
        return "in its table " + quoted + ", Z_PK is not the row id";
    for (std::size_t i = 1; i < columns.size(); ++i) {
        char const* type = nullptr;
        char const* collation = nullptr;
        if (sqlite3_table_column_metadata(connection, "main", name.c_str(), columns[i].c_str(),
                &type, &collation, nullptr, nullptr, nullptr)
            != SQLITE_OK) {
            error = sqlite3_errmsg(connection);
            return std::nullopt;
        }
        auto const column
            = "in its table " + quoted + ", the column " + RLQuotedSQLName(columns[i]);
        if (collation && std::string_view(collation) != "BINARY")
            return column + " is declared COLLATE " + collation;
        if (type && *type)
            return column + " is declared " + type;
    }
    auto const own = ownSchema(name, columns);
    if (!own || own->table != sql)
        return "its table " + quoted + " is not made as the store makes its tables: " + sql;
    return std::nullopt;
}

}

std::optional<std::string> RLForeignStoreSchema(sqlite3* connection, std::string& error) {
    // The store's files keep their text in UTF-8, SQLite's default, as the store writes
    // and compares it. Into a file of another encoding SQLite converts each text the
    // store binds, replacing bytes that are not UTF-8, so a value would be saved and
    // read back otherwise; the file is another program's.
    {
        Statement encoding(connection, "PRAGMA main.encoding", &error);
        if (!encoding)
            return std::nullopt;
        if (sqlite3_step(encoding.get()) != SQLITE_ROW) {
            error = sqlite3_errmsg(connection);
            return std::nullopt;
        }
        auto const name = textOf(encoding.get(), 0);
        if (name != "UTF-8")
            return "its text encoding is " + name + ", where the store's files are UTF-8";
    }
    struct Entry {
        std::string type, name, table, sql;
    };
    std::vector<Entry> entries;
    {
        Statement schema(
            connection, "SELECT type, name, tbl_name, sql FROM main.sqlite_schema", &error);
        if (!schema)
            return std::nullopt;
        int step;
        while ((step = sqlite3_step(schema.get())) == SQLITE_ROW)
            entries.push_back({textOf(schema.get(), 0), textOf(schema.get(), 1),
                textOf(schema.get(), 2), textOf(schema.get(), 3)});
        if (step != SQLITE_DONE) {
            error = sqlite3_errmsg(connection);
            return std::nullopt;
        }
    }
    for (auto const& entry : entries) {
        auto const quoted = RLQuotedSQLName(entry.name);
        if (entry.type != "table") {
            // The store makes no index, trigger or view, not even an automatic index:
            // its tables have neither UNIQUE columns nor a key other than the row id.
            auto const on = entry.type == "index" || entry.type == "trigger"
                ? " on " + RLQuotedSQLName(entry.table)
                : std::string();
            return "it holds the " + entry.type + " " + quoted + on;
        }
        if (entry.name == "sqlite_sequence") {
            auto const own = ownSchema("Z", {"Z_PK"});
            if (!own || own->sequence != entry.sql)
                return "its table " + quoted + " is not SQLite's own: " + entry.sql;
            continue;
        }
        if (auto wrong = foreignTable(connection, entry.name, entry.sql, error))
            return wrong;
        if (!error.empty())
            return std::nullopt;
    }
    return std::nullopt;
}

}
