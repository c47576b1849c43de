#pragma once

#include <toolkit/rest/RLManagedObject.hpp>
#include <toolkit/rest/RLManagedObjectContext.hpp>

#include <foundation/URLError.hpp>

#include <base/Object.hpp>
#include <base/Ref.hpp>

#include <atomic>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace toolkit::rest {

class RLManagedObjectStore;

// Told of the store's failures; each operation is optional.
class RLManagedObjectStoreDelegate {
public:
    virtual ~RLManagedObjectStoreDelegate() = default;
    // Each answers whether the delegate took the failure (false: not implemented).
    virtual bool managedObjectStoreDidFailToCreatePersistentStoreCoordinatorWithError(
        RLManagedObjectStore&, std::string const& /*error*/) {
        return false;
    }
    virtual bool managedObjectStoreDidFailToDeletePersistentStore(
        RLManagedObjectStore&, std::string const& /*path*/, std::string const& /*error*/) {
        return false;
    }
    virtual bool managedObjectStoreDidFailToCopySeedDatabase(
        RLManagedObjectStore&, std::string const& /*seedName*/, std::string const& /*error*/) {
        return false;
    }
    // error or failure is set, never both.
    virtual bool managedObjectStoreDidFailToSaveContext(RLManagedObjectStore&,
        RLManagedObjectContext&, std::optional<foundation::URLError> const& /*error*/,
        std::exception_ptr /*failure*/) {
        return false;
    }
};

// Answers the locally stored objects that a resource path stands for.
class RLManagedObjectCache {
public:
    virtual ~RLManagedObjectCache() = default;
    virtual std::vector<RLFetchRequest> fetchRequestsForResourcePath(
        std::string const& resourcePath)
        = 0;
};

// Posted by a store whose save failed; user info {"error": the error's user info}.
inline constexpr char const* RLManagedObjectStoreDidFailSaveNotification
    = "RLManagedObjectStoreDidFailSaveNotification";

// An SQLite file holding the objects of the managed classes of its model: a table
// per class named like it, a column per property, to-one relationships as the
// related row. Opening a file made for an older model adds the columns it lacks.
// The store is made new only where no file is; an existing file is read whole
// (SQLite's quick_check) when the store opens it, with its schema, and an empty or
// damaged one, or one holding anything the store does not make (an index, trigger,
// view, collation, typed column, a table keyed otherwise, text in UTF-16), is
// refused, with nothing written to it, as a failure to create the coordinator
// (RLManagedObjectContext::contextWithStoreFile says each refusal).
// Every thread gets its own context on first use, kept in the thread's own storage
// until the thread ends; a save on a worker is merged into the main thread's
// context on the main thread while the worker waits. Owned by the object manager;
// it must outlive the threads that use it.
class RLManagedObjectStore final : public base::Object {
public:
    // Class names of the managed classes; empty: every registered managed class.
    using Model = std::vector<std::string>;

    static base::Ref<RLManagedObjectStore> objectStoreWithStoreFilename(std::string storeFilename);
    // directory: empty for the documents directory, else an existing directory
    // (else an assertion failure). seedDatabaseName: a file of the main bundle copied
    // in when the store file does not exist yet.
    static base::Ref<RLManagedObjectStore> objectStoreWithStoreFilename(std::string storeFilename,
        std::string const& directory, std::optional<std::string> seedDatabaseName,
        Model managedObjectModel);
    ~RLManagedObjectStore() override;

    RLManagedObjectStoreDelegate* delegate() const { return delegate_; }
    void setDelegate(RLManagedObjectStoreDelegate* delegate) { delegate_ = delegate; }
    std::string const& storeFilename() const { return storeFilename_; }
    std::string const& pathToStoreFile() const { return pathToStoreFile_; }
    Model const& managedObjectModel() const { return managedObjectModel_; }
    RLManagedObjectCache* managedObjectCache() const { return managedObjectCache_; }
    void setManagedObjectCache(RLManagedObjectCache* cache) { managedObjectCache_ = cache; }

    // Saves the calling thread's context: nullopt on success, else the error, which
    // the delegate is told and RLManagedObjectStoreDidFailSaveNotification carries.
    std::optional<foundation::URLError> save();

    // The calling thread's context, made on first use. Where the file cannot be
    // opened it is a context over no file, whose fetches and saves fail with the
    // reason, so that nothing is written over a file the store refused.
    RLManagedObjectContext& managedObjectContext();
    // A context of its own over the file; null, after logging why, when the file
    // cannot be opened.
    base::Ref<RLManagedObjectContext> newManagedObjectContext();
    // A context's save: merged into the main thread's context on the main thread,
    // the caller waiting until that is done. The rows it inserted are read into the
    // main thread's context when its finder has read in their class.
    void mergeChanges(RLSaveChanges const& changes);
    void mergeChangesOnMainThread(RLSaveChanges const& changes);
    // Told of a context's inserts; the finder needs nothing of them, as it looks at
    // the inserted objects themselves when asked.
    void objectsDidChange(RLObjectList const& insertedObjects);

    void createStoreIfNecessaryUsingSeedDatabase(std::string const& seedDatabaseName);
    // Opens the file, making the tables and adding missing columns (all or none);
    // false after telling the delegate (without a delegate: an assertion failure),
    // with the file left as it was when the open refused it.
    bool createPersistentStoreCoordinator();
    void deletePersistantStoreUsingSeedDatabaseName(std::optional<std::string> seedDatabaseName);
    void deletePersistantStore() { deletePersistantStoreUsingSeedDatabaseName(std::nullopt); }

    static std::string applicationDocumentsDirectory();

    base::Ref<RLManagedObject> objectWithID(RLManagedObjectID const& objectID);
    RLObjectList objectsWithIDs(std::vector<RLManagedObjectID> const& objectIDs);

    // The calling thread's object of the class with that key: the one a fetch by the
    // key answers (each object found by the key it holds now, saved or not: a key set
    // anew by its new value only, a deleted object by none, an inserted one at once),
    // else the one this finder made for the key while it holds no key of its own, else
    // a new one, inserted. Null for a nil key, a real that is not a number (kept as
    // NULL, which no fetch by a value finds) or a class that is not managed. The first
    // call for a class on a thread reads every object of the class into the thread's
    // context; each call then looks at the objects the context holds.
    base::Ref<RLManagedObject> findOrCreateInstanceOfManagedObject(
        RLObjectClass const& objectClass, base::Value const& primaryKeyValue);
    // nullopt without a managed-object cache.
    std::optional<RLObjectList> objectsForResourcePath(std::string const& resourcePath);

private:
    friend base::Factory;
    RLManagedObjectStore(std::string storeFilename, std::string directory, Model model);

    base::Ref<RLManagedObjectContext> openContext(std::string& error);

    std::uint64_t identifier_;
    RLManagedObjectStoreDelegate* delegate_ {nullptr};
    std::string storeFilename_;
    std::string pathToStoreFile_;
    Model managedObjectModel_;
    // Whether the file has been opened and read whole; another thread's context may
    // then skip the reading.
    std::atomic<bool> hasCoordinator_ {false};
    RLManagedObjectCache* managedObjectCache_ {nullptr};
};

}
