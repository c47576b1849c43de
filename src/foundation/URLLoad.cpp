/*
 * Carries one HTTP(S) request through libcurl, one transfer per hop, until the client hears of a
 * finish or a failure. Calls that steer the load post to the shared URLTransferEngine, where
 * begin(), handleProceed() and handleAnswer() lead to send(), which sets up a fresh easy handle.
 * curl's callbacks collect headers and body; transferEnded() then finishes, fails, or asks the
 * client about a redirect or challenge and waits with awaitingAnswer_ set. The count of unread
 * body bytes is shared with the client's thread under unreadMutex_, so that a slow reader can
 * pause the transfer.
 */
#include <foundation/URLLoad.hpp>

#include <base/SharedValue.hpp>
#include <foundation/HTTPCookieStorage.hpp>
#include <foundation/URLParts.hpp>
#include <foundation/URLTransferEngine.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <strings.h>

// Last: from here on the curl_ names are the loaded functions.
#include <foundation/CurlFunctions.hpp>

namespace foundation {

namespace {

// Process-wide options, written by the static setters and copied by send() under the mutex. A
// change reaches the next transfer set up, not one already running.
struct Settings {
    std::mutex mutex;
    std::string certificateAuthorityFile;
    std::string userAgent {"Quillaby/0.1"};
};

Settings& settings() {
    static Settings shared;
    return shared;
}

// Turns each three bytes into four characters of six bits. "a:b" is 0x613A62, which splits into
// 24, 19, 41 and 34 and gives "YTpi".
std::string base64(std::string_view bytes) {
    static constexpr char alphabet[]
        = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned value = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8
            | (unsigned char)bytes[i + 2];
        out += alphabet[value >> 18];
        out += alphabet[(value >> 12) & 63];
        out += alphabet[(value >> 6) & 63];
        out += alphabet[value & 63];
    }
    // One byte left over fills two characters and two pads ("a" gives "YQ=="); two bytes fill
    // three characters and one pad ("a:" gives "YTo="). An input whose length divides by three
    // takes neither branch.
    if (i + 1 == bytes.size()) {
        unsigned value = (unsigned char)bytes[i] << 16;
        out += alphabet[value >> 18];
        out += alphabet[(value >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        unsigned value = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += alphabet[value >> 18];
        out += alphabet[(value >> 12) & 63];
        out += alphabet[(value >> 6) & 63];
        out += '=';
    }
    return out;
}

// Other 3xx statuses, such as 304, are not followed and reach the client as ordinary replies.
bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The realm of a Basic challenge among the WWW-Authenticate values, or null when
// none offers Basic.
std::optional<std::string> basicRealm(std::vector<HTTPHeaderFields::Entry> const& lines) {
    for (auto const& [name, value] : lines) {
        if (!HTTPHeaderFields::namesEqual(name, "WWW-Authenticate"))
            continue;
        std::string text = HTTPHeaderFields::trimmed(value);
        // The scheme name must end after five letters: "Basic" alone or "Basic realm=..." passes,
        // "Basically" does not.
        if (text.size() < 5 || strncasecmp(text.c_str(), "Basic", 5) != 0
            || (text.size() > 5 && text[5] != ' '))
            continue;
        std::string realm;
        auto found = text.find("realm=");
        if (found == std::string::npos)
            found = text.find("REALM=");
        if (found != std::string::npos) {
            // Skips the six characters of "realm=". A quoted realm may hold commas and spaces, so
            // "Staff, EU" in quotes comes out whole; an unclosed quote takes the rest of the line,
            // and an unquoted realm stops at the first comma or space.
            std::string rest = text.substr(found + 6);
            if (!rest.empty() && rest.front() == '"') {
                auto close = rest.find('"', 1);
                realm = rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            } else {
                realm = rest.substr(0, rest.find_first_of(", "));
            }
        }
        // The first Basic line decides. Without a realm this is an empty string, not null, so the
        // reply still counts as a Basic challenge.
        return realm;
    }
    return std::nullopt;
}

// Maps curl's result to a URLError code; a result without a case stays Unknown. The reason is the
// text curl left in the error buffer, or its general string for the code when the buffer is empty.
URLError errorFor(CURLcode code, std::string const& url, char const* text) {
    std::string reason = text && *text ? text : curl_easy_strerror(code);
    long kind = URLError::Unknown;
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
        kind = URLError::UnsupportedURL;
        break;
    case CURLE_URL_MALFORMAT:
        kind = URLError::BadURL;
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
        kind = URLError::CannotFindHost;
        break;
    case CURLE_COULDNT_CONNECT:
        kind = URLError::CannotConnectToHost;
        break;
    case CURLE_OPERATION_TIMEDOUT:
        kind = URLError::TimedOut;
        break;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        kind = URLError::NetworkConnectionLost;
        break;
    case CURLE_WEIRD_SERVER_REPLY:
        kind = URLError::BadServerResponse;
        break;
    case CURLE_BAD_CONTENT_ENCODING:
        kind = URLError::CannotDecodeContentData;
        break;
    case CURLE_READ_ERROR:
        kind = URLError::RequestBodyStreamExhausted;
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
        // curl has one code for all these certificate failures, so the wording of the reason tells
        // them apart. A text such as "unable to get local issuer certificate" gives
        // ServerCertificateHasUnknownRoot; a text with neither word gives
        // ServerCertificateUntrusted.
        kind = reason.find("expired") != std::string::npos ? URLError::ServerCertificateHasBadDate
            : reason.find("issuer") != std::string::npos ? URLError::ServerCertificateHasUnknownRoot
                                                         : URLError::ServerCertificateUntrusted;
        break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_USE_SSL_FAILED:
        kind = URLError::SecureConnectionFailed;
        break;
    default:
        break;
    }
    return URLError::make(kind, url, std::move(reason));
}

}

void URLLoad::setCertificateAuthorityFile(std::string path) {
    // Noted before the move below empties path. The reset calls this function with an empty path,
    // so it does not list a further reset.
    bool const added = !path.empty();
    {
        // The lock ends with this block, before the reset is listed: the reset enters this
        // function again and takes the same mutex, which is not recursive.
        std::lock_guard lock(settings().mutex);
        settings().certificateAuthorityFile = std::move(path);
    }
    // Tests trust their own authority; the shared instances' reset forgets it.
    if (added)
        base::listValueReset([] { setCertificateAuthorityFile({}); });
}

void URLLoad::setUserAgent(std::string userAgent) {
    std::lock_guard lock(settings().mutex);
    settings().userAgent = std::move(userAgent);
}

std::string URLLoad::userAgent() {
    std::lock_guard lock(settings().mutex);
    return settings().userAgent;
}

std::shared_ptr<URLLoad> URLLoad::create(
    URLRequest request, std::shared_ptr<URLLoadClient> client, std::uint64_t unreadBodyLimit) {
    // std::make_shared needs a public constructor, which this local subclass provides. The load
    // has to be owned by a shared_ptr from the start, since start(), cancel() and the other
    // posting calls use shared_from_this().
    struct Made : URLLoad {
        Made(URLRequest request, std::shared_ptr<URLLoadClient> client,
            std::uint64_t unreadBodyLimit)
            : URLLoad(std::move(request), std::move(client), unreadBodyLimit) { }
    };
    return std::make_shared<Made>(std::move(request), std::move(client), unreadBodyLimit);
}

URLLoad::URLLoad(
    URLRequest request, std::shared_ptr<URLLoadClient> client, std::uint64_t unreadBodyLimit)
    : request_(std::move(request))
    , client_(std::move(client))
    , unreadBodyLimit_(unreadBodyLimit) {
}

URLLoad::~URLLoad() {
    endTransfer();
}

void URLLoad::start() {
    // The posted task holds a reference, so the load outlives its creator's pointer at least until
    // begin() has run.
    URLTransferEngine::shared().post([self = shared_from_this()] { self->begin(); });
}

void URLLoad::cancel() {
    // Set on the caller's thread at once, so curl's callbacks abort at their next call instead of
    // waiting for the task below to get its turn.
    cancelled_ = true;
    URLTransferEngine::shared().post([self = shared_from_this()] {
        // The engine has to let go of the handle before endTransfer() frees it.
        if (self->easy_)
            URLTransferEngine::shared().remove(self->easy_);
        self->endTransfer();
        self->ended_ = true;
        self->client_.reset();
    });
}

void URLLoad::proceed(std::optional<URLRequest> request) {
    URLTransferEngine::shared().post(
        [self = shared_from_this(), request = std::move(request)]() mutable {
            self->handleProceed(std::move(request));
        });
}

void URLLoad::answerChallenge(URLAuthenticationAnswer answer) {
    URLTransferEngine::shared().post(
        [self = shared_from_this(), answer = std::move(answer)]() mutable {
            self->handleAnswer(std::move(answer));
        });
}

// Called as the client uses up body bytes. Returns true at most once per pause, when the unread
// count has fallen below the limit; the caller is then the one to call resume().
bool URLLoad::bodyTaken(std::uint64_t bytes) {
    std::lock_guard lock(unreadMutex_);
    // Taking no more than is counted keeps the unsigned count from wrapping below zero.
    unread_ -= std::min(bytes, unread_);
    if (!resumeDue_ || unread_ >= unreadBodyLimit_)
        return false;
    resumeDue_ = false;
    return true;
}

void URLLoad::resume() {
    URLTransferEngine::shared().post([self = shared_from_this()] { self->handleResume(); });
}

std::uint64_t URLLoad::unreadBody() const {
    std::lock_guard lock(unreadMutex_);
    return unread_;
}

std::uint64_t URLLoad::mostUnreadBody() const {
    std::lock_guard lock(unreadMutex_);
    return mostUnread_;
}

void URLLoad::begin() {
    if (cancelled_ || ended_)
        return;
    // Set once for the whole load, so redirects and retries with a credential do not extend it.
    // The cap of 1e9 seconds keeps the conversion in range: in nanosecond ticks it is 1e18, while
    // 64 bits hold about 9.2e18.
    deadline_ = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(std::min(request_.deadlineInterval(), 1e9)));
    // No cache is consulted here, so a request that forbids loading can only fail.
    if (request_.cachePolicy() == URLRequestCachePolicy::ReturnCacheDataDontLoad) {
        fail(URLError::make(URLError::ResourceUnavailable, request_.URL()));
        return;
    }
    // Set before the client is asked. handleProceed() and handleAnswer() clear it on the first
    // answer and ignore an answer that comes when none is awaited.
    awaitingAnswer_ = true;
    client_->loadWillSendRequest(*this, request_, nullptr);
}

