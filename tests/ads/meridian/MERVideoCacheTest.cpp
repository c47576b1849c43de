/*
 * Runs the video cache and its resumable download against a loopback HTTP server, with the files
 * in a sandbox. A test makes an ad from JSON and a cache from the ad, then starts the download
 * with an Outcome, which notes how it ended and hands the event on to the cache. Waiting turns the
 * main run loop until enough events are noted. Tests of expiry and choice also write records and
 * files by hand, and move the clock or the files' times.
 */
#include <ads/meridian/MERVideoCache.hpp>

#include "MeridianTestSupport.hpp"

#include <foundation/PropertyList.hpp>
#include <support/LoopbackServer.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using ads::meridian::MERJSONAd;
using ads::meridian::MERURLDownload;
using ads::meridian::MERVideoCache;
using test::HttpResponse;

namespace fs = std::filesystem;

namespace {

// The letters repeat every 26 bytes, so a piece joined at the wrong offset shows up in a
// comparison. Byte 70000 is 'i' (70000 % 26 is 8), whereas a body restarted there would put 'a'.
std::string video(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

std::string contentsOf(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// Stands between the download and the cache as the delegate. Each event is noted before it is
// passed on; without a cache it is only noted, which suits a download run on its own. The cache is
// not owned and has to outlive the use of this object.
class Outcome final : public ads::meridian::MERURLDownloadDelegate {
public:
    explicit Outcome(MERVideoCache* cache = nullptr)
        : cache_(cache) { }
    void downloadDidFinish(MERURLDownload& download) override {
        events.push_back("finish");
        if (cache_)
            cache_->downloadDidFinish(download);
    }
    void downloadDidFail(MERURLDownload& download, foundation::URLError const& error) override {
        events.push_back("fail " + std::to_string(error.code));
        if (cache_)
            cache_->downloadDidFail(download, error);
    }
    std::vector<std::string> events;

private:
    MERVideoCache* cache_;
};

class MERVideoCacheTest : public test::MeridianTest {
protected:
    MERVideoCacheTest() { configure(server.baseURL()); }

    // The id and the path go into the JSON without escaping, so they may not hold quotes or
    // backslashes. The default expiration lies a year after the time the clock starts at.
    base::Ref<MERJSONAd> adFor(std::string const& id, std::string const& path,
        std::string const& expiration = "2027-01-01 00:00:00 +0000") {
        auto json = R"({"type":"video","video":{"id":")" + id + R"(","content-url":")"
            + server.url(path) + R"(","expiration":")" + expiration + R"("}})";
        return MERJSONAd::initWithJSONAd(
            foundation::ByteView(reinterpret_cast<std::uint8_t const*>(json.data()), json.size()),
            nullptr);
    }
    // The number is the total noted so far, not those still to come: a second download with the
    // same outcome waits for 2. The ASSERT leaves only this helper, so a caller that must stop too
    // wraps the call in ASSERT_NO_FATAL_FAILURE.
    void waitFor(Outcome const& outcome, std::size_t events) {
        ASSERT_TRUE(foundation::RunLoop::main().runUntil(
            [&] { return outcome.events.size() >= events; }, 20));
    }
    // Every file under the sandbox's root, relative to it.
    std::vector<std::string> filesOutsideTheFolder() const {
        std::vector<std::string> found;
        auto folder = fs::path(MERVideoCache::folderPath());
        for (auto const& entry : fs::recursive_directory_iterator(home.path())) {
            if (entry.is_regular_file() && entry.path().parent_path() != folder)
                found.push_back(fs::relative(entry.path(), home.path()).string());
        }
        return found;
    }

    test::LoopbackServer server;
};

}

