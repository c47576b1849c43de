/*
 * Drives the package system through its list call, its downloads and its active flags, and judges
 * it by the notifications it posts and the packages left installed. A test usually installs
 * packages, sets the server's list and calls refresh(), which runs the main loop until the lists
 * are ready. One observer writes the notification names to a shared vector in the order they are
 * posted, and the noting extension writes to the same vector, so a single comparison checks both
 * content and order. That vector has to be cleared before a new wait, or an older name ends the
 * wait at once.
 */
#include "StoreFixture.hpp"

#include <game/store/BFDLCSystem.hpp>
#include <game/store/BFExtensionSystem.hpp>
#include <game/store/QBYAPI2ListDLC.hpp>

#include <support/GameServerStandIn.hpp>
#include <support/LoopbackServer.hpp>
#include <support/RawZip.hpp>

#include <foundation/NotificationCenter.hpp>
#include <foundation/PropertyList.hpp>
#include <foundation/Reachability.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Sandbox.hpp>
#include <serverkit/QBYConnect.hpp>
#include <toolkit/json/JSONDecoder.hpp>

#include <sqlite3.h>

#include <filesystem>

namespace fs = std::filesystem;
using game::BFDLCSystem;
using test::HttpResponse;
using test::UPKSpec;

namespace {

// The system against the stand-in game server, with packages served by a loopback
// server, and every notification of the list call and the system recorded.
class BFDLCSystemTest : public test::StoreFixture {
protected:
    BFDLCSystemTest() {
        foundation::Reachability::setForcedStatus(
            foundation::Reachability::NetworkStatus::ReachableViaWiFi);
        fs::create_directories(work / "data");
        serverkit::QBYConnect::sharedManager().setConfiguration(
            {gameServer.host(), "udid-1", (work / "data").string(), "", ""});
        // The extension system comes first because the package system is built with a reference to
        // it.
        extensions = game::BFExtensionSystem::initWithPackageManager(*manager);
        system = BFDLCSystem::initWithPackageManager(*manager, *extensions);
        foundation::NotificationCenter::defaultCenter().addObserver(
            this, "", [this](foundation::Notification const& notification) {
                auto const& name = notification.name();
                // The second prefix matches both the ordinary and the failed list notification, so
                // either one ends a wait for a non-empty vector.
                if (name.starts_with("DLCSYS_") || name.starts_with("qbykit_listdlc"))
                    seen.push_back(name);
                if (name.starts_with("DLCSYS_")) {
                    EXPECT_EQ(notification.object(), system.get());
                }
                // Only list notifications add an entry here, so positions in listInfo do not match
                // positions in seen.
                if (name.starts_with("qbykit_listdlc"))
                    listInfo.push_back(notification.userInfo());
            });
    }
    ~BFDLCSystemTest() override {
        // The observer's lambda uses this fixture and its system, so it is removed before the
        // system is released. The extension system is still alive at that point.
        foundation::NotificationCenter::defaultCenter().removeObserver(this);
        system = nullptr;
    }

    // Installs package id at version, with a "dlc.plist" saying active unless told
    // otherwise (no "dlc.plist" at all with a null flag).
    void install(std::string const& id, std::int64_t version, std::optional<bool> active = true) {
        UPKSpec spec;
        spec.id = id;
        spec.version = version;
        // Packages made here share the resource name "a.png" but hold their own id as its content
        // and live in their own directory, so a lookup of "a.png" shows which package wins.
        spec.files = {{"a.png", id + "/a.png", id}};
        // This tests whether a flag was given, not its value: false still writes a "dlc.plist",
        // one that says inactive.
        if (active)
            spec.files.push_back({"dlc.plist", id + "/dlc.plist", statusFile(*active)});
        // A failed assertion here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(manager->loadUPKFromPath(makeUPK(spec)));
    }
    // Returns the bytes of the property list, not a path. The scratch file is overwritten on each
    // call, which does no harm because its content has been read by then.
    std::string statusFile(bool active) {
        auto source = work / "status.plist";
        EXPECT_TRUE(foundation::PropertyList::writeToFile(
            base::Dictionary::create({{"active", active}}), source.string()));
        return read(source);
    }

