/*
 * Runs one HTTP request at a time for a subclass and turns its reply into a checked XML root. Both
 * make functions fill a new fetcher and pass it to replaceFetcher, which cancels the previous one,
 * stores the new one and starts it. On completion the selector gets the fetcher and can pass it to
 * validateResponseReturnedObject, which parses the body, applies refusalOfReply and reports a
 * refusal to the delegate. The tag and the idempotent flag are copied when a request is made, so
 * later changes miss a running one, while the delegate is read only when the reply is checked.
 */
#include <ads/bountix/BTXCoreFetcherHandler.hpp>

#include <ads/bountix/BTXLog.hpp>
#include <ads/bountix/BTXUtil.hpp>

#include <array>

namespace ads::bountix {

namespace {

using toolkit::xml::XDoc;

// "file: line; method; message", the shape of the client's error lines.
void logError(int line, char const* method, std::string const& message) {
    BTXLog::logWithLevel(BTXLog::Error,
        "BTXCoreFetcherHandler.cpp: " + std::to_string(line) + "; " + method + "; " + message);
}

}

// Dropping the reference alone would not do: a fetcher held elsewhere could still complete into a
// selector that captured this handler by raw pointer.
BTXCoreFetcherHandler::~BTXCoreFetcherHandler() {
    deleg_ = nullptr;
    BTXLog::logWithLevel(BTXLog::Progress, "BTXCoreFetcher dealloc");
    if (myFetcher_)
        myFetcher_->cancel();
}

void BTXCoreFetcherHandler::initRequestWithDelegate(
    BTXFetchResponseDelegate* delegate, int requestTag) {
    deleg_ = delegate;
    requestTag_ = requestTag;
}

// The fetcher may be the very one in myFetcher_, as when makeRequestWithURL repeats a request; it
// is then cancelled and started again, and the by-value reference keeps it alive throughout.
void BTXCoreFetcherHandler::replaceFetcher(base::Ref<BTXCoreFetcher> fetcher, Selector selector) {
    // A request still running is stopped, so it never completes into this handler.
    if (myFetcher_)
        myFetcher_->cancel();
    myFetcher_ = fetcher;
    fetcher->fetchAsynchronouslyWithCompletionInvocation(std::move(selector));
}

void BTXCoreFetcherHandler::makeGenericRequestWithURL(std::string const& url,
    std::string const& alternateURL, std::optional<BTXParameters> params, Selector selector) {
    // Logs the base URL of the previous request, as the new fetcher is not made yet; empty for the
    // first one.
    BTXLog::logWithLevel(
        BTXLog::Progress, "My Base URL is " + (myFetcher_ ? myFetcher_->baseURL : std::string()));
    auto fetcher = BTXCoreFetcher::create();
    fetcher->requestTag = requestTag_;
    fetcher->requestTimeout = 10;
    fetcher->requestMethod = "GET";
    fetcher->idempotent = idempotent_;
    // This has to stay a copy, since params is moved into the bindings below.
    fetcher->postParameters = params;
    fetcher->baseURL = url;
    fetcher->alternateURL = alternateURL;
    fetcher->bindings = std::move(params);
    replaceFetcher(std::move(fetcher), std::move(selector));
}

// Leaves the bindings unset, so requestURL() adds no query; what is sent is the body in POSTdata.
void BTXCoreFetcherHandler::makeGenericPOSTRequestWithURL(std::string const& url,
    std::string const& alternateURL, base::Bytes data, std::optional<BTXParameters> params,
    Selector selector) {
    BTXLog::logWithLevel(
        BTXLog::Progress, "My Base URL is " + (myFetcher_ ? myFetcher_->baseURL : std::string()));
    auto fetcher = BTXCoreFetcher::create();
    fetcher->requestTag = requestTag_;
    fetcher->requestTimeout = 10;
    fetcher->requestMethod = "POST";
    fetcher->idempotent = idempotent_;
    fetcher->postParameters = std::move(params);
    fetcher->baseURL = url;
    fetcher->alternateURL = alternateURL;
    fetcher->POSTdata = std::move(data);
    replaceFetcher(std::move(fetcher), std::move(selector));
}

void BTXCoreFetcherHandler::makeRequestWithURL(BTXCoreFetcher& fetcher, Selector invoker) {
    // An error left from the earlier attempt would make parseReturnObjectAsXDocElement reject the
    // new reply. URLs, method, bindings, tag and idempotent flag stay as they were.
    fetcher.clearDataAndError();
    fetcher.requestTimeout = 30;
    replaceFetcher(base::Ref<BTXCoreFetcher>(&fetcher), std::move(invoker));
}

// Checks in order for an error, a status other than 200 and an empty body, so the log names the
// first cause. A body that does not parse gives a reply without a root.
BTXReply BTXCoreFetcherHandler::parseReturnObjectAsXDocElement(BTXCoreFetcher const& fetcher) {
    static constexpr char const* method = "parseReturnObjectAsXDocElement";
    if (fetcher.hasError()) {
        logError(__LINE__, method,
            "Error while attempting to fetch data from server: "
                + fetcher.error()->localizedDescription);
        return {};
    }
    // A missing response counts as status 0 and is refused like a 404.
    int status = fetcher.response() ? fetcher.response()->statusCode() : 0;
    if (status != 200) {
        logError(__LINE__, method,
            "Unexpected HTTP response status code while attempting to fetch data from server:: "
            "Status Code = "
                + std::to_string(status));
        return {};
    }
    if (fetcher.data().empty()) {
        logError(__LINE__, method, "No data received while attempting to fetch data from server.");
        return {};
    }
    BTXReply reply;
    reply.document = XDoc::xdocWithXMLData(fetcher.data());
    if (reply.document)
        reply.root = reply.document->rootXMLElement();
    return reply;
}

BTXReply BTXCoreFetcherHandler::validateResponseReturnedObject(BTXCoreFetcher const& fetcher) {
    static constexpr char const* method = "validateResponseReturnedObject";
    static constexpr char const* refusal
        = "No data received while attempting to fetch the data from the server";
    auto reply = parseReturnObjectAsXDocElement(fetcher);
    // Uses the fetcher's own tag, which is the one its request was made with.
    auto tell = [&](int kind) {
        if (deleg_)
            deleg_->fetchResponseError(kind, std::string(), fetcher.requestTag);
    };
    if (auto kind = refusalOfReply(reply.root)) {
        logError(__LINE__, method, refusal);
        tell(*kind);
        return {};
    }
    return reply;
}

// Without a root the answer is NoReply (0). A "BountixAd" root with an "ErrorMessage" child gives
// Refused (1), even if that child is empty, because only its presence is tested.
std::optional<int> BTXCoreFetcherHandler::refusalOfReply(toolkit::xml::XDocElement const* root) {
    if (!root)
        return BTXFetchResponseDelegate::NoReply;
    static constexpr std::array<char const*, 3> accepted {
        "BountixConnectReturnObject", "BountixAd", "BountixVideos"};
    auto name = XDoc::elementName(root);
    bool known = false;
    for (auto const* candidate : accepted)
        known = known || BTXUtil::caseInsenstiveCompare(name, candidate);
    if (!known || XDoc::childElementNamed("ErrorMessage", root))
        return BTXFetchResponseDelegate::Refused;
    return std::nullopt;
}

}