TEST_F(MERVideoCacheTest, ADroppedBodyIsContinuedWithARangeAndGivesTheExactFile) {
    auto content = video(200000);
    std::atomic<int> calls {0};
    server.route("GET", "/v.mp4", [&](test::HttpRequest const& request) {
        // The first reply announces 200000 bytes and sends 70000, so the download fails with a
        // part to continue from. Later requests are answered by the range they ask for.
        if (++calls == 1) {
            HttpResponse cut;
            cut.body(content.substr(0, 70000));
            cut.announcedLength = content.size();
            return cut;
        }
        return test::LoopbackServer::ranged(content)(request);
    });
    auto cache = MERVideoCache::initWithAd(adFor("vid-1", "/v.mp4"));
    Outcome outcome(cache.get());
    cache->startOrFinishDownloadWithDelegate(&outcome);
    ASSERT_NO_FATAL_FAILURE(waitFor(outcome, 1));
    EXPECT_TRUE(outcome.events[0].starts_with("fail")) << outcome.events[0];
    EXPECT_FALSE(fs::exists(cache->localPath()));
    EXPECT_FALSE(cache->isDownloadComplete());

    cache->startOrFinishDownloadWithDelegate(&outcome);
    ASSERT_NO_FATAL_FAILURE(waitFor(outcome, 2));
    EXPECT_EQ(outcome.events[1], "finish");
    // Bytes 0 to 69999 are held already, so the first one missing is number 70000.
    EXPECT_EQ(server.requests()[1].headers.get("Range"), "bytes=70000-");
    EXPECT_EQ(contentsOf(cache->localPath()), content);
    EXPECT_TRUE(cache->isDownloadComplete());
    // The record and the marker are written.
    auto again = MERVideoCache::loadFromArchive("vid-1");
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isDownloadComplete());
    auto marker
        = foundation::PropertyList::dictionaryWithContentsOfFile(MERVideoCache::markerPath());
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->objectForKey("needToPlayVideo"), base::Value("vid-1"));
}

TEST_F(MERVideoCacheTest, AWholeReplyToARangeRewritesTheFileAndOtherStatusesLeaveIt) {
    auto content = video(5000);
    auto path = (home / "clip.mp4").string();
    {
        std::ofstream part(path + MERURLDownload::partExtension, std::ios::binary);
        part << content.substr(0, 1000);
    }
    struct Case {
        HttpResponse response;
        char const* outcome;
        std::string expected;
    };
    // The cases share one 1000-byte part file. The three failures have to leave it as it was, or
    // the next case could not ask for the range from 1000; the case that finishes therefore comes
    // last.
    std::vector<Case> cases {
        {HttpResponse::text("gone", 404), "fail 1", content.substr(0, 1000)},
        {HttpResponse::text("busy", 503), "fail 1", content.substr(0, 1000)},
        // A 206 for another range than asked is not appended.
        {HttpResponse::text(content.substr(10), 206).header("Content-Range", "bytes 10-4999/5000"),
            "fail 1", content.substr(0, 1000)},
        {HttpResponse::text(content, 200, "video/mp4"), "finish", content},
    };
    for (auto& c : cases) {
        server.route("GET", "/clip.mp4", c.response);
        Outcome outcome;
        auto download = MERURLDownload::initWithURL(server.url("/clip.mp4"), path, &outcome);
        EXPECT_FALSE(download->isFirstDownload());
        ASSERT_NO_FATAL_FAILURE(waitFor(outcome, 1));
        EXPECT_EQ(outcome.events[0], c.outcome);
        EXPECT_EQ(server.requests().back().headers.get("Range"), "bytes=1000-");
        // A finished download is read at its final path, with 5000 bytes and not the 6000 that
        // appending to the part would give; a failed one is read at the part file.
        auto kept
            = std::string(c.outcome) == "finish" ? path : path + MERURLDownload::partExtension;
        EXPECT_EQ(contentsOf(kept), c.expected) << c.outcome;
    }
}

