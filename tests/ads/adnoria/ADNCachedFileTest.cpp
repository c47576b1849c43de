/*
 * Checks how ADNCachedFile fetches a URL into a file under the caches folder, using a loopback
 * HTTP server. A test routes replies, makes a file object with a Recorder as its delegate, and
 * lets fetch() start the request and run the main loop until the Recorder has a new event. The
 * checks then compare the recorded calls, the state of the file and the requests the server
 * received. Replacing a route between two fetches of one object plays a server whose answer
 * changes.
 */
#include "AdnoriaTestSupport.hpp"

#include <ads/adnoria/ADNCachedFile.hpp>
#include <ads/adnoria/ADNNetworkUtilities.hpp>

#include <foundation/RunLoop.hpp>
#include <foundation/Sandbox.hpp>
#include <support/LoopbackServer.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using ads::adnoria::ADNCachedFile;
using ads::adnoria::ADNCachedFileDelegate;
using test::HttpResponse;

namespace {

// Logs the delegate calls in the order they come. Each "fail" adds one entry to errors, an empty
// optional when the failure carried no error, so the two stay in step. A redirect is logged before
// the veto is decided, so refused targets are listed too; returning an error refuses the redirect
// and returning nullopt lets it go on.
class Recorder final : public ADNCachedFileDelegate {
public:
    void cachedFileDownloadDidEnd(ADNCachedFile&) override { events.push_back("end"); }
    void cachedFileDownloadDidFail(
        ADNCachedFile&, std::optional<foundation::URLError> error) override {
        events.push_back("fail");
        errors.push_back(error);
    }
    std::optional<foundation::URLError> cachedFileShouldRedirectToURL(
        ADNCachedFile&, std::string const& url) override {
        redirects.push_back(url);
        if (vetoRedirects)
            return foundation::URLError::withDomain("test", 99, "vetoed");
        return std::nullopt;
    }

    std::vector<std::string> events;
    std::vector<std::optional<foundation::URLError>> errors;
    std::vector<std::string> redirects;
    bool vetoRedirects {false};
};

class ADNCachedFileTest : public test::AdnoriaTest {
protected:
    // Starts a fetch and runs the loop until it has ended.
    void fetch(ADNCachedFile& file, Recorder& recorder, bool cacheBuster = false) {
        // The count is taken before the start, so a recorder that already holds events from
        // earlier fetches still waits for a new one, and an event sent from inside validate()
        // counts as well.
        auto before = recorder.events.size();
        cacheBuster ? file.validateWithCacheBuster() : file.validate();
        // A failed ASSERT leaves only this helper, which is why the tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(foundation::RunLoop::main().runUntil(
            [&] { return recorder.events.size() > before; }, 20));
    }

    test::LoopbackServer server;
};

}

