/*
 * Writes, overwrites and reads real files, each test in a temporary folder of its own. A write is
 * judged by what the folder holds afterwards: the bytes read back, the mode bits, and the number
 * of entries, which gives away a leftover temporary. Later tests plant temporaries by hand or kill
 * forked writers, then check which names the next write or an explicit sweep removes. Tests that
 * open a FIFO arm alarm() first, so a call that blocks ends the process by SIGALRM instead of
 * hanging the run.
 */
#include <foundation/AtomicFile.hpp>

#include <foundation/KeyedArchiver.hpp>
#include <foundation/PropertyList.hpp>
#include <support/LogCapture.hpp>
#include <support/TempDir.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using foundation::AtomicFile;

namespace {

base::Bytes bytesOf(std::string_view text) {
    return base::Bytes(text.begin(), text.end());
}

// Counts direct children, names with a leading dot included, because directory_iterator skips just
// "." and "..". A hidden temporary beside the target therefore raises the count; files inside a
// subfolder do not.
std::size_t entriesIn(std::filesystem::path const& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] auto const& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

}

// Flushed to the disk or not, a write replaces the file whole and leaves nothing beside it.
TEST(AtomicFile, WritesReplacesAndReadsBack) {
    for (auto const flush : {AtomicFile::Flush::ToDisk, AtomicFile::Flush::Skip}) {
        SCOPED_TRACE(flush == AtomicFile::Flush::ToDisk ? "flushed" : "not flushed");
        test::TempDir dir;
        auto path = (dir / "save.bin").string();
        ASSERT_TRUE(AtomicFile::write(path, "first contents", flush));
        EXPECT_EQ(AtomicFile::read(path), bytesOf("first contents"));
        // Shorter than what it replaces, 6 bytes over 14: bytes written over the old ones without
        // truncation would read back as "secondcontents".
        ASSERT_TRUE(AtomicFile::write(path, "second", flush));
        EXPECT_EQ(AtomicFile::read(path), bytesOf("second"));
        ASSERT_TRUE(AtomicFile::write(path, "", flush));
        // Empty contents still come back as a value holding no bytes, which differs from the empty
        // optional of a failed read.
        EXPECT_EQ(AtomicFile::read(path), base::Bytes());
        // Only the file itself: no temporary file is left beside it.
        EXPECT_EQ(entriesIn(dir.path()), 1u);
        struct stat info { };
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        // The mask drops the file type bits of st_mode and keeps the permissions: read and write
        // for the owner, nothing for group or others.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

TEST(AtomicFile, FilesArePrivateWhateverTheUmask) {
    test::TempDir dir;
    // With the mask at 0, a file created with mode 0666 would really be 0666, so the 0600 below
    // has to come from the writers themselves. The mask belongs to the whole process; the result
    // is kept in a variable and asserted after the old mask is back, since a failed ASSERT returns
    // from the test at once.
    mode_t previous = ::umask(0);
    bool written = AtomicFile::write((dir / "save.bin").string(), "e-mail")
        && AtomicFile::writeInPlace((dir / "plain.txt").string(), "e-mail");
    ::umask(previous);
    ASSERT_TRUE(written);
    for (auto name : {"save.bin", "plain.txt"}) {
        struct stat info { };
        ASSERT_EQ(::stat((dir / name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    }
}

TEST(AtomicFile, FailureLeavesTheOldFileAndNoTemporary) {
    test::TempDir dir;
    test::LogCapture log;
    // The parent folder does not exist, so the write already fails at creating its temporary,
    // before there is anything to rename.
    EXPECT_FALSE(AtomicFile::write((dir / "missing/save.bin").string(), "x"));
    EXPECT_TRUE(log.contains("cannot create a temporary file"));
    // A folder in the way of the rename: the write fails and the folder stays.
    std::filesystem::create_directory(dir / "occupied");
    std::filesystem::create_directory(dir / "occupied/child");
    EXPECT_FALSE(AtomicFile::write((dir / "occupied").string(), "x"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "occupied"));
    // The one entry is "occupied" itself, as its child is not counted. A temporary left behind by
    // the failed rename would make it 2.
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(AtomicFile, WritesInPlace) {
    test::TempDir dir;
    auto path = (dir / "plain.txt").string();
    ASSERT_TRUE(AtomicFile::writeInPlace(path, "long first text"));
    // In-place writing has to truncate: 5 bytes over the old 15 would otherwise read back as
    // "shortfirst text".
    ASSERT_TRUE(AtomicFile::writeInPlace(path, "short"));
    EXPECT_EQ(AtomicFile::read(path), bytesOf("short"));
}

TEST(AtomicFile, ReadRefusesWhatIsNotASmallRegularFile) {
    test::TempDir dir;
    test::LogCapture log;
    EXPECT_FALSE(AtomicFile::read((dir / "absent").string()));
    EXPECT_FALSE(AtomicFile::read((dir / "absent/deeper").string()));
    // A missing file, or a missing folder on the way to it, is an ordinary answer and logs
    // nothing. This check has to precede the reads below, which do log.
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(AtomicFile::read(dir.path().string()));
    EXPECT_TRUE(log.contains("not a regular file"));
    auto path = (dir / "big").string();
    ASSERT_TRUE(AtomicFile::write(path, std::string(100, 'x')));
    // The limit is inclusive: 100 bytes are refused at 99 and accepted at 100.
    EXPECT_FALSE(AtomicFile::read(path, 99));
    EXPECT_TRUE(log.contains("larger than 99 bytes"));
    EXPECT_TRUE(AtomicFile::read(path, 100));
}

TEST(AtomicFile, ReadTellsAMissingFileFromOneThatCannotBeRead) {
    test::TempDir dir;
    ASSERT_TRUE(AtomicFile::write((dir / "small").string(), "12345"));
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // A FIFO with no writer would block a plain open for ever.
    alarm(30);
    // A path that runs through a regular file ("small/deeper") counts as Missing, like an absent
    // name. Unreadable is for what exists but is refused: a folder, a FIFO, or a file over the
    // limit, as with the 5 bytes of "small" against a limit of 4.
    struct Case {
        char const* name;
        std::size_t maxSize;
        bool read;
        AtomicFile::ReadError error;
    } const cases[] = {
        {"small", 100, true, AtomicFile::ReadError::None},
        {"absent", 100, false, AtomicFile::ReadError::Missing},
        {"absent/deeper", 100, false, AtomicFile::ReadError::Missing},
        {"small/deeper", 100, false, AtomicFile::ReadError::Missing},
        {"folder", 100, false, AtomicFile::ReadError::Unreadable},
        {"fifo", 100, false, AtomicFile::ReadError::Unreadable},
        {"small", 4, false, AtomicFile::ReadError::Unreadable},
    };
    test::LogCapture log;
    for (auto const& c : cases) {
        // Starts afresh for each row, so an error from the row before cannot carry over.
        auto error = AtomicFile::ReadError::None;
        EXPECT_EQ(AtomicFile::read((dir / c.name).string(), c.maxSize, &error).has_value(), c.read)
            << c.name;
        EXPECT_EQ(error, c.error) << c.name << " at most " << c.maxSize;
    }
    // Cancels the pending alarm, which would otherwise kill the process during some later test.
    alarm(0);
}

TEST(AtomicFile, WritingInPlaceRefusesWhatIsNotARegularFileWithoutBlocking) {
    test::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder");
    // Held open for reading, the FIFO would take the bytes if it were written.
    alarm(30);
    // O_NONBLOCK lets the read end open without waiting for a writer. With a reader present,
    // opening the FIFO for writing would succeed, so the refusal has to come from the kind of file
    // and not from a failed open.
    int reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    test::LogCapture log;
    EXPECT_FALSE(AtomicFile::writeInPlace((dir / "fifo").string(), "x"));
    EXPECT_TRUE(log.contains("not a regular file"));
    char byte;
    // An empty pipe gives 0 when no writer holds it and -1 when one does; 1 would mean the "x" had
    // gone through.
    EXPECT_LE(::read(reader, &byte, 1), 0);
    ::close(reader);
    // With no reader at all, it is refused at once.
    EXPECT_FALSE(AtomicFile::writeInPlace((dir / "fifo").string(), "x"));
    EXPECT_FALSE(AtomicFile::writeInPlace((dir / "folder").string(), "x"));
    // Refusing must not replace or delete what stood at the path.
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
    alarm(0);
}

TEST(AtomicFile, TheFirstWriteOfAPathClearsWhatKilledWritersLeft) {
    test::TempDir dir;
    // A process that has ended, and two that run: this one and its parent.
    pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
        _exit(0);
    // Reaping matters: until it is waited for, an ended child remains a zombie and its pid still
    // exists.
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    // The name is a dot, the target's name, ".tmp-", the writer's pid, a dash and six characters.
    // The list below varies one part at a time: the pid, no pid at all, a seventh character at the
    // end, another target's name.
    auto temporary = [](pid_t pid) { return ".save.bin.tmp-" + std::to_string(pid) + "-a1b2c3"; };
    for (auto const& name : {temporary(ended), temporary(::getpid()), temporary(::getppid()),
             std::string(".save.bin.tmp-q1w2e3"), temporary(ended) + "x",
             std::string(".other.bin.tmp-") + std::to_string(ended) + "-a1b2c3"})
        ASSERT_TRUE(AtomicFile::writeInPlace((dir / name).string(), "half a write"));
    // The folder is new, so this is the first write of this path in the process. The clearing
    // happens within it, with no call to removeStaleTemporaries().
    ASSERT_TRUE(AtomicFile::write((dir / "save.bin").string(), "whole"));
    EXPECT_FALSE(std::filesystem::exists(dir / temporary(ended)));
    EXPECT_FALSE(std::filesystem::exists(dir / ".save.bin.tmp-q1w2e3"));
    EXPECT_TRUE(std::filesystem::exists(dir / temporary(::getpid())));
    EXPECT_TRUE(std::filesystem::exists(dir / temporary(::getppid())));
    EXPECT_TRUE(std::filesystem::exists(dir / (temporary(ended) + "x")));
    EXPECT_TRUE(
        std::filesystem::exists(dir / (".other.bin.tmp-" + std::to_string(ended) + "-a1b2c3")));
}

// Property lists and keyed archives are written through AtomicFile: writers killed at
// random instants leave temporary files, and the next write of the same file in
// another process clears them all.
TEST(AtomicFile, WritersKilledMidwayLeaveNothingAfterTheNextWrite) {
    // One mebibyte makes a write long enough for a kill to have a chance of landing inside it.
    auto payload = base::Value(std::string(1 << 20, 'p'));
    struct Case {
        char const* name;
        std::function<bool(std::string const&)> write;
    };
    std::vector<Case> const cases = {
        {"property list",
            [&](std::string const& path) {
                return foundation::PropertyList::writeToFile(base::Array::create({payload}), path);
            }},
        {"keyed archive",
            [&](std::string const& path) {
                return foundation::KeyedArchiver::archiveRootObject(payload, path);
            }},
    };
    // The fixed seed repeats the same delays, 0 to 20 ms inclusive, from run to run; where in a
    // write the kill falls still depends on scheduling.
    std::mt19937 random(1210);
    std::uniform_int_distribution<int> delay(0, 20);
    for (auto const& c : cases) {
        test::TempDir dir;
        auto path = (dir / "written").string();
        for (int round = 0; round < 10; ++round) {
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // The loop below never ends by itself. Should the parent die before its kill, the
                // alarm ends the orphan after a minute; a child does not inherit the parent's
                // alarms.
                alarm(60);
                for (;;)
                    c.write(path);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
            ::kill(child, SIGKILL);
            ASSERT_EQ(::waitpid(child, nullptr, 0), child);
        }
        // The parent has not written this path in the rounds before, so this is its first write of
        // it, and the children are dead and reaped by now. An entry count of 1 leaves room for the
        // target alone.
        ASSERT_TRUE(c.write(path)) << c.name;
        EXPECT_EQ(entriesIn(dir.path()), 1u) << c.name;
    }
}

// Calls the sweep directly, without a write. Names with six characters after ".tmp-" go; eight
// characters ("toolong1"), another file's prefix and the target itself stay.
TEST(AtomicFile, RemovesStaleTemporariesOfItsOwnFileOnly) {
    test::TempDir dir;
    auto path = (dir / "prefs.plist").string();
    for (auto name : {".prefs.plist.tmp-abc123", ".prefs.plist.tmp-zzzzzz",
             ".other.plist.tmp-abc123", ".prefs.plist.tmp-toolong1", "prefs.plist"})
        ASSERT_TRUE(AtomicFile::writeInPlace((dir / name).string(), "x"));
    AtomicFile::removeStaleTemporaries(path);
    EXPECT_FALSE(std::filesystem::exists(dir / ".prefs.plist.tmp-abc123"));
    EXPECT_FALSE(std::filesystem::exists(dir / ".prefs.plist.tmp-zzzzzz"));
    EXPECT_TRUE(std::filesystem::exists(dir / ".other.plist.tmp-abc123"));
    EXPECT_TRUE(std::filesystem::exists(dir / ".prefs.plist.tmp-toolong1"));
    EXPECT_TRUE(std::filesystem::exists(dir / "prefs.plist"));
}