TEST_F(MERVideoCacheTest, ABodyOverTheLimitIsCancelledAndLeavesNothing) {
    auto configuration = ads::meridian::MERConfiguration::current();
    configuration.maximumVideoBytes = 4096;
    ads::meridian::MERConfiguration::setUp(configuration);
    server.route("GET", "/big.mp4", HttpResponse::text(video(100000), 200, "video/mp4"));
    auto cache = MERVideoCache::initWithAd(adFor("big", "/big.mp4"));
    Outcome outcome(cache.get());
    cache->startOrFinishDownloadWithDelegate(&outcome);
    ASSERT_NO_FATAL_FAILURE(waitFor(outcome, 1));
    EXPECT_TRUE(outcome.events[0] == "fail 2" || outcome.events[0] == "fail -1103")
        << outcome.events[0];
    EXPECT_FALSE(fs::exists(cache->localPath()));
    // Unlike a dropped connection or a refused status, going over the limit leaves no part file
    // either, so there is no piece to continue from.
    EXPECT_FALSE(fs::exists(cache->localPath() + MERURLDownload::partExtension));
}

TEST_F(MERVideoCacheTest, AVideoIdCannotNameAFileOutsideTheFolder) {
    auto content = video(3000);
    server.route("GET", "/x", HttpResponse::text(content, 200, "video/mp4"));
    // Joined to the folder as plain paths, these ids would climb out of it, replace it, go into a
    // subfolder or name no file at all.
    for (std::string id : {"../../x", "/etc/passwd", "a/b", "..", ""}) {
        auto cache = MERVideoCache::initWithAd(adFor(id, "/x"));
        // Checked apart from the scan at the end, since that scan sees only the sandbox and would
        // miss a file at an absolute path such as /etc/passwd.
        EXPECT_EQ(
            fs::path(cache->localPath()).parent_path(), fs::path(MERVideoCache::folderPath()));
        Outcome outcome(cache.get());
        cache->startOrFinishDownloadWithDelegate(&outcome);
        ASSERT_NO_FATAL_FAILURE(waitFor(outcome, 1));
        EXPECT_EQ(outcome.events[0], "finish") << id;
        ASSERT_TRUE(MERVideoCache::cacheExists(id)) << id;
    }
    EXPECT_EQ(filesOutsideTheFolder(), std::vector<std::string> {});
}

TEST_F(MERVideoCacheTest, FileNamesComeFromTheIdsHashAndAKnownExtension) {
    struct Case {
        char const* path;
        char const* extension;
    };
    // The extension is read from the last part of the path, without the query and in any case:
    // /v.MOV?x=1 gives mov, while /v.mp4/../a.sh ends in sh, which is not a known one, and falls
    // back to mp4.
    for (auto const& c : std::initializer_list<Case> {{"/v.mp4", "mp4"}, {"/v.MOV?x=1", "mov"},
             {"/v.m4v", "m4v"}, {"/v.exe", "mp4"}, {"/v", "mp4"}, {"/v.mp4/../a.sh", "mp4"}}) {
        auto cache = MERVideoCache::initWithAd(adFor("id-9", c.path));
        EXPECT_EQ(fs::path(cache->localPath()).filename().string(),
            MERVideoCache::baseNameForVideo("id-9") + "." + c.extension)
            << c.path;
    }
    EXPECT_EQ(MERVideoCache::baseNameForVideo("id-9").size(), 32u);
}

