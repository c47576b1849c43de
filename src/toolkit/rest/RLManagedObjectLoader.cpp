/*
 * Carries a mapped reply from the worker thread to the main thread by object ID, as each thread
 * has its own context. handleTargetObject records the target's ID before the request goes. On the
 * worker, processLoadModelsInBackground has mapInWorkerContext change that thread's context, saves
 * it, and turns the result into IDs. It then waits while informDelegateOfObjectLoad looks those
 * IDs up on the main thread. Without a store the loader falls back on the base class.
 */
#include <toolkit/rest/RLManagedObjectLoader.hpp>

#include <toolkit/rest/RLClient.hpp>
#include <toolkit/rest/RLError.hpp>
#include <toolkit/rest/RLObjectManager.hpp>

#include <foundation/Format.hpp>
#include <foundation/Perform.hpp>

#include <algorithm>

namespace toolkit::rest {

RLManagedObjectLoader::RLManagedObjectLoader(
    base::Ref<RLURL> URL, RLObjectManager& objectManager, RLRequestDelegate* delegate)
    : RLObjectLoader(std::move(URL), objectManager, delegate)
    , objectStore_(objectManager.objectStore()) {
}

base::Ref<RLObjectLoader> RLManagedObjectLoader::loaderWithResourcePath(
    std::string const& resourcePath, RLObjectManager& objectManager, RLRequestDelegate* delegate) {
    auto const& client = objectManager.client();
    auto loader = base::make<RLManagedObjectLoader>(
        client ? client->URLForResourcePath(resourcePath) : nullptr, objectManager, delegate);
    if (client)
        client->setupRequest(*loader);
    return loader;
}

void RLManagedObjectLoader::registerLoaderClass() {
    RLObjectLoader::registerLoaderClass("RLManagedObjectLoader", &loaderWithResourcePath);
}

// A recorded ID belongs to the previous target, so it is dropped here; handleTargetObject records
// the new one.
void RLManagedObjectLoader::setTargetObject(base::Ref<RLObject> object) {
    RLObjectLoader::setTargetObject(std::move(object));
    targetObjectID_.reset();
}

void RLManagedObjectLoader::handleTargetObject() {
    if (auto* managed = dynamic_cast<RLManagedObject*>(targetObject().get());
        managed && objectStore_) {
        objectStore_->save();
        if (!managed->objectID().isTemporaryID())
            targetObjectID_ = managed->objectID();
    }
    RLObjectLoader::handleTargetObject();
}

// Needs a store, which the caller has checked. Inserts, changes and deletions made here stay
// pending until the caller saves.
RLObjectList RLManagedObjectLoader::mapInWorkerContext(RLResponse const& response) {
    auto& mapper = objectMapper();
    auto body = response.bodyAsString();
    // The target set on the loader belongs to another thread's context, so the worker maps into
    // its own instance, found by ID. If the row is gone, the reply is dropped and the result is
    // empty.
    if (targetObject() && targetObjectID_) {
        auto target = objectStore_->objectWithID(*targetObjectID_);
        if (!target)
            return {};
        if (isDELETE()) {
            objectStore_->managedObjectContext().deleteObject(*target);
            return {};
        }
        mapper.mapObject(*target, body, keyPath());
        return {target};
    }
    if (targetObject()) {
        mapper.mapObject(*targetObject(), body, keyPath());
        return {targetObject()};
    }
    auto result = mapper.mapFromString(body, objectClass(), keyPath());
    RLObjectList objects;
    if (auto* list = std::get_if<RLObjectList>(&result))
        objects = std::move(*list);
    else if (auto* single = std::get_if<base::Ref<RLObject>>(&result))
        objects = {std::move(*single)};
    // Reached only without a target. If the cache names objects A, B and C for the path and the
    // reply mapped to A and C, B is deleted. The comparison relies on a context handing out one
    // instance per row. A lookup that yields nothing deletes nothing.
    if (objectStore_->managedObjectCache() && URL() && URL()->resourcePath()) {
        auto& context = objectStore_->managedObjectContext();
        for (auto const& cached : objectStore_->objectsForResourcePath(*URL()->resourcePath())
                                      .value_or(RLObjectList {})) {
            auto* managed = dynamic_cast<RLManagedObject*>(cached.get());
            if (managed && std::find(objects.begin(), objects.end(), cached) == objects.end())
                context.deleteObject(*managed);
        }
    }
    return objects;
}

void RLManagedObjectLoader::processLoadModelsInBackground(RLResponse& response) {
    if (!objectStore_) {
        RLObjectLoader::processLoadModelsInBackground(response);
        return;
    }
    RLObjectList objects;
    std::optional<foundation::URLError> error;
    // Tells the two failures apart: an error with mapped still false came from reading the reply,
    // one with mapped true from the save.
    bool mapped = false;
    try {
        objects = mapInWorkerContext(response);
        mapped = true;
        error = objectStore_->save();
    } catch (std::exception const& failure) {
        foundation::log(
            "[RestLink] RLObjectLoader: Failed to map the reply of %@: %@", URL(), failure.what());
        error = foundation::URLError::withDomain(
            RLErrorDomain, RLObjectLoaderRemoteSystemError, failure.what());
        objects.clear();
    }
    // Two lists of equal length keep the reply's order. A stored object followed by a plain one
    // gives resultIDs_ {ID, none} and others {null, plain}.
    resultIDs_.clear();
    RLObjectList others;
    for (auto const& object : objects) {
        auto* managed = dynamic_cast<RLManagedObject*>(object.get());
        if (managed && !managed->objectID().isTemporaryID()) {
            resultIDs_.push_back(managed->objectID());
            others.push_back(nullptr);
        } else {
            resultIDs_.push_back(std::nullopt);
            others.push_back(object);
        }
    }
    // The worker's own objects stay on the worker; the main thread gets IDs.
    objects.clear();
    // The closing true makes the worker wait. The block captures error, mapped and others by
    // reference, so this frame must outlive it.
    foundation::performOnMainThread(
        [&] {
            if (error && mapped)
                informDelegateOfSaveError(*error);
            else if (error)
                informDelegateOfObjectLoadError(*error);
            else
                informDelegateOfObjectLoad(others);
        },
        true);
}

// Undoes the split by position: an ID is looked up in this thread's context, any other entry is
// passed on as it is. Objects no longer found are left out, so the delegate may get fewer than
// were mapped.
void RLManagedObjectLoader::informDelegateOfObjectLoad(RLObjectList const& objects) {
    RLObjectList delivered;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (i < resultIDs_.size() && resultIDs_[i]) {
            if (auto object = objectStore_->objectWithID(*resultIDs_[i]))
                delivered.push_back(object);
        } else if (objects[i]) {
            delivered.push_back(objects[i]);
        }
    }
    resultIDs_.clear();
    RLObjectLoader::informDelegateOfObjectLoad(delivered);
}

}
