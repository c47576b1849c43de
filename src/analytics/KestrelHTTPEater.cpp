/*
 * Sends an HTTP request and turns the outcome into a KestrelHTTPResponse. The get and post
 * overloads fill in defaults and end in sendMethod, which builds the request with makeRequest and
 * then takes one of two paths. The ordinary path runs the caller's run loop until the connection's
 * delegate is done or the wait is over, then hands the delegate's answer to the response. The
 * web-view path starts a load on the main thread and answers null. The query and URL builders keep
 * no state and stand apart from the sending.
 */
#include <analytics/KestrelHTTPEater.hpp>

#include <analytics/KestrelConnectionDelegate.hpp>
#include <analytics/KestrelUtil.hpp>
#include <base/SharedValue.hpp>

#include <ui/WebView.hpp>

#include <foundation/Format.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Strings.hpp>
#include <foundation/Thread.hpp>
#include <foundation/URLConnection.hpp>
#include <foundation/URLRequest.hpp>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace analytics {

namespace {

// The longest whole wait, as a multiple of the idle time-out the caller gives.
constexpr double wholeWaitFactor = 3;

foundation::URLRequest makeRequest(std::string const& method, std::string const& url,
    base::Bytes const& body, foundation::HTTPHeaderFields const& headerFields,
    int timeoutInterval) {
    // This interval is the request's own time-out in seconds; the bound on the whole wait is
    // applied separately in sendMethod.
    auto request = foundation::URLRequest::requestWithURL(url,
        foundation::URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData,
        double(timeoutInterval));
    request.setAllHTTPHeaderFields(headerFields);
    request.setHTTPMethod(method);
    // A request without content, such as every get, is left without a body instead of being given
    // an empty one.
    if (!body.empty())
        request.setHTTPBody(body);
    request.setHTTPShouldHandleCookies(false);
    return request;
}

// Web views that load on behalf of the client stay alive until their page is in (or
// the shared instances' reset lets go of them).
struct LoadingTag;
using LoadingWebViews = base::SharedValue<std::vector<base::Ref<ui::WebView>>, LoadingTag>;

// Both callers run this on the main thread, so the list of views is changed from one thread here.
void loadInWebView(foundation::URLRequest request) {
    auto& views = LoadingWebViews::edit();
    // Nothing removes a view at the moment its page finishes; the sweep comes with the next load,
    // so a finished view can linger until then.
    std::erase_if(views, [](base::Ref<ui::WebView> const& view) { return !view->isLoading(); });
    auto view = ui::WebView::create({{10, 10}, {10, 10}});
    view->loadRequest(std::move(request));
    if (view->isLoading())
        views.push_back(std::move(view));
}

}

base::Ref<KestrelHTTPResponse> KestrelHTTPEater::get(std::string const& url) {
    return get(url, {});
}

base::Ref<KestrelHTTPResponse> KestrelHTTPEater::get(
    std::string const& url, foundation::HTTPHeaderFields const& headerFields) {
    return sendMethod("GET", url, {}, headerFields, defaultTimeout, false);
}

base::Ref<KestrelHTTPResponse> KestrelHTTPEater::post(
    std::string const& url, base::Bytes const& body) {
    return post(url, body, {});
}

base::Ref<KestrelHTTPResponse> KestrelHTTPEater::post(std::string const& url,
    base::Bytes const& body, foundation::HTTPHeaderFields const& headerFields) {
    return sendMethod("POST", url, body, headerFields, defaultTimeout, false);
}

