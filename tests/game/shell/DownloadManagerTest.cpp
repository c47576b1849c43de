// Downloads against a loopback server: saved files, every kind of failure reported to the
// delegates, names that would leave the data folder refused, one download per URL.

#include "ShellFixture.hpp"

#include <foundation/Reachability.hpp>
#include <foundation/RunLoop.hpp>
#include <game/shell/DownloadManager.hpp>
#include <support/LoopbackServer.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Records what the shared manager reports, in order of arrival, so a test can compare whole lists
// and not just counts.
class Listener final : public game::DownloadManagerDelegate {
public:
    // The body is appended to the URL as text, so one string comparison checks both: a body of
    // PNGDATA gives the URL, a space and PNGDATA.
    void downloadDidFinish(std::string const& url, base::Bytes const& data) override {
        finished.push_back(url + " " + std::string(data.begin(), data.end()));
    }
    void downloadDidFail(std::string const& url) override { failed.push_back(url); }

    // Counts both outcomes, so a wait also ends when a download fails that should have succeeded,
    // and the test's own expectations then show which it was.
    std::size_t heard() const { return finished.size() + failed.size(); }
    std::vector<std::string> finished;
    std::vector<std::string> failed;
};

class DownloadManagerTest : public test::ShellFixture {
protected:
    // The forced Wi-Fi status keeps the outcome independent of the network of the machine running
    // the tests.
    DownloadManagerTest() {
        foundation::Reachability::setForcedStatus(
            foundation::Reachability::NetworkStatus::ReachableViaWiFi);
        manager().addDelegate(&listener);
    }
    // The body of a destructor runs before the members are destroyed, so the main run loop is
    // reset while the listener and the server still exist.
    ~DownloadManagerTest() override { foundation::RunLoop::main().reset(); }

    static game::DownloadManager& manager() { return game::DownloadManager::sharedManager(); }
    // The count is a total since the listener's lists were last empty, not a number of new
    // reports. The result is false if the total is not reached within the limit of 10.
    bool waitForNews(std::size_t count) {
        return foundation::RunLoop::main().runUntil([&] { return listener.heard() >= count; }, 10);
    }
    std::filesystem::path saved(std::string const& name) const {
        return sandbox / "Library/Marrowby" / name;
    }
    // A file that cannot be opened reads as an empty string, so comparing with the expected text
    // also fails when nothing was saved.
    static std::string read(std::filesystem::path const& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    test::LoopbackServer server;
    Listener listener;
};

TEST_F(DownloadManagerTest, AFinishedDownloadIsSavedUnderItsNameAndEveryDelegateIsTold) {
    server.route("GET", "/art/banner.png", test::HttpResponse::text("PNGDATA"));
    Listener second;
    manager().addDelegate(&second);
    manager().addDelegate(&second);
    // The query is part of the URL given to the delegates but not of the file name: the file is
    // expected as banner.png, without ?v=3.
    auto url = server.url("/art/banner.png?v=3");
    ASSERT_TRUE(manager().downloadFile(url));
    // Only listener is watched here, so the check on second relies on its calls having been made
    // by the time this wait returns.
    ASSERT_TRUE(waitForNews(1));
    EXPECT_EQ(listener.finished, std::vector<std::string>({url + " PNGDATA"}));
    EXPECT_EQ(second.finished.size(), 2u) << "a delegate added twice is told twice";
    EXPECT_EQ(read(saved("banner.png")), "PNGDATA");
    EXPECT_EQ(manager().downloadCount(), 0u);
    // One removal for each registration, made before second goes out of scope, because the manager
    // is shared and outlives this test.
    manager().removeDelegate(&second);
    manager().removeDelegate(&second);
}

TEST_F(DownloadManagerTest, AGivenNameIsUsedAndARequestOnlyKeepsTheDataInMemory) {
    server.route("GET", "/a", test::HttpResponse::text("first"));
    server.route("GET", "/b", test::HttpResponse::text("second"));
    ASSERT_TRUE(manager().downloadFile(server.url("/a"), "list.plist"));
    ASSERT_TRUE(manager().requestURL(server.url("/b")));
    ASSERT_TRUE(waitForNews(2));
    EXPECT_EQ(read(saved("list.plist")), "first");
    // The name b is what the URL would have given, had the request been saved like a download.
    EXPECT_FALSE(std::filesystem::exists(saved("b")));
    EXPECT_EQ(listener.finished.size(), 2u);
}

TEST_F(DownloadManagerTest, EveryFailureReachesTheDelegatesAndSavesNothing) {
    struct Case {
        char const* name;
        test::HttpResponse reply;
    };
    // The two error statuses come with a body, which must not end up in the .png file; the third
    // case gives no usable reply at all.
    for (auto const& c : {Case {"404", test::HttpResponse::text("missing", 404)},
             Case {"500", test::HttpResponse::text("server error page", 500)},
             Case {"dropped", test::HttpResponse::dropped()}}) {
        SCOPED_TRACE(c.name);
        // Without clearing, the failure of the previous case would satisfy waitForNews(1) at once,
        // before the new download had ended.
        listener.failed.clear();
        listener.finished.clear();
        auto path = std::string("/") + c.name + ".png";
        server.route("GET", path, c.reply);
        auto url = server.url(path);
        ASSERT_TRUE(manager().downloadFile(url));
        ASSERT_TRUE(waitForNews(1));
        EXPECT_EQ(listener.failed, std::vector<std::string>({url}));
        EXPECT_TRUE(listener.finished.empty());
        EXPECT_FALSE(std::filesystem::exists(saved(std::string(c.name) + ".png")));
        EXPECT_FALSE(manager().isDownloading(url)) << "the URL can be asked for again at once";
    }
}

TEST_F(DownloadManagerTest, ABodyCutShortIsAFailure) {
    auto reply = test::HttpResponse::text("only part");
    // The reply announces 1000 bytes but carries the 9 of "only part", so the length is the only
    // sign that something is missing.
    reply.announcedLength = 1000;
    server.route("GET", "/cut.png", reply);
    ASSERT_TRUE(manager().downloadFile(server.url("/cut.png")));
    ASSERT_TRUE(waitForNews(1));
    EXPECT_EQ(listener.failed.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(saved("cut.png")));
}

TEST_F(DownloadManagerTest, NamesThatWouldLeaveTheDataFolderAreRefusedBeforeAnythingIsSent) {
    server.route("GET", "/x", test::HttpResponse::text("evil"));
    for (std::string name :
        {"../escape.png", "..", ".", "", "a/b.png", "/etc/passwd", "..\\win.png"}) {
        EXPECT_FALSE(manager().downloadFile(server.url("/x"), name)) << name;
    }
    // Names taken from the URL are checked the same way.
    EXPECT_FALSE(manager().downloadFile(server.url("/files/..")));
    // The path ends in a slash, so its last component is empty and is refused like the empty name
    // in the list above.
    EXPECT_FALSE(manager().downloadFile(server.url("/")));
    // The route for /x exists and would have answered, so a count of zero shows that the names
    // were checked before any request went out.
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(sandbox / "Library/escape.png"));
    // Saving directly applies the same check, so it does not depend on downloadFile having looked
    // at the name first.
    EXPECT_FALSE(game::DownloadManager::saveData({'x'}, "../escape.png"));
    EXPECT_FALSE(std::filesystem::exists(sandbox / "Library/escape.png"));
}

