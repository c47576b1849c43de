/*
 * Builds a form request for the game server, sends it over a URLConnection and tells the delegate
 * how it ended. startWithDelegate asks buildRequest for the request, whose body comes from the
 * virtual chain buildRequestData, buildRequestJSON and buildRequestJSONDict, so a subclass can
 * step in at any of them. The connection's callbacks then gather the reply in mReceivedData and
 * end in connectionDidFinishLoading or in fail. finished_ keeps a part reply hidden from
 * receivedData, and generation_ silences a queued failure once the call is cancelled.
 */
#include <serverkit/APICall.hpp>

#include <serverkit/QBYConnect.hpp>

#include <base/Verify.hpp>
#include <foundation/Bundle.hpp>
#include <foundation/Digest.hpp>
#include <foundation/Format.hpp>
#include <foundation/HTTPCookie.hpp>
#include <foundation/HTTPCookieStorage.hpp>
#include <foundation/Hex.hpp>
#include <foundation/Random.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Strings.hpp>
#include <toolkit/json/JSONEncoder.hpp>

namespace serverkit {

// The bundle values, device identifier and URL are copied when the call is made, so a later change
// of the configuration does not reach a call that already exists.
APICall::APICall() {
    auto& bundle = foundation::Bundle::mainBundle();
    appBundleId_ = bundle.bundleIdentifier();
    appBundleVersion_ = bundle.objectForInfoDictionaryKey("CFBundleVersion").stringValue();
    auto const& configuration = QBYConnect::sharedManager().configuration();
    deviceIdentifier_ = configuration.deviceIdentifier;
    requestURLStr_ = gameServerURL("/api.php");
}

std::string APICall::gameServerURL(std::string_view path) {
    auto const& host = QBYConnect::sharedManager().configuration().host;
    // The empty string is what startWithDelegate tests for to report a failure instead of opening
    // a connection.
    if (host.empty())
        return {};
    return "http://" + host + std::string(path);
}

APICall::~APICall() {
    // The connection was given this object as its delegate, so it is stopped before the object
    // goes.
    if (mConnection)
        mConnection->cancel();
}

base::Ref<base::Dictionary> APICall::buildRequestJSONDict() {
    auto dictionary = base::Dictionary::create();
    dictionary->setObject("appid", appBundleId_);
    dictionary->setObject("ver", appBundleVersion_);
    dictionary->setObject("udid", deviceIdentifier_);
    return dictionary;
}

std::string APICall::buildRequestJSON() {
    auto dictionary = buildRequestJSONDict();
    toolkit::json::JCError error;
    auto text = toolkit::json::JSONString(*dictionary, 0, &error);
    if (!text) {
        foundation::log("APICall: the request of %@ cannot be written as JSON: %@", apiMethod_,
            error.localizedDescription);
        // An empty object keeps the body well formed, so the request still goes out, without its
        // keys.
        return "{}";
    }
    return *text;
}

namespace {

base::Bytes bytesOf(std::string const& text) {
    return base::Bytes(text.begin(), text.end());
}

}

base::Bytes APICall::buildRequestData() {
    auto json = buildRequestJSON();
    auto text = foundation::format("method=%@&data=%@", apiMethod_, formEscape(json));
    foundation::log("Request:%@", text);
    return bytesOf(text);
}

base::Bytes APICall::buildSignedRequestData(RequestLog log) {
    // The JSON is built once and used for both fields, so the signature covers the very text that
    // is sent. A second build could differ, for instance where a subclass adds a random request
    // number.
    auto json = buildRequestJSON();
    auto text = foundation::format(
        "method=%@&data=%@&sig=%@", apiMethod_, formEscape(json), formEscape(buildSig(json)));
    if (log == RequestLog::Yes)
        foundation::log("Request:%@", text);
    return bytesOf(text);
}

std::string APICall::buildSig(std::string_view json) {
    auto token = QBYConnect::sharedManager().sessionToken();
    // Without a token the signed body still carries its sig field, with nothing after the equals
    // sign.
    if (!token)
        return {};
    return hexStringWithNSData(foundation::Digest::hmacSHA1(*token, json));
}

base::Value APICall::errorValue(foundation::URLError const& error) {
    auto value = base::Dictionary::create();
    value->setObject("domain", error.domain);
    value->setObject("code", error.code);
    value->setObject("localizedDescription", error.localizedDescription);
    return value;
}

std::string APICall::hexStringWithNSData(foundation::ByteView bytes) {
    return foundation::Hex::encode(bytes);
}

std::string APICall::formEscape(std::string_view text) {
    // Only the bytes that would end or change a form field are escaped.
    return foundation::addingPercentEscapesExcept(
        text, [](unsigned char c) { return c != '&' && c != '=' && c != '+' && c != '%'; });
}

std::int32_t APICall::requestNumberForDraw(std::uint32_t draw) {
    // Clearing the top bit keeps the result from being negative: 0x80000005 gives 5 and 0xFFFFFFFF
    // gives 2147483647.
    return std::int32_t(draw & 0x7FFFFFFFu);
}

std::int32_t APICall::requestNumber() {
    return requestNumberForDraw(foundation::Arc4Random::shared().next());
}

foundation::URLRequest APICall::buildRequest() {
    auto request = foundation::URLRequest::requestWithURL(requestURLStr_,
        foundation::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, TimeoutInterval);
    request.setHTTPMethod(requestMethod_);
    request.setDeadlineInterval(deadlineInterval_);
    request.setMaximumBodySize(maximumReplySize_);
    request.setHTTPBody(buildRequestData());
    // Cookies are stored by hand, from successful replies only; the stored ones go
    // out with every request.
    request.setHTTPShouldHandleCookies(false);
    // The stored cookies are looked up for this call's own URL, so a subclass that changes the URL
    // gets the cookies that match it.
    auto cookies
        = foundation::HTTPCookieStorage::sharedHTTPCookieStorage().cookiesForURL(requestURLStr_);
    if (!cookies.empty()) {
        auto fields = foundation::HTTPCookie::requestHeaderFieldsWithCookies(cookies);
        for (auto const& [name, value] : fields.entries())
            request.setValue(value, name);
    }
    return request;
}

void APICall::startWithDelegate(QBYAPICallDelegate* delegate) {
    VERIFY_MSG(delegate, "APICall Delegate is mandatory");
    mDelegate = delegate;
    // A call may be started again: the connection still running is stopped first, so that its
    // bytes do not mix with the new reply.
    if (mConnection) {
        mConnection->cancel();
        mConnection = nullptr;
    }
    mReceivedData = base::Bytes();
    finished_ = false;
    if (requestURLStr_.empty()) {
        foundation::log("APICall: no game server configured; %@ is not sent", apiMethod_);
        // The failure is queued so that the delegate is not called before this method returns. The
        // captured reference keeps the call alive until then. If the call is queued at generation
        // 0 and then cancelled, the generation is 1 and the block does nothing.
        auto generation = generation_;
        base::Ref<APICall> self(this);
        foundation::RunLoop::current().perform([self, generation] {
            if (self->generation_ == generation)
                self->fail(foundation::URLError::make(
                    foundation::URLError::UnsupportedURL, {}, "no game server configured"));
        });
        return;
    }
    mConnection = foundation::URLConnection::create(buildRequest(), this);
}

void APICall::cancel() {
    ++generation_;
    if (mConnection) {
        mConnection->cancel();
        mConnection = nullptr;
    }
    // Emptying the optional, rather than clearing the bytes, makes didReceiveData ignore whatever
    // still arrives.
    mReceivedData.reset();
    finished_ = false;
}

void APICall::fail(foundation::URLError const& error) {
    // The delegate may let go of the last other reference while it is being told, so one is held
    // here until the method ends. Cancelling comes first, so the delegate already finds
    // receivedData null.
    base::Ref<APICall> self(this);
    cancel();
    if (mDelegate)
        mDelegate->QBYAPICallDidFailWithError(*this, error);
}

void APICall::didReceiveResponse(
    foundation::URLConnection&, foundation::URLResponse const& response) {
    int status = response.statusCode();
    if (status == 200 || status == 201) {
        foundation::log("APICall::connection succeeded with response code %d", status);
        foundation::HTTPCookieStorage::sharedHTTPCookieStorage().setCookies(
            foundation::HTTPCookie::cookiesWithResponseHeaderLines(
                response.headerLines(), response.URL()),
            response.URL());
        // The body is gathered from here on, and bytes kept from an earlier response are dropped.
        mReceivedData = base::Bytes();
        return;
    }
    foundation::log("APICall::connection failed with response code %d", status);
    // A 404, for example, becomes code 404 in the call's own domain, and the connection is
    // cancelled on the way.
    fail(foundation::URLError::withDomain(ErrorDomain, status));
}

void APICall::didReceiveData(foundation::URLConnection&, base::Bytes const& data) {
    if (mReceivedData)
        mReceivedData->insert(mReceivedData->end(), data.begin(), data.end());
}

void APICall::connectionDidFinishLoading(foundation::URLConnection&) {
    // This reference keeps the call alive through the release of the connection and the delegate's
    // callback.
    base::Ref<APICall> self(this);
    mConnection = nullptr;
    if (!mReceivedData)
        mReceivedData = base::Bytes();
    // Set before the delegate is told, because receivedData answers null until then and a
    // subclass's getDataStoreInfo may read it.
    finished_ = true;
    foundation::log("APICall Received String:%@",
        std::string_view(
            reinterpret_cast<char const*>(mReceivedData->data()), mReceivedData->size()));
    if (mDelegate)
        mDelegate->QBYAPICallDidSucceedWithData(*this, &*mReceivedData);
}

void APICall::didFailWithError(foundation::URLConnection&, foundation::URLError const& error) {
    foundation::log("APICall::connection failed: %@", error.localizedDescription);
    // The connection has already ended, so it is released here and the cancel inside fail finds
    // none to stop.
    mConnection = nullptr;
    fail(error);
}

}
