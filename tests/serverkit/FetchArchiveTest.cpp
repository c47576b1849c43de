/*
 * Runs whole FetchArchive calls against a local HTTP server and checks what they leave in the data
 * folder, which archives they download and which notifications they post. A test routes archives
 * and writes "dlclist.plist", then fetch() runs a call until idle, and the helpers read back the
 * server's requests, the notifications and "unpacked.plist". List entries carry a bare uid such as
 * "4", while installed records carry "dlc_4", so expectations switch between the two forms. The
 * last test calls the static selection of pending entries directly, without a server.
 */
#include "ServerKitFixture.hpp"

#include <serverkit/BTXComponents.hpp>
#include <serverkit/FetchArchive.hpp>

#include <support/LogCapture.hpp>
#include <support/RawZip.hpp>

#include <foundation/Digest.hpp>
#include <foundation/PropertyList.hpp>
#include <toolkit/zip/ZipFile.hpp>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using serverkit::FetchArchive;
using test::HttpResponse;
namespace fs = std::filesystem;

namespace {

// One "dlc.plist" entry; keys named in without are left out.
base::Value description(std::string const& id, std::string const& version,
    std::string const& type = "theme", std::set<std::string> const& without = {}) {
    // Nested data, so the install test can see that a dictionary inside an entry reaches
    // "unpacked.plist" intact.
    auto data = base::Dictionary::create();
    data->setObject("levelCap", 10);
    std::vector<std::pair<std::string, base::Value>> fields {
        {"dlc_id", id},
        {"dlc_cost", 25},
        {"dlc_cost_type", "pp"},
        {"dlc_data", data},
        {"dlc_desc", "A description of " + id},
        {"dlc_name", "Content " + id},
        {"dlc_type", type},
        {"dlc_ver", version},
    };
    auto entry = base::Dictionary::create();
    for (auto const& [key, value] : fields) {
        // A key named in without is absent from the entry altogether, not present with a null,
        // which is the case the skipping of incomplete descriptions is tested with.
        if (!without.contains(key))
            entry->setObject(key, value);
    }
    return entry;
}

// Gives an empty string when the value cannot be serialized, so a mistake in a test's description
// shows up as an archive with an empty "dlc.plist" rather than as a crash here.
std::string plistText(base::Value const& value) {
    auto bytes = foundation::PropertyList::dataWithPropertyList(
        value, foundation::PropertyList::Format::XML);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// proves that the file exists. Binary mode keeps archive bytes unchanged.
std::string readFile(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file under folder with its contents, so a test can tell that nothing changed.
std::map<std::string, std::string> snapshot(fs::path const& folder) {
    std::map<std::string, std::string> files;
    // The iterator does not walk into symbolic links to folders, while is_directory() follows
    // them, so such a link counts as one "<folder>" item and what lies behind it is not recorded.
    // Folders are recorded too, so a leftover empty one makes two snapshots differ.
    for (auto const& entry : fs::recursive_directory_iterator(folder)) {
        auto name = fs::relative(entry.path(), folder).string();
        files[name] = entry.is_directory() ? "<folder>" : readFile(entry.path());
    }
    return files;
}

// Makes a folder refuse every change inside it while this lives: its write permission
// is taken away, or, for root (whom permissions do not stop), the file system's
// immutable flag is set. locked() says whether it worked here.
class LockedFolder {
public:
    // For an ordinary user, all permissions go first and then the owner's read and execute come
    // back: the folder can still be listed and its files read, but nothing in it can be created,
    // renamed or removed.
    explicit LockedFolder(fs::path path)
        : path_(std::move(path)) {
        if (geteuid() != 0) {
            std::error_code error;
            fs::permissions(path_, fs::perms::all, fs::perm_options::remove, error);
            fs::permissions(
                path_, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::add, error);
            permissions_ = !error;
        } else {
            // The current flags are read first so that setting the immutable one keeps the others.
            // A file system without these flags, or a process lacking the capability, makes an
            // ioctl fail; immutable_ then stays false and the probe below decides.
            int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags |= FS_IMMUTABLE_FL;
                immutable_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            }
            if (fd >= 0)
                ::close(fd);
        }
        // Whatever was set, a file made inside tells whether it holds.
        auto probe = path_ / "probe";
        // The stream is a temporary, closed at the end of this statement, so the file is either
        // there or not when exists() looks for it.
        std::ofstream(probe) << "x";
        locked_ = !fs::exists(probe);
        // The folder took the probe after all, so it is removed again to leave the folder as it
        // was found.
        if (!locked_)
            fs::remove(probe);
    }
    // Must run before the folder is written or deleted again; a test therefore keeps the object in
    // an inner scope. Only the owner's rights are given back, not the exact earlier mode.
    ~LockedFolder() {
        if (permissions_) {
            std::error_code error;
            fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
        }
        if (immutable_) {
            int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0)
                ::close(fd);
        }
    }
    // A copy would undo the lock when it is destroyed, while the other object still counts on it.
    LockedFolder(LockedFolder const&) = delete;
    LockedFolder& operator=(LockedFolder const&) = delete;

    bool locked() const { return locked_; }

private:
    fs::path path_;
    // This flag and immutable_ tell the destructor what to undo. The constructor takes one branch
    // or the other, so at most one of them is true.
    bool permissions_ {false};
    bool immutable_ {false};
    bool locked_ {false};
};

// The fixture for tests that run real calls. Its helpers fall into three groups: those that build
// and route archives, fetch(), which runs one call to its end, and those that read back the
// outcome of the latest call.
class FetchArchiveTest : public test::ServerKitTest {
protected:
    FetchArchiveTest() {
        // The clearer is set on the class, not on one call, so it counts for each call a test
        // makes.
        FetchArchive::setCacheClearer([this] { ++cacheClears; });
    }
    // The installed lambda holds this, so it has to be taken out before the fixture is gone; a
    // later call would otherwise count into a dead object.
    ~FetchArchiveTest() override { FetchArchive::setCacheClearer({}); }