    // Runs the main loop until one of the system's final notifications is seen.
    bool runUntilSeen(char const* name, double timeout = 20) {
        // The name may stand anywhere in seen, so one left from an earlier step would satisfy this
        // without running anything new.
        return foundation::RunLoop::main().runUntil(
            [&] { return std::find(seen.begin(), seen.end(), name) != seen.end(); }, timeout);
    }
    // Clears the record first, so the ready notification that ends the wait belongs to this check.
    // It suits only lists that arrive: after a failed call no ready notification comes and the
    // wait would run out.
    void refresh() {
        seen.clear();
        system->checkForDLC();
        ASSERT_TRUE(runUntilSeen(BFDLCSystem::ListReadyNotification));
    }

    // Keeps the order of the packages, so the comparisons in the tests check order as well as
    // membership.
    std::vector<std::string> ids(std::vector<base::Ref<game::UPKPackage>> const& packages) {
        std::vector<std::string> result;
        for (auto const& package : packages)
            result.push_back(package->packageID);
        return result;
    }
    std::vector<std::string> availableIds() {
        std::vector<std::string> result;
        // Available entries are the server's own values, not packages, and need not be
        // dictionaries. The number 7 is reported as "7", and a dictionary without a "package_id"
        // as an empty string.
        for (auto const& entry : system->availableList())
            result.push_back(entry.dictionary()
                    ? entry.dictionary()->objectForKey("package_id").stringValue()
                    : entry.description());
        return result;
    }

    test::GameServerStandIn gameServer;
    test::LoopbackServer files;
    base::Ref<game::BFExtensionSystem> extensions;
    base::Ref<BFDLCSystem> system;
    std::vector<std::string> seen;
    std::vector<base::Value> listInfo;
};

using Ids = std::vector<std::string>;

// An extension that notes in the test's list when it is configured and started.
class NotingExtension final : public game::BFExtension {
public:
    void addConfiguration(base::Ref<base::Dictionary>) override { seen_->push_back("configured"); }
    void start() override { seen_->push_back("started"); }

private:
    // The constructor is private, so the extension is made through base::make and not directly.
    friend base::Factory;
    explicit NotingExtension(std::vector<std::string>* seen)
        : seen_(seen) { }
    // Not owned: the vector belongs to the fixture and must outlive the extension.
    std::vector<std::string>* seen_;
};

}

TEST_F(BFDLCSystemTest, TheServerListSortsIntoAvailableUpdateAndInstalled) {
    struct Case {
        char const* list;
        Ids installed;
        Ids update;
        Ids available;
    };
    // With p2 installed at 2, a listed 3 moves it to update, while 2 or 1 leaves it installed. A
    // package due for an update is missing from the installed list. The version may be a string:
    // "3" counts as 3. An entry without a version is still available if its package is not
    // installed, and a reply that is a dictionary instead of an array acts like an empty list.
    Case const cases[] = {
        {R"([{"package_id":"p2","version_code":3}])", {"plain"}, {"p2"}, {}},
        {R"([{"package_id":"p2","version_code":2}])", {"p2", "plain"}, {}, {}},
        {R"([{"package_id":"p2","version_code":1}])", {"p2", "plain"}, {}, {}},
        {R"([{"package_id":"p9","version_code":1}])", {"p2", "plain"}, {}, {"p9"}},
        // A package without a "dlc.plist" is not one of the system's.
        {R"([{"package_id":"nodlc","version_code":1}])", {"p2", "plain"}, {}, {"nodlc"}},
        {R"([{"package_id":"p9"},{"package_id":"p2","version_code":"3"},{"package_id":"plain","version_code":5}])",
            {}, {"p2", "plain"}, {"p9"}},
        {R"([7,{"version_code":3}])", {"p2", "plain"}, {}, {"7", ""}},
        {R"({"package_id":"p2"})", {"p2", "plain"}, {}, {}},
        {R"([])", {"p2", "plain"}, {}, {}},
    };
    // Installed once for all the cases. Sorting changes no package, so p2 can be listed for update
    // in one case and as installed in the next.
    install("p2", 2);
    install("plain", 1);
    install("nodlc", 1, std::nullopt);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.list);
        seen.clear();
        gameServer.setDLCList(c.list);
        refresh();
        EXPECT_EQ(ids(system->installedList()), c.installed);
        EXPECT_EQ(ids(system->updateList()), c.update);
        EXPECT_EQ(availableIds(), c.available);
        EXPECT_EQ(seen, Ids({"qbykit_listdlc_notification", "DLCSYS_LIST_READY_NOTIFICATION"}));
    }
    // Without any server list the three results are empty, even though packages are installed.
    auto sorted = BFDLCSystem::sortServerList(base::Value(), system->installedList());
    EXPECT_TRUE(sorted.available.empty() && sorted.update.empty() && sorted.deprecated.empty());
}

