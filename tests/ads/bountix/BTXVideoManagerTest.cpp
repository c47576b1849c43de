/*
 * These tests drive the offer video cache end to end against a local server: a list is served as
 * XML, the shared manager downloads what it lacks, and the checks compare the folder, the stored
 * dictionaries and the requests the server saw. The fixture's helpers follow that path, with
 * cache() planting the state of an earlier run, fetchList() starting the client and running the
 * loop until it is idle, and the set-returning helpers reading the outcome. The manager is shared
 * and its state outlives a single fetch, so tests that loop over cases reset it and clear the
 * recorded requests before each one. Later tests cover file naming, the reading of offers, the
 * cache count and the reporting of watched videos.
 */
#include "BountixTestSupport.hpp"

#include <ads/bountix/BTXVideo.hpp>
#include <ads/bountix/BountixConnect.hpp>

#include <foundation/RunLoop.hpp>
#include <foundation/Sandbox.hpp>
#include <foundation/UserDefaults.hpp>
#include <toolkit/xml/XDoc.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using ads::bountix::BountixConnect;
using ads::bountix::BTXVideoManager;
using ads::bountix::BTXVideoObject;
using test::HttpResponse;
using toolkit::xml::XDoc;

namespace fs = std::filesystem;

namespace {

struct Offer {
    std::string id;
    std::string videoURL;
};

// The values go into the XML without escaping, so an id or URL given here must not contain
// characters such as "&" or "<". The button's Name comes before the offer's own Name, which the
// reader has to keep apart.
std::string videoElement(Offer const& offer) {
    return "<BountixVideo><Buttons><Button><Name>Get</Name><URL>https://store/" + offer.id
        + "</URL></Button></Buttons><VideoURL>" + offer.videoURL + "</VideoURL><Amount>5</Amount>"
        + "<OfferID>" + offer.id + "</OfferID><ClickURL>https://click/" + offer.id
        + "</ClickURL><Name>Video " + offer.id
        + "</Name><CurrencyName>Gems</CurrencyName><IconURL>https://icon/" + offer.id
        + "</IconURL></BountixVideo>";
}

// With no offers this is still a well-formed reply, an empty root element, and stands for a server
// that has nothing to show rather than for a failed request.
std::string videoList(std::vector<Offer> const& offers) {
    std::string reply = "<BountixVideos>";
    for (auto const& offer : offers)
        reply += videoElement(offer);
    return reply + "</BountixVideos>";
}

// A file that is missing or cannot be opened reads as an empty string, so a comparison with
// expected content fails as an ordinary check instead of throwing.
std::string readFile(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The offer-wall client connected, its video folder under the sandbox's data folder,
// and the primary server serving the list and the videos ("/v/<name>" answers
// "video <name>").
class BTXVideoManagerTest : public test::BountixTest {
protected:
    BTXVideoManagerTest() {
        BountixConnect::sharedBountixConnect().initConnectWithAppID(AppID, SecretKey);
        for (char const* name : {"a.mp4", "b.mp4", "c.mp4", "d.mp4", "e.mp4"})
            primary.route("GET", std::string("/v/") + name,
                HttpResponse::text(std::string("video ") + name, 200, "video/mp4"));
    }

    static BTXVideoManager& manager() { return BTXVideoManager::sharedBTXVideoManager(); }
    static fs::path folder() { return BTXVideoManager::videoFolder(); }
    std::string video(std::string const& name) const { return primary.url("/v/" + name); }
    // The file in the folder of the video "/v/<id>.mp4".
    std::string fileOf(std::string const& id) const {
        // The name is taken from the code under test, since it depends on the whole URL, server
        // address included. Its form is checked separately by the naming test.
        return BTXVideoManager::cachedFileNameForURL(video(id + ".mp4"));
    }
    std::set<std::string> filesOf(std::set<std::string> const& ids) const {
        std::set<std::string> names;
        for (auto const& id : ids)
            names.insert(fileOf(id));
        return names;
    }

    // The offer cached before the list comes: its file in the folder and its entry.
    void cache(Offer const& offer, fs::path location = {}) {
        // A caller passes a location only to plant an entry that points somewhere other than where
        // the manager would have saved the video.
        if (location.empty())
            location = folder() / BTXVideoManager::cachedFileNameForURL(offer.videoURL);
        fs::create_directories(location.parent_path());
        // The server's copies begin with "video ", so "old " shows later that a file was kept and
        // not downloaded again.
        std::ofstream(location) << "old " << offer.id;
        // The entry is made by parsing the same element the list would carry, so its fields match
        // what the manager stores for a listed offer.
        auto document = XDoc::xdocWithXMLString(videoElement(offer));
        auto object = BTXVideoObject::initWithXDoc(document->rootXMLElement());
        // An offer read from XML has no data location, so it is filled in by hand before the entry
        // is stored.
        object->dataLocation = location.string();
        manager().setCachedVideoObjectDict(object->getDictionary(), offer.id);
    }

    // Asks for the list and runs until it and every download it started have ended.
    void fetchList(std::vector<Offer> const& offers, int cacheCount = 0) {
        // The route has to be in place before the client starts, because starting is what asks for
        // the list.
        primary.route("GET", "/videos", HttpResponse::text(videoList(offers)));
        BountixConnect::initVideoAdWithDelegate(nullptr);
        // This must follow the start, which sets the count to five and would overwrite an earlier
        // value. Zero means the caller keeps that five.
        if (cacheCount)
            BountixConnect::setVideoCacheCount(cacheCount);
        // A failed assertion returns from this helper alone, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop their own test as well.
        ASSERT_TRUE(foundation::RunLoop::main().runUntil(
            [] {
                // Both conditions are needed: the list request can be finished while the downloads
                // it led to are still going. There may be no fetcher at all, which counts as idle.
                auto* fetcher = manager().requestHandler().myFetcher();
                return (!fetcher || !fetcher->isRunning()) && !manager().isDownloading();
            },
            20));
    }

    std::set<std::string> cachedIDs() const {
        std::set<std::string> ids;
        if (auto cached = manager().getCachedVideoDictonary())
            for (auto const& id : cached->keys())
                ids.insert(id);
        return ids;
    }
    // This dictionary is read straight from the user defaults, under the key the manager stores it
    // by.
    std::set<std::string> uncachedIDs() const {
        std::set<std::string> ids;
        auto uncached = foundation::UserDefaults::standardUserDefaults().dictionaryForKey(
            "BTX_UNCACHED_VIDEO_DICT");
        if (uncached)
            for (auto const& id : uncached->keys())
                ids.insert(id);
        return ids;
    }
    std::set<std::string> files() const {
        std::set<std::string> names;
        // Iterating over a folder that does not exist would throw, and the tests remove the folder
        // between cases, so its absence counts as no files.
        if (fs::is_directory(folder()))
            for (auto const& entry : fs::directory_iterator(folder()))
                names.insert(entry.path().filename().string());
        return names;
    }
    // A vector keeps the order and any repeats, so a comparison also catches a video fetched twice
    // or out of list order. Requests for the list and other paths are left out.
    std::vector<std::string> videoRequests() const {
        std::vector<std::string> paths;
        for (auto const& request : primary.requests())
            if (request.path.starts_with("/v/"))
                paths.push_back(request.path);
        return paths;
    }
};

}

TEST_F(BTXVideoManagerTest, ANewListKeepsListedVideosDropsTheRestAndFillsTheCache) {
    struct Case {
        char const* name;
        std::vector<std::string> cached;
        std::vector<std::string> listed;
        int cacheCount;
        std::vector<std::string> downloaded;
        std::set<std::string> cachedAfter;
        // The listed offers that had no cached video when the list arrived. They stay here after
        // their download: with an empty cache and "a", "b" listed, both end up in this set and in
        // cachedAfter.
        std::set<std::string> uncached;
    };
    for (auto const& c : {
             Case {"empty cache", {}, {"a", "b"}, 0, {"/v/a.mp4", "/v/b.mp4"}, {"a", "b"},
                 {"a", "b"}},
             Case {"a cached offer listed again", {"a"}, {"a", "b"}, 0, {"/v/b.mp4"}, {"a", "b"},
                 {"b"}},
             Case {"a cached offer no longer listed", {"a", "b"}, {"b", "c"}, 0, {"/v/c.mp4"},
                 {"b", "c"}, {"c"}},
             Case {"only up to the count", {}, {"a", "b", "c", "d"}, 2, {"/v/a.mp4", "/v/b.mp4"},
                 {"a", "b"}, {"a", "b", "c", "d"}},
             Case {"a full cache downloads nothing", {"a", "b"}, {"a", "b", "c"}, 2, {}, {"a", "b"},
                 {"c"}},
             Case {"an empty list empties the cache", {"a", "b"}, {}, 0, {}, {}, {}},
         }) {
        SCOPED_TRACE(c.name);
        // The folder and the stored dictionary outlast a manager, so both are emptied before the
        // new one is made. Otherwise one case's videos would count as cached in the next.
        fs::remove_all(folder());
        foundation::UserDefaults::standardUserDefaults().removeObjectForKey(
            "BTX_CACHED_VIDEO_DICT");
        BTXVideoManager::resetShared();
        primary.clearRequests();
        for (auto const& id : c.cached)
            cache({id, video(id + ".mp4")});
        std::vector<Offer> list;
        for (auto const& id : c.listed)
            list.push_back({id, video(id + ".mp4")});
        // The count is set after the list was asked for, as a host does after starting.
        ASSERT_NO_FATAL_FAILURE(fetchList(list, c.cacheCount));
        EXPECT_EQ(videoRequests(), c.downloaded);
        EXPECT_EQ(files(), filesOf(c.cachedAfter));
        EXPECT_EQ(cachedIDs(), c.cachedAfter);
        // This dictionary is not cleared between cases, so the last one, expecting nothing after
        // the "c" of the case before, also shows that a new list replaces the old contents.
        EXPECT_EQ(uncachedIDs(), c.uncached);
        for (auto const& id : c.cached) {
            if (c.cachedAfter.count(id)) {
                // In the second case "a" must still read "old a", while "b", just fetched, reads
                // "video b.mp4" in the loop below.
                EXPECT_EQ(readFile(folder() / fileOf(id)), "old " + id) << "replaced " << id;
            }
        }
        for (auto const& path : c.downloaded) {
            auto id = fs::path(path).stem().string();
            EXPECT_EQ(readFile(folder() / fileOf(id)), "video " + id + ".mp4");
        }
    }
}

TEST_F(BTXVideoManagerTest, AVideoIsSavedOnlyFromAWholeSuccessfulReplyUnderANameInsideTheFolder) {
    primary.route("GET", "/v/missing.mp4", HttpResponse::text("<html>not here</html>", 404));
    primary.route("GET", "/v/big.mp4", HttpResponse::text(std::string(5000, 'x'), 200));
    struct Case {
        char const* name;
        std::string url;
        // Whether the bad URL should reach the server at all. The first two are asked for and fail
        // on the reply; the others are refused before any request.
        bool requested;
    };
    for (auto const& c : {Case {"a 404", video("missing.mp4"), true},
             Case {"too large", video("big.mp4"), true}, Case {"a relative URL", "../x", false},
             Case {"a name that climbs", video(".."), false}, Case {"no name", video(""), false},
             Case {"not the web", "file:///etc/passwd", false}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder());
        BTXVideoManager::resetShared();
        // The 5000-byte reply is over this limit while "video a.mp4", 11 bytes, is well under it.
        // The limit is set after the reset because it belongs to the manager just made.
        manager().setMaximumVideoSize(1000);
        primary.clearRequests();
        ASSERT_NO_FATAL_FAILURE(fetchList({{"bad", c.url}, {"good", video("a.mp4")}}));
        auto requested = videoRequests();
        // The bad offer is listed first, so if it was requested, its path comes before "/v/a.mp4".
        EXPECT_EQ(!requested.empty() && requested.front() != "/v/a.mp4", c.requested);
        EXPECT_FALSE(cachedIDs().count("bad"));
        EXPECT_FALSE(fs::exists(dir.path() / "x"));
        EXPECT_FALSE(fs::exists(folder() / fileOf("missing")));
        EXPECT_FALSE(fs::exists(folder() / fileOf("big")));
        // A failed download ends the chain; an offer that cannot be fetched is passed over.
        EXPECT_EQ(cachedIDs().count("good"), c.requested ? 0u : 1u);
        // Nothing else may be left in the folder, such as part of a reply that was turned down.
        for (auto const& name : files())
            EXPECT_EQ(name, fileOf("a"));
    }
}

TEST_F(BTXVideoManagerTest, OnlyFilesInsideTheVideoFolderAreDeleted) {
    auto outside = dir.path() / "Documents" / "save.dat";
    cache({"gone", video("gone.mp4")}, outside);
    // This path starts with the video folder but resolves to a file beside it, so comparing the
    // beginnings of the paths would not be enough to protect it.
    cache({"sneaky", video("s.mp4")}, folder() / ".." / "s.mp4");
    cache({"old", video("b.mp4")});
    ASSERT_NO_FATAL_FAILURE(fetchList({}));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(folder().parent_path() / "s.mp4"));
    EXPECT_FALSE(fs::exists(folder() / fileOf("b")));
    // The entries go even where the file was left alone.
    EXPECT_TRUE(cachedIDs().empty());
}