TEST_F(DownloadManagerTest, ASecondRequestForTheSameURLIsRefusedWhileTheFirstRuns) {
    // The reply waits on the gate, which keeps the first download running for as long as the
    // checks below need it.
    auto gate = std::make_shared<test::Gate>();
    test::HttpResponse held;
    held.pieces.push_back({"late", 0, gate});
    server.route("GET", "/slow.png", held);
    auto url = server.url("/slow.png");
    ASSERT_TRUE(manager().downloadFile(url));
    // Both entry points refuse the URL, whichever of them started the running transfer, and the
    // count stays at one.
    EXPECT_FALSE(manager().downloadFile(url));
    EXPECT_FALSE(manager().requestURL(url));
    EXPECT_EQ(manager().downloadCount(), 1u);
    gate->open();
    ASSERT_TRUE(waitForNews(1));
    EXPECT_EQ(listener.finished.size(), 1u);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(DownloadManagerTest, WithoutNetworkNothingStarts) {
    foundation::Reachability::setForcedStatus(
        foundation::Reachability::NetworkStatus::NotReachable);
    EXPECT_FALSE(manager().downloadFile(server.url("/a.png")));
    EXPECT_EQ(manager().downloadCount(), 0u);
}

TEST_F(DownloadManagerTest, TheFileNameOfAURLIsTheLastComponentOfItsPath) {
    struct Case {
        char const* url;
        char const* name;
    };
    // A slash in the query or the fragment does not separate path components: ?x=/y still gives
    // banner.png and #frag/x still gives p. A path that is missing or ends in a slash gives an
    // empty name.
    for (auto const& c : {Case {"http://h/a/b/banner.png", "banner.png"},
             Case {"http://h/banner.png?x=/y", "banner.png"}, Case {"http://h/p#frag/x", "p"},
             Case {"http://h", ""}, Case {"http://h/", ""}, Case {"http://h/dir/", ""}}) {
        EXPECT_EQ(game::DownloadManager::fileNameOfURL(c.url), c.name) << c.url;
    }
}

}