TEST_F(BFDLCSystemTest, ADeprecatedPackageIsRemovedAndTheListAskedAgain) {
    install("p2", 2);
    install("p3", 1);
    // The same list answers both calls. The first reply finds p2 installed and deprecated, so it
    // is removed and the list is asked for again. At the second reply p2 is no longer installed,
    // so its flag has nothing to remove and the calls stop there.
    gameServer.setDLCList(
        R"([{"package_id":"p2","version_code":2,"deprecated":true},{"package_id":"p3","version_code":1}])");
    refresh();
    EXPECT_EQ(gameServer.methods(), Ids({"listdlc", "listdlc"}));
    // The ready notification is held back until the second reply, so listeners do not see lists
    // that still contain the removed package.
    EXPECT_EQ(seen,
        Ids({"qbykit_listdlc_notification", "qbykit_listdlc_notification",
            "DLCSYS_LIST_READY_NOTIFICATION"}));
    EXPECT_FALSE(system->isDLCPackageInstalled("p2"));
    EXPECT_FALSE(fs::exists(caches() / "p2/a.png"));
    // Deprecated or not, a listed package that is not installed counts as available.
    EXPECT_EQ(availableIds(), Ids({"p2"}));
    EXPECT_EQ(ids(system->installedList()), Ids({"p3"}));
}