    // A zip archive holding files (entry name to contents), made with ZipFile.
    std::string makeArchive(std::vector<std::pair<std::string, std::string>> const& files) {
        // Each call reuses the same file names in the work folder, which is fine because the
        // finished archive is returned as bytes.
        auto path = work / "made.zip";
        auto zip = toolkit::zip::ZipFile::create();
        EXPECT_TRUE(zip->CreateZipFile2(path.string()));
        int n = 0;
        for (auto const& [name, contents] : files) {
            // The source file is named by a counter and not after its entry. Entry names such as
            // "../x" or "sub/deeper/e.txt" thus exist only inside the archive and need no matching
            // path on disk.
            auto source = work / ("source" + std::to_string(n++));
            std::ofstream(source, std::ios::binary) << contents;
            EXPECT_TRUE(zip->addFileToZip(source.string(), name));
        }
        // The archive has to be closed before it is read back, because a zip file's central
        // directory is written at its end.
        EXPECT_TRUE(zip->CloseZipFile2());
        return readFile(path);
    }

    // The usual archive of entry uid: its description and one file of content.
    std::string contentArchive(
        std::string const& uid, std::string const& version, std::string const& type = "theme") {
        // Both the uid and the version go into the content: uid "4" at version "2" gives
        // "content_4.txt" holding "content 4 v2". An update therefore replaces the same file with
        // text that can be told apart.
        auto list = base::Array::create();
        list->add(description(uid, version, type));
        return makeArchive({{"dlc.plist", plistText(list)},
            {"content_" + uid + ".txt", "content " + uid + " v" + version}});
    }

    // Serves bytes at /dlc/<uid>-<version>.zip and gives the list entry naming it.
    base::Value serve(std::string const& uid, std::string const& version, std::string const& type,
        std::string const& bytes) {
        // The version is part of the path, so downloads() shows which version was fetched, as in
        // "/dlc/4-2.zip". The digest is taken from the very bytes served, so an entry from here is
        // valid unless the test alters it.
        auto path = "/dlc/" + uid + "-" + version + ".zip";
        server.http().route("GET", path, HttpResponse::text(bytes, 200, "application/zip"));
        return listEntry(uid, version, type, path,
            foundation::Digest::hashHex(foundation::Digest::Algorithm::MD5, test::bytesOf(bytes)));
    }
    base::Value listEntry(std::string const& uid, std::string const& version,
        std::string const& type, std::string const& path, std::string const& md5) {
        // Sets no route and does not check the digest, so a test can name a path the server does
        // not know or pair an archive with a digest of its choice.
        auto entry = base::Dictionary::create();
        entry->setObject("uid", uid);
        entry->setObject("ver", version);
        entry->setObject("type", type);
        entry->setObject("link", server.http().url(path));
        entry->setObject("md5", md5);
        return entry;
    }
    base::Value serveContent(
        std::string const& uid, std::string const& version, std::string const& type = "theme") {
        return serve(uid, version, type, contentArchive(uid, version, type));
    }

    // Replaces the list that the next fetch works from; what is already installed is not touched.
    void writeList(std::vector<base::Value> const& entries) {
        ASSERT_TRUE(foundation::PropertyList::writeToFile(
            base::Array::create(entries), (dataFolder() / "dlclist.plist").string()));
    }

    // Clearing the notifications and requests first makes the helpers below speak of this call
    // alone; cacheClears is not reset and keeps counting. The function returns void because
    // ASSERT_TRUE needs that, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop on its
    // failures.
    void fetch(base::Ref<FetchArchive> call) {
        seen.clear();
        server.http().clearRequests();
        connect().callAPIMethod(call);
        ASSERT_TRUE(runUntilIdle());
    }

    // Gives paths in the order the server received the requests, including those it answered with
    // an error. Requests with other methods are left out.
    std::vector<std::string> downloads() {
        std::vector<std::string> paths;
        for (auto const& request : server.http().requests()) {
            if (request.method == "GET")
                paths.push_back(request.path);
        }
        return paths;
    }

    // The fetch notifications seen: "false", "true" or "fail".
    std::vector<std::string> fetchNotifications() const {
        // The order is kept, so a test can check the whole course of a call: "false" after each
        // archive that was installed, then a single "true" or "fail" at the end. Other
        // notifications are passed over.
        std::vector<std::string> found;
        for (auto const& notification : seen) {
            if (notification.name == "qbykit_fetch_fail_notification") {
                found.push_back("fail");
                EXPECT_TRUE(notification.userInfo.dictionary()->objectForKey("error").dictionary());
            } else if (notification.name == "qbykit_fetch_notification") {
                found.push_back(
                    notification.userInfo.dictionary()->objectForKey("complete").boolValue()
                        ? "true"
                        : "false");
            }
        }
        return found;
    }

    // The error of the last fetch failure notification seen, or null.
    base::Dictionary const* failureError() const {
        // The result is a plain pointer that owns nothing; use it before the next fetch() clears
        // the notifications it was found in.
        base::Dictionary const* error = nullptr;
        for (auto const& notification : seen) {
            if (notification.name == "qbykit_fetch_fail_notification")
                error = notification.userInfo.dictionary()->objectForKey("error").dictionary();
        }
        return error;
    }

    // Null when no readable list is there, as before the first install; an empty array means that
    // a fetch wrote the record without any entry.
    base::Ref<base::Array> unpacked() const {
        return foundation::PropertyList::arrayWithContentsOfFile(
            (dataFolder() / "unpacked.plist").string());
    }
    // Gives "uid@ver", such as "dlc_4@1", in the order of the record, so expectations check order
    // as well. A missing record and an empty one both give no keys; use unpacked() where that
    // matters.
    std::vector<std::string> installedKeys() const {
        std::vector<std::string> keys;
        if (auto list = unpacked()) {
            for (auto const& entry : *list)
                keys.push_back(entry.dictionary()->objectForKey("uid").stringValue() + "@"
                    + entry.dictionary()->objectForKey("ver").stringValue());
        }
        return keys;
    }