void URLLoad::handleProceed(std::optional<URLRequest> request) {
    if (cancelled_ || ended_ || !awaitingAnswer_)
        return;
    awaitingAnswer_ = false;
    // A refused redirect makes the redirect reply itself the result. A refused first request has
    // no reply to hand over, so the load ends without a further call to the client.
    if (!request) {
        if (reply_ && mode_ == Mode::Redirect) {
            deliverHeldReply();
        } else {
            ended_ = true;
            client_.reset();
        }
        return;
    }
    request_ = std::move(*request);
    send();
}

void URLLoad::handleAnswer(URLAuthenticationAnswer answer) {
    if (cancelled_ || ended_ || !awaitingAnswer_)
        return;
    awaitingAnswer_ = false;
    if (answer.kind == URLAuthenticationAnswer::Kind::UseCredential) {
        credential_ = std::move(answer.credential);
        // Ties the credential to the server that asked; send() drops it when a later hop has
        // another host or port.
        credentialHost_ = hopHost_;
        send();
    } else {
        deliverHeldReply();
    }
}

// Starts one transfer for request_: the first request, an accepted redirect, or a retry with a
// credential. State of the previous hop is reset, but redirects_ and failures_ are left alone, so
// their limits hold over the whole load.
void URLLoad::send() {
    auto parts = URLParts::parse(request_.URL());
    if (!parts) {
        fail(URLError::make(URLError::BadURL, request_.URL()));
        return;
    }
    if (parts->scheme != "http" && parts->scheme != "https") {
        fail(URLError::make(URLError::UnsupportedURL, request_.URL()));
        return;
    }
    if (parts->hasCredentials) {
        // The user part is taken out of the URL and kept aside, so it is not sent unasked;
        // decideChallenge() proposes it when the server demands a credential.
        urlCredential_ = URLCredential {parts->user, parts->password};
        hopURL_ = URLParts::withoutCredentials(request_.URL());
    } else {
        hopURL_ = request_.URL();
    }
    // The port is part of the key, so example.com:443 and example.com:8080 count as different
    // servers.
    hopHost_ = parts->host + ":" + std::to_string(parts->port);
    // A credential given for one server never goes to another.
    if (credential_ && credentialHost_ != hopHost_)
        credential_.reset();

    mode_ = Mode::Undecided;
    status_ = 0;
    headerLines_.clear();
    reply_.reset();
    heldBody_.clear();
    uploaded_ = 0;
    downloaded_ = 0;
    bodyReceived_ = 0;
    bodyTooLarge_ = false;
    // Only the position goes back to the start. The bytes in streamed_ stay, because onRead()
    // replays them when a streamed body has to be sent again.
    streamPosition_ = 0;
    streamFailed_ = false;
    errorText_[0] = '\0';

    std::string agent;
    std::string authorityFile;
    {
        std::lock_guard lock(settings().mutex);
        agent = settings().userAgent;
        authorityFile = settings().certificateAuthorityFile;
    }

    easy_ = curl_easy_init();
    curl_easy_setopt(easy_, CURLOPT_URL, hopURL_.c_str());
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals, which would be unsafe in a process with several threads.
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    // Redirects are left to decideRedirect(), so the client sees each one and may change or refuse
    // it.
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &URLLoad::onHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &URLLoad::onBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &URLLoad::onProgress);
    curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorText_);
    // A reply that announces a longer body fails before any of it comes.
    curl_easy_setopt(easy_, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request_.maximumBodySize()));
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, long(request_.timeoutInterval() * 1000));
    curl_easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!authorityFile.empty())
        curl_easy_setopt(easy_, CURLOPT_CAINFO, authorityFile.c_str());
    if (!request_.allHTTPHeaderFields().contains("User-Agent"))
        curl_easy_setopt(easy_, CURLOPT_USERAGENT, agent.c_str());
    // curl resends a request only on a reused connection that closed unanswered; a
    // request that must not be sent twice never takes one.
    if (!request_.isIdempotent())
        curl_easy_setopt(easy_, CURLOPT_FRESH_CONNECT, 1L);

    // An upper-case copy, so the comparisons below treat "get" like "GET". A body set on a GET or
    // HEAD request is not sent.
    std::string method = request_.HTTPMethod();
    std::transform(method.begin(), method.end(), method.begin(),
        [](unsigned char c) { return char(std::toupper(c)); });
    bool withBody = request_.hasBody() && method != "GET" && method != "HEAD";
    bool streamed = withBody && request_.HTTPBodyStream();
    if (method == "HEAD") {
        curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
    } else if (!withBody) {
        if (method == "GET") {
            curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
        } else if (method == "POST") {
            curl_easy_setopt(easy_, CURLOPT_POST, 1L);
            curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE, 0L);
        } else {
            curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
    } else {
        curl_easy_setopt(easy_, CURLOPT_POST, 1L);
        if (streamed) {
            curl_easy_setopt(easy_, CURLOPT_READFUNCTION, &URLLoad::onRead);
            curl_easy_setopt(easy_, CURLOPT_READDATA, this);
            // -1 tells curl that the length is unknown. A Content-Length field made of digits
            // alone replaces it, so "1024" announces 1024 bytes; anything else leaves -1.
            curl_off_t length = -1;
            std::string declared
                = HTTPHeaderFields::trimmed(request_.valueForHTTPHeaderField("Content-Length"));
            if (!declared.empty() && std::all_of(declared.begin(), declared.end(), ::isdigit))
                length = std::stoll(declared);
            curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, length);
        } else {
            curl_easy_setopt(
                easy_, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request_.HTTPBody().size()));
            // curl keeps this pointer without copying the bytes, so the body in request_ must stay
            // unchanged until endTransfer() has cleaned up the handle. handleProceed() replaces
            // request_ only between transfers.
            curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, request_.HTTPBody().data());
        }
        // CURLOPT_POST chose the way the body is sent; this changes only the verb, so a PUT goes
        // out with its body under its own name.
        if (method != "POST")
            curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    curl_slist* list = nullptr;
    auto addLine = [&](std::string const& line) { list = curl_slist_append(list, line.c_str()); };
    for (auto const& [name, value] : request_.allHTTPHeaderFields()) {
        // curl frames the body itself from the size set above, so a copy of these fields from the
        // request could contradict what is really sent.
        if (HTTPHeaderFields::namesEqual(name, "Content-Length")
            || HTTPHeaderFields::namesEqual(name, "Expect")
            || HTTPHeaderFields::namesEqual(name, "Transfer-Encoding"))
            continue;
        // "Name;" is how curl sends a field with an empty value.
        addLine(value.empty() ? name + ";" : name + ": " + value);
    }
    // A field name with nothing after the colon removes curl's own field, so a large upload does
    // not wait for a "100 Continue".
    addLine("Expect:");
    // A Cookie field set by the caller wins over the stored cookies, as an Authorization field
    // does over the credential below.
    if (request_.HTTPShouldHandleCookies() && !request_.allHTTPHeaderFields().contains("Cookie")) {
        auto cookies = HTTPCookie::requestHeaderFieldsWithCookies(
            HTTPCookieStorage::sharedHTTPCookieStorage().cookiesForURL(hopURL_));
        if (auto const* line = cookies.find("Cookie"))
            addLine("Cookie: " + *line);
    }
    // Tells decideChallenge() whether a 401 refuses a credential sent from here or merely asks for
    // one. User "a" with password "b" goes out as "Basic YTpi".
    sentCredential_ = false;
    if (credential_ && !request_.allHTTPHeaderFields().contains("Authorization")) {
        addLine("Authorization: Basic " + base64(credential_->user + ":" + credential_->password));
        sentCredential_ = true;
    }
    headerList_ = list;
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, list);

    idleLimit_ = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(request_.timeoutInterval()));
    touch();
    URLTransferEngine::shared().add(easy_, shared_from_this());
}

