/*
 * Sets up a client, mapper and router for one base URL and makes the loaders that use them.
 * Requests for paths and for model objects both pass through objectLoaderWithResourcePath, which
 * picks the loader class; the caller then sets the method, class and target before send. Calls for
 * a model object first ask the router for its path and parameters. Separately, the manager turns
 * reachability reports into an online state and a notification of its own.
 */
#include <toolkit/rest/RLObjectManager.hpp>

#include <base/SharedInstance.hpp>
#include <toolkit/rest/RLReachabilityObserver.hpp>

#include <base/Verify.hpp>

namespace toolkit::rest {

base::Ref<RLObjectManager> RLObjectManager::sharedManager() {
    return base::SharedInstance<RLObjectManager>::current();
}

void RLObjectManager::setSharedManager(base::Ref<RLObjectManager> manager) {
    base::SharedInstance<RLObjectManager>::install(std::move(manager));
}

base::Ref<RLObjectManager> RLObjectManager::objectManagerWithBaseURL(std::string baseURL) {
    return objectManagerWithBaseURL(
        std::move(baseURL), RLObjectMapper::create(), RLDynamicRouter::create());
}

base::Ref<RLObjectManager> RLObjectManager::objectManagerWithBaseURL(
    std::string baseURL, base::Ref<RLObjectMapper> mapper, base::Ref<RLRouter> router) {
    auto manager
        = base::make<RLObjectManager>(std::move(baseURL), std::move(mapper), std::move(router));
    if (!sharedManager())
        setSharedManager(manager);
    return manager;
}

RLObjectManager::RLObjectManager(
    std::string baseURL, base::Ref<RLObjectMapper> mapper, base::Ref<RLRouter> router)
    : client_(RLClient::clientWithBaseURL(std::move(baseURL)))
    , mapper_(std::move(mapper))
    , router_(std::move(router)) {
    // The check must precede setFormat, which dereferences the mapper. Although format_ already
    // starts at 1, the call is needed to pass that format to the mapper and to set the client's
    // header.
    VERIFY(mapper_);
    setFormat(1);
    // The handler captures a plain pointer, so the observation does not keep the manager alive.
    // The reference taken inside covers the case where an observer of the mode notification
    // releases the manager during the call.
    reachabilityObservation_ = foundation::NotificationCenter::defaultCenter().observe(
        RLReachabilityStateChangedNotification, [this](auto const&) {
            base::Ref<RLObjectManager> keep(this);
            reachabilityChanged();
        });
}

RLObjectManager::~RLObjectManager() {
    // The handler holds a plain pointer to this manager, so it must be gone before the members are
    // destroyed.
    reachabilityObservation_.cancel();
}

// The state is stored before the notification goes out, so a handler that calls isOnline sees the
// new value. With no client the observer is null, online is false, and the manager becomes
// Disconnected and posts the offline notification.
void RLObjectManager::reachabilityChanged() {
    auto const& observer = client_ ? client_->baseURLReachabilityObserver() : nullptr;
    bool online = observer && observer->isNetworkReachable();
    onlineState_
        = online ? RLObjectManagerOnlineStateConnected : RLObjectManagerOnlineStateDisconnected;
    foundation::NotificationCenter::defaultCenter().postNotification(
        online ? RLDidEnterOnlineModeNotification : RLDidEnterOfflineModeNotification, this);
}

// The mapper takes the format even when there is no client. The header goes to the client held at
// the time of this call.
void RLObjectManager::setFormat(std::int32_t format) {
    format_ = format;
    mapper_->setFormat(format);
    if (!client_)
        return;
    if (format == 1)
        client_->setValue("application/json", "Accept");
    else if (format == 0)
        client_->setValue("application/xml", "Accept");
}

void RLObjectManager::registerClass(
    RLObjectClass const& objectClass, std::string const& elementName) {
    mapper_->registerClass(objectClass, elementName);
}

base::Ref<RLObjectLoader> RLObjectManager::objectLoaderWithResourcePath(
    std::string const& resourcePath, RLRequestDelegate* delegate) {
    if (objectStore_) {
        // The lookup can fail even with a store set, when no such class is registered; the plain
        // loader below is then used.
        if (auto managedLoader = RLObjectLoader::loaderClassNamed("RLManagedObjectLoader"))
            return (*managedLoader)(resourcePath, *this, delegate);
    }
    return RLObjectLoader::loaderWithResourcePath(resourcePath, *this, delegate);
}

base::Ref<RLObjectLoader> RLObjectManager::loadObjectsAtResourcePath(
    std::string const& resourcePath, RLRequestDelegate* delegate) {
    auto loader = objectLoaderWithResourcePath(resourcePath, delegate);
    loader->setMethod(RLRequest::GET);
    loader->send();
    return loader;
}

base::Ref<RLObjectLoader> RLObjectManager::loadObjectsAtResourcePath(
    std::string const& resourcePath, base::Dictionary const& queryParams,
    RLRequestDelegate* delegate) {
    return loadObjectsAtResourcePath(
        RLResourcePathWithQueryParams(resourcePath, queryParams), delegate);
}

base::Ref<RLObjectLoader> RLObjectManager::loadObjectsAtResourcePath(
    std::string const& resourcePath, RLObjectClass const& objectClass,
    RLRequestDelegate* delegate) {
    auto loader = objectLoaderWithResourcePath(resourcePath, delegate);
    loader->setMethod(RLRequest::GET);
    // The loader keeps this pointer and reads it when the reply is mapped, so the class
    // description must outlive the loader.
    loader->setObjectClass(&objectClass);
    loader->send();
    return loader;
}

base::Ref<RLObjectLoader> RLObjectManager::loadObjectsAtResourcePath(
    std::string const& resourcePath, base::Dictionary const& queryParams,
    RLObjectClass const& objectClass, RLRequestDelegate* delegate) {
    return loadObjectsAtResourcePath(
        RLResourcePathWithQueryParams(resourcePath, queryParams), objectClass, delegate);
}

base::Ref<RLObjectLoader> RLObjectManager::loadObjectsAtResourcePathAsPost(
    std::string const& resourcePath, RLObjectClass const& objectClass,
    RLRequestDelegate* delegate) {
    auto loader = objectLoaderWithResourcePath(resourcePath, delegate);
    loader->setMethod(RLRequest::POST);
    loader->setObjectClass(&objectClass);
    loader->send();
    return loader;
}

// The router is asked twice with the same method, so path and parameters belong together:
// putObject gives the PUT path and the PUT serialization. The loader holds a reference to the
// object, which keeps it alive while the request runs, and a mapped reply is written back into
// that same object.
base::Ref<RLObjectLoader> RLObjectManager::objectLoaderForObject(
    RLObject& object, std::int32_t method, RLRequestDelegate* delegate) {
    // A router can be absent, as setRouter accepts null; loading by path works without one.
    VERIFY_MSG(router_, "an object loader for an object needs a router");
    auto loader
        = objectLoaderWithResourcePath(router_->resourcePathForObject(object, method), delegate);
    loader->setMethod(method);
    loader->setParams(router_->serializationForObject(object, method));
    loader->setTargetObject(base::Ref<RLObject>(&object));
    loader->setObjectClass(&object.objectClass());
    return loader;
}

base::Ref<RLObjectLoader> RLObjectManager::sendObjectLoader(
    RLObject& object, std::int32_t method, RLRequestDelegate* delegate) {
    auto loader = objectLoaderForObject(object, method, delegate);
    loader->send();
    return loader;
}

base::Ref<RLObjectLoader> RLObjectManager::getObject(
    RLObject& object, RLRequestDelegate* delegate) {
    return sendObjectLoader(object, RLRequest::GET, delegate);
}

base::Ref<RLObjectLoader> RLObjectManager::postObject(
    RLObject& object, RLRequestDelegate* delegate) {
    return sendObjectLoader(object, RLRequest::POST, delegate);
}

base::Ref<RLObjectLoader> RLObjectManager::putObject(
    RLObject& object, RLRequestDelegate* delegate) {
    return sendObjectLoader(object, RLRequest::PUT, delegate);
}

// The object is the target here too, so a reply body in the mapper's format is mapped into it as
// for the other methods.
base::Ref<RLObjectLoader> RLObjectManager::deleteObject(
    RLObject& object, RLRequestDelegate* delegate) {
    return sendObjectLoader(object, RLRequest::DELETE, delegate);
}

}