TEST_F(BFDLCSystemTest, ADeprecatedPackageThatCannotBeRemovedStartsNoFurtherList) {
    install("p2", 2);
    // The database refuses every deletion.
    sqlite3* db = nullptr;
    // A second connection to the package manager's own database file. The trigger becomes part of
    // the stored schema, so it still applies after this connection is closed.
    ASSERT_EQ(sqlite3_open((caches() / "PackageManager.sqlite").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                  "CREATE TRIGGER keep BEFORE DELETE ON UPKPackage "
                  "BEGIN SELECT RAISE(ABORT, 'kept'); END;",
                  nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);

    gameServer.setDLCList(R"([{"package_id":"p2","version_code":2,"deprecated":true}])");
    refresh();
    // The ready notification has already come, so the loop runs a little longer to let a further
    // list call show itself. If a failed removal asked again, the same reply would lead to the
    // same failure and the calls would not end.
    foundation::RunLoop::main().runUntil(nullptr, 0.3);
    EXPECT_EQ(gameServer.methods(), Ids({"listdlc"}));
    EXPECT_EQ(seen, Ids({"qbykit_listdlc_notification", "DLCSYS_LIST_READY_NOTIFICATION"}));
    EXPECT_TRUE(system->isDLCPackageInstalled("p2"));
    EXPECT_EQ(ids(system->installedList()), Ids({"p2"}));
}

TEST_F(BFDLCSystemTest, EachRefreshAppliesThePackagesOwnActiveFlag) {
    // The order matters: while both packages are active, the later one, "on", provides "a.png".
    install("off", 1, false);
    install("on", 1, true);
    refresh();
    EXPECT_FALSE(system->isDLCPackageActive("off"));
    EXPECT_TRUE(system->isDLCPackageActive("on"));
    EXPECT_EQ(manager->pathForResource("a.png"), (caches() / "on/a.png").string());

    // Takes effect at once, without a refresh, but does not change which package was installed
    // last.
    system->setDLCPackageWithID("off", true);
    EXPECT_TRUE(system->isDLCPackageActive("off"));
    EXPECT_EQ(manager->pathForResource("a.png"), (caches() / "on/a.png").string())
        << "installed last, it still wins";
    // With "on" inactive, the lookup falls back to the other active package that has the file.
    system->setDLCPackageWithID("on", false);
    EXPECT_EQ(manager->pathForResource("a.png"), (caches() / "off/a.png").string());
    // The refresh reads each "dlc.plist" again, which undoes both changes made by hand: "off" goes
    // back to inactive and "on" to active.
    refresh();
    EXPECT_FALSE(system->isDLCPackageActive("off"));
    EXPECT_TRUE(system->isDLCPackageActive("on"));
    EXPECT_EQ(manager->pathForResource("a.png"), (caches() / "on/a.png").string());

    // An unreadable "dlc.plist" leaves the flag as it is.
    write(caches() / "off/dlc.plist", "garbage");
    // The last value read from the file was inactive, so a flag that is still active after the
    // refresh shows that the refresh left it alone.
    system->setDLCPackageWithID("off", true);
    refresh();
    EXPECT_TRUE(system->isDLCPackageActive("off"));
}

TEST_F(BFDLCSystemTest, TheListCallAnnouncesEveryReplyOnce) {
    auto saved = toolkit::json::objectFromJSONString(R"([{"package_id":"x"}])");
    serverkit::QBYConnect::sharedManager().setObject(saved, serverkit::QBYKeys::ListDLCDataStore);
    // Making the call prepares the stored list: it puts an empty array there if nothing is held,
    // as the end of this test shows, and otherwise keeps what it finds.
    auto call = game::QBYAPI2ListDLC::apicall();
    EXPECT_EQ(
        serverkit::QBYConnect::sharedManager().objectForKey(serverkit::QBYKeys::ListDLCDataStore),
        saved)
        << "a list already held stays";
    // A reply that is not valid JSON, such as the cut-off "[1,", is not treated as a failed call.
    // The ordinary notification comes, carrying the list already held, and the stored list stays
    // as it was.
    for (char const* reply : {"", "[1,"}) {
        SCOPED_TRACE(reply);
        seen.clear();
        listInfo.clear();
        gameServer.reply("listdlc", reply);
        serverkit::QBYConnect::sharedManager().callAPIMethod(game::QBYAPI2ListDLC::apicall());
        ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return !seen.empty(); }, 20));
        // Leaves time for a second notification, which the exact comparison below would catch.
        foundation::RunLoop::main().runUntil(nullptr, 0.1);
        EXPECT_EQ(seen, Ids({"qbykit_listdlc_notification"}));
        EXPECT_EQ(listInfo.at(0), saved);
        EXPECT_EQ(serverkit::QBYConnect::sharedManager().objectForKey(
                      serverkit::QBYKeys::ListDLCDataStore),
            saved);
    }
    EXPECT_EQ(gameServer.calls().at(0).method, "listdlc");
    EXPECT_FALSE(gameServer.calls().at(0).sig) << "unsigned";
    EXPECT_FALSE(fs::exists(work / "data/dlclist.plist")) << "no list file";

    // Starts over with a manager that holds no list. It has to be configured again before the call
    // is made.
    serverkit::QBYConnect::resetSharedManager();
    serverkit::QBYConnect::sharedManager().setConfiguration(
        {gameServer.host(), "udid-1", "", "", ""});
    call = game::QBYAPI2ListDLC::apicall();
    EXPECT_EQ(
        serverkit::QBYConnect::sharedManager().objectForKey(serverkit::QBYKeys::ListDLCDataStore),
        base::Value(base::Array::create()));
}

TEST_F(BFDLCSystemTest, AFailedListCallLeavesTheListsAndPostsNoReady) {
    install("p2", 2);
    gameServer.setDLCList(R"([{"package_id":"p9","version_code":1}])");
    // A successful check first, so that the lists hold something the failed one could disturb.
    refresh();
    seen.clear();
    gameServer.reply("listdlc", HttpResponse::dropped());
    system->checkForDLC();
    // Waits for any notification, because refresh() would wait for a ready notification that must
    // not come here.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return !seen.empty(); }, 20));
    EXPECT_EQ(seen, Ids({"qbykit_listdlc_fail_notification"}));
    // The earlier refresh also left an entry in listInfo, so the failure's is the last one. Its
    // error is itself a dictionary.
    auto const* info = listInfo.back().dictionary();
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->objectForKey("listdlc_error").dictionary());
    EXPECT_EQ(availableIds(), Ids({"p9"}));
    EXPECT_EQ(ids(system->installedList()), Ids({"p2"}));
}

