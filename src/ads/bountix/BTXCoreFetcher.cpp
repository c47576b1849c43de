/*
 * Runs one HTTP request, falls back at most once by itself to an alternate address, and hands
 * itself to a completion. The connection's callbacks collect the response and bytes until
 * complete() runs the completion, with error_ set on failure. retryCount_ selects the address, and
 * generation_ tells a queued failure whether its attempt is still the current one.
 */
#include <ads/bountix/BTXCoreFetcher.hpp>

#include <ads/bountix/BTXLog.hpp>
#include <ads/bountix/BountixConnect.hpp>
#include <foundation/Perform.hpp>

namespace ads::bountix {

namespace {

// Failures that leave no doubt that the request never reached a server.
bool neverSent(foundation::URLError const& failure) {
    // Even a request that must not run twice may go to the alternate after one of these. A timeout
    // falls under default, since the server may already have acted.
    switch (failure.code) {
    case foundation::URLError::BadURL:
    case foundation::URLError::UnsupportedURL:
    case foundation::URLError::CannotFindHost:
    case foundation::URLError::CannotConnectToHost:
    case foundation::URLError::NotConnectedToInternet:
        return true;
    default:
        return false;
    }
}

}

base::Ref<BTXCoreFetcher> BTXCoreFetcher::create() {
    return base::make<BTXCoreFetcher>();
}

BTXCoreFetcher::~BTXCoreFetcher() {
    // The connection has this object as its delegate and must not call it once it is gone.
    cancel();
}

std::optional<std::string> BTXCoreFetcher::createQueryStringFromDict(
    std::optional<BTXParameters> const& parameters) {
    if (!parameters || parameters->empty())
        return std::nullopt;
    return BountixConnect::queryString(*parameters);
}

std::string BTXCoreFetcher::requestURL() const {
    // Any retry, automatic or asked for, moves to the alternate. An empty choice returns an empty
    // string, without a query, which startAttempt reports as BadURL.
    auto const& url = retryCount_ != 0 ? alternateURL : baseURL;
    if (url.empty())
        return {};
    if (auto query = createQueryStringFromDict(bindings))
        return url + "?" + *query;
    return url;
}

std::string BTXCoreFetcher::urlEncodedBindings() const {
    std::string out;
    if (!bindings)
        return out;
    for (auto const& [key, value] : bindings->entries()) {
        if (!out.empty())
            out += '&';
        // Pairs are copied as they stand: a=1 and b=2 give "a=1&b=2".
        out += key + "=" + value;
    }
    return out;
}

void BTXCoreFetcher::clearDataAndError() {
    data_.clear();
    error_.reset();
}

void BTXCoreFetcher::fetchAsynchronouslyWithCompletionInvocation(Completion completion) {
    invocation = std::move(completion);
    startAttempt();
}

void BTXCoreFetcher::retry() {
    // Counted even if no attempt follows, which also rules out the automatic fallback in
    // didFailWithError.
    ++retryCount_;
    if (!alternateURL.empty() && invocation)
        startAttempt();
}

void BTXCoreFetcher::cancel() {
    // A failure queued for an empty URL has no connection to cancel; the changed number is what
    // disowns it.
    ++generation_;
    if (connection_) {
        connection_->cancel();
        connection_ = nullptr;
    }
}

void BTXCoreFetcher::startAttempt() {
    cancel();
    hasFetched_ = false;
    // Bytes from a broken first attempt must not run into the second one's reply.
    data_.clear();
    auto url = requestURL();
    // The query carries the verifier, so only the address is logged.
    auto const& shown = retryCount_ != 0 ? alternateURL : baseURL;
    BTXLog::logWithLevel(BTXLog::Progress, "Final URL = " + shown + " ");
    if (url.empty()) {
        BTXLog::logWithLevel(BTXLog::Error, "Request not started: it has no URL");
        auto generation = generation_;
        // Reported through a zero delay, so the completion does not run inside the call that
        // started the fetch.
        foundation::performAfterDelay(
            this,
            [this, generation] {
                if (generation != generation_)
                    return;
                error_ = foundation::URLError::make(foundation::URLError::BadURL);
                complete();
            },
            0);
        return;
    }
    auto request = foundation::URLRequest::requestWithURL(url,
        foundation::URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData, requestTimeout);
    request.setHTTPMethod(requestMethod);
    if (!POSTdata.empty())
        request.setHTTPBody(POSTdata);
    request.setMaximumBodySize(MaximumReplySize);
    request.setIdempotent(idempotent);
    connection_ = foundation::URLConnection::connectionWithRequest(std::move(request), this);
}

void BTXCoreFetcher::complete() {
    // Cleared before the completion runs, so a new fetch started from there keeps its own
    // connection.
    connection_ = nullptr;
    hasFetched_ = true;
    // The completion may replace this fetcher in its handler; stay alive through it.
    base::Ref<BTXCoreFetcher> keep(this);
    if (invocation)
        invocation(*this);
}

void BTXCoreFetcher::didReceiveResponse(
    foundation::URLConnection&, foundation::URLResponse const& response) {
    response_ = response;
}

void BTXCoreFetcher::didReceiveData(foundation::URLConnection&, base::Bytes const& bytes) {
    // A body may come in several pieces, so each is appended.
    data_.insert(data_.end(), bytes.begin(), bytes.end());
}

void BTXCoreFetcher::connectionDidFinishLoading(foundation::URLConnection&) {
    complete();
}

void BTXCoreFetcher::didFailWithError(
    foundation::URLConnection&, foundation::URLError const& failure) {
    // An oversized reply is the server's answer, not a failure to reach it.
    bool unanswered = failure.code != foundation::URLError::DataLengthExceedsMaximum;
    // A request that is not idempotent goes to the alternate only when it surely never left:
    // CannotFindHost still does, while a timeout ends with the error.
    if (!idempotent && !neverSent(failure))
        unanswered = false;
    // The count goes from 0 to 1 here, so a second failure reaches the completion instead of
    // looping.
    if (unanswered && retryCount_ <= 0 && !alternateURL.empty()) {
        retryCount_ = 1;
        startAttempt();
        return;
    }
    error_ = failure;
    complete();
}

}
