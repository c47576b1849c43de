/*
 * Turns resource paths into requests that carry the client's headers and credentials. The get,
 * post, put and deleteResource methods all pass through load, which has requestWithResourcePath
 * make and set up the request, then adds method and body and sends it. Apart from that, the client
 * listens for the service-unavailable notification for as long as it lives. The free functions at
 * the end fill in paths and show the alert.
 */
#include <toolkit/rest/RLClient.hpp>

#include <base/SharedInstance.hpp>
#include <toolkit/rest/RLApplication.hpp>
#include <toolkit/rest/RLRequestQueue.hpp>

#include <foundation/Format.hpp>
#include <foundation/URLParts.hpp>

#include <utility>
#include <vector>

namespace toolkit::rest {

base::Ref<RLClient> RLClient::sharedClient() {
    return base::SharedInstance<RLClient>::current();
}

void RLClient::setSharedClient(base::Ref<RLClient> client) {
    base::SharedInstance<RLClient>::install(std::move(client));
}

base::Ref<RLClient> RLClient::create() {
    return base::make<RLClient>();
}

base::Ref<RLClient> RLClient::clientWithBaseURL(std::string baseURL) {
    auto client = create();
    client->setBaseURL(std::move(baseURL));
    // Later clients leave the shared one in place.
    if (!sharedClient())
        setSharedClient(client);
    return client;
}

base::Ref<RLClient> RLClient::clientWithBaseURL(
    std::string baseURL, std::string username, std::string password) {
    // The client may already be the shared one when its credentials are set below.
    auto client = clientWithBaseURL(std::move(baseURL));
    client->setUsername(std::move(username));
    client->setPassword(std::move(password));
    return client;
}

RLClient::RLClient()
    : HTTPHeaders_(base::Dictionary::create()) {
    // The handler holds a bare this and does not keep the client alive, so the observation must
    // not outlive it.
    unavailableObservation_ = foundation::NotificationCenter::defaultCenter().observe(
        RLServiceDidBecomeUnavailableNotification,
        [this](auto const&) { serviceDidBecomeUnavailableNotification(); });
}

RLClient::~RLClient() {
    // Ends the observation before the members that the handler reads are destroyed.
    unavailableObservation_.cancel();
}

void RLClient::setBaseURL(std::optional<std::string> baseURL) {
    // Dropped first, so that a missing or unparsable URL does not leave the client watching the
    // old host.
    baseURLReachabilityObserver_ = nullptr;
    baseURL_ = std::move(baseURL);
    if (!baseURL_)
        return;
    if (auto parts = foundation::URLParts::parse(*baseURL_))
        baseURLReachabilityObserver_
            = RLReachabilityObserver::reachabilityObserverWithHostName(parts->host);
}

bool RLClient::isNetworkAvailable() const {
    // The fallback observer is held only by this local reference, so it is made anew on each call
    // while the base host has none. If no observer can be had, the network counts as unavailable.
    auto observer = baseURLReachabilityObserver_;
    if (!observer)
        observer = RLReachabilityObserver::reachabilityObserverWithHostName("0.0.0.0");
    return observer && observer->isNetworkReachable();
}

void RLClient::setValue(std::string value, std::string const& field) {
    HTTPHeaders_->setObject(field, std::move(value));
}

base::Ref<RLURL> RLClient::URLForResourcePath(std::string const& resourcePath) const {
    if (!baseURL_)
        return nullptr;
    return RLURL::URLWithBaseURLString(*baseURL_, resourcePath);
}

std::string RLClient::URLPathForResourcePath(std::string const& resourcePath) const {
    auto url = URLForResourcePath(resourcePath);
    // A null URL becomes an empty string, so callers must test for empty rather than for a missing
    // value.
    return url ? url->absoluteString() : std::string();
}

base::Ref<RLURL> RLClient::URLForResourcePath(
    std::string const& path, base::Dictionary const& queryParams) const {
    return URLForResourcePath(resourcePath(path, queryParams));
}

std::string RLClient::resourcePath(std::string const& path, base::Dictionary const& queryParams) {
    // The "?" is added whatever the dictionary holds, so path should come without a query of its
    // own.
    return path + "?" + URLEncodedString(queryParams);
}

// Passes on the header dictionary itself, not a copy, which is why later header changes can still
// reach a request.
void RLClient::setupRequest(RLRequest& request) const {
    request.setAdditionalHTTPHeaders(HTTPHeaders_);
    request.setUsername(username_);
    request.setPassword(password_);
}

base::Ref<RLRequest> RLClient::requestWithResourcePath(
    std::string const& resourcePath, RLRequestDelegate* delegate) const {
    // Without a base URL the request is made with a null URL; the missing address is not reported
    // here.
    auto request = RLRequest::requestWithURL(URLForResourcePath(resourcePath), delegate);
    setupRequest(*request);
    return request;
}

base::Ref<RLRequest> RLClient::load(std::string const& resourcePath, std::int32_t method,
    base::Ref<RLRequestSerializable> params, RLRequestDelegate* delegate) const {
    auto request = requestWithResourcePath(resourcePath, delegate);
    request->setMethod(method);
    request->setParams(std::move(params));
    // Sending comes last because method and body must be in place by then. The request is returned
    // so that the caller can hold on to it.
    request->send();
    return request;
}

base::Ref<RLRequest> RLClient::get(
    std::string const& resourcePath, RLRequestDelegate* delegate) const {
    return load(resourcePath, RLRequest::GET, nullptr, delegate);
}

// The parameters travel in the URL's query; the request has no body.
base::Ref<RLRequest> RLClient::get(std::string const& path, base::Dictionary const& queryParams,
    RLRequestDelegate* delegate) const {
    return load(resourcePath(path, queryParams), RLRequest::GET, nullptr, delegate);
}

base::Ref<RLRequest> RLClient::post(std::string const& resourcePath,
    base::Ref<RLRequestSerializable> params, RLRequestDelegate* delegate) const {
    return load(resourcePath, RLRequest::POST, std::move(params), delegate);
}

base::Ref<RLRequest> RLClient::put(std::string const& resourcePath,
    base::Ref<RLRequestSerializable> params, RLRequestDelegate* delegate) const {
    return load(resourcePath, RLRequest::PUT, std::move(params), delegate);
}

base::Ref<RLRequest> RLClient::deleteResource(
    std::string const& resourcePath, RLRequestDelegate* delegate) const {
    return load(resourcePath, RLRequest::DELETE, nullptr, delegate);
}

void RLClient::serviceDidBecomeUnavailableNotification() {
    if (serviceUnavailableAlertEnabled_)
        RLShowAlert(serviceUnavailableAlertMessage_, serviceUnavailableAlertTitle_);
}

// Works in two passes: the first collects placeholders and their values from the untouched path,
// the second replaces them in a copy. With id 7, "/users/(id)" has its parentheses at 7 and 10, so
// the key path is the 10 - 7 - 1 = 2 characters "id", and the result is "/users/7".
std::string RLResourcePathWithObject(std::string const& path,
    std::function<base::Value(std::string const&)> const& valueForKeyPath) {
    std::vector<std::pair<std::string, std::string>> replacements;
    std::size_t at = 0;
    while ((at = path.find('(', at)) != std::string::npos) {
        auto close = path.find(')', at + 1);
        auto keyPath
            = path.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1);
        replacements.emplace_back(
            "(" + keyPath + ")", foundation::format("%@", valueForKeyPath(keyPath)));
        // An unclosed "(" took the rest of the path as its key path, and valueForKeyPath was asked
        // for it, but the placeholder built with a ")" does not match that open tail.
        if (close == std::string::npos)
            break;
        at = close + 1;
    }
    if (replacements.empty())
        return path;
    std::string result = path;
    for (auto const& [placeholder, value] : replacements) {
        std::size_t from = 0;
        while ((from = result.find(placeholder, from)) != std::string::npos) {
            result.replace(from, placeholder.size(), value);
            // Skips the inserted text; otherwise a value containing its own placeholder would be
            // replaced without end.
            from += value.size();
        }
    }
    return result;
}

std::string RLResourcePathWithObject(std::string const& path, RLObject const& object) {
    // The lambda refers to object without keeping it, which is enough because it is called only
    // during this call.
    return RLResourcePathWithObject(
        path, [&](std::string const& keyPath) { return object.valueForKey(keyPath); });
}

std::string RLResourcePathWithQueryParams(
    std::string const& path, base::Dictionary const& queryParams) {
    return path + "?" + URLEncodedString(queryParams);
}

// Takes the message first, while showAlert takes the title first. With no application installed,
// the text goes to the log.
void RLShowAlert(std::string const& message, std::string const& title) {
    if (auto* application = RLApplication::shared())
        application->showAlert(title, message, "OK");
    else
        foundation::log("%@: %@", title, message);
}

}