    // Archives are built here and not in the data folder, where their source files would spoil the
    // snapshots.
    test::TempDir work;
    // Counts over the whole test, not per fetch.
    int cacheClears {0};
};

}

// One call takes at most five archives. With seven in the list, the first call installs 1 to 5;
// the second reads the same list, finds those five recorded and takes 6 and 7.
TEST_F(FetchArchiveTest, SevenNewEntriesInstallFiveThenTheOtherTwo) {
    std::vector<base::Value> list;
    for (int i = 1; i <= 7; ++i)
        list.push_back(serveContent(std::to_string(i), "1"));
    writeList(list);

    auto call = FetchArchive::apicall();
    ASSERT_NO_FATAL_FAILURE(fetch(call));
    EXPECT_EQ(downloads(),
        std::vector<std::string>(
            {"/dlc/1-1.zip", "/dlc/2-1.zip", "/dlc/3-1.zip", "/dlc/4-1.zip", "/dlc/5-1.zip"}));
    EXPECT_EQ(installedKeys(),
        std::vector<std::string>({"dlc_1@1", "dlc_2@1", "dlc_3@1", "dlc_4@1", "dlc_5@1"}));
    EXPECT_EQ(fetchNotifications(),
        std::vector<std::string>({"false", "false", "false", "false", "false", "true"}));
    // The test keeps its own reference to the call, so this address still belongs to that call and
    // cannot have been reused.
    for (auto const& notification : seen)
        EXPECT_EQ(notification.sender, call.get());
    // One clearing for each installed archive, not one for the whole call.
    EXPECT_EQ(cacheClears, 5);

    ASSERT_NO_FATAL_FAILURE(fetch(FetchArchive::apicall()));
    EXPECT_EQ(downloads(), std::vector<std::string>({"/dlc/6-1.zip", "/dlc/7-1.zip"}));
    EXPECT_EQ(fetchNotifications(), std::vector<std::string>({"false", "false", "true"}));
    EXPECT_EQ(installedKeys().size(), 7u);

    std::set<std::string> files;
    for (auto const& entry : fs::directory_iterator(dataFolder()))
        files.insert(entry.path().filename().string());
    std::set<std::string> expected {"dlclist.plist", "unpacked.plist"};
    for (int i = 1; i <= 7; ++i)
        expected.insert("content_" + std::to_string(i) + ".txt");
    EXPECT_EQ(files, expected) << "no archive, description or staging folder left behind";
    EXPECT_EQ(readFile(dataFolder() / "content_7.txt"), "content 7 v1");

    auto installed = unpacked();
    ASSERT_TRUE(installed);
    // The record is the archive's description with the "dlc_" prefix dropped from its keys:
    // "dlc_cost" becomes "cost" and "dlc_ver" becomes "ver". "dlc_id" is the exception: it becomes
    // "uid", and its value "1" gains the prefix to read "dlc_1".
    auto expectedEntry = base::Dictionary::create();
    auto data = base::Dictionary::create();
    data->setObject("levelCap", 10);
    for (auto const& [key, value] :
        std::vector<std::pair<std::string, base::Value>> {{"uid", "dlc_1"}, {"cost", 25},
            {"cost_type", "pp"}, {"data", data}, {"desc", "A description of 1"},
            {"name", "Content 1"}, {"type", "theme"}, {"ver", "1"}})
        expectedEntry->setObject(key, value);
    EXPECT_EQ(installed->at(0), base::Value(expectedEntry));
}

TEST_F(FetchArchiveTest, AnInstalledVersionIsSkippedAndAChangedOneReplacesIt) {
    writeList({serveContent("4", "1")});
    ASSERT_NO_FATAL_FAILURE(fetch(FetchArchive::apicall()));
    ASSERT_EQ(installedKeys(), std::vector<std::string>({"dlc_4@1"}));

    // The list still names version "1", which is recorded, so nothing is pending and the only
    // notification is the final one.
    ASSERT_NO_FATAL_FAILURE(fetch(FetchArchive::apicall()));
    EXPECT_EQ(downloads(), std::vector<std::string>());
    EXPECT_EQ(fetchNotifications(), std::vector<std::string>({"true"}));

    // The same uid with another version is pending again. The new record takes the place of the
    // old one instead of joining it, so a single key is expected.
    writeList({serveContent("4", "2")});
    ASSERT_NO_FATAL_FAILURE(fetch(FetchArchive::apicall()));
    EXPECT_EQ(downloads(), std::vector<std::string>({"/dlc/4-2.zip"}));
    EXPECT_EQ(installedKeys(), std::vector<std::string>({"dlc_4@2"}));
    EXPECT_EQ(readFile(dataFolder() / "content_4.txt"), "content 4 v2");
}

