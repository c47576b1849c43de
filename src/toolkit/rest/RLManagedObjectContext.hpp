#pragma once

#include <toolkit/rest/RLManagedObject.hpp>

#include <foundation/URLError.hpp>

#include <base/Object.hpp>
#include <base/Ref.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace toolkit::rest {

// What one save wrote, by object ID.
struct RLSaveChanges {
    std::vector<RLManagedObjectID> inserted;
    std::vector<RLManagedObjectID> updated;
    std::vector<RLManagedObjectID> deleted;
};

// The objects of one thread over one connection to the store file (in WAL mode, so
// one thread saves while another reads). Objects fetched twice are the same object.
// Belongs to the thread that made it; other threads see its saves after merging them.
class RLManagedObjectContext final : public base::Object {
public:
    // How much of an existing store file the open reads before it trusts the file.
    // Either way its schema is read: it must hold only what the store makes.
    enum class FileCheck {
        // Every page of every table and index, with SQLite's quick_check: a table
        // whose schema puts its root on another table's pages, a page two trees
        // share, a cell out of its page, keys out of order. The cost grows with the
        // file (bench/README.md, bench_object_store).
        Whole,
        // Only that the file is an SQLite file of the store's schema and not empty:
        // for one more connection to a file that this process has opened with Whole.
        Header,
    };

    // Opens a connection to the store file; null, with the error, when it cannot.
    // Where no file is, a new store is made (and, when that fails, nothing is left
    // in its place). An existing file is checked (as check says) before anything is
    // written to it, and refused with nothing written, its bytes and its write-ahead
    // log left as they were, when it is
    // - empty ("The store file ... is empty");
    // - not readable: "... cannot be opened: " what keeps SQLite from it where it
    //   can tell (a folder that may not be written to, a read-only file system or a
    //   full disk, where SQLite cannot make the log's shared-memory file it reads
    //   through), else "... cannot be read: " and SQLite's words;
    // - damaged as quick_check finds it ("... is damaged: " and SQLite's words);
    // - not of the store's making ("... was not made by the store: " and what it
    //   holds): every table must be one the store makes (RLCreateTableSQL, then
    //   RLAddColumnSQL for each further column), or SQLite's own sqlite_sequence;
    //   any index, trigger, view, other table, typed column or collation is refused,
    //   and so is a file whose text encoding is not UTF-8 (SQLite would convert each
    //   text saved into it, bytes that are not UTF-8 replaced). So no index can
    //   answer a search with another row than the table's, no collation match other
    //   text than the bytes given, a text reads back as the bytes saved, and Z_PK is
    //   the row id.
    static base::Ref<RLManagedObjectContext> contextWithStoreFile(
        std::string const& path, std::string* error, FileCheck check = FileCheck::Whole);
    // A context over no file, for a thread whose store file could not be opened (one
    // refused as damaged, say): it holds no stored objects, and its fetches and saves
    // fail with error, a save keeping its changes pending. Objects may still be
    // inserted and deleted.
    static base::Ref<RLManagedObjectContext> contextWithoutStoreFile(std::string error);
    ~RLManagedObjectContext() override;

    // Called after each successful save with what it wrote, and with the objects
    // inserted since the last call when pending changes are processed.
    std::function<void(RLSaveChanges const&)> didSave;
    std::function<void(RLObjectList const&)> objectsDidChange;

    base::Ref<RLManagedObject> insertNewObject(RLObjectClass const& objectClass);
    void deleteObject(RLManagedObject& object);
    // The matching objects: stored ones (this context's instance when it has one)
    // and inserted ones not yet saved, less those deleted; nullopt with the error.
    // Each is matched by what it holds now, changes not yet saved included, so that
    // the answer is the one a fetch gives once they are saved: in the order of their
    // rows, inserted objects last in the order they were inserted.
    std::optional<RLObjectList> executeFetchRequest(
        RLFetchRequest const& request, std::string* error);
    std::optional<std::size_t> countForFetchRequest(
        RLFetchRequest const& request, std::string* error);
    // The object with that ID in this context, fetched when needed; null when the
    // store has no such object.
    base::Ref<RLManagedObject> objectWithID(RLManagedObjectID const& objectID);
    // The first object a fetch of property = value answers among those this context
    // holds: the stored ones it has read, in the order of their rows, then those
    // inserted and not yet saved, in the order they were inserted; none deleted. Each
    // is matched by what it holds now, as the fetch matches it. Null when none matches
    // or the class has no such stored property. Reads nothing from the file.
    base::Ref<RLManagedObject> heldObjectMatching(RLObjectClass const& objectClass,
        std::string const& property, base::Value const& value) const;