base::Ref<KestrelHTTPResponse> KestrelHTTPEater::sendMethod(std::string const& method,
    std::string const& url, base::Bytes const& body,
    foundation::HTTPHeaderFields const& headerFields, int timeoutInterval, bool useWebView) {
    KestrelUtil::debugLog("KestrelAnalytics: %@: %@", method, url);
    // Zero or a negative interval falls back to the default, so the waits below are always
    // positive: 0 gives 20 seconds of silence and 60 for the whole wait, while 5 gives 5 and 15.
    int timeout = timeoutInterval > 0 ? timeoutInterval : defaultTimeout;
    auto request = makeRequest(method, url, body, headerFields, timeout);

    if (useWebView) {
        // Waiting here on the main thread would block the very thread that has to run the queued
        // block, so the load is started directly.
        if (foundation::Thread::isMainThread()) {
            loadInWebView(std::move(request));
            return nullptr;
        }
        // Handed to the main thread; the wait ends when the load has been started
        // there, or after the time-out when the main thread is busy.
        struct HandOver {
            std::mutex mutex;
            std::condition_variable started;
            bool done {false};
        };
        // Shared by the caller and the queued block, because the wait can time out and this frame
        // can be gone before the block runs. The block's own reference keeps the mutex and the
        // condition valid.
        auto handOver = std::make_shared<HandOver>();
        // The request is captured by value for the same reason. After a time-out the block stays
        // queued, so the page may still load once the main thread gets to it.
        foundation::RunLoop::main().perform([handOver, request] {
            loadInWebView(request);
            // The lock is taken after the load has started, so done never becomes true early;
            // setting it under the mutex keeps the waiter from missing the notification.
            std::lock_guard lock(handOver->mutex);
            handOver->done = true;
            handOver->started.notify_all();
        });
        std::unique_lock lock(handOver->mutex);
        // The predicate covers spurious wake-ups and a block that ran before the wait began. The
        // result is ignored, since the answer is null either way.
        handOver->started.wait_for(
            lock, std::chrono::seconds(timeout), [&] { return handOver->done; });
        return nullptr;
    }

    auto delegate = KestrelConnectionDelegate::create();
    auto connection = foundation::URLConnection::create(request, delegate.get(), true);
    bool done = foundation::RunLoop::current().runUntil(
        [&] { return delegate->isDone(); }, timeout * wholeWaitFactor);
    if (!done) {
        // The wait was cut short (its bound, or a stop of the run loop): nothing
        // more may reach the delegate.
        connection->cancel();
        // Every early end is reported as TimedOut, a stopped run loop included, so the caller has
        // one case to handle.
        delegate->failWith(foundation::URLError::make(foundation::URLError::TimedOut, url));
    }
    auto response = KestrelHTTPResponse::initWithResponse(
        delegate->response(), delegate->body(), delegate->error());
    KestrelUtil::debugLog("KestrelAnalytics: HTTP Response[%@]", response);
    return response;
}

// An empty dictionary gives an empty string; a = 1 followed by b = "x&y" gives "a=1&b=x%26y".
std::string KestrelHTTPEater::queryDictionaryToString(base::Dictionary const& query) {
    std::string result;
    for (auto const& [key, value] : query) {
        // After the first pair the result holds at least its "=", so this test puts a separator
        // before each pair but the first, even when a key and value are empty.
        if (!result.empty())
            result += '&';
        std::string text = value.isString() || value.isNumber() || value.isBoolean()
            ? value.stringValue()
            : value.description();
        result += foundation::format("%@=%@", foundation::addingStrictPercentEscapes(key),
            foundation::addingStrictPercentEscapes(text));
    }
    return result;
}

std::string KestrelHTTPEater::urlWithProtocol(std::optional<std::string_view> protocol,
    std::optional<std::string_view> host, int port, std::optional<std::string_view> path,
    std::optional<std::string_view> query) {
    std::string url = foundation::format("%@://", protocol ? *protocol : std::string_view("http"));
    if (host)
        url += *host;
    // The rule looks at the port alone, not the protocol: 8080 adds ":8080", and 443 is written
    // out even for https.
    if (port != 0 && port != 80)
        url += foundation::format(":%d", port);
    // The slash is added here, so the path comes without a leading one: "a/b" gives "/a/b", but
    // "/a" would give "//a".
    if (path)
        url += foundation::format("/%@", *path);
    // A query that is present but empty still adds the "?", which is what an empty dictionary
    // leads to in the overload below.
    if (query)
        url += foundation::format("?%@", *query);
    return url;
}

std::string KestrelHTTPEater::urlWithProtocol(std::optional<std::string_view> protocol,
    std::optional<std::string_view> host, int port, std::optional<std::string_view> path,
    base::Dictionary const& query) {
    // The view points into a temporary string that lives until the end of this full expression, so
    // it stays valid for the whole call.
    return urlWithProtocol(
        protocol, host, port, path, std::string_view(queryDictionaryToString(query)));
}

}