// A type selects the entries that carry it. An ID is matched in its installed form: "dlc_2" finds
// the entry with uid "2", while a plain "2" finds none. Finding none still ends the call normally.
TEST_F(FetchArchiveTest, ModesChooseTheEntriesTheyFetch) {
    struct Case {
        // A function and not a finished call, so that each case makes its own call just before it
        // is used. Lambdas without captures convert to this plain pointer.
        base::Ref<FetchArchive> (*make)();
        std::vector<std::string> fetched;
    };
    std::vector<Case> const cases {
        {[] { return FetchArchive::apicallWithType("theme"); }, {"/dlc/1-1.zip", "/dlc/3-1.zip"}},
        {[] { return FetchArchive::apicallWithType("vip"); }, {"/dlc/4-1.zip"}},
        {[] { return FetchArchive::apicallWithID("dlc_2"); }, {"/dlc/2-1.zip"}},
        {[] { return FetchArchive::apicallWithID("2"); }, {}},
        {[] { return FetchArchive::apicallWithID("dlc_9"); }, {}},
    };
    std::vector<base::Value> list {serveContent("1", "1", "theme"), serveContent("2", "1", "level"),
        serveContent("3", "1", "theme"), serveContent("4", "1", "vip")};
    for (auto const& c : cases) {
        // Without the record, each entry counts as new again, so a case does not depend on what
        // earlier ones installed.
        fs::remove(dataFolder() / "unpacked.plist");
        writeList(list);
        ASSERT_NO_FATAL_FAILURE(fetch(c.make()));
        EXPECT_EQ(downloads(), c.fetched);
        EXPECT_EQ(installedKeys().size(), c.fetched.size());
    }
    // Pins the mode numbers, which pendingEntries() also takes as an argument: 0 for the whole
    // list, 1 for a type, 2 for an ID.
    EXPECT_EQ(FetchArchive::apicallWithType("vip")->fetchMode(), 1);
    EXPECT_EQ(FetchArchive::apicallWithID("dlc_1")->fetchMode(), 2);
    EXPECT_EQ(FetchArchive::apicall()->fetchMode(), 0);
}