// Frees what send() allocated for curl. The null checks make repeated calls harmless, which the
// destructor relies on after a load that has already ended.
void URLLoad::endTransfer() {
    // A transfer that has ended is not resumed: its handle is gone.
    paused_ = false;
    {
        std::lock_guard lock(unreadMutex_);
        resumeDue_ = false;
    }
    if (easy_) {
        curl_easy_cleanup(easy_);
        easy_ = nullptr;
    }
    // Freed after the handle, because curl uses the list in place and does not copy it.
    if (headerList_) {
        curl_slist_free_all(static_cast<curl_slist*>(headerList_));
        headerList_ = nullptr;
    }
}

std::size_t URLLoad::onHeader(char* data, std::size_t size, std::size_t count, void* context) {
    auto* self = static_cast<URLLoad*>(context);
    std::size_t length = size * count;
    if (self->cancelled_)
        return 0;
    self->touch();
    std::string_view line(data, length);
    // A status line opens a new header block, so fields of an interim reply are dropped. In
    // "HTTP/1.1 404 Not Found" the space is at 8 and the three characters after it give 404; a
    // line without a space gives 0.
    if (line.rfind("HTTP/", 0) == 0) {
        auto space = line.find(' ');
        self->status_ = space == std::string_view::npos
            ? 0
            : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
        self->headerLines_.clear();
        return length;
    }
    if (line == "\r\n" || line == "\n") {
        // The blank line ends a block. After a 1xx status the real reply is still to come, so
        // nothing is reported yet.
        if (self->status_ >= 200 || self->status_ < 100)
            self->headersComplete();
        return length;
    }
    // A line that starts with a blank continues the field before it and is joined to its value
    // with one space.
    if ((line.front() == ' ' || line.front() == '\t') && !self->headerLines_.empty()) {
        self->headerLines_.back().second += " " + HTTPHeaderFields::trimmed(line);
        return length;
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos)
        self->headerLines_.emplace_back(HTTPHeaderFields::trimmed(line.substr(0, colon)),
            HTTPHeaderFields::trimmed(line.substr(colon + 1)));
    return length;
}