TEST_F(MERVideoCacheTest, ExpiredRecordsArePrunedWithTheirFiles) {
    // Builds a cached video without a download. The temporary stream closes at the end of its
    // statement, so the file is complete before the record is saved.
    auto write = [&](std::string const& id, std::string const& expiration) {
        auto cache = MERVideoCache::initWithAd(adFor(id, "/v.mp4", expiration));
        std::ofstream(cache->localPath()) << "video";
        cache->save();
        return cache->localPath();
    };
    // The clock stands at 2026-01-01.
    auto old = write("old", "2025-12-31 23:59:00 +0000");
    auto fresh = write("fresh", "2026-01-02 00:00:00 +0000");
    // A date that cannot be read counts as no expiration, so this record outlives both prunings.
    // It has no video file, and cacheExists is true all the same because it goes by the record.
    auto never = MERVideoCache::initWithAd(adFor("never", "/v.mp4", "not a date"));
    never->save();
    EXPECT_EQ(MERVideoCache::cachedVideoPaths().size(), 3u);
    for (auto const& path : MERVideoCache::cachedVideoPaths())
        EXPECT_EQ(fs::path(path).extension(), ".merarchive");

    MERVideoCache::removeExpiredCaches();
    EXPECT_FALSE(MERVideoCache::cacheExists("old"));
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(MERVideoCache::cacheExists("fresh"));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(MERVideoCache::cacheExists("never"));

    // Two days on, the clock stands at 2026-01-03, a day past the expiration of fresh.
    clock->advance(2 * 86400);
    MERVideoCache::removeExpiredCaches();
    EXPECT_FALSE(MERVideoCache::cacheExists("fresh"));
    EXPECT_TRUE(MERVideoCache::cacheExists("never"));
}

TEST_F(MERVideoCacheTest, PlaysAreCountedAndArchived) {
    auto cache = MERVideoCache::initWithAd(adFor("counted", "/v.mp4"));
    EXPECT_EQ(cache->numPlays(), std::nullopt);
    // The count starts out absent, not zero; the first increment takes that as 0, so 1 and 2 add
    // up to 3.
    cache->incrementNumPlaysBy(1);
    cache->incrementNumPlaysBy(2);
    cache->save();
    EXPECT_EQ(MERVideoCache::loadFromArchive("counted")->numPlays(), 3);
    // A file that went away makes the record incomplete whatever it says.
    EXPECT_FALSE(cache->isDownloadComplete());
}

TEST_F(MERVideoCacheTest, ANewAdForTheSameVideoKeepsTheBuiltButtonsWhenTheyMatch) {
    auto makeAd = [&](char const* component) {
        auto json = std::string(R"({"type":"video","video":{"id":"b","content-url":")")
            + server.url("/v.mp4") + R"(","buttons":[{"title":"Go","url":"http://t.test/go",
            "component":")"
            + component + R"("}]}})";
        return MERJSONAd::initWithJSONAd(
            foundation::ByteView(reinterpret_cast<std::uint8_t const*>(json.data()), json.size()),
            nullptr);
    };
    auto first = makeAd("one");
    first->downloadButtons();
    // Holding a reference keeps the button alive, so its address cannot be reused and equal
    // pointers below prove that it is the same object.
    auto built = first->videoButtons()[0];
    auto cache = MERVideoCache::initWithAd(first);
    auto second = makeAd("two");
    // Title and url agree and only the component differs, which still counts as a match. The
    // second ad gets the built button, updated to its own component, and the record is written
    // without a call to save.
    cache->updateWithNewAd(second);
    EXPECT_EQ(&cache->ad(), second.get());
    EXPECT_EQ(second->videoButtons()[0].get(), built.get());
    EXPECT_EQ(built->component(), "two");
    EXPECT_TRUE(MERVideoCache::cacheExists("b"));
}

// The record is replaced whole but not flushed to the disk: a power cut may leave it empty, or
// a disk's fault cut it short. Either reads as no record, and the ad is cached anew.
TEST_F(MERVideoCacheTest, ARecordLeftEmptyOrCutShortIsNoRecord) {
    auto cache = MERVideoCache::initWithAd(adFor("vid-cut", "/v.mp4"));
    cache->save();
    auto const record = contentsOf(cache->archivedFilePath());
    ASSERT_FALSE(record.empty());
    ASSERT_TRUE(MERVideoCache::loadFromArchive("vid-cut"));
    for (std::size_t const kept : {std::size_t(0), record.size() / 2, record.size() - 1}) {
        std::ofstream(cache->archivedFilePath(), std::ios::binary | std::ios::trunc)
            << record.substr(0, kept);
        EXPECT_FALSE(MERVideoCache::loadFromArchive("vid-cut")) << kept << " bytes kept";
        EXPECT_FALSE(MERVideoCache::cacheExists("vid-cut")) << kept << " bytes kept";
    }
    // Saved again, it is whole.
    cache->save();
    EXPECT_EQ(contentsOf(cache->archivedFilePath()), record);
}