// Two offers whose video URLs end in the same file name each keep their own video,
// and the one that leaves the list takes only its own file with it; two offers of the
// same video share its file until the last of them leaves.
TEST_F(BTXVideoManagerTest, VideosWhoseURLsEndAlikeKeepTheirOwnFiles) {
    primary.route("GET", "/w/a.mp4", HttpResponse::text("other video", 200, "video/mp4"));
    auto other = primary.url("/w/a.mp4");
    ASSERT_NO_FATAL_FAILURE(
        fetchList({{"first", video("a.mp4")}, {"second", other}, {"twin", video("a.mp4")}}));
    EXPECT_EQ(cachedIDs(), (std::set<std::string> {"first", "second", "twin"}));
    auto firstFile = folder() / fileOf("a");
    auto secondFile = folder() / BTXVideoManager::cachedFileNameForURL(other);
    EXPECT_NE(firstFile, secondFile);
    EXPECT_EQ(readFile(firstFile), "video a.mp4");
    EXPECT_EQ(readFile(secondFile), "other video");

    // "first" leaves the list, but "twin" has the same URL and so the same file, which must
    // survive.
    ASSERT_NO_FATAL_FAILURE(fetchList({{"second", other}, {"twin", video("a.mp4")}}));
    EXPECT_EQ(cachedIDs(), (std::set<std::string> {"second", "twin"}));
    EXPECT_EQ(readFile(secondFile), "other video");
    EXPECT_EQ(readFile(firstFile), "video a.mp4");

    // With "twin" gone too, no offer uses the first file any more and just the second remains.
    ASSERT_NO_FATAL_FAILURE(fetchList({{"second", other}}));
    EXPECT_EQ(files(), (std::set<std::string> {secondFile.filename().string()}));
    EXPECT_EQ(readFile(secondFile), "other video");
}