// Decides what becomes of the reply before its body arrives. A final reply goes to the client at
// once; a redirect or challenge is held, body included, until the client has answered.
void URLLoad::headersComplete() {
    reply_ = URLResponse(hopURL_, status_, headerLines_);
    // Runs for redirects and 401 replies too, so a cookie set on one hop can be sent with the
    // next.
    if (request_.HTTPShouldHandleCookies()) {
        auto cookies = HTTPCookie::cookiesWithResponseHeaderLines(headerLines_, hopURL_);
        HTTPCookieStorage::sharedHTTPCookieStorage().setCookies(cookies, hopURL_);
    }
    if (isRedirect(status_) && reply_->allHeaderFields().contains("Location")) {
        mode_ = Mode::Redirect;
    } else if (status_ == 401 && basicRealm(headerLines_)
        && failures_ < MaximumAuthenticationAttempts) {
        mode_ = Mode::Challenge;
    } else {
        mode_ = Mode::Final;
        if (client_)
            client_->loadDidReceiveResponse(*reply_);
    }
}

std::size_t URLLoad::onBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto* self = static_cast<URLLoad*>(context);
    std::size_t length = size * count;
    if (self->cancelled_)
        return 0;
    self->touch();
    // Subtracting cannot wrap, because bodyReceived_ grows only by pieces that passed this test.
    // With a maximum of 100 and 90 received, a piece of 11 is refused. Returning 0 makes curl
    // fail, and bodyTooLarge_ tells transferEnded() why.
    if (length > self->request_.maximumBodySize() - self->bodyReceived_) {
        self->bodyTooLarge_ = true;
        return 0;
    }
    // libcurl keeps the piece and hands it over again once resumed.
    if (self->mode_ == Mode::Final && self->pauseForClient())
        return CURL_WRITEFUNC_PAUSE;
    // Counted only after the pause check: a paused piece comes back whole and would otherwise be
    // counted twice.
    self->bodyReceived_ += length;
    auto const* bytes = reinterpret_cast<std::uint8_t const*>(data);
    if (self->mode_ == Mode::Final) {
        if (self->client_)
            self->handOverBody(base::Bytes(bytes, bytes + length));
    } else {
        self->heldBody_.insert(self->heldBody_.end(), bytes, bytes + length);
    }
    return length;
}