// A bad archive first, a good one after it. Downloads that fail end the call with
// the data folder as it was; archives that are merely bad are dropped, leaving the
// data folder and "unpacked.plist" as they were, and the fetch goes on.
TEST_F(FetchArchiveTest, BadArchivesLeaveTheDataFolderAsItWas) {
    enum class Outcome {
        Refused, // not installed: the fetch goes on and then ends as failed
        Skipped, // never fetched
        EndsCall, // a failed download ends the call at once
    };
    struct Case {
        std::string name;
        // Run inside the loop, after the data folder has been emptied and filled again, because it
        // routes its archive and may also place something in that folder.
        std::function<base::Value()> badEntry;
        Outcome outcome;
    };
    std::vector<Case> cases {
        {"wrong MD5",
            [this] {
                auto entry = serveContent("1", "1");
                entry.dictionary()->setObject("md5", std::string(32, '0'));
                return entry;
            },
            Outcome::Refused},
        {"upper-case MD5",
            [this] {
                // The digest names the right bytes and differs only in the case of its letters.
                // The refusal shows that it is compared as text, in the form hashHex gives.
                auto entry = serveContent("1", "1");
                auto md5 = entry.dictionary()->objectForKey("md5").stringValue();
                for (auto& c : md5)
                    c = char(std::toupper(static_cast<unsigned char>(c)));
                entry.dictionary()->setObject("md5", md5);
                return entry;
            },
            Outcome::Refused},
        {"not a zip archive", [this] { return serve("1", "1", "theme", "not a zip archive"); },
            Outcome::Refused},
        {"../x",
            [this] {
                // The harmless "fine.txt" comes before the bad name. The snapshot check below then
                // proves that one bad entry refuses the whole archive, not just itself.
                return serve("1", "1", "theme",
                    makeArchive({{"dlc.plist", plistText(base::Array::create())},
                        {"fine.txt", "fine"}, {"../x", "escaped"}}));
            },
            Outcome::Refused},
        {"unpacked.plist",
            [this] {
                // This archive and the next bring files whose names the fetch uses for its own
                // record and list. If they were unpacked, they would overwrite what is known to be
                // installed or what is to be fetched.
                return serve("1", "1", "theme",
                    makeArchive({{"content_1.txt", "x"}, {"unpacked.plist", "<plist/>"}}));
            },
            Outcome::Refused},
        {"dlclist.plist",
            [this] {
                return serve("1", "1", "theme",
                    makeArchive({{"content_1.txt", "x"}, {"dlclist.plist", "<plist/>"}}));
            },
            Outcome::Refused},
        {"a link that is no web address",
            [this] {
                auto entry = serveContent("1", "1");
                // Only http links count as fetchable here; this entry is dropped before any
                // request, so it does not make the call fail.
                entry.dictionary()->setObject("link", "file:///etc/passwd");
                return entry;
            },
            Outcome::Skipped},
        {"404",
            [this] {
                return listEntry("1", "1", "theme", "/dlc/missing.zip", std::string(32, '0'));
            },
            Outcome::EndsCall},
        {"dropped connection",
            [this] {
                server.http().route("GET", "/dlc/dropped.zip", HttpResponse::dropped());
                return listEntry("1", "1", "theme", "/dlc/dropped.zip", std::string(32, '0'));
            },
            Outcome::EndsCall},
        {"cut short",
            [this] {
                auto bytes = contentArchive("1", "1");
                // Half of the body is sent while the full length is announced: of 400 bytes, the
                // server promises 400 and sends 200. The failure thus comes from the transfer,
                // before any digest is compared.
                auto response = HttpResponse::text(bytes.substr(0, bytes.size() / 2));
                response.announcedLength = bytes.size();
                server.http().route("GET", "/dlc/short.zip", response);
                return listEntry("1", "1", "theme", "/dlc/short.zip",
                    foundation::Digest::hashHex(
                        foundation::Digest::Algorithm::MD5, test::bytesOf(bytes)));
            },
            Outcome::EndsCall},
    };
    // Adds a proper "dlc.plist" after the given entries, so a refusal is due to those entries and
    // not to a missing description. Being added last, it leaves the indexes used by sameBytesAs
    // valid.
    auto const hostile = [this](std::vector<test::RawZipEntry> entries) {
        auto list = base::Array::create();
        list->add(description("1", "1"));
        entries.push_back({"dlc.plist", plistText(list)});
        return serve("1", "1", "theme", test::rawZip(entries));
    };
    // A separate list, since these cases need hostile, which is defined after the first list.
    // Their lambdas refer to it by reference, so they may run only within this test body.
    std::vector<Case> const archives {
        {"a gibibyte of zeros", [&] { return hostile({test::zerosEntry("bomb.bin", 1u << 30)}); },
            Outcome::Refused},
        {"sixteen entries sharing one 128 MiB stream",
            [&] {
                // Only the first entry brings a stream; the other fifteen point at it by index 0.
                // The archive stays small, yet unpacking it would give 16 times 128 MiB, which is
                // 2 GiB, so a bound on each stored stream alone would miss it.
                std::vector<test::RawZipEntry> entries {test::zerosEntry("bomb00", 128u << 20)};
                for (int i = 1; i < 16; ++i) {
                    test::RawZipEntry shared;
                    shared.name = (i < 10 ? "bomb0" : "bomb") + std::to_string(i);
                    shared.sameBytesAs = 0;
                    entries.push_back(shared);
                }
                return hostile(entries);
            },
            Outcome::Refused},
        {"100,000 empty entries",
            [&] {
                // The names run from "e1000000" to "e1099999", so no two are equal and the number
                // of entries is the only thing wrong, not a repeated name.
                std::vector<test::RawZipEntry> entries;
                for (int i = 0; i < 100000; ++i)
                    entries.push_back({"e" + std::to_string(1000000 + i), ""});
                return hostile(entries);
            },
            Outcome::Refused},
        {"the same name twice",
            [&] {
                return hostile({{"content_1.txt", "one"}, {"content_1.txt", "two"}});
            },
            Outcome::Refused},
        {"a file over a symbolic link in the data folder",
            [&] {
                // The link sits in the data folder and leads out of it, so "linked/x" looks
                // harmless as a name but would be written to "elsewhere". Only a look at the
                // folder itself can reveal that.
                fs::create_directories(folder / "elsewhere");
                fs::create_directory_symlink(folder / "elsewhere", dataFolder() / "linked");
                return hostile({{"linked/x", "escaped"}});
            },
            Outcome::Refused},
    };
    cases.insert(cases.end(), archives.begin(), archives.end());
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dataFolder());
        fs::create_directories(dataFolder());
        // Something installed before, to see that it stays.
        writeList({serveContent("7", "1")});
        ASSERT_NO_FATAL_FAILURE(fetch(FetchArchive::apicall()));
        ASSERT_EQ(installedKeys(), std::vector<std::string>({"dlc_7@1"}));

        // Has to come before the snapshot: the symbolic link case adds its link to the data folder
        // here, and the link must be part of the expected state.
        auto bad = c.badEntry();
        auto good = serveContent("2", "1");
        writeList({bad, good});
        auto before = snapshot(dataFolder());
        ASSERT_NO_FATAL_FAILURE(fetch(FetchArchive::apicall()));

        EXPECT_FALSE(fs::exists(folder / "x")) << "nothing outside the data folder";
        EXPECT_FALSE(fs::exists(folder / "elsewhere" / "x")) << "nothing through a link";
        if (c.outcome == Outcome::EndsCall) {
            EXPECT_EQ(fetchNotifications(), std::vector<std::string>({"fail"}));
            auto paths = downloads();
            // The bad entry is first in the list, so a request for the second archive would mean
            // that the call went on after the failed download.
            EXPECT_EQ(std::count(paths.begin(), paths.end(), "/dlc/2-1.zip"), 0)
                << "the archives still pending are not fetched";
            EXPECT_EQ(snapshot(dataFolder()), before);
        } else {
            // The good archive still installs; a refused one ends the call as failed.
            EXPECT_EQ(fetchNotifications(),
                std::vector<std::string>(
                    {"false", std::string(c.outcome == Outcome::Refused ? "fail" : "true")}));
            EXPECT_EQ(installedKeys(), std::vector<std::string>({"dlc_7@1", "dlc_2@1"}));
            auto after = snapshot(dataFolder());
            // Exactly one new file is expected, and the record rightly changed because it gained
            // "dlc_2". With these taken out, the two snapshots must be equal, so a refused
            // archive's files or a leftover folder would show.
            EXPECT_EQ(after.erase("content_2.txt"), 1u);
            after.erase("unpacked.plist");
            before.erase("unpacked.plist");
            EXPECT_EQ(after, before) << "only the good archive's file came";
        }
        if (c.outcome == Outcome::Refused) {
            auto const* error = failureError();
            ASSERT_TRUE(error);
            EXPECT_EQ(error->objectForKey("domain").stringValue(), "QBYKIT");
            EXPECT_EQ(
                error->objectForKey("code").longLongValue(), FetchArchive::RefusedArchiveCode);
            // The message has to say which content was refused, in its installed form.
            EXPECT_NE(error->objectForKey("localizedDescription").stringValue().find("dlc_1"),
                std::string::npos);
        }
    }
}