    bool hasChanges() const;
    // Reports the objects inserted since the last report to objectsDidChange.
    void processPendingChanges();
    // Writes every insert, change and delete in one transaction; the error when it
    // fails, in which case nothing is written and the changes stay pending. A changed
    // or deleted object whose row another context has deleted since this one read it
    // fails the save too, with an error naming each such object by class, row and key;
    // those objects then leave this context (deleted, as a merged delete leaves them),
    // their changes lost, so that saving again writes the other changes.
    // After a merge has taken out objects with changes not saved (below), the next
    // save writes the other changes and still fails, naming those objects; when it
    // fails for another reason, its error names them too.
    std::optional<foundation::URLError> save();
    // Takes in another context's save: deleted objects leave this context, and
    // changed ones are read again unless they have changes of their own here
    // (in-memory changes win). A deleted object whose values this context changed
    // and has not saved leaves it all the same, its changes lost: that is logged,
    // and the next save fails naming it, as a save of an object whose row another
    // context deleted does. One this context deleted and has not saved is simply
    // gone, as this context meant it to be.
    void mergeChangesFromSave(RLSaveChanges const& changes);

    // Null for a context over no file.
    sqlite3* connection() const { return connection_; }

private:
    friend base::Factory;
    RLManagedObjectContext(sqlite3* connection, std::string unopened);

    base::Ref<RLManagedObject> registeredObject(
        RLObjectClass const& objectClass, std::int64_t rowID, bool refresh);
    // The objects of className at the rows listed in rows (numbers apart by spaces);
    // rows that are gone or are not numbers are left out.
    RLObjectList relatedRows(std::string const& rows, std::string const& className);
    bool readRow(RLManagedObject& object, std::string* error);
    bool writeObject(RLManagedObject& object, bool insert, std::string* error);
    bool writeRelationships(RLManagedObject& object, std::string* error);
    // The save, less the report of the objects a merge took out.
    std::optional<foundation::URLError> writeChanges();
    // Takes out an object whose row is gone: it is deleted and belongs to no context.
    void forgetDeletedObject(RLManagedObject& object);

    sqlite3* connection_ {nullptr};
    // Without a connection: why the file could not be opened.
    std::string unopened_;
    std::map<RLManagedObjectID, base::Ref<RLManagedObject>> registeredObjects_;
    std::vector<base::Ref<RLManagedObject>> insertedObjects_;
    std::vector<base::Ref<RLManagedObject>> deletedObjects_;
    std::size_t reportedInserts_ {0};
    // Objects with changes not saved that a merged delete took out, for the next
    // save to name.
    std::vector<base::Ref<RLManagedObject>> droppedByMerge_;
};

// The stored columns of a managed class, its own and its superclasses': plain
// properties, then relationships: a to-one holds the related object's row, a
// to-many the list of its members' rows in order, as text.
struct RLStoredColumn {
    RLProperty const* property;
    bool isRelationship;
};
std::vector<RLStoredColumn> RLStoredColumnsOfClass(RLObjectClass const& objectClass);
// name as an SQL identifier, in double quotes.
std::string RLQuotedSQLName(std::string const& name);
// The statements by which the store makes a class's table and adds a column to it:
// the table keyed by Z_PK, its row id, each new row's key above every key it ever
// gave (AUTOINCREMENT); the columns without type, collation, index or constraint.
std::string RLCreateTableSQL(std::string const& table);
std::string RLAddColumnSQL(std::string const& table, std::string const& column);
// The current values of object's columns, in column order, as SQLite keeps them: a
// real that is not a number is NULL.
std::vector<RLStoredValue> RLStoredValuesOfObject(RLManagedObject const& object);

// Values SQLite has no type for (arrays, sets, dictionaries, data) are kept in a
// BLOB as JSON text: a one-member array holding the value. Inside it, data is
// written {"$data": its Base64 text}, a date {"$date": its seconds}, and a
// dictionary whose only key begins with "$" is wrapped as {"$dictionary": it}, so
// that no stored dictionary reads back as one of those. Numbers that are not
// finite become the null object. nullopt when the value cannot be written (a
// collection nested too deep, or holding itself).
std::optional<base::Bytes> RLStoredCoding(base::Value const& value);
// The value of a coded BLOB; nil when the bytes are not one (a damaged file).
// Tags whose contents are not of their kind read as plain dictionaries.
base::Value RLStoredDecoding(base::Bytes const& bytes);

}