// Tells whether the next piece must wait; a limit of 0 turns pausing off. The test looks at what
// is already unread, so the count may pass the limit by part of one piece: with a limit of 1048576
// and 1048575 unread, a piece of 16384 still goes through.
bool URLLoad::pauseForClient() {
    if (!unreadBodyLimit_ || !client_)
        return false;
    std::lock_guard lock(unreadMutex_);
    if (unread_ < unreadBodyLimit_)
        return false;
    paused_ = true;
    resumeDue_ = true;
    // Under the lock: the client's thread, which may take the body at once, cannot
    // resume the load before the client has heard of the pause.
    client_->loadDidPause();
    return true;
}

void URLLoad::handOverBody(base::Bytes body) {
    {
        std::lock_guard lock(unreadMutex_);
        // Counted before the client gets the piece, so a bodyTaken() from its thread finds the
        // bytes already in the count.
        unread_ += body.size();
        mostUnread_ = std::max(mostUnread_, unread_);
    }
    client_->loadDidReceiveData(std::move(body));
}

void URLLoad::handleResume() {
    // A transfer ended, cancelled or removed meanwhile is not resumed: its handle may be
    // gone.
    if (!paused_ || !easy_ || cancelled_ || ended_)
        return;
    // Cleared before curl is told to go on: clearing it afterwards would wipe out a new pause made
    // inside that call, and the load could not be resumed.
    paused_ = false;
    touch();
    // libcurl may hand the kept piece over from within, and the load pause again.
    curl_easy_pause(easy_, CURLPAUSE_CONT);
}