// An archive whose files cannot all be moved into the data folder installs none of
// them: whatever was moved or replaced before the failing move goes back, and the
// call ends as failed. Once the folder can be written again, the same archive installs.
TEST_F(FetchArchiveTest, AnInstallThatFailsPartwayPutsEverythingBack) {
    struct Case {
        std::string name;
        std::string lockedFolder; // a folder of the data folder that refuses changes
        std::string failingEntry; // the archive's entry inside it
    };
    // "0locked" sorts before the archive's other names and "zlocked" after them, so when files are
    // moved in name order the failure comes before anything has changed or after all the rest has.
    // In the third case "old.txt" already exists and cannot be taken out of the locked folder to
    // make room.
    std::vector<Case> const cases {
        {"the first move fails", "0locked", "0locked/new.txt"},
        {"the last move fails", "zlocked", "zlocked/new.txt"},
        {"a replaced file cannot be moved aside", "zlocked", "zlocked/old.txt"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dataFolder());
        fs::create_directories(dataFolder());
        writeList({serveContent("7", "1")});
        ASSERT_NO_FATAL_FAILURE(fetch(FetchArchive::apicall()));
        ASSERT_EQ(installedKeys(), std::vector<std::string>({"dlc_7@1"}));
        // Files the archive replaces, a folder where it brings a file, a folder it adds
        // to, and files it leaves alone.
        std::ofstream(dataFolder() / "a.txt") << "old a";
        std::ofstream(dataFolder() / "keep.txt") << "keep";
        // The archive brings "m.txt" as a file, so a whole folder has to be moved aside for it.
        // Putting things back must restore that folder together with "inner".
        fs::create_directories(dataFolder() / "m.txt");
        std::ofstream(dataFolder() / "m.txt" / "inner") << "inner";
        fs::create_directories(dataFolder() / "sub");
        std::ofstream(dataFolder() / "sub" / "b.txt") << "old b";
        fs::create_directories(dataFolder() / c.lockedFolder);
        std::ofstream(dataFolder() / c.lockedFolder / "old.txt") << "old";

        auto list = base::Array::create();
        list->add(description("1", "1"));
        // The entries cover a replaced file, new files, a file in place of a folder, and a file in
        // a folder that does not exist yet. Undoing the install has to remove the new "sub/deeper"
        // folder as well.
        auto bytes
            = makeArchive({{"dlc.plist", plistText(list)}, {"a.txt", "new a"}, {"c.txt", "new c"},
                {"m.txt", "a file now"}, {"sub/b.txt", "new b"}, {"sub/d.txt", "new d"},
                {"sub/deeper/e.txt", "new e"}, {c.failingEntry, "new in locked"}});
        writeList({serve("1", "1", "theme", bytes)});
        auto before = snapshot(dataFolder());
        {
            LockedFolder locked(dataFolder() / c.lockedFolder);
            // Skipping returns from the whole test, not just this case; the lock is undone on the
            // way out.
            if (!locked.locked())
                GTEST_SKIP() << "no way to make a folder refuse changes here";
            test::LogCapture log;
            ASSERT_NO_FATAL_FAILURE(fetch(FetchArchive::apicall()));
            EXPECT_TRUE(log.contains("cannot move"));
        }
        // Checked after the lock is gone. Since snapshots include folders, this also proves that
        // no staging or backup folder stayed behind.
        EXPECT_EQ(snapshot(dataFolder()), before);
        EXPECT_EQ(fetchNotifications(), std::vector<std::string>({"fail"}));
        auto const* error = failureError();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->objectForKey("code").longLongValue(), FetchArchive::RefusedArchiveCode);
        EXPECT_NE(error->objectForKey("localizedDescription").stringValue().find("moved"),
            std::string::npos);
        EXPECT_EQ(cacheClears, 1) << "only the first install cleared the cache";

        // The list is unchanged and the refused archive was not recorded, so it is still pending
        // and is fetched again.
        ASSERT_NO_FATAL_FAILURE(fetch(FetchArchive::apicall()));
        EXPECT_EQ(fetchNotifications(), std::vector<std::string>({"false", "true"}));
        EXPECT_EQ(installedKeys(), std::vector<std::string>({"dlc_7@1", "dlc_1@1"}));
        for (auto const& [name, contents] : std::vector<std::pair<std::string, std::string>> {
                 {"a.txt", "new a"}, {"c.txt", "new c"}, {"m.txt", "a file now"},
                 {"sub/b.txt", "new b"}, {"sub/d.txt", "new d"}, {"sub/deeper/e.txt", "new e"},
                 {c.failingEntry, "new in locked"}, {"keep.txt", "keep"}})
            EXPECT_EQ(readFile(dataFolder() / name), contents) << name;
        EXPECT_FALSE(fs::exists(dataFolder() / FetchArchive::BackupFolderName));
        EXPECT_FALSE(fs::exists(dataFolder() / FetchArchive::StagingFolderName));
        // By now the counter is at 2, one for "dlc_7" and one for the second attempt. The next
        // case expects to find exactly 1 after its own first install.
        cacheClears = 0;
    }
}

// A download longer than the call's bound fails the call as a failed download does,
// whether or not the server announced its length.
TEST_F(FetchArchiveTest, AnArchiveLargerThanItsBoundEndsTheCall) {
    EXPECT_EQ(
        FetchArchive::apicall()->maximumArchiveSize(), FetchArchive::DefaultMaximumArchiveSize);
    // With an announced length, the excess is known before the body arrives. A chunked answer has
    // no length, so it shows only while the bytes are being counted.
    for (bool announced : {true, false}) {
        SCOPED_TRACE(announced);
        fs::remove_all(dataFolder());
        fs::create_directories(dataFolder());
        auto bytes = contentArchive("1", "1");
        auto response = HttpResponse::text(bytes, 200, "application/zip");
        if (!announced)
            response.chunked = true;
        server.http().route("GET", "/dlc/big.zip", response);
        writeList({listEntry("1", "1", "theme", "/dlc/big.zip",
            foundation::Digest::hashHex(
                foundation::Digest::Algorithm::MD5, test::bytesOf(bytes)))});
        auto before = snapshot(dataFolder());
        auto call = FetchArchive::apicall();
        // One byte less than the archive is enough to fail the call; further down, a bound of
        // exactly its size lets it install, so the bound itself is still allowed.
        call->setMaximumArchiveSize(bytes.size() - 1);
        ASSERT_NO_FATAL_FAILURE(fetch(call));
        EXPECT_EQ(fetchNotifications(), std::vector<std::string>({"fail"}));
        EXPECT_EQ(snapshot(dataFolder()), before);

        call = FetchArchive::apicall();
        call->setMaximumArchiveSize(bytes.size());
        ASSERT_NO_FATAL_FAILURE(fetch(call));
        EXPECT_EQ(fetchNotifications(), std::vector<std::string>({"false", "true"}));
        EXPECT_EQ(installedKeys(), std::vector<std::string>({"dlc_1@1"}));
    }
}