TEST_F(BTXVideoManagerTest, ACachedFileIsNamedByTheDigestOfItsURLWithAPlainExtension) {
    struct Case {
        std::string url;
        std::string extension;
    };
    // The extension comes from the last path segment, once the query and fragment are cut off, and
    // keeps its case: "a.MOV?x=1.evil/../y" gives ".MOV" and "a.tar.gz#frag" gives ".gz". One with
    // an odd character or too many letters is dropped, leaving the bare digest.
    for (auto const& c :
        std::vector<Case> {{"https://h/a.mp4", ".mp4"}, {"https://h/a.MOV?x=1.evil/../y", ".MOV"},
            {"https://h/dir/", ""}, {"https://h/a.tar.gz#frag", ".gz"}, {"https://h/a.m$4", ""},
            {"https://h/a.longextension", ""}, {"https://h/noextension", ""}}) {
        SCOPED_TRACE(c.url);
        auto name = BTXVideoManager::cachedFileNameForURL(c.url);
        ASSERT_EQ(name.size(), 64 + c.extension.size());
        EXPECT_EQ(name.substr(64), c.extension);
        // The first character outside lowercase hex must be the dot at index 64, or there is none
        // when the name has no extension.
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef"),
            64 == name.size() ? std::string::npos : 64u);
    }
    EXPECT_NE(BTXVideoManager::cachedFileNameForURL("https://h/1/a.mp4"),
        BTXVideoManager::cachedFileNameForURL("https://h/2/a.mp4"));
}

