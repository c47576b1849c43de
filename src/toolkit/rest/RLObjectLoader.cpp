/*
 * Carries a REST request through to its end and turns the reply body into model objects. A
 * finished load is first checked for failures and error replies; a successful one in the mapper's
 * format goes to a worker thread, which maps it and then waits while the main thread delivers the
 * result. The ways out meet in responseProcessingSuccessful, which clears the loading state and
 * posts the closing notification, so a new path must reach it exactly once. A separate
 * mutex-guarded table maps names to factories for other loader classes.
 */
#include <toolkit/rest/RLObjectLoader.hpp>

#include <toolkit/rest/RLClient.hpp>
#include <toolkit/rest/RLError.hpp>
#include <toolkit/rest/RLObjectManager.hpp>
#include <toolkit/rest/RLObjectMapper.hpp>

#include <foundation/Format.hpp>
#include <foundation/NotificationCenter.hpp>
#include <foundation/Perform.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Thread.hpp>

#include <base/Exception.hpp>

#include <map>
#include <mutex>
#include <type_traits>
#include <variant>

namespace toolkit::rest {

namespace {

struct LoaderClasses {
    std::mutex mutex;
    std::map<std::string, RLObjectLoader::Factory, std::less<>> factories;
};

// The table is built on the first call, so a loader class can register itself during static
// initialisation, whatever order the source files are initialised in.
LoaderClasses& loaderClasses() {
    static LoaderClasses classes;
    return classes;
}

}

void RLObjectLoader::registerLoaderClass(std::string const& name, Factory factory) {
    auto& classes = loaderClasses();
    std::lock_guard lock(classes.mutex);
    if (factory)
        classes.factories[name] = std::move(factory);
    else
        classes.factories.erase(name);
}

std::optional<RLObjectLoader::Factory> RLObjectLoader::loaderClassNamed(std::string_view name) {
    auto& classes = loaderClasses();
    std::lock_guard lock(classes.mutex);
    auto found = classes.factories.find(name);
    if (found == classes.factories.end())
        return std::nullopt;
    // The factory is copied out under the lock and called after it is released, so it may use this
    // table itself without deadlock.
    return found->second;
}

RLObjectLoader::RLObjectLoader(
    base::Ref<RLURL> URL, RLObjectManager& objectManager, RLRequestDelegate* delegate)
    : RLRequest(std::move(URL), delegate)
    , objectManager_(&objectManager)
    , objectMapper_(&objectManager.mapper()) {
}

base::Ref<RLObjectLoader> RLObjectLoader::loaderWithResourcePath(
    std::string const& resourcePath, RLObjectManager& objectManager, RLRequestDelegate* delegate) {
    auto const& client = objectManager.client();
    // Without a client the loader is still made, but with a null URL and none of the client's
    // request setup.
    auto loader = base::make<RLObjectLoader>(
        client ? client->URLForResourcePath(resourcePath) : nullptr, objectManager, delegate);
    if (client)
        client->setupRequest(*loader);
    return loader;
}

RLObjectLoader::~RLObjectLoader() {
    objectManager_ = nullptr;
}

RLObjectManager* RLObjectLoader::objectManager() const {
    return objectManager_.get();
}

base::Ref<RLClient> RLObjectLoader::client() const {
    auto* manager = objectManager_.get();
    return manager ? manager->client() : nullptr;
}

RLObjectLoaderDelegate* RLObjectLoader::objectLoaderDelegate() const {
    return dynamic_cast<RLObjectLoaderDelegate*>(delegate());
}

void RLObjectLoader::handleTargetObject() {
    if (targetObject_)
        targetObject_->willSendWithObjectLoader(*this);
}

void RLObjectLoader::prepareURLRequest() {
    handleTargetObject();
    RLRequest::prepareURLRequest();
}

void RLObjectLoader::didFinishLoad(RLResponse& response) {
    // The callbacks below may drop the last outside reference to the loader or the response, so
    // both are held until this call returns.
    base::Ref<RLObjectLoader> keep(this);
    base::Ref<RLResponse> keepResponse(&response);
    endConnection();
    if (auto* requestDelegate = delegate())
        requestDelegate->requestDidLoadResponse(*this, response);
    // True means the delegate has been told and the loader has ended; going on would end it twice.
    if (encounteredErrorWhileProcessingRequest(response))
        return;
    auto format = objectMapper().format();
    // The reply must be in the format the mapper is set to. With format 1 a successful JSON reply
    // is mapped, while a successful XML one gives false here and ends as unexpected below. Other
    // format codes match nothing.
    bool payloadMatches = (format == 0 && response.isXML()) || (format == 1 && response.isJSON());
    if (response.isSuccessful() && payloadMatches) {
        // The worker gets copies of the references, so the loader outlives this call and is still
        // held here if no thread starts. The lambda is mutable because it moves them out at its
        // end.
        bool started = foundation::Thread::detach([loader = keep, reply = keepResponse]() mutable {
            loader->processLoadModelsInBackground(*reply);
            // The worker's references are let go on the main thread, where the
            // loader and its response live.
            foundation::RunLoop::main().perform(
                [held = std::move(loader), heldReply = std::move(reply)] {});
        });
        // With no worker running, nothing else would end the loader.
        if (!started) {
            informDelegateOfObjectLoadError(foundation::URLError::withDomain(RLErrorDomain,
                RLObjectLoaderRemoteSystemError, "No thread could be started to map the reply."));
        }
        return;
    }
    foundation::log("Encountered unexpected response code: %d (MIME Type: %@)",
        response.statusCode(), response.MIMEType());
    if (auto* loaderDelegate = objectLoaderDelegate())
        loaderDelegate->objectLoaderDidLoadUnexpectedResponse(*this);
    responseProcessingSuccessful(false, std::nullopt);
}

// A failed load is tested first, as it brings its own error and needs no body to be read. A reply
// that is no error returns false with nobody told and no state changed, so the caller can go on to
// map it.
bool RLObjectLoader::encounteredErrorWhileProcessingRequest(RLResponse& response) {
    if (response.isFailure()) {
        auto error = *response.failureError();
        if (auto* loaderDelegate = objectLoaderDelegate())
            loaderDelegate->objectLoaderDidFailWithError(*this, error);
        responseProcessingSuccessful(false, error);
        return true;
    }
    if (!response.isError())
        return false;
    if (response.isJSON()) {
        foundation::URLError error;
        try {
            error = objectMapper().parseErrorFromString(response.bodyAsString());
        } catch (std::exception const& failure) {
            // A mapper without a parser for its format cannot read the messages; the
            // reply is still an error, described by the failure.
            error = foundation::URLError::withDomain(
                RLErrorDomain, RLObjectLoaderRemoteSystemError, failure.what());
        }
        if (auto* loaderDelegate = objectLoaderDelegate())
            loaderDelegate->objectLoaderDidFailWithError(*this, error);
        responseProcessingSuccessful(false, error);
    } else {
        if (response.isServiceUnavailable()) {
            foundation::NotificationCenter::defaultCenter().postNotification(
                RLServiceDidBecomeUnavailableNotification, this);
        }
        if (auto* loaderDelegate = objectLoaderDelegate())
            loaderDelegate->objectLoaderDidLoadUnexpectedResponse(*this);
        responseProcessingSuccessful(false, std::nullopt);
    }
    return true;
}

RLObjectList RLObjectLoader::mapObjectsFromResponse(RLResponse const& response) {
    auto& mapper = objectMapper();
    auto body = response.bodyAsString();
    // A target object takes precedence: the mapper writes the reply into that same instance and
    // objectClass_ is not consulted.
    if (targetObject_) {
        mapper.mapObject(*targetObject_, body, keyPath_);
        return {targetObject_};
    }
    auto result = mapper.mapFromString(body, objectClass_, keyPath_);
    return std::visit(
        [](auto&& mapped) -> RLObjectList {
            using Mapped = std::decay_t<decltype(mapped)>;
            // A payload that maps to nothing gives an empty list.
            if constexpr (std::is_same_v<Mapped, std::monostate>)
                return {};
            else if constexpr (std::is_same_v<Mapped, base::Ref<RLObject>>)
                return {std::move(mapped)};
            else
                return std::move(mapped);
        },
        std::move(result));
}

void RLObjectLoader::processLoadModelsInBackground(RLResponse& response) {
    // One of these is set after the try block: objects when mapping returned, error when it threw.
    // An empty list still counts as objects, so a reply that maps to nothing ends as a success.
    std::optional<RLObjectList> objects;
    std::optional<foundation::URLError> error;
    try {
        objects = mapObjectsFromResponse(response);
    } catch (std::exception const& failure) {
        // A payload the mapper cannot take ends this load with an error, never the
        // process.
        foundation::log(
            "[RestLink] RLObjectLoader: Failed to map the reply of %@: %@", URL(), failure.what());
        error = foundation::URLError::withDomain(
            RLErrorDomain, RLObjectLoaderRemoteSystemError, failure.what());
    }
    // The final true makes the worker wait. The lambda captures locals by reference, and without
    // the wait the main thread could read them after this function had returned.
    foundation::performOnMainThread(
        [&] {
            if (objects)
                informDelegateOfObjectLoad(*objects);
            else
                informDelegateOfObjectLoadError(*error);
        },
        true);
}

void RLObjectLoader::informDelegateOfObjectLoad(RLObjectList const& objects) {
    base::Ref<RLObjectLoader> keep(this);
    if (auto* loaderDelegate = objectLoaderDelegate())
        loaderDelegate->objectLoaderDidLoadObjects(*this, objects);
    responseProcessingSuccessful(true, std::nullopt);
}

void RLObjectLoader::informDelegateOfObjectLoadError(foundation::URLError const& error) {
    base::Ref<RLObjectLoader> keep(this);
    if (auto* loaderDelegate = objectLoaderDelegate())
        loaderDelegate->objectLoaderDidFailWithError(*this, error);
    responseProcessingSuccessful(false, error);
}

// The delegate gets a new error built from the description alone, so the original's user info is
// logged here before it is dropped.
void RLObjectLoader::informDelegateOfSaveError(foundation::URLError const& savingError) {
    foundation::log("[RestLink] RLObjectLoader: Error saving managed object context: error=%@ "
                    "userInfo=%@",
        savingError.localizedDescription, RLErrorUserInfo(savingError));
    informDelegateOfObjectLoadError(foundation::URLError::withDomain(
        RLErrorDomain, RLObjectLoaderRemoteSystemError, savingError.localizedDescription));
}

// The flags change before the notification is posted, so an observer that queries the loader sees
// its final state. Observers may also release the loader, which is why it holds itself. A missing
// error, as after an unexpected response, gives an empty user info.
void RLObjectLoader::responseProcessingSuccessful(
    bool successful, std::optional<foundation::URLError> const& error) {
    base::Ref<RLObjectLoader> keep(this);
    setLoading(false);
    auto& center = foundation::NotificationCenter::defaultCenter();
    if (successful) {
        setLoaded(true);
        center.postNotification(RLResponseReceivedNotification, response().get());
    } else {
        // The same user info as a failed request's, which the queue reads.
        center.postNotification(RLRequestFailedWithErrorNotification, this,
            error ? RLErrorUserInfo(*error) : base::Value());
    }
}

// A delegate of the loader's own kind hears of the failure twice, first through the request
// callback and then through the loader's. It is looked up again for the second call.
void RLObjectLoader::didFailLoadWithError(foundation::URLError const& error) {
    base::Ref<RLObjectLoader> keep(this);
    endConnection();
    if (auto* requestDelegate = delegate())
        requestDelegate->requestDidFailLoadWithError(*this, error);
    if (auto* loaderDelegate = objectLoaderDelegate())
        loaderDelegate->objectLoaderDidFailWithError(*this, error);
    responseProcessingSuccessful(false, error);
}

}