TEST_F(BFDLCSystemTest, DownloadsAnnounceStartThenTheirEnd) {
    UPKSpec good;
    good.id = "fresh";
    good.files
        = {{"a.png", "fresh/a.png", "fresh a"}, {"dlc.plist", "fresh/dlc.plist", statusFile(true)}};
    auto upk = read(makeUPK(good));
    // The same package under another application's id: it downloads whole and is turned down only
    // when it is to be installed.
    UPKSpec foreign = good;
    foreign.appID = "net.other.salon";
    auto foreignUPK = read(makeUPK(foreign));

    HttpResponse chunked;
    chunked.chunked = true;
    // Sent in two chunks with no length announced beforehand, so the size limit can only be
    // applied while the bytes arrive.
    chunked.body(upk.substr(0, upk.size() / 2)).body(upk.substr(upk.size() / 2));
    struct Case {
        char const* name;
        HttpResponse response;
        std::uint64_t limit;
        Ids notifications;
        bool installs;
    };
    // Success has no notification of its own; the fresh lists that follow the start announce it.
    Ids const ready = {"DLCSYS_DL_START_NOTIFICATION", "qbykit_listdlc_notification",
        "DLCSYS_LIST_READY_NOTIFICATION"};
    // The package never arrived whole, so nothing could have changed and the list is not asked for
    // again.
    Ids const failed = {"DLCSYS_DL_START_NOTIFICATION", "DLCSYS_DL_FAIL_NOTIFICATION"};
    // A package that came whole but is not installed fails, then the lists come again.
    Ids const refused = {"DLCSYS_DL_START_NOTIFICATION", "DLCSYS_DL_FAIL_NOTIFICATION",
        "qbykit_listdlc_notification", "DLCSYS_LIST_READY_NOTIFICATION"};
    // Hostile archives carrying the good package's manifest.
    auto manifestBytes = foundation::PropertyList::dataWithPropertyList(
        base::Value(manifestOf(good)), foundation::PropertyList::Format::XML);
    ASSERT_TRUE(manifestBytes);
    std::string manifest(manifestBytes->begin(), manifestBytes->end());
    // A single entry that unpacks to 1 << 30 bytes, or 1,073,741,824, from a small archive.
    auto bomb
        = test::rawZip({{"manifest.plist", manifest}, test::zerosEntry("fresh/a.png", 1u << 30)});
    std::vector<test::RawZipEntry> shared {
        {"manifest.plist", manifest}, test::zerosEntry("z00", 64u << 20)};
    // The seven added entries point at index 1, the 64 MiB entry "z00", instead of carrying data
    // of their own. Eight names then claim 8 × 64 = 512 MiB from one compressed stream.
    for (int i = 1; i < 8; ++i) {
        test::RawZipEntry entry;
        entry.name = "z0" + std::to_string(i);
        entry.sameBytesAs = 1;
        shared.push_back(entry);
    }
    auto overlapping = test::rawZip(shared);
    auto twice = test::rawZip({{"manifest.plist", manifest}, {"fresh/a.png", "fresh a"},
        {"fresh/a.png", "other"}, {"fresh/dlc.plist", statusFile(true)}});
    // A limit of 0 means no limit, since the refused packages arrive whole under it. One byte
    // below the package's size fails and exactly its size passes. The installing case must stay
    // last, because the others expect "fresh" not to be installed.
    std::vector<Case> cases = {
        {"404", HttpResponse::text("missing", 404), 0, failed, false},
        {"dropped", HttpResponse::dropped(), 0, failed, false},
        {"cut short", HttpResponse::text(upk).header("X", "y"), 0, failed, false},
        {"announced above the limit", HttpResponse::text(upk), upk.size() - 1, failed, false},
        {"streamed above the limit", chunked, upk.size() - 1, failed, false},
        {"refused package", HttpResponse::text(foreignUPK), 0, refused, false},
        {"a gibibyte of zeros", HttpResponse::text(bomb), 0, refused, false},
        {"entries sharing one stream", HttpResponse::text(overlapping), 0, refused, false},
        {"a name twice", HttpResponse::text(twice), 0, refused, false},
        {"200 at the limit", HttpResponse::text(upk), upk.size(), ready, true},
    };
    // Index 2 is the "cut short" case: it announces 100 bytes more than it sends, so the transfer
    // ends incomplete. Moving the cases means changing this index.
    cases[2].response.announcedLength = upk.size() + 100;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        files.route("GET", "/fresh.upk", c.response);
        system->setMaximumDownloadSize(c.limit);
        system->downloadDLCPackageFromURL(files.url("/fresh.upk"));
        // True as soon as the call returns, before the main loop has run.
        EXPECT_TRUE(system->isDownloading());
        auto before = cachesSnapshot();
        // The cases end in different notifications, so this waits for their number, not for a
        // name. The short run after it brings out any extra one.
        ASSERT_TRUE(foundation::RunLoop::main().runUntil(
            [&] { return seen.size() >= c.notifications.size(); }, 20));
        foundation::RunLoop::main().runUntil(nullptr, 0.1);
        EXPECT_EQ(seen, c.notifications);
        // A failed or refused download must leave the caches directory exactly as it was, with no
        // partly unpacked files.
        if (!c.installs) {
            EXPECT_EQ(cachesSnapshot(), before);
        }
        EXPECT_FALSE(system->isDownloading());
        EXPECT_EQ(system->isDLCPackageInstalled("fresh"), c.installs);
        // The temporary file is gone after success as well as after failure.
        EXPECT_FALSE(
            fs::exists(fs::path(foundation::Sandbox::temporaryPath()) / "downloaded_package.upk"));
    }
    EXPECT_EQ(read(caches() / "fresh/a.png"), "fresh a");
    EXPECT_EQ(ids(system->installedList()), Ids({"fresh"}));
}