// Feeds a streamed body to curl. The stream can be read only once, so what it gives is kept in
// streamed_: if 5000 bytes were read before a 401 or 307, the next transfer sends those 5000 again
// and then reads on from the stream.
std::size_t URLLoad::onRead(char* buffer, std::size_t size, std::size_t count, void* context) {
    auto* self = static_cast<URLLoad*>(context);
    std::size_t capacity = size * count;
    if (self->cancelled_)
        return CURL_READFUNC_ABORT;
    if (self->streamPosition_ < self->streamed_.size()) {
        std::size_t n = std::min(capacity, self->streamed_.size() - self->streamPosition_);
        std::memcpy(buffer, self->streamed_.data() + self->streamPosition_, n);
        self->streamPosition_ += n;
        return n;
    }
    auto const* stream = self->request_.HTTPBodyStream();
    if (self->streamEnded_ || !stream)
        return 0;
    std::ptrdiff_t n = (*stream)(reinterpret_cast<std::uint8_t*>(buffer), capacity);
    // A negative count, or one larger than the buffer, counts as a failed stream. The flag lets
    // transferEnded() report that instead of curl's general abort.
    if (n < 0 || std::size_t(n) > capacity) {
        self->streamFailed_ = true;
        return CURL_READFUNC_ABORT;
    }
    if (n == 0) {
        self->streamEnded_ = true;
        return 0;
    }
    auto const* bytes = reinterpret_cast<std::uint8_t const*>(buffer);
    self->streamed_.insert(self->streamed_.end(), bytes, bytes + n);
    self->streamPosition_ += std::size_t(n);
    self->touch();
    return std::size_t(n);
}