// An archive server that trickles or stalls its archive, whether at the first link
// or after a redirect, or that sends each archive in time but all of them past the
// call's deadline, ends the fetch with its failure notification (the time-out
// error) at that deadline; the game-server call queued behind it then goes out.
TEST_F(FetchArchiveTest, ASlowArchiveServerEndsTheFetchAtTheCallsDeadline) {
    constexpr double deadline = 1.5;
    // The body of an archive sent as pieces, each after pause seconds.
    auto trickled = [](std::string const& bytes, std::size_t pieceSize, double pause) {
        // The true length is announced, so the client keeps waiting for the rest. The last piece
        // may be shorter: 250 bytes in pieces of 16 make 16 pieces, the last of 10 bytes.
        HttpResponse response;
        response.headers.add("Content-Type", "application/zip");
        response.announcedLength = bytes.size();
        for (std::size_t at = 0; at < bytes.size(); at += pieceSize)
            response.pieces.push_back({bytes.substr(at, pieceSize), pause, nullptr});
        return response;
    };
    struct Case {
        char const* name;
        // Routes the archives of the list it gives.
        std::function<std::vector<base::Value>()> serve;
        // Archives installed before the deadline.
        std::vector<std::string> installed;
    };
    auto entry = [this](std::string const& uid, std::string const& path, std::string const& bytes) {
        return listEntry(uid, "1", "theme", path,
            foundation::Digest::hashHex(foundation::Digest::Algorithm::MD5, test::bytesOf(bytes)));
    };
    std::vector<Case> const cases {
        {"a byte every quarter second",
            [&] {
                auto bytes = contentArchive("1", "1");
                // About six bytes arrive within 1.5 seconds, with never a long silence between
                // them. A limit on idle time would not end this, only one on the whole call.
                server.http().route("GET", "/dlc/1.zip", trickled(bytes, 1, 0.25));
                return std::vector<base::Value> {entry("1", "/dlc/1.zip", bytes)};
            },
            {}},
        {"stalled after the first bytes",
            [&] {
                auto bytes = contentArchive("1", "1");
                HttpResponse stalled = trickled(bytes, 16, 0);
                // Nothing in the test opens this gate, so the first 16 bytes arrive and the second
                // piece never does.
                stalled.pieces[1].gateBefore = std::make_shared<test::Gate>();
                server.http().route("GET", "/dlc/1.zip", stalled);
                return std::vector<base::Value> {entry("1", "/dlc/1.zip", bytes)};
            },
            {}},
        {"stalled before any answer",
            [&] {
                auto bytes = contentArchive("1", "1");
                HttpResponse silent = HttpResponse::text(bytes, 200, "application/zip");
                silent.delay = std::numeric_limits<double>::infinity();
                server.http().route("GET", "/dlc/1.zip", silent);
                return std::vector<base::Value> {entry("1", "/dlc/1.zip", bytes)};
            },
            {}},
        {"redirected to a trickle",
            [&] {
                auto bytes = contentArchive("1", "1");
                // The deadline belongs to the call, not to one request, so following the redirect
                // must not start it anew.
                server.http().route("GET", "/dlc/moved.zip",
                    HttpResponse::redirect(302, server.http().url("/dlc/1.zip")));
                server.http().route("GET", "/dlc/1.zip", trickled(bytes, 1, 0.25));
                return std::vector<base::Value> {entry("1", "/dlc/moved.zip", bytes)};
            },
            {}},
        {"each archive in time, all of them not",
            [&] {
                // The piece size is rounded up so that an archive takes at most eight pieces: 400
                // bytes give 51 a piece and 8 pieces, or 0.8 seconds. The first is done at 0.8,
                // the second would be at 1.6, past the deadline of 1.5, so one archive stays
                // installed.
                std::vector<base::Value> list;
                for (std::string uid : {"1", "2", "3"}) {
                    auto bytes = contentArchive(uid, "1");
                    auto path = "/dlc/" + uid + ".zip";
                    // About 0.8 s each: the second one passes the deadline.
                    server.http().route("GET", path, trickled(bytes, bytes.size() / 8 + 1, 0.1));
                    list.push_back(entry(uid, path, bytes));
                }
                return list;
            },
            {"dlc_1@1"}},
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        fs::remove_all(dataFolder());
        fs::create_directories(dataFolder());
        writeList(test.serve());
        // The steps of fetch() are repeated here because a second call has to be queued before the
        // loop runs. The recorded game-server calls are cleared as well, since they are checked
        // below.
        seen.clear();
        server.http().clearRequests();
        server.clearCalls();

        auto call = FetchArchive::apicall();
        EXPECT_EQ(call->deadlineInterval(), serverkit::APICall::DefaultDeadlineInterval);
        call->setDeadlineInterval(deadline);
        connect().callAPIMethod(call);
        connect().callAPIMethod(serverkit::BTXComponents::apicall());
        // Whole, each archive would take far longer, or forever: the time-out error below
        // says the deadline ended the fetch.
        ASSERT_TRUE(runUntilIdle());

        EXPECT_EQ(installedKeys(), test.installed);
        auto names = seenNames();
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.back(), "btx_components_notification");
        auto failed = std::find(names.begin(), names.end(), "qbykit_fetch_fail_notification");
        ASSERT_NE(failed, names.end());
        // The names are in the order of the notifications, so the position found in one list
        // serves as the index into the other.
        auto const& failure = seen[std::size_t(failed - names.begin())];
        EXPECT_EQ(failure.callsBefore, 0u) << "the next call waited for the fetch to end";
        auto const* error = failureError();
        ASSERT_TRUE(error);
        // This is the network layer's time-out error and not the "QBYKIT" one a refused archive
        // gives, which tells the two kinds of failure apart.
        EXPECT_EQ(error->objectForKey("domain"), base::Value("NSURLErrorDomain"));
        EXPECT_EQ(error->objectForKey("code").intValue(), foundation::URLError::TimedOut);
        // The method name as the server records it, which is spelled differently from the
        // notification's name.
        EXPECT_EQ(server.methods(), std::vector<std::string>({"btxomponents"}));
        // Each installed archive accounts for one progress notification. A final one claiming
        // completion would make the count one too high.
        EXPECT_EQ(std::count(names.begin(), names.end(), "qbykit_fetch_notification"),
            std::ptrdiff_t(test.installed.size()))
            << "no completion is claimed";
    }
}

