#include <toolkit/rest/RLManagedObjectStore.hpp>

#include <toolkit/rest/RLError.hpp>
#include <toolkit/rest/RLManagedObjectLoader.hpp>
#include <toolkit/rest/RLRequest.hpp>

#include <foundation/Bundle.hpp>
#include <foundation/Format.hpp>
#include <foundation/NotificationCenter.hpp>
#include <foundation/Perform.hpp>
#include <foundation/Sandbox.hpp>
#include <foundation/Thread.hpp>

#include <base/Exception.hpp>
#include <base/Verify.hpp>

#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

namespace toolkit::rest {

namespace {

// What one thread's finder keeps for one managed class, once it has read every
// object of the class into the thread's context: the objects it made for a key
// (primary-key cache key -> object), which hold no key until the mapper gives them one.
struct PrimaryKeyCache {
    std::map<std::string, base::Ref<RLManagedObject>> made;
};

// What one thread keeps for one store: its context and its finder's caches by class
// name.
struct ThreadState {
    base::Ref<RLManagedObjectContext> context;
    std::map<std::string, PrimaryKeyCache, std::less<>> caches;
};

// The calling thread's state of each store, by the store's identifier (never
// reused, so a store made where an old one was does not find its state). Goes with
// the thread, closing its connections.
std::map<std::uint64_t, ThreadState>& threadStates() {
    thread_local std::map<std::uint64_t, ThreadState> states;
    return states;
}

std::atomic<std::uint64_t> nextIdentifier {1};

[[noreturn]] void assertionFailure(std::string description) {
    throw base::Exception(base::InternalInconsistencyException, std::move(description));
}

// SQLite's own folding of a column name, in which names differ only in ASCII case.
std::string foldedName(std::string name) {
    for (auto& c : name)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return name;
}

// Makes the table of each managed class and adds the columns an older file lacks, all
// or nothing.
bool prepareTables(
    sqlite3* connection, RLManagedObjectStore::Model const& model, std::string* error) {
    auto run = [&](std::string const& sql) {
        char* message = nullptr;
        if (sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
            return true;
        *error = message ? message : sqlite3_errmsg(connection);
        sqlite3_free(message);
        return false;
    };
    auto prepare = [&] {
        for (auto const& className : model) {
            auto const* objectClass = RLObjectClass::classNamed(className);
            if (!objectClass) {
                *error = foundation::format("The model names the unknown class %@", className);
                return false;
            }
            if (!run(RLCreateTableSQL(className)))
                return false;
            std::set<std::string> present;
            sqlite3_stmt* info = nullptr;
            if (sqlite3_prepare_v2(
                    connection, "SELECT name FROM pragma_table_info(?)", -1, &info, nullptr)
                != SQLITE_OK) {
                *error = sqlite3_errmsg(connection);
                return false;
            }
            sqlite3_bind_text(info, 1, className.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(info) == SQLITE_ROW)
                present.insert(
                    foldedName(reinterpret_cast<char const*>(sqlite3_column_text(info, 0))));
            sqlite3_finalize(info);
            for (auto const& column : RLStoredColumnsOfClass(*objectClass)) {
                if (present.contains(foldedName(column.property->name)))
                    continue;
                if (!run(RLAddColumnSQL(className, column.property->name)))
                    return false;
            }
        }
        return true;
    };
    if (!run("BEGIN IMMEDIATE"))
        return false;
    if (prepare() && run("COMMIT"))
        return true;
    sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

}

base::Ref<RLManagedObjectStore> RLManagedObjectStore::objectStoreWithStoreFilename(
    std::string storeFilename) {
    return objectStoreWithStoreFilename(std::move(storeFilename), {}, std::nullopt, {});
}

base::Ref<RLManagedObjectStore> RLManagedObjectStore::objectStoreWithStoreFilename(
    std::string storeFilename, std::string const& directory,
    std::optional<std::string> seedDatabaseName, Model managedObjectModel) {
    auto store = base::make<RLManagedObjectStore>(
        std::move(storeFilename), directory, std::move(managedObjectModel));
    if (seedDatabaseName)
        store->createStoreIfNecessaryUsingSeedDatabase(*seedDatabaseName);
    store->createPersistentStoreCoordinator();
    return store;
}

RLManagedObjectStore::RLManagedObjectStore(
    std::string storeFilename, std::string directory, Model model)
    : identifier_(nextIdentifier++)
    , storeFilename_(std::move(storeFilename)) {
    if (!directory.empty()) {
        std::error_code failure;
        if (!std::filesystem::is_directory(directory, failure))
            assertionFailure("Specified storage directory exists");
    } else {
        directory = applicationDocumentsDirectory();
    }
    pathToStoreFile_ = (std::filesystem::path(directory) / storeFilename_).string();
    RLManagedObject::managedBaseClass();
    // A manager that keeps this store loads through the managed-object loader.
    if (!RLObjectLoader::loaderClassNamed("RLManagedObjectLoader"))
        RLManagedObjectLoader::registerLoaderClass();
    if (model.empty()) {
        RLObjectClass::forEachClass([&](RLObjectClass const& objectClass) {
            if (objectClass.name != "RLManagedObject" && objectClass.isKindOf("RLManagedObject"))
                model.push_back(objectClass.name);
        });
    }
    managedObjectModel_ = std::move(model);
}

RLManagedObjectStore::~RLManagedObjectStore() {
    threadStates().erase(identifier_);
}

std::string RLManagedObjectStore::applicationDocumentsDirectory() {
    return foundation::Sandbox::documentsPath();
}

void RLManagedObjectStore::createStoreIfNecessaryUsingSeedDatabase(
    std::string const& seedDatabaseName) {
    std::error_code failure;
    if (std::filesystem::exists(pathToStoreFile_, failure))
        return;
    auto seedPath = foundation::Bundle::mainBundle().pathForResource(seedDatabaseName, "");
    if (!seedPath)
        assertionFailure(foundation::format(
            "Unable to find seed database file '%@' in the Main Bundle, aborting...",
            seedDatabaseName));
    foundation::log("No existing database found, copying from seed path '%@'", *seedPath);
    if (std::filesystem::copy_file(*seedPath, pathToStoreFile_, failure))
        return;
    auto description = failure.message();
    if (!delegate_
        || !delegate_->managedObjectStoreDidFailToCopySeedDatabase(
            *this, seedDatabaseName, description))
        foundation::log("Encountered an error during seed database copy: %@", description);
}

bool RLManagedObjectStore::createPersistentStoreCoordinator() {
    std::string error;
    // The store's open reads the whole file: a damaged or emptied one is refused
    // here, before the tables are made or changed, and stays as it was.
    auto context = RLManagedObjectContext::contextWithStoreFile(
        pathToStoreFile_, &error, RLManagedObjectContext::FileCheck::Whole);
    if (context && prepareTables(context->connection(), managedObjectModel_, &error)) {
        hasCoordinator_ = true;
        return true;
    }
    hasCoordinator_ = false;
    if (!delegate_
        || !delegate_->managedObjectStoreDidFailToCreatePersistentStoreCoordinatorWithError(
            *this, error))
        assertionFailure(foundation::format(
            "Managed object store failed to create persistent store coordinator: %@", error));
    return false;
}

void RLManagedObjectStore::deletePersistantStoreUsingSeedDatabaseName(
    std::optional<std::string> seedDatabaseName) {
    threadStates().erase(identifier_);
    hasCoordinator_ = false;
    std::error_code failure;
    std::filesystem::remove(pathToStoreFile_, failure);
    if (failure) {
        if (!delegate_
            || !delegate_->managedObjectStoreDidFailToDeletePersistentStore(
                *this, pathToStoreFile_, failure.message()))
            assertionFailure(foundation::format(
                "Managed object store failed to delete persistent store : %@", failure.message()));
    }
    // The write-ahead log and its index belong to the file that went.
    std::filesystem::remove(pathToStoreFile_ + "-wal", failure);
    std::filesystem::remove(pathToStoreFile_ + "-shm", failure);
    if (seedDatabaseName)
        createStoreIfNecessaryUsingSeedDatabase(*seedDatabaseName);
    createPersistentStoreCoordinator();
}

RLManagedObjectContext& RLManagedObjectStore::managedObjectContext() {
    auto& state = threadStates()[identifier_];
    if (!state.context) {
        std::string error;
        state.context = openContext(error);
        // Nothing is written over a file that cannot be opened, nor a store made
        // anew in its place: the thread's fetches and saves fail with the reason.
        if (!state.context)
            state.context = RLManagedObjectContext::contextWithoutStoreFile(error);
        state.context->objectsDidChange
            = [this](RLObjectList const& inserted) { objectsDidChange(inserted); };
        state.context->didSave = [this](RLSaveChanges const& changes) { mergeChanges(changes); };
    }
    return *state.context;
}

base::Ref<RLManagedObjectContext> RLManagedObjectStore::newManagedObjectContext() {
    std::string error;
    auto context = openContext(error);
    if (context)
        context->objectsDidChange
            = [this](RLObjectList const& inserted) { objectsDidChange(inserted); };
    return context;
}

base::Ref<RLManagedObjectContext> RLManagedObjectStore::openContext(std::string& error) {
    // A file the store has opened was read whole then; one it refused (or never
    // opened) is read whole again, and refused again while it is damaged.
    auto context = RLManagedObjectContext::contextWithStoreFile(pathToStoreFile_, &error,
        hasCoordinator_ ? RLManagedObjectContext::FileCheck::Header
                        : RLManagedObjectContext::FileCheck::Whole);
    if (!context)
        foundation::log("Unable to open the store file %@: %@", pathToStoreFile_, error);
    return context;
}

void RLManagedObjectStore::mergeChanges(RLSaveChanges const& changes) {
    if (foundation::Thread::isMainThread())
        return;
    foundation::performOnMainThread([&] { mergeChangesOnMainThread(changes); }, true);
}

void RLManagedObjectStore::mergeChangesOnMainThread(RLSaveChanges const& changes) {
    VERIFY(foundation::Thread::isMainThread());
    auto& context = managedObjectContext();
    context.mergeChangesFromSave(changes);
    // The finder answers from the objects the context holds, which for a cached class
    // are all of them: the rows the other context inserted are read in as well.
    auto const& caches = threadStates()[identifier_].caches;
    for (auto const& objectID : changes.inserted)
        if (caches.contains(objectID.entityName))
            context.objectWithID(objectID);
}

void RLManagedObjectStore::objectsDidChange(RLObjectList const& /*insertedObjects*/) {
    // The finder looks at the inserted objects themselves, by the keys they hold when
    // it is asked (a key is often set after the insert), so an insert needs no entry.
}

std::optional<foundation::URLError> RLManagedObjectStore::save() {
    auto& context = managedObjectContext();
    std::optional<foundation::URLError> error;
    try {
        error = context.save();
    } catch (...) {
        if (delegate_
            && delegate_->managedObjectStoreDidFailToSaveContext(
                *this, context, std::nullopt, std::current_exception()))
            return std::nullopt;
        throw;
    }
    if (!error)
        return std::nullopt;
    if (delegate_)
        delegate_->managedObjectStoreDidFailToSaveContext(*this, context, error, nullptr);
    auto userInfo = base::Dictionary::create();
    userInfo->setObject("error", RLErrorUserInfo(*error));
    foundation::NotificationCenter::defaultCenter().postNotification(
        RLManagedObjectStoreDidFailSaveNotification, this, base::Value(userInfo));
    return error;
}

base::Ref<RLManagedObject> RLManagedObjectStore::objectWithID(RLManagedObjectID const& objectID) {
    return managedObjectContext().objectWithID(objectID);
}

RLObjectList RLManagedObjectStore::objectsWithIDs(std::vector<RLManagedObjectID> const& objectIDs) {
    RLObjectList objects;
    for (auto const& objectID : objectIDs)
        if (auto object = objectWithID(objectID))
            objects.push_back(object);
    return objects;
}

base::Ref<RLManagedObject> RLManagedObjectStore::findOrCreateInstanceOfManagedObject(
    RLObjectClass const& objectClass, base::Value const& primaryKeyValue) {
    if (!objectClass.isKindOf("RLManagedObject") || objectClass.name == "RLManagedObject")
        return nullptr;
    auto& context = managedObjectContext();
    auto& caches = threadStates()[identifier_].caches;
    auto cache = caches.find(objectClass.name);
    if (cache == caches.end()) {
        // Every object of the class is read into the context once, so that the objects
        // it holds are the whole table, as a fetch sees it.
        std::string error;
        auto all = context.executeFetchRequest(RLFetchRequest {objectClass.name}, &error);
        if (all)
            foundation::log("Caching all %d %@ objects to thread local storage", int(all->size()),
                objectClass.name);
        else
            foundation::log("Error: %@", error);
        cache = caches.emplace(objectClass.name, PrimaryKeyCache {}).first;
    }
    auto key = RLPrimaryKeyCacheKey(primaryKeyValue);
    if (!key)
        return nullptr;
    auto& made = cache->second.made;
    // The object a fetch by the key answers: each object is found by the key it holds
    // now, saved or not (a key set anew by its new value only, a deleted object by none).
    if (auto held = context.heldObjectMatching(
            objectClass, RLManagedObject::primaryKeyProperty(objectClass), primaryKeyValue)) {
        made.erase(*key);
        return held;
    }
    // Else the object made for the key, while it holds no key of its own.
    if (auto found = made.find(*key); found != made.end()) {
        auto const& object = found->second;
        if (!object->isDeleted() && object->context() == &context
            && !RLPrimaryKeyCacheKey(object->primaryKeyValue()))
            return object;
        made.erase(found);
    }
    auto object = context.insertNewObject(objectClass);
    made.emplace(*key, object);
    return object;
}

std::optional<RLObjectList> RLManagedObjectStore::objectsForResourcePath(
    std::string const& resourcePath) {
    if (!managedObjectCache_)
        return std::nullopt;
    return RLManagedObject::objectsWithFetchRequests(
        managedObjectCache_->fetchRequestsForResourcePath(resourcePath));
}

}
