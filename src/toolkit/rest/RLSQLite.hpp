#pragma once

// Helpers over SQLite's C interface for the object store's own sources, which link
// SQLite; nothing outside the store includes this.

#include <sqlite3.h>

#include <cstddef>
#include <string>

namespace toolkit::rest::sqlite {

// A prepared statement finalized when it goes.
class Statement {
public:
    Statement(sqlite3* connection, std::string const& sql, std::string* error) {
        if (sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK) {
            if (error)
                *error = sqlite3_errmsg(connection);
            statement_ = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(Statement const&) = delete;
    Statement& operator=(Statement const&) = delete;
    sqlite3_stmt* get() const { return statement_; }
    explicit operator bool() const { return statement_ != nullptr; }

private:
    sqlite3_stmt* statement_ {nullptr};
};

// The text of a result column; empty for NULL.
inline std::string textOf(sqlite3_stmt* statement, int index) {
    auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(statement, index));
    return text ? std::string(text, std::size_t(sqlite3_column_bytes(statement, index))) : "";
}

// Runs the statements of sql; false, with SQLite's message in error, when one fails.
inline bool execute(sqlite3* connection, char const* sql, std::string* error) {
    char* message = nullptr;
    if (sqlite3_exec(connection, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    if (error)
        *error = message ? message : sqlite3_errmsg(connection);
    sqlite3_free(message);
    return false;
}

}