// The list names only uid "5", but what gets recorded comes from the descriptions inside the
// archive, so "dlc_6" is recorded too. An update must therefore replace both records, not just the
// one the list knows.
TEST_F(FetchArchiveTest, AnUpdateOfATwoEntryArchiveLeavesNoDuplicates) {
    auto archive = [this](std::string const& version) {
        auto list = base::Array::create();
        list->add(description("5", version, "level"));
        list->add(description("6", version, "vip"));
        return makeArchive({{"dlc.plist", plistText(list)}, {"pack.txt", "pack " + version}});
    };
    writeList({serve("5", "1", "level", archive("1"))});
    ASSERT_NO_FATAL_FAILURE(fetch(FetchArchive::apicall()));
    ASSERT_EQ(installedKeys(), std::vector<std::string>({"dlc_5@1", "dlc_6@1"}));

    writeList({serve("5", "2", "level", archive("2"))});
    ASSERT_NO_FATAL_FAILURE(fetch(FetchArchive::apicall()));
    EXPECT_EQ(installedKeys(), std::vector<std::string>({"dlc_5@2", "dlc_6@2"}));
    EXPECT_EQ(readFile(dataFolder() / "pack.txt"), "pack 2");
}

// Only the second description is usable: the first lacks its cost and the third is a string. Bad
// descriptions are passed over one by one, so they do not refuse the archive. The record is
// "dlc_2" although the list entry said "1".
TEST_F(FetchArchiveTest, ADescriptionMissingAKeyIsSkippedWithALogLine) {
    auto list = base::Array::create();
    list->add(description("1", "1", "theme", {"dlc_cost"}));
    list->add(description("2", "1"));
    list->add("not a dictionary");
    writeList({serve("1", "1", "theme", makeArchive({{"dlc.plist", plistText(list)}}))});
    test::LogCapture log;
    ASSERT_NO_FATAL_FAILURE(fetch(FetchArchive::apicall()));
    EXPECT_EQ(installedKeys(), std::vector<std::string>({"dlc_2@1"}));
    EXPECT_TRUE(log.contains("has no dlc_cost; skipped"));
}

// A missing "dlc.plist" is no reason for refusal: the file is installed, the cache is cleared and
// progress is reported. The record is written but stays empty, which is why unpacked() is checked
// for null first.
TEST_F(FetchArchiveTest, AnArchiveWithoutADescriptionLeavesItsFilesAndRecordsNothing) {
    writeList({serve("1", "1", "theme", makeArchive({{"sub/file.txt", "file"}}))});
    ASSERT_NO_FATAL_FAILURE(fetch(FetchArchive::apicall()));
    EXPECT_EQ(readFile(dataFolder() / "sub/file.txt"), "file");
    ASSERT_TRUE(unpacked());
    EXPECT_TRUE(unpacked()->empty());
    EXPECT_EQ(fetchNotifications(), std::vector<std::string>({"false", "true"}));
    EXPECT_EQ(cacheClears, 1);
}

// No list is written here, and that counts as nothing to do and not as a failure: the call reports
// completion, sends no request and does not even create the record.
TEST_F(FetchArchiveTest, WithoutASavedListTheCallEndsAtOnce) {
    test::LogCapture log;
    ASSERT_NO_FATAL_FAILURE(fetch(FetchArchive::apicall()));
    EXPECT_EQ(fetchNotifications(), std::vector<std::string>({"true"}));
    EXPECT_EQ(downloads(), std::vector<std::string>());
    EXPECT_TRUE(log.contains("WARNING - dlclist is not available on disk. Aborting FetchArchive."));
    EXPECT_FALSE(fs::exists(dataFolder() / "unpacked.plist"));
}

// Of the nine items, the string is malformed, entry 2 has no link and entry 3 is installed at the
// same version. That leaves 1, 4, 5, 6 and 7, which fill the limit of five, so 8 has to wait.
// Skipped items do not use up places.
TEST(FetchArchiveLists, PendingEntriesTakeAtMostFiveAndSkipMalformedOnes) {
    auto list = base::Array::create();
    list->add("not a dictionary");
    for (int i = 1; i <= 8; ++i) {
        auto entry = base::Dictionary::create();
        entry->setObject("uid", i); // a number, as the server may send it
        entry->setObject("ver", "1");
        entry->setObject("type", "theme");
        entry->setObject("link", i == 2 ? "" : "http://127.0.0.1/x.zip");
        list->add(entry);
    }
    auto installed = base::Array::create();
    auto entry = base::Dictionary::create();
    entry->setObject("uid", "dlc_3");
    entry->setObject("ver", "1");
    installed->add(entry);
    // Mode 0 applies no filter, so the last argument does not matter here. The numeric uid 3 still
    // has to match the text "dlc_3" in the installed list.
    auto pending = FetchArchive::pendingEntries(list, installed, 0, {});
    std::vector<std::string> uids;
    for (auto const& value : *pending)
        uids.push_back(value.dictionary()->objectForKey("uid").stringValue());
    EXPECT_EQ(uids, std::vector<std::string>({"1", "4", "5", "6", "7"}));
    // A list that is not an array gives an empty array and not null, so the result can be used
    // without a check.
    EXPECT_TRUE(FetchArchive::pendingEntries(base::Value("x"), installed, 0, {})->empty());
}
