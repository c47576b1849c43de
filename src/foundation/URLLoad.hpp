#pragma once

#include <foundation/URLAuthenticationChallenge.hpp>
#include <foundation/URLError.hpp>
#include <foundation/URLRequest.hpp>
#include <foundation/URLResponse.hpp>

#include <base/Value.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

typedef void CURL;

namespace foundation {

class URLLoad;

// What a load reports, on the URL-loading worker thread. The two questions are
// answered later, from any thread, through URLLoad::proceed and
// URLLoad::answerChallenge; the load waits for the answer without a time-out.
// After didFinish or didFail nothing more is reported.
class URLLoadClient {
public:
    virtual ~URLLoadClient() = default;
    // Before every request goes out: the first (redirectResponse null) and each
    // redirect, with the reply that asked for it.
    virtual void loadWillSendRequest(
        URLLoad& load, URLRequest const& request, URLResponse const* redirectResponse)
        = 0;
    virtual void loadDidReceiveChallenge(URLLoad& load, URLAuthenticationChallenge const& challenge)
        = 0;
    virtual void loadDidReceiveResponse(URLResponse const& response) = 0;
    virtual void loadDidReceiveData(base::Bytes data) = 0;
    // A load with a bound on its unread body has stopped taking the body until the client
    // takes some of what it holds (URLLoad::bodyTaken). Called while the load's count of
    // unread bytes is locked: a client must not call back into the load here.
    virtual void loadDidPause() { }
    virtual void loadDidSendBodyData(std::int64_t, std::int64_t, std::int64_t) { }
    virtual void loadDidFinish() = 0;
    virtual void loadDidFail(URLError const& error) = 0;
};

// One request carried to its end over as many HTTP exchanges as redirects and
// authentication need: each exchange is one libcurl transfer on the worker
// thread; between them the client decides where to go next. Shared by the
// asynchronous connection and the synchronous request. Its state belongs to the
// worker thread; the public operations post to it and may be called anywhere.
// A shared_ptr, not an Object: the worker thread and libcurl's callbacks hold it
// alongside its owner, and the last of them to let go, on either thread, frees it.
class URLLoad : public std::enable_shared_from_this<URLLoad> {
public:
    static constexpr int MaximumRedirects = 16;
    static constexpr int MaximumAuthenticationAttempts = 16;

    // unreadBodyLimit bounds the body handed to the client and not yet taken by it
    // (bodyTaken): once that much is unread, the transfer pauses until the client has
    // taken some. 0 leaves it unbounded, for a client that gathers the body anyway.
    static std::shared_ptr<URLLoad> create(URLRequest request,
        std::shared_ptr<URLLoadClient> client, std::uint64_t unreadBodyLimit = 0);
    ~URLLoad();

    void start();
    // Stops the load; the client hears nothing more once the worker sees it.
    void cancel();
    // The answer to loadWillSendRequest: the request to send, or none to refuse a
    // redirect (the redirect reply then ends the load as its response) or, for
    // the first request, to end the load without a word.
    void proceed(std::optional<URLRequest> request);
    void answerChallenge(URLAuthenticationAnswer answer);
    // The client has taken bytes of the body it was handed (any thread). True when that
    // ends a pause: the caller then calls resume, once; it may first note that the load
    // is in the worker's hands again.
    bool bodyTaken(std::uint64_t bytes);
    void resume();
    // Body bytes handed to the client and not yet taken, now and at most during the load.
    std::uint64_t unreadBody() const;
    std::uint64_t mostUnreadBody() const;

    // The worker's calls.
    void transferEnded(int curlCode);
    void transferTimedOut();
    void abandon();
    // When the transfer in flight is to end with TimedOut: after its idle limit
    // without a byte, or at the load's overall deadline, whichever comes first. A
    // transfer paused for its client is waiting, not idle: only the deadline runs, and
    // the idle limit counts afresh from the resume.
    std::chrono::steady_clock::time_point idleDeadline() const {
        return paused_ ? deadline_ : std::min(lastActivity_ + idleLimit_, deadline_);
    }

    // Settings for every load: the file of certificate authorities that TLS trusts
    // besides the system's (empty: the system's alone), and the User-Agent sent
    // when a request sets none.
    static void setCertificateAuthorityFile(std::string path);
    static void setUserAgent(std::string userAgent);
    static std::string userAgent();

private:
    enum class Mode { Undecided, Final, Redirect, Challenge };

    URLLoad(
        URLRequest request, std::shared_ptr<URLLoadClient> client, std::uint64_t unreadBodyLimit);

    void begin();
    void send();
    void decideRedirect();
    void decideChallenge();
    void handleProceed(std::optional<URLRequest> request);
    void handleAnswer(URLAuthenticationAnswer answer);
    void deliverHeldReply();
    void handOverBody(base::Bytes body);
    // Whether the client holds enough unread for the transfer to pause, which it
    // then does.
    bool pauseForClient();
    void handleResume();
    void fail(URLError const& error);
    void finish();
    void endTransfer();
    void touch() { lastActivity_ = std::chrono::steady_clock::now(); }
    void headersComplete();

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* self);
    static int onProgress(void* self, std::int64_t downloadTotal, std::int64_t downloaded,
        std::int64_t uploadTotal, std::int64_t uploaded);

    URLRequest request_;
    std::shared_ptr<URLLoadClient> client_;
    std::atomic<bool> cancelled_ {false};
    bool ended_ {false};

    // The exchange in flight.
    CURL* easy_ {nullptr};
    void* headerList_ {nullptr};
    std::string hopURL_;
    std::string hopHost_; // "host:port"
    Mode mode_ {Mode::Undecided};
    int status_ {0};
    std::vector<HTTPHeaderFields::Entry> headerLines_;
    std::optional<URLResponse> reply_;
    base::Bytes heldBody_;
    // Set while the transfer is paused for the client to take its body; the worker's.
    bool paused_ {false};
    std::chrono::steady_clock::time_point lastActivity_ {std::chrono::steady_clock::now()};
    std::chrono::steady_clock::duration idleLimit_ {std::chrono::hours(24)};
    // Set when the load begins, from the request's deadlineInterval.
    std::chrono::steady_clock::time_point deadline_ {std::chrono::steady_clock::time_point::max()};
    std::int64_t uploaded_ {0};
    std::int64_t downloaded_ {0};
    // Body bytes of this exchange so far, and whether they passed the request's maximum.
    std::uint64_t bodyReceived_ {0};
    bool bodyTooLarge_ {false};
    bool sentCredential_ {false};
    char errorText_[256] {};

    // The request body as read so far, so that a redirect or a retry with
    // credentials can send a streamed body again.
    base::Bytes streamed_;
    std::size_t streamPosition_ {0};
    bool streamEnded_ {false};
    bool streamFailed_ {false};

    // Across exchanges.
    bool awaitingAnswer_ {false};
    int redirects_ {0};
    std::optional<URLCredential> credential_; // sent with every exchange once given
    std::string credentialHost_; // the host and port the credential was given for
    std::optional<URLCredential> urlCredential_;
    int failures_ {0};

    // The body handed to the client and not yet taken: counted on the worker as it is
    // handed over, and down on the client's thread as it is taken.
    std::uint64_t const unreadBodyLimit_;
    mutable std::mutex unreadMutex_;
    std::uint64_t unread_ {0};
    std::uint64_t mostUnread_ {0};
    // The transfer paused for the unread body and no one has yet been told to resume it.
    bool resumeDue_ {false};
};

}