TEST_F(BFDLCSystemTest, ANewDownloadCancelsTheRunningOneAndCancellingPostsNothing) {
    // The server holds the body back until the gate opens, which keeps the download running for as
    // long as the test needs.
    auto gate = std::make_shared<test::Gate>();
    HttpResponse held;
    held.pieces.push_back({"never", 0, gate});
    files.route("GET", "/held.upk", held);
    system->downloadDLCPackageFromURL(files.url("/held.upk"));
    // Waits until the request has reached the server, so that the cancellation meets a transfer in
    // progress and not one yet to begin.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return files.requestCount() > 0; }, 10));
    system->cancelActiveDownload();
    EXPECT_FALSE(system->isDownloading());
    // Opened only after the cancellation, so the late body has its chance to arrive. Only the
    // start may be recorded: a cancelled download posts neither a failure nor new lists.
    gate->open();
    foundation::RunLoop::main().runUntil(nullptr, 0.3);
    EXPECT_EQ(seen, Ids({"DLCSYS_DL_START_NOTIFICATION"}));
}

TEST_F(BFDLCSystemTest, ExtensionsStartAfterTheReadyNotification) {
    // The extension gets the fixture's own vector, which puts its notes in one sequence with the
    // notifications.
    game::BFExtensionSystem::registerClass(
        "Noting", [this] { return base::make<NotingExtension>(&seen); });
    // The "class_name" must equal the name registered above, as that is how the extension system
    // finds what to create.
    auto extension = base::Dictionary::create({{"extension_header",
        base::Dictionary::create({{"active", true}, {"class_name", "Noting"}})}});
    auto source = work / "extension.plist";
    ASSERT_TRUE(foundation::PropertyList::writeToFile(extension, source.string()));
    UPKSpec spec;
    spec.id = "ext";
    spec.files = {{"extension.plist", "ext/extension.plist", read(source)},
        {"dlc.plist", "ext/dlc.plist", statusFile(true)}};
    ASSERT_TRUE(manager->loadUPKFromPath(makeUPK(spec)));

    refresh();
    EXPECT_EQ(seen,
        Ids({"qbykit_listdlc_notification", "DLCSYS_LIST_READY_NOTIFICATION", "configured",
            "started"}));
    seen.clear();
    // No loop runs between this call and the check, so the new scan is finished when the call
    // returns.
    system->setDLCPackageWithID("ext", false);
    EXPECT_FALSE(system->isDLCPackageActive("ext"));
    EXPECT_EQ(seen, Ids({"configured", "started"})) << "a change of the flag scans again";
    // The registration is static and its lambda captures this fixture, so it must not outlast the
    // test.
    game::BFExtensionSystem::unregisterClass("Noting");
}