// curl calls this repeatedly during a transfer, also when no data moves, so cancellation is
// noticed on a silent connection. A nonzero result aborts the transfer.
int URLLoad::onProgress(void* context, std::int64_t, std::int64_t downloaded,
    std::int64_t uploadTotal, std::int64_t uploaded) {
    auto* self = static_cast<URLLoad*>(context);
    if (self->cancelled_)
        return 1;
    if (downloaded != self->downloaded_) {
        self->downloaded_ = downloaded;
        self->touch();
    }
    if (uploaded > self->uploaded_) {
        // The client gets the step and the total: going from 3000 to 5000 reports 2000 and 5000.
        // An unknown total size is passed as -1. A retry counts from 0 again, since send() resets
        // uploaded_.
        std::int64_t sent = uploaded - self->uploaded_;
        self->uploaded_ = uploaded;
        self->touch();
        if (self->client_)
            self->client_->loadDidSendBodyData(sent, uploaded, uploadTotal > 0 ? uploadTotal : -1);
    }
    return 0;
}

void URLLoad::transferEnded(int curlCode) {
    std::string reason = errorText_;
    endTransfer();
    if (cancelled_ || ended_)
        return;
    // The flags set by the callbacks are checked before curl's code, which for an aborted callback
    // says only that it was aborted and would hide the real cause.
    if (streamFailed_) {
        fail(URLError::make(URLError::RequestBodyStreamExhausted, hopURL_));
        return;
    }
    if (bodyTooLarge_ || curlCode == CURLE_FILESIZE_EXCEEDED) {
        fail(URLError::make(URLError::DataLengthExceedsMaximum, hopURL_,
            "the body is longer than " + std::to_string(request_.maximumBodySize()) + " bytes"));
        return;
    }
    if (curlCode != CURLE_OK) {
        fail(errorFor(CURLcode(curlCode), hopURL_, reason.c_str()));
        return;
    }
    if (!reply_) {
        fail(URLError::make(URLError::BadServerResponse, hopURL_));
        return;
    }
    switch (mode_) {
    case Mode::Redirect:
        decideRedirect();
        break;
    case Mode::Challenge:
        decideChallenge();
        break;
    default:
        finish();
        break;
    }
}