TEST_F(BTXVideoManagerTest, AnOfferReadsEveryFieldAndMissingOnesAsEmpty) {
    auto document = XDoc::xdocWithXMLString(
        "<BountixVideo><Buttons><Button><Name>One</Name><URL>u1</URL></Button><Button><Name>Two"
        "</Name></Button></Buttons><VideoURL>https://h/path/clip.mp4</VideoURL><Amount>7"
        "</Amount><OfferID>o1</OfferID><ClickURL>c</ClickURL><Name>Clip</Name><CurrencyName>"
        "Gems</CurrencyName><IconURL></IconURL></BountixVideo>");
    auto offer = BTXVideoObject::initWithXDoc(document->rootXMLElement());
    auto dictionary = offer->getDictionary();
    EXPECT_EQ(dictionary->objectForKey("BTX_VIDEO_OBJ_FILENAME").stringValue(), "clip.mp4");
    EXPECT_EQ(dictionary->objectForKey("BTX_VIDEO_OBJ_ICON_URL").stringValue(), "NO_ICON");
    EXPECT_EQ(dictionary->objectForKey("BTX_VIDEO_OBJ_CURRENCY_AMOUNT").stringValue(), "7");
    // The buttons inside the offer have Name elements too, and come first, so this would read
    // "One" if the search went below the offer's own children.
    EXPECT_EQ(dictionary->objectForKey("BTX_VIDEO_OBJ_NAME").stringValue(), "Clip");
    EXPECT_EQ(dictionary->objectForKey("BTX_VIDEO_OBJ_OFFER_ID").stringValue(), "o1");
    // The location is absent rather than empty until a video has been saved for the offer.
    EXPECT_FALSE(dictionary->contains("BTX_VIDEO_OBJ_DATA_LOCATION"));
    auto const* buttons = dictionary->objectForKey("BTX_VIDEO_OBJ_BUTTONS").array();
    ASSERT_TRUE(buttons);
    ASSERT_EQ(buttons->size(), 2u);
    EXPECT_EQ(buttons->at(0).dictionary()->objectForKey("BTX_VIDEO_BUTTON_LABEL_KEY").stringValue(),
        "One");
    // A button without a URL is kept, with an empty address, so labels and addresses stay paired.
    EXPECT_EQ(
        buttons->at(1).dictionary()->objectForKey("BTX_VIDEO_BUTTON_URL_KEY").stringValue(), "");

    // A URL ending in a slash has no file name, and a missing icon element gives the same
    // "NO_ICON" as the empty one above.
    auto bare = BTXVideoObject::initWithXDoc(
        XDoc::xdocWithXMLString("<BountixVideo><VideoURL>https://h/dir/</VideoURL></BountixVideo>")
            ->rootXMLElement());
    EXPECT_EQ(bare->offerID, "");
    EXPECT_EQ(bare->videoFilename, "");
    EXPECT_EQ(bare->buttons->size(), 0u);
    EXPECT_EQ(bare->iconURL, "NO_ICON");
}