TEST_F(ADNCachedFileTest, FetchTable) {
    // A maximum of 0 leaves the file's own limit alone. An empty errorCode means that a failure,
    // if there is one, must come without an error.
    struct Case {
        char const* name;
        HttpResponse reply;
        bool veto;
        std::uint64_t maximum;
        char const* event;
        std::optional<long> errorCode;
        bool written;
    };
    std::vector<Case> const cases {
        {"200 writes the body", HttpResponse::text("core script"), false, 0, "end", {}, true},
        {"404 fails without error", HttpResponse::text("missing", 404), false, 0, "fail", {},
            false},
        {"500 fails without error", HttpResponse::text("oops", 500), false, 0, "fail", {}, false},
        {"vetoed redirect fails with the veto", HttpResponse::redirect(302, "/elsewhere"), true, 0,
            "fail", 99L, false},
        {"oversized body fails", HttpResponse::text(std::string(2048, 'x')), false, 1024, "fail",
            long(foundation::URLError::DataLengthExceedsMaximum), false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // c refers into the vector, so its distance from data() is the row's index: the first row
        // gets "/case0", the second "/case1". With a path of its own, a row cannot find the file
        // an earlier row wrote.
        auto path = std::string("/case") + std::to_string(&c - cases.data());
        server.route("GET", path, c.reply);
        server.route("GET", "/elsewhere", HttpResponse::text("moved"));
        Recorder recorder;
        recorder.vetoRedirects = c.veto;
        auto file = ADNCachedFile::initWithDelegate(&recorder, server.url(path));
        if (c.maximum)
            file->setMaximumBodySize(c.maximum);
        ASSERT_NO_FATAL_FAILURE(fetch(*file, recorder));
        ASSERT_EQ(recorder.events.size(), 1u);
        EXPECT_EQ(recorder.events[0], c.event);
        if (c.errorCode) {
            // This has to be an ASSERT, because the next line reads through the optional.
            ASSERT_TRUE(recorder.errors.at(0));
            EXPECT_EQ(recorder.errors[0]->code, *c.errorCode);
        } else if (!recorder.errors.empty()) {
            // Only the 404 and 500 rows get here: the status alone made them fail, so the delegate
            // received an empty optional.
            EXPECT_FALSE(recorder.errors[0]);
        }
        EXPECT_EQ(file->hasContent(), c.written);
        EXPECT_FALSE(file->isFetching());
    }
}

TEST_F(ADNCachedFileTest, FileLivesUnderItsHostInTheCachesFolder) {
    auto file = ADNCachedFile::initWithDelegate(nullptr, server.url("/anma/sdk-core-v40.js"));
    auto caches = foundation::Sandbox::cachesPath();
    // rfind with position 0 can match only at the start, so a result of 0 means that the path
    // begins with this prefix.
    EXPECT_EQ(file->filePath().rfind(caches + "/127.0.0.1/", 0), 0u);
    EXPECT_EQ(ADNCachedFile::initWithDelegate(nullptr, server.url("/other"))
                  ->filePath()
                  .find(caches + "/127.0.0.1/"),
        0u);
    // Two paths on one host share the host's folder but must not share a file.
    EXPECT_NE(ADNCachedFile::initWithDelegate(nullptr, server.url("/other"))->filePath(),
        file->filePath());
}

// Each URL may give either an empty path or one exactly two levels below the caches folder, host
// and then file. Going up twice from caches/host/file ends at caches; if "a%2fb" became two
// folders, caches/a/b/file would end at caches/a and fail.
TEST_F(ADNCachedFileTest, HostsThatCannotBeFolderNamesGiveNoPath) {
    auto caches = foundation::Sandbox::cachesPath();
    for (char const* url : {"http://../x", "http://./x", "http:///x", "not a url",
             "http://%2e%2e/x", "http://a%2fb/x", "file:///etc/passwd"}) {
        SCOPED_TRACE(url);
        auto path = ADNCachedFile::initWithDelegate(nullptr, url)->filePath();
        if (!path.empty()) {
            EXPECT_EQ(path.rfind(caches + "/", 0), 0u);
            EXPECT_EQ(std::filesystem::path(path).parent_path().parent_path().string(), caches);
        }
    }
    Recorder recorder;
    auto file = ADNCachedFile::initWithDelegate(&recorder, "http://../x");
    EXPECT_TRUE(file->filePath().empty());
    EXPECT_FALSE(file->hasContent());
}

// One file object goes through a 200, a 304 and a 404 in turn, so each step depends on the file
// the first one left behind.
TEST_F(ADNCachedFileTest, LastModifiedBecomesTheFileTimeAndTheNextConditionalRequest) {
    server.route("GET", "/core.js",
        HttpResponse::text("v1").header("Last-Modified", "Wed, 21 Oct 2015 07:28:00 GMT"));
    Recorder recorder;
    auto file = ADNCachedFile::initWithDelegate(&recorder, server.url("/core.js"));
    ASSERT_NO_FATAL_FAILURE(fetch(*file, recorder));
    ASSERT_EQ(recorder.events, (std::vector<std::string> {"end"}));
    struct stat info { };
    ASSERT_EQ(::stat(file->filePath().c_str(), &info), 0);
    // 1445412480 is the Unix time of the Last-Modified header above, so the file carries the
    // server's date and not the moment of the download.
    EXPECT_EQ(info.st_mtime, 1445412480);
    EXPECT_EQ(file->fileModificationDate(), "Wed, 21 Oct 2015 07:28:00");
    EXPECT_EQ(file->content(), "v1");
    // Nothing was stored before the first fetch, so there was no date to send. The later request
    // repeats the text of fileModificationDate(), which has no "GMT" at its end.
    EXPECT_FALSE(server.requests()[0].headers.has("If-Modified-Since"));

    // 304 keeps the file and counts as current.
    server.route("GET", "/core.js", HttpResponse::text("", 304));
    ASSERT_NO_FATAL_FAILURE(fetch(*file, recorder));
    EXPECT_EQ(recorder.events.back(), "end");
    EXPECT_EQ(
        server.requests().back().headers.get("If-Modified-Since"), "Wed, 21 Oct 2015 07:28:00");
    EXPECT_EQ(file->content(), "v1");

    // A failure leaves the earlier file in place.
    server.route("GET", "/core.js", HttpResponse::text("gone", 404));
    ASSERT_NO_FATAL_FAILURE(fetch(*file, recorder));
    EXPECT_EQ(recorder.events.back(), "fail");
    EXPECT_EQ(file->content(), "v1");

    file->invalidate();
    EXPECT_FALSE(file->hasContent());
}

TEST_F(ADNCachedFileTest, CacheBusterAndUserAgentGoWithTheRequest) {
    server.route("GET", "/core.js", HttpResponse::text("v1"));
    ads::adnoria::ADNNetworkUtilities::setUserAgentString("AdnoriaTest/1.0");
    Recorder recorder;
    auto file = ADNCachedFile::initWithDelegate(&recorder, server.url("/core.js"));
    ASSERT_NO_FATAL_FAILURE(fetch(*file, recorder, true));
    auto request = server.requests().at(0);
    // 1300000000 - 978307200 is 321692800. 978307200 is the Unix time of 1 January 2001, so the
    // value counts seconds from that date and not from 1970.
    EXPECT_EQ(request.query, "unique=" + std::to_string(1300000000 - 978307200));
    EXPECT_EQ(request.headers.get("User-Agent"), "AdnoriaTest/1.0");

    // A URL that already has a query keeps it, and the extra parameter is joined with "&".
    auto withQuery = ADNCachedFile::initWithDelegate(&recorder, server.url("/core.js?v=2"));
    ASSERT_NO_FATAL_FAILURE(fetch(*withQuery, recorder, true));
    EXPECT_EQ(
        server.requests().at(1).query, "v=2&unique=" + std::to_string(1300000000 - 978307200));
}

TEST_F(ADNCachedFileTest, RedirectsAreOfferedToTheDelegateAndFollowed) {
    server.route("GET", "/start", HttpResponse::redirect(302, "/middle"));
    server.route("GET", "/middle", HttpResponse::redirect(301, "/end"));
    server.route("GET", "/end", HttpResponse::text("done"));
    Recorder recorder;
    auto file = ADNCachedFile::initWithDelegate(&recorder, server.url("/start"));
    ASSERT_NO_FATAL_FAILURE(fetch(*file, recorder));
    EXPECT_EQ(recorder.events, (std::vector<std::string> {"end"}));
    // The delegate is asked once per hop and sees full URLs, although the Location values were
    // bare paths. After both hops the source URL is unchanged and only the destination URL has
    // moved.
    EXPECT_EQ(
        recorder.redirects, (std::vector<std::string> {server.url("/middle"), server.url("/end")}));
    EXPECT_EQ(file->httpDestinationURL(), server.url("/end"));
    EXPECT_EQ(file->httpStatusCode(), 200);
    EXPECT_EQ(file->sourceURL(), server.url("/start"));
}

// The second validate() must not start another request, which the count of 1 at the end confirms.
TEST_F(ADNCachedFileTest, CancelAndValidateWhileFetchingTellNobody) {
    auto gate = std::make_shared<test::Gate>();
    HttpResponse slow;
    slow.pieces.push_back({"body", 0, gate});
    server.route("GET", "/slow", slow);
    Recorder recorder;
    auto file = ADNCachedFile::initWithDelegate(&recorder, server.url("/slow"));
    file->validate();
    file->validate();
    EXPECT_TRUE(file->isFetching());
    // Waiting for the request to reach the server makes cancel() hit a fetch that is under way,
    // with its body still held by the gate.
    foundation::RunLoop::main().runUntil([&] { return server.requestCount() == 1; }, 10);
    file->cancel();
    gate->open();
    // The body is free to arrive now, so a report that cancel() failed to stop would show up in
    // this time.
    foundation::RunLoop::main().runFor(0.2);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_FALSE(file->hasContent());
}