// Unlike cancel(), this does not call the engine's remove(), so the caller must have let go of the
// handle beforehand. The same holds for abandon(), which ends the load without telling the client.
void URLLoad::transferTimedOut() {
    endTransfer();
    if (!cancelled_ && !ended_)
        fail(URLError::make(URLError::TimedOut, hopURL_));
}

void URLLoad::abandon() {
    endTransfer();
    ended_ = true;
    client_.reset();
}

void URLLoad::decideRedirect() {
    // Checked before counting, so exactly MaximumRedirects redirects are offered to the client and
    // the one after them fails.
    if (redirects_ >= MaximumRedirects) {
        fail(URLError::make(URLError::HTTPTooManyRedirects, hopURL_));
        return;
    }
    auto location = URLParts::resolve(hopURL_, reply_->valueForHeaderField("Location"));
    auto target = location ? URLParts::parse(*location) : std::nullopt;
    if (!target || (target->scheme != "http" && target->scheme != "https")) {
        // A redirect that leads nowhere this loader can go is the answer itself.
        deliverHeldReply();
        return;
    }
    ++redirects_;
    // Only a proposal: request_ stays as it was until the client's answer reaches handleProceed().
    URLRequest next = request_;
    next.setURL(*location);
    std::string method = request_.HTTPMethod();
    // A 303 turns methods other than GET and HEAD into GET; 301 and 302 do so only for POST. A PUT
    // answered with 302, or a POST with 307, keeps its method and body.
    bool toGet = (status_ == 303 && method != "HEAD" && method != "GET")
        || ((status_ == 301 || status_ == 302) && method == "POST");
    if (toGet) {
        next.setHTTPMethod("GET");
        next.setHTTPBody(base::Bytes {});
        next.removeValueForHTTPHeaderField("Content-Type");
        next.removeValueForHTTPHeaderField("Content-Length");
        streamed_.clear();
        streamEnded_ = false;
    }
    awaitingAnswer_ = true;
    // The pointer leads into reply_, which the next send() resets, so a client that needs the
    // reply later has to copy it.
    client_->loadWillSendRequest(*this, next, &*reply_);
}

void URLLoad::decideChallenge() {
    auto parts = URLParts::parse(hopURL_);
    URLAuthenticationChallenge challenge;
    challenge.protectionSpace.host = parts ? parts->host : "";
    challenge.protectionSpace.port = parts ? parts->port : 0;
    challenge.protectionSpace.protocol = parts ? parts->scheme : "";
    challenge.protectionSpace.realm = basicRealm(headerLines_).value_or("");
    // A 401 counts as a refusal only if a credential from here went with the request. The first
    // challenge thus has count 0 and proposes the URL's credential; after a refusal the count is 1
    // and the refused credential is proposed.
    if (sentCredential_)
        ++failures_;
    challenge.previousFailureCount = failures_;
    challenge.proposedCredential = failures_ > 0 ? credential_ : urlCredential_;
    challenge.failureResponse = *reply_;
    awaitingAnswer_ = true;
    client_->loadDidReceiveChallenge(*this, challenge);
}

// Makes a held redirect or 401 reply the final result, in the order the client expects: response,
// body if there is one, finish. The body is already in memory, so it is handed over in one piece
// without regard to the unread limit.
void URLLoad::deliverHeldReply() {
    client_->loadDidReceiveResponse(*reply_);
    if (!heldBody_.empty())
        handOverBody(std::move(heldBody_));
    heldBody_.clear();
    finish();
}

// Like finish(), sets ended_ and moves the client out before calling it, so only one ending is
// reported. The local pointer keeps the client alive during the call and releases it afterwards.
void URLLoad::fail(URLError const& error) {
    if (ended_)
        return;
    ended_ = true;
    auto client = std::move(client_);
    if (client)
        client->loadDidFail(error);
}

void URLLoad::finish() {
    if (ended_)
        return;
    ended_ = true;
    auto client = std::move(client_);
    if (client)
        client->loadDidFinish();
}

}