TEST_F(BTXVideoManagerTest, TheCacheCountTakesOnlyPositiveNumbersAndStartingSetsFive) {
    BountixConnect::setVideoCacheCount(3);
    BountixConnect::setVideoCacheCount(0);
    BountixConnect::setVideoCacheCount(-2);
    EXPECT_EQ(manager().videoCacheCount(), 3);
    ASSERT_NO_FATAL_FAILURE(fetchList({}));
    // fetchList is called without a count, so the five comes from the start itself, replacing the
    // 3 set before it.
    EXPECT_EQ(manager().videoCacheCount(), 5);
    auto list = primary.requests();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0].path, "/videos");
    EXPECT_NE(list[0].query.find("&publisher_user_id=install-0001"), std::string::npos);
}

TEST_F(BTXVideoManagerTest, AWatchedVideoIsReportedOnlyAfterAnAcceptedClick) {
    primary.route("GET", "/connect", HttpResponse::text("<BountixConnectReturnObject/>"));
    struct Case {
        char const* name;
        HttpResponse click;
        bool reported;
    };
    for (auto const& c : {Case {"OK", HttpResponse::text("OK"), true},
             Case {"not OK", HttpResponse::text("NO"), false},
             Case {"OK with more", HttpResponse::text("OK\n"), false},
             Case {"OK but an error status", HttpResponse::text("OK", 500), false}}) {
        SCOPED_TRACE(c.name);
        primary.route("GET", "/click", c.click);
        primary.clearRequests();
        auto& handler = manager().requestHandler();
        handler.recordVideoClickWithURL(primary.url("/click?offer=o1&x=%20"));
        // The loop has not run yet, so no reply can be in. From the second case on this also shows
        // that a new click clears the success left by the first.
        EXPECT_FALSE(handler.clickSuccessful());
        ASSERT_TRUE(foundation::RunLoop::main().runUntil(
            [&] { return !handler.myFetcher()->isRunning(); }, 20));
        EXPECT_EQ(handler.clickSuccessful(), c.reported);
        ASSERT_GE(primary.requests().size(), 1u);
        // The address is sent exactly as given, with "%20" neither decoded nor escaped a second
        // time.
        EXPECT_EQ(primary.requests()[0].target, "/click?offer=o1&x=%20");
        handler.requestVideoCompleteWithOfferID("o1");
        // The result is not checked, because after a refused click no report starts, the fetcher
        // is already idle and the wait ends at once.
        foundation::RunLoop::main().runUntil([&] { return !handler.myFetcher()->isRunning(); }, 20);
        std::size_t reports = 0;
        for (auto const& request : primary.requests())
            if (request.path == "/connect") {
                ++reports;
                // The report carries the offer's id as its app_id.
                EXPECT_NE(request.query.find("app_id=o1"), std::string::npos);
            }
        EXPECT_EQ(reports, c.reported ? 1u : 0u);
    }
}