// The video prepared at the client's start is the one it will play straight from its cache next:
// the marked one when it is ready to play, else the ready one whose download finished last. A
// record expired, unfinished or without its file is never picked.
TEST_F(MERVideoCacheTest, TheVideoToShowNextIsTheMarkedOneElseTheOneCachedLast) {
    server.route("GET", "/v.mp4", HttpResponse::text(video(3000), 200, "video/mp4"));
    // The lambda returns a value, so ASSERT_NO_FATAL_FAILURE cannot be used in it; a wait that
    // runs out shows in the EXPECT on the events instead.
    auto download = [&](std::string const& id, std::string const& expiration) {
        auto cache = MERVideoCache::initWithAd(adFor(id, "/v.mp4", expiration));
        Outcome outcome(cache.get());
        cache->startOrFinishDownloadWithDelegate(&outcome);
        waitFor(outcome, 1);
        EXPECT_EQ(outcome.events, std::vector<std::string> {"finish"}) << id;
        return cache->localPath();
    };
    // Each download's end is a minute after the one before, in the order made: the clock stands at
    // 2026-01-01.
    auto const start = fs::file_time_type::clock::now();
    int made = 0;
    // The end of a download is judged by the video file's modification time. Setting it by hand
    // makes the order certain: older gets 1 minute, newer 2, expired 3, gone 4 and unfinished 5.
    auto finished = [&](std::string const& path) {
        fs::last_write_time(path, start + std::chrono::minutes(++made));
        return path;
    };
    auto const older = finished(download("older", "2027-01-01 00:00:00 +0000"));
    auto const newer = finished(download("newer", "2027-01-01 00:00:00 +0000"));
    // Later still, but not to be played.
    finished(download("expired", "2025-12-31 23:59:00 +0000"));
    auto const gone = finished(download("gone", "2027-01-01 00:00:00 +0000"));
    fs::remove(gone);
    auto unfinished = MERVideoCache::initWithAd(adFor("unfinished", "/v.mp4"));
    // The reverse of the case before: a file is in place, with the latest time of all, but no
    // download has finished for its record.
    std::ofstream(unfinished->localPath()) << video(1000);
    unfinished->save();
    finished(unfinished->localPath());

    auto mark = [](std::string const& id) {
        auto marker = base::Dictionary::create();
        marker->setObject(MERVideoCache::markerKey, id);
        foundation::PropertyList::writeToFile(marker, MERVideoCache::markerPath());
    };
    struct Case {
        char const* name;
        std::function<void()> arrange;
        char const* picked;
    };
    // The cases run in order and build on each other: files removed in the last two stay removed,
    // and the marker still names the unfinished video in both. With newer gone the choice falls to
    // older, then to nothing.
    Case const cases[] {
        {"the marked video, though another finished later", [&] { mark("older"); }, "older"},
        {"no marker: the one finished last", [] { fs::remove(MERVideoCache::markerPath()); },
            "newer"},
        {"a marker naming no record", [&] { mark("v9"); }, "newer"},
        {"the marked video expired", [&] { mark("expired"); }, "newer"},
        {"the marked video's file gone", [&] { mark("gone"); }, "newer"},
        {"the marked video unfinished", [&] { mark("unfinished"); }, "newer"},
        {"the one finished last gone too", [&] { fs::remove(newer); }, "older"},
        {"none ready", [&] { fs::remove(older); }, ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        auto picked = MERVideoCache::cacheToShowNext();
        EXPECT_EQ(picked ? picked->vid() : "", c.picked);
    }
    // Picking reads the marker and leaves it: the next request still plays the marked video.
    EXPECT_TRUE(fs::exists(MERVideoCache::markerPath()));
}
