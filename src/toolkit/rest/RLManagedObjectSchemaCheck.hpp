#pragma once

#include <optional>
#include <string>

struct sqlite3;

namespace toolkit::rest {

// What the store file open on connection holds that the store does not make, or makes
// otherwise, said as it ends "The store file ... was not made by the store: ": nullopt
// when every object of its schema is a table of the store's making (RLCreateTableSQL,
// then RLAddColumnSQL for each further column) or SQLite's key sequence as SQLite
// makes it, and its text encoding is UTF-8. Any index, trigger, view, other table,
// typed column or collation is foreign, and so is a file whose text is UTF-16 (set
// by SQLite's "PRAGMA encoding" when the file is made). Reads only the schema.
// nullopt with error set when the schema cannot be read (error holds SQLite's words).
std::optional<std::string> RLForeignStoreSchema(sqlite3* connection, std::string& error);

}
