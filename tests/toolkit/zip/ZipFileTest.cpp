/*
 * Packs and unpacks archives with ZipFile and compares the returned result, the messages sent to
 * the delegate and the files found on disk. Ordinary archives are written by ZipFile itself;
 * damaged or hostile ones are put together by rawZip, which can record sizes, checksums and flags
 * that do not fit the bytes. The fixture unpacks into dest inside one temporary folder and keeps
 * sources and archives in another, so a stray file shows up beside dest. Delegate and bounds are
 * set before unpacking, and a written archive is closed before it is read.
 */
#include <toolkit/zip/ZipFile.hpp>

#include <support/LogCapture.hpp>
#include <support/RawZip.hpp>
#include <support/TempDir.hpp>

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

using toolkit::zip::ZipFile;
using toolkit::zip::ZipFileDelegate;
namespace fs = std::filesystem;

namespace {

// Records what the archive reports and answers overwrite questions as told.
class RecordingDelegate final : public ZipFileDelegate {
public:
    std::vector<std::string> messages;
    std::vector<std::string> asked;
    // Read at each overwrite question, so it has to be set before unpacking starts.
    bool answer {true};

    void ErrorMessage(std::string const& message) override { messages.push_back(message); }
    bool OverWriteOperation(std::string const& path) override {
        asked.push_back(path);
        return answer;
    }

private:
    // The constructor is private and the factory a friend, so instances come from base::make and
    // are held by reference.
    friend base::Factory;
    RecordingDelegate() = default;
};

// A delegate that hears errors only, so the overwrite question has its default.
class ErrorsOnlyDelegate final : public ZipFileDelegate {
public:
    std::vector<std::string> messages;
    void ErrorMessage(std::string const& message) override { messages.push_back(message); }

private:
    friend base::Factory;
    ErrorsOnlyDelegate() = default;
};

// Creates the folders above the file first. The stream is a temporary that closes at the end of
// its statement, so the bytes are on disk when the function returns.
void writeFile(fs::path const& path, std::string const& contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// A file that cannot be opened reads as an empty string and raises no error. Comparing with a
// non-empty text therefore also proves that the file exists.
std::string readFile(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every path under folder, relative, folders with a trailing "/".
std::set<std::string> listing(fs::path const& folder) {
    // A folder that does not exist gives the same empty set as an empty one, so a refused archive
    // may or may not have created its destination.
    std::set<std::string> found;
    if (!fs::exists(folder))
        return found;
    for (auto const& entry : fs::recursive_directory_iterator(folder)) {
        auto name = fs::relative(entry.path(), folder).string();
        found.insert(entry.is_directory() ? name + "/" : name);
    }
    return found;
}

// Archives written byte by byte (support/RawZip.hpp).
std::string rawArchive(std::vector<test::RawZipEntry> const& entries) {
    return test::rawZip(entries);
}

// Takes the year and month as people write them, while std::tm counts years from 1900 and months
// from 0: June 2019 becomes 119 and 5.
std::time_t localTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving time applies on that date.
    // With 0, summer times could come out an hour off.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

void setModificationTime(fs::path const& path, std::time_t when) {
    struct timespec times[2] {};
    // Leaves the access time as it is; only the second entry, the modification time, is set. A
    // failed assertion here leaves this helper but not the test that called it.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = when;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::time_t modificationTime(fs::path const& path) {
    struct stat info { };
    // ASSERT_EQ cannot be used in a function that returns a value. If stat fails, the test is
    // marked as failed and the zeroed structure gives 0.
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mtime;
}

class ZipFileTest : public ::testing::Test {
protected:
    // The destination sits alone in its own folder, so anything that escapes it
    // shows up beside it.
    fs::path destination() const { return outer / "dest"; }
    fs::path archivePath() const { return work / "archive.zip"; }

    void writeArchive(std::string const& bytes) { writeFile(archivePath(), bytes); }

    // Runs open, unpack and close in the order they need and returns only the result of the
    // unpacking. Opening and closing are expected to work even for archives that are then refused,
    // so the refusal has to come from UnzipFileTo.
    bool unzip(ZipFile& zip, bool overWrite = true) {
        EXPECT_TRUE(zip.UnzipOpenFile(archivePath().string()));
        bool result = zip.UnzipFileTo(destination().string(), overWrite);
        EXPECT_TRUE(zip.UnzipCloseFile());
        return result;
    }

    // Lists what lies beside the destination. The destination itself is listed as "dest/" and
    // drops out with its contents, while a neighbour such as "dest2/" would stay in the set.
    std::set<std::string> outside() const {
        auto all = listing(outer.path());
        std::set<std::string> found;
        for (auto const& name : all) {
            if (!name.starts_with("dest/"))
                found.insert(name);
        }
        return found;
    }

    // Holds the destination and, in one test, the targets of links. Archives and source files go
    // into work, so they never appear in outside().
    test::TempDir outer;
    test::TempDir work;
};

}

TEST_F(ZipFileTest, EntryNamesAreWrittenInsideTheDestinationOrRefuseTheArchive) {
    struct Case {
        std::string name;
        bool result;
        std::set<std::string> written; // under the destination
        std::vector<std::string> messages;
    };
    // Backslashes count as separators and "." parts are dropped. For an unsafe name not even
    // first.txt is written, though it comes earlier in the archive: names are checked before the
    // first write. The name of 5000 characters passes that check and fails only when its file is
    // created, so first.txt is already there. The name with a NUL is given its length, 11, to keep
    // the part after the NUL.
    std::vector<Case> const cases {
        {"a\\b\\c.txt", true, {"first.txt", "a/", "a/b/", "a/b/c.txt"}, {}},
        {"folder/", true, {"first.txt", "folder/"}, {}},
        {"x/./y.txt", true, {"first.txt", "x/", "x/y.txt"}, {}},
        {"../x", false, {}, {"Unsafe entry name"}},
        {"..\\x", false, {}, {"Unsafe entry name"}},
        {"/abs", false, {}, {"Unsafe entry name"}},
        {"a/../../x", false, {}, {"Unsafe entry name"}},
        {"a\\..\\..\\x", false, {}, {"Unsafe entry name"}},
        {"./", false, {}, {"Unsafe entry name"}},
        {"", false, {}, {"Unsafe entry name"}},
        {std::string("ok\0/../../x", 11), false, {}, {"Unsafe entry name"}},
        {std::string(5000, 'n'), false, {"first.txt"}, {"Failed to create file"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name.size() > 40 ? "a very long name" : c.name);
        fs::remove_all(destination());
        writeArchive(rawArchive({{"first.txt", "first"}, {c.name, "bytes"}}));
        auto delegate = base::make<RecordingDelegate>();
        auto zip = ZipFile::create();
        zip->setDelegate(delegate);
        EXPECT_EQ(unzip(*zip), c.result);
        EXPECT_EQ(listing(destination()), c.written);
        EXPECT_EQ(delegate->messages, c.messages);
        EXPECT_EQ(outside(), std::set<std::string>()) << "nothing outside the destination";
    }
    // Looks at what the last case left behind, the one case of a failed archive that keeps
    // first.txt. Another case added at the end could break this.
    EXPECT_EQ(readFile(destination() / "first.txt"), "first");
}

TEST_F(ZipFileTest, RoundTripsKeepBytesAndModificationTimes) {
    // One input deflates to very little and the other hardly at all, so both kinds of stream are
    // covered. The noise comes from a generator with a fixed start value, which makes it the same
    // in each run.
    std::string compressible(20000, 'q');
    std::string noisy;
    std::uint32_t state = 12345;
    for (int i = 0; i < 9000; ++i) {
        state = state * 1103515245u + 12345u;
        noisy += char(state >> 24);
    }
    auto const first = localTime(2019, 6, 15, 10, 20, 31);
    auto const second = localTime(2031, 12, 31, 23, 59, 58);
    for (std::string password : {"", "secret"}) {
        SCOPED_TRACE(password);
        fs::remove_all(destination());
        writeFile(work / "one.txt", compressible);
        writeFile(work / "two.bin", noisy);
        setModificationTime(work / "one.txt", first);
        setModificationTime(work / "two.bin", second);

        auto zip = ZipFile::create();
        ASSERT_TRUE(zip->CreateZipFile2(archivePath().string(), password));
        EXPECT_TRUE(zip->addFileToZip((work / "one.txt").string(), "one.txt"));
        EXPECT_TRUE(zip->addFileToZip((work / "two.bin").string(), "sub/two.bin"));
        // Closing writes the central directory of the archive, without which a reader cannot find
        // the entries.
        EXPECT_TRUE(zip->CloseZipFile2());

        auto delegate = base::make<RecordingDelegate>();
        auto reader = ZipFile::create();
        reader->setDelegate(delegate);
        ASSERT_TRUE(reader->UnzipOpenFile(archivePath().string(), password));
        EXPECT_TRUE(reader->UnzipFileTo(destination().string(), true));
        EXPECT_TRUE(reader->UnzipCloseFile());
        EXPECT_EQ(delegate->messages, std::vector<std::string>());
        // Compared inside EXPECT_TRUE so that a mismatch does not print thousands of bytes.
        EXPECT_TRUE(readFile(destination() / "one.txt") == compressible);
        EXPECT_TRUE(readFile(destination() / "sub/two.bin") == noisy);
        // ZIP stores times in steps of two seconds, so the odd second 31 cannot come back exactly.
        // The tolerance of 2 covers rounding either way.
        EXPECT_LE(std::abs(double(modificationTime(destination() / "one.txt") - first)), 2);
        EXPECT_LE(std::abs(double(modificationTime(destination() / "sub/two.bin") - second)), 2);
    }
}

TEST_F(ZipFileTest, AWrongOrMissingPasswordEndsInFailureAndLeavesNoFile) {
    writeFile(work / "plain.txt", "plain");
    writeFile(work / "secret.txt", std::string(5000, 's'));
    auto zip = ZipFile::create();
    // The password applies to each entry added afterwards, plain.txt included, so with a wrong one
    // even the first entry cannot be unpacked.
    ASSERT_TRUE(zip->CreateZipFile2(archivePath().string(), "right"));
    ASSERT_TRUE(zip->addFileToZip((work / "plain.txt").string(), "plain.txt"));
    ASSERT_TRUE(zip->addFileToZip((work / "secret.txt").string(), "secret.txt"));
    ASSERT_TRUE(zip->CloseZipFile2());
    for (std::string password : {"wrong", ""}) {
        SCOPED_TRACE(password);
        fs::remove_all(destination());
        auto delegate = base::make<RecordingDelegate>();
        auto reader = ZipFile::create();
        reader->setDelegate(delegate);
        ASSERT_TRUE(reader->UnzipOpenFile(archivePath().string(), password));
        EXPECT_FALSE(reader->UnzipFileTo(destination().string(), true));
        reader->UnzipCloseFile();
        // The check byte refuses a wrong password at the opening, but for one in 256
        // random headers it matches and the deciphered bytes fail to read instead.
        ASSERT_EQ(delegate->messages.size(), 1u);
        EXPECT_TRUE(delegate->messages[0] == "Error occurs"
            || (password == "wrong" && delegate->messages[0] == "Failed to reading zip file"))
            << delegate->messages[0];
        EXPECT_EQ(listing(destination()), std::set<std::string>());
    }
}

// A stored entry marked encrypted whose bytes are not enciphered with the password
// (its header's check byte happens to match): the CRC-32 check refuses it.
TEST_F(ZipFileTest, AnEncryptedEntryThatDoesNotDecipherEndsInFailure) {
    // The last value marks secret.txt as encrypted. plain.txt is not marked, so it unpacks with
    // either password.
    writeArchive(rawArchive({{"plain.txt", "plain"}, {"secret.txt", "secret", false, true}}));
    for (std::string password : {"right", ""}) {
        SCOPED_TRACE(password);
        fs::remove_all(destination());
        auto delegate = base::make<RecordingDelegate>();
        auto reader = ZipFile::create();
        reader->setDelegate(delegate);
        ASSERT_TRUE(reader->UnzipOpenFile(archivePath().string(), password));
        EXPECT_FALSE(reader->UnzipFileTo(destination().string(), true));
        reader->UnzipCloseFile();
        EXPECT_EQ(delegate->messages.size(), 1u);
        EXPECT_FALSE(fs::exists(destination() / "secret.txt"));
        // Entries unpacked before the failing one stay on disk; only the failing entry's own file
        // is missing.
        EXPECT_TRUE(fs::exists(destination() / "plain.txt"));
    }
}

TEST_F(ZipFileTest, CorruptedEntryBytesEndInFailureAndLeaveNoFile) {
    // The third value damages the entry, so its bytes no longer agree with what the archive
    // records for them. That shows only while the entry is read, after good.txt has been written.
    writeArchive(rawArchive({{"good.txt", "good"}, {"bad.txt", "tampered", true}}));
    auto delegate = base::make<RecordingDelegate>();
    auto zip = ZipFile::create();
    zip->setDelegate(delegate);
    EXPECT_FALSE(unzip(*zip));
    EXPECT_EQ(delegate->messages, std::vector<std::string>({"Failed to reading zip file"}));
    EXPECT_EQ(listing(destination()), std::set<std::string>({"good.txt"}));
}

TEST_F(ZipFileTest, AFileThatCannotBeCreatedEndsInFailure) {
    // The entry needs a folder named a where a regular file already stands. The name itself is
    // acceptable, so the failure is reported as a file that cannot be created and not as an unsafe
    // name.
    writeFile(destination() / "a", "a file where a folder should be");
    writeArchive(rawArchive({{"a/b.txt", "b"}}));
    auto delegate = base::make<RecordingDelegate>();
    auto zip = ZipFile::create();
    zip->setDelegate(delegate);
    EXPECT_FALSE(unzip(*zip));
    EXPECT_EQ(delegate->messages, std::vector<std::string>({"Failed to create file"}));
}

// The system's minizip refuses to open an archive without entries; unpacking then
// reports what unpacking one would.
TEST_F(ZipFileTest, AnEmptyArchiveReportsBothTextsAndFails) {
    auto zip = ZipFile::create();
    ASSERT_TRUE(zip->CreateZipFile2(archivePath().string()));
    ASSERT_TRUE(zip->CloseZipFile2());
    auto delegate = base::make<RecordingDelegate>();
    // Set after the archive has been written, so the messages checked below come from opening and
    // unpacking only.
    zip->setDelegate(delegate);
    zip->UnzipOpenFile(archivePath().string());
    EXPECT_FALSE(zip->UnzipFileTo(destination().string(), true));
    EXPECT_TRUE(zip->UnzipCloseFile());
    EXPECT_EQ(delegate->messages, std::vector<std::string>({"Failed", "Error occurs"}));
    EXPECT_EQ(listing(destination()), std::set<std::string>());
}

TEST_F(ZipFileTest, OpeningLogsTheNumberOfEntries) {
    writeArchive(rawArchive({{"a.txt", "a"}, {"b.txt", "b"}, {"c/", ""}}));
    // Has to exist before the archive is opened, since the line it looks for is logged during the
    // opening. The folder entry c/ counts as one of the three.
    test::LogCapture log;
    auto zip = ZipFile::create();
    EXPECT_TRUE(zip->UnzipOpenFile(archivePath().string()));
    EXPECT_TRUE(log.contains("3 entries in the zip file"));
}

TEST_F(ZipFileTest, WithoutOverwriteAnExistingFileIsReplacedOnlyWhenAllowed) {
    enum class Kind { None, ErrorsOnly, Yes, No };
    struct Case {
        Kind delegate;
        std::string kept;
        bool asked;
    };
    // With no delegate, or one that does not override the question, an existing file is replaced.
    // Only a delegate that answers no keeps the old contents.
    std::vector<Case> const cases {
        {Kind::None, "new", false},
        {Kind::ErrorsOnly, "new", false},
        {Kind::Yes, "new", true},
        {Kind::No, "old", true},
    };
    writeArchive(rawArchive({{"a.txt", "new"}, {"b.txt", "b"}}));
    for (auto const& c : cases) {
        SCOPED_TRACE(int(c.delegate));
        fs::remove_all(destination());
        writeFile(destination() / "a.txt", "old");
        auto zip = ZipFile::create();
        // Stays null for the first two kinds, which have nothing to record; the check at the end
        // of the loop depends on that.
        base::Ref<RecordingDelegate> recording;
        if (c.delegate == Kind::ErrorsOnly)
            zip->setDelegate(base::make<ErrorsOnlyDelegate>());
        if (c.delegate == Kind::Yes || c.delegate == Kind::No) {
            recording = base::make<RecordingDelegate>();
            recording->answer = c.delegate == Kind::Yes;
            zip->setDelegate(recording);
        }
        // A refused overwrite is not a failure: the entry is skipped, the result is still true and
        // b.txt is unpacked as usual.
        EXPECT_TRUE(unzip(*zip, false));
        EXPECT_EQ(readFile(destination() / "a.txt"), c.kept);
        EXPECT_EQ(readFile(destination() / "b.txt"), "b") << "the next entry goes on";
        if (recording) {
            // Only a.txt is asked about, by its full path, because b.txt does not exist yet and
            // needs no question.
            EXPECT_EQ(
                recording->asked, std::vector<std::string>({(destination() / "a.txt").string()}));
        }
    }
}

TEST_F(ZipFileTest, OperationsWithoutAnOpenArchive) {
    auto zip = ZipFile::create();
    // The two closing calls differ when nothing is open: for writing the call fails, for reading
    // it succeeds.
    EXPECT_FALSE(zip->CloseZipFile2());
    EXPECT_TRUE(zip->UnzipCloseFile());
    writeFile(work / "x.txt", "x");
    EXPECT_FALSE(zip->addFileToZip((work / "x.txt").string(), "x.txt"));
    EXPECT_FALSE(zip->UnzipOpenFile((work / "missing.zip").string()));
    writeFile(work / "garbage.zip", "this is not a zip archive at all");
    EXPECT_FALSE(zip->UnzipOpenFile((work / "garbage.zip").string()));
    // The failed openings above leave no archive behind, so unpacking has nothing to work on and
    // fails.
    EXPECT_FALSE(zip->UnzipFileTo(destination().string(), true));
    ASSERT_TRUE(zip->CreateZipFile2(archivePath().string()));
    // A source file that is missing fails this call alone; the archive stays open and can still be
    // closed properly.
    EXPECT_FALSE(zip->addFileToZip((work / "missing.txt").string(), "m.txt"));
    EXPECT_TRUE(zip->CloseZipFile2());
}

TEST_F(ZipFileTest, DatesBefore1980AreStoredAsTheFirstDayOf1980) {
    auto first = ZipFile::Date1980();
    // Date1980 counts its seconds from the start of 2001 in UTC, which is 978307200 in Unix time,
    // so its own value is negative and the sum is a Unix time.
    std::time_t unixTime = std::time_t(first.seconds + 978307200);
    EXPECT_EQ(unixTime, localTime(1980, 1, 1, 0, 0, 0));

    writeFile(work / "old.txt", "old");
    // The year field of a ZIP date starts at 1980, so 1975 cannot be stored and is raised to the
    // earliest date there is.
    setModificationTime(work / "old.txt", localTime(1975, 3, 3, 3, 3, 3));
    auto zip = ZipFile::create();
    ASSERT_TRUE(zip->CreateZipFile2(archivePath().string()));
    ASSERT_TRUE(zip->addFileToZip((work / "old.txt").string(), "old.txt"));
    ASSERT_TRUE(zip->CloseZipFile2());
    EXPECT_TRUE(unzip(*zip));
    // An exact comparison works here because midnight has an even number of seconds and loses
    // nothing in the two-second steps.
    EXPECT_EQ(modificationTime(destination() / "old.txt"), unixTime);
}

namespace {

// Entries named "<prefix><number>" (numbers of width digits) holding the same text.
std::vector<test::RawZipEntry> manyEntries(std::size_t count, std::string const& contents = "") {
    std::vector<test::RawZipEntry> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        entries.push_back({"e" + std::to_string(1000000 + i), contents});
    return entries;
}

// count entries with names of one length that all point at the first one's bytes:
// zeros of size bytes, so the archive stays small while each entry unpacks in full.
std::vector<test::RawZipEntry> overlapping(std::size_t count, std::uint64_t size) {
    std::vector<test::RawZipEntry> entries {test::zerosEntry("bomb00", size)};
    for (std::size_t i = 1; i < count; ++i) {
        test::RawZipEntry shared;
        // Pads numbers below ten with a zero, giving bomb01 to bomb15 for a count of 16. The names
        // keep the length of bomb00 only up to a count of 100.
        shared.name = "bomb" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        // An index into the list of entries: 0 is bomb00, the only one that brings bytes of its
        // own.
        shared.sameBytesAs = 0;
        entries.push_back(shared);
    }
    return entries;
}

}

// Hostile archives are refused whole before anything is written: the destination
// keeps exactly what it had and nothing appears beside it.
TEST_F(ZipFileTest, ArchivesPastTheBoundsAreRefusedWholeBeforeAnythingIsWritten) {
    // Adds an ordinary entry behind the given ones. Since it could be unpacked on its own, its
    // absence from the destination shows that the whole archive was refused.
    auto withFirst = [](std::vector<test::RawZipEntry> entries) {
        entries.push_back(test::RawZipEntry {"other.txt", "other"});
        return entries;
    };
    struct Case {
        char const* name;
        // A function and not a finished string, so that each large archive is built only when its
        // case runs and freed afterwards.
        std::function<std::string()> archive;
        std::string message;
    };
    // Sixteen times 128 MiB claims 2 GiB, and the size is reported although these entries overlap
    // as well. Four times 1 MiB stays under the size bound, so there the overlap is what gets
    // reported.
    std::vector<Case> const cases {
        {"a gibibyte of zeros",
            [&] { return test::rawZip(withFirst({test::zerosEntry("z", 1u << 30)})); },
            "Too large when unpacked"},
        {"sixteen entries sharing one 128 MiB stream",
            [&] { return test::rawZip(withFirst(overlapping(16, 128u << 20))); },
            "Too large when unpacked"},
        {"entries sharing bytes under the size bound",
            [&] { return test::rawZip(withFirst(overlapping(4, 1u << 20))); },
            "Overlapping entries"},
        {"100,000 empty entries", [&] { return test::rawZip(manyEntries(100000)); },
            "Too many entries"},
        {"the same name twice",
            [&] {
                return test::rawZip(withFirst({{"a.txt", "one"}, {"a.txt", "two"}}));
            },
            "Duplicate entry name"},
        {"the same file by two spellings",
            [&] {
                // The second name comes down to d/a.txt once its backslash is read as a separator
                // and the "." part is dropped, so names are compared after that step and not as
                // raw bytes.
                return test::rawZip(withFirst({{"d/a.txt", "one"}, {"d\\./a.txt", "two"}}));
            },
            "Duplicate entry name"},
        {"a file and a folder of one name",
            [&] {
                // The trailing slash makes the second entry a folder, and d cannot be both a file
                // and a folder on disk.
                return test::rawZip(withFirst({{"d", "file"}, {"d/", ""}}));
            },
            "Duplicate entry name"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(destination());
        // Gives the destination some content beforehand, so the checks below can show that a
        // refusal neither removes nor changes what was there.
        writeFile(destination() / "kept.txt", "kept");
        writeArchive(c.archive());
        auto delegate = base::make<RecordingDelegate>();
        auto zip = ZipFile::create();
        zip->setDelegate(delegate);
        EXPECT_FALSE(unzip(*zip));
        EXPECT_EQ(delegate->messages, std::vector<std::string>({c.message}));
        EXPECT_EQ(listing(destination()), std::set<std::string>({"kept.txt"}));
        EXPECT_EQ(readFile(destination() / "kept.txt"), "kept");
        EXPECT_EQ(outside(), std::set<std::string>());
    }
}

TEST_F(ZipFileTest, ArchivesUpToTheBoundsUnpack) {
    struct Case {
        char const* name;
        std::vector<test::RawZipEntry> entries;
        std::size_t maximumEntries;
        std::uint64_t maximumSize;
        bool result;
    };
    // Both bounds are inclusive. Fifty entries of one byte pass with bounds of 50 and 50, and fail
    // once the size bound is 49. The 51 entries get a size bound of 1000, so only their number can
    // refuse them.
    std::vector<Case> const cases {
        {"as many entries as allowed", manyEntries(50, "x"), 50, 50, true},
        {"one entry more", manyEntries(51, "x"), 50, 1000, false},
        {"one byte more", manyEntries(50, "x"), 50, 49, false},
        {"zeros a byte past it", {test::zerosEntry("z", (3u << 20) + 1)}, 1, 3u << 20, false},
        {"zeros at the size bound", {test::zerosEntry("z", 3u << 20)}, 1, 3u << 20, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(destination());
        writeArchive(test::rawZip(c.entries));
        auto zip = ZipFile::create();
        // Each ZipFile starts with the default bound. The setters act on this object alone and
        // have to be called before it unpacks.
        EXPECT_EQ(zip->maximumEntryCount(), ZipFile::DefaultMaximumEntryCount);
        zip->setMaximumEntryCount(c.maximumEntries);
        zip->setMaximumUnpackedSize(c.maximumSize);
        EXPECT_EQ(unzip(*zip), c.result);
        // These names contain no folders, so the listing has one item for each entry, or none
        // after a refusal.
        EXPECT_EQ(listing(destination()).size(), c.result ? c.entries.size() : 0u);
    }
    // Reads the file left by the last case, so the case with zeros at the size bound has to stay
    // at the end of the list.
    EXPECT_EQ(fs::file_size(destination() / "z"), 3u << 20);
}

// An entry whose stream gives more than its recorded size is stopped at that size
// and fails; its file is removed.
TEST_F(ZipFileTest, AnEntryInflatingPastItsRecordedSizeFails) {
    // The stream holds 2 MiB but the entry records 1024 bytes. Its checksum is that of 1024 zeros,
    // so it matches the part that is read up to the recorded size, and only the surplus data can
    // give the entry away.
    auto entry = test::zerosEntry("liar.bin", 2u << 20);
    entry.uncompressedSize = 1024;
    entry.crc = std::uint32_t(
        crc32(0, reinterpret_cast<Bytef const*>(std::string(1024, '\0').data()), 1024));
    writeArchive(test::rawZip({{"first.txt", "first"}, entry}));
    auto delegate = base::make<RecordingDelegate>();
    auto zip = ZipFile::create();
    zip->setDelegate(delegate);
    EXPECT_FALSE(unzip(*zip));
    EXPECT_EQ(delegate->messages, std::vector<std::string>({"Failed to reading zip file"}));
    // The check made before writing sees just the recorded 1024 bytes and lets the archive
    // through, so first.txt is already unpacked when the second entry fails.
    EXPECT_EQ(listing(destination()), std::set<std::string>({"first.txt"}));
}

// Plants a link to target at link when asked whether to overwrite: between two
// entries, after the archive was checked.
class PlantingDelegate final : public ZipFileDelegate {
public:
    fs::path link;
    fs::path target;
    std::vector<std::string> messages;
    void ErrorMessage(std::string const& message) override { messages.push_back(message); }
    bool OverWriteOperation(std::string const&) override {
        // Throws if the link already exists, so this delegate can serve only one overwrite
        // question in a run.
        fs::create_directory_symlink(target, link);
        return true;
    }

private:
    friend base::Factory;
    PlantingDelegate() = default;
};

// A symbolic link inside the destination is never written through: one there
// before refuses the archive; one that appears while it unpacks fails the entry.
TEST_F(ZipFileTest, NoEntryIsWrittenThroughASymbolicLinkInTheDestination) {
    // Lies beside the destination, inside the same temporary folder, and stands for files that
    // unpacking must not reach.
    auto elsewhere = outer / "elsewhere";
    struct Case {
        char const* name;
        std::string link; // in the destination, to elsewhere/target
        std::string entry;
    };
    std::vector<Case> const cases {
        {"a linked folder", "sub", "sub/file.txt"},
        {"a linked folder deeper", "a/sub", "a/sub/b/file.txt"},
        {"a linked file", "file.txt", "file.txt"},
        {"a linked folder named with backslashes", "sub", "sub\\file.txt"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes a link left by the case before as a link, without following it into elsewhere.
        fs::remove_all(destination());
        fs::remove_all(elsewhere);
        fs::create_directories(elsewhere / "target");
        writeFile(elsewhere / "file", "theirs");
        auto link = destination() / c.link;
        fs::create_directories(link.parent_path());
        // When the entry names the link itself, the link leads to an existing file, which writing
        // through it would change. Otherwise it leads to an empty folder, where a new file would
        // appear.
        if (std::string(c.entry) == c.link)
            fs::create_symlink(elsewhere / "file", link);
        else
            fs::create_directory_symlink(elsewhere / "target", link);
        writeArchive(test::rawZip({{"first.txt", "first"}, {c.entry, "mine"}}));
        auto delegate = base::make<RecordingDelegate>();
        auto zip = ZipFile::create();
        zip->setDelegate(delegate);
        EXPECT_FALSE(unzip(*zip));
        EXPECT_EQ(delegate->messages, std::vector<std::string>({"Unsafe entry name"}));
        // first.txt comes before the offending entry, so its absence shows that links are looked
        // for before anything is written.
        EXPECT_FALSE(fs::exists(destination() / "first.txt"));
        EXPECT_TRUE(fs::is_empty(elsewhere / "target"));
        EXPECT_EQ(readFile(elsewhere / "file"), "theirs");
    }

    // The overwrite question comes between two entries: a link planted then is met
    // by the write itself.
    fs::remove_all(destination());
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere / "target");
    // This file has to exist, and overwriting has to be off in the call below, or the question
    // that plants the link would never be asked.
    writeFile(destination() / "first.txt", "old");
    writeArchive(test::rawZip({{"first.txt", "first"}, {"sub/file.txt", "mine"}}));
    auto planting = base::make<PlantingDelegate>();
    planting->link = destination() / "sub";
    planting->target = elsewhere / "target";
    auto zip = ZipFile::create();
    zip->setDelegate(planting);
    EXPECT_FALSE(unzip(*zip, false));
    // The message differs from the cases above: the check before writing found no link, so it is
    // the creation of sub/file.txt that fails.
    EXPECT_EQ(planting->messages, std::vector<std::string>({"Failed to create file"}));
    EXPECT_TRUE(fs::is_empty(elsewhere / "target"));
}
