/*
 * Pins where the sandbox root comes from, which folders are made under it, and how paths and names
 * are kept from leading out of it. The root is one value for the whole process, so tests take a
 * ScopedSandbox, which sets a temporary root and puts the former one back. Asking for a standard
 * folder makes it, while mapping a device path or joining a name only works out a string. Changes
 * of environment are undone by a scoped helper, and a change of user is made in a child process.
 */
#include <foundation/Sandbox.hpp>

#include "ScopedSandbox.hpp"
#include <support/Child.hpp>
#include <support/LogCapture.hpp>
#include <support/TempDir.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using foundation::Sandbox;

namespace {

// Sets or clears environment variables for a scope and puts them back after.
class ScopedEnvironment {
public:
    void set(char const* name, char const* value) {
        // The old value is copied into a string, since the pointer from getenv may no longer hold
        // it once the variable changes. nullopt records that the variable was not set at all, so
        // that the destructor removes it again instead of leaving it blank.
        char const* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        // Goes backwards so that a name set twice ends with its oldest value: for A changed to B
        // and then C, the list holds A, B, and A is written back last.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}

TEST(Sandbox, RootComesFromTheEnvironmentInOrder) {
    test::ScopedSandbox sandbox;
    struct Case {
        char const* home;
        char const* xdgData;
        char const* quillabyHome;
        char const* expected;
    };
    // QUILLABY_HOME wins and is used as the root itself, with doubled and trailing slashes
    // removed. Next comes XDG_DATA_HOME with /quillaby added, but only if it is an absolute path:
    // "relative/xdg" is passed over. Last comes .local/share/quillaby under HOME.
    std::vector<Case> const cases = {
        {"/home/ann", nullptr, nullptr, "/home/ann/.local/share/quillaby"},
        {"/home/ann", "", "", "/home/ann/.local/share/quillaby"},
        {"/home/ann", "/data/xdg/", nullptr, "/data/xdg/quillaby"},
        {"/home/ann", "relative/xdg", nullptr, "/home/ann/.local/share/quillaby"},
        {"/home/ann", "/data/xdg", "/srv/quillaby//save/", "/srv/quillaby/save"},
    };
    for (auto const& c : cases) {
        // Made anew for each case, so the variables of one case are put back before the next sets
        // its own.
        ScopedEnvironment environment;
        environment.set("HOME", c.home);
        environment.set("XDG_DATA_HOME", c.xdgData);
        environment.set("QUILLABY_HOME", c.quillabyHome);
        // Comes after the variables are set, so that root() works out its answer from them and not
        // from the root of the sandbox.
        Sandbox::setRoot("");
        EXPECT_EQ(Sandbox::root(), c.expected);
    }
    Sandbox::setRoot(sandbox.root());
    EXPECT_EQ(Sandbox::root(), sandbox.root());
}

namespace {

bool writeWhole(char const* path, std::string const& text) {
    std::ofstream out(path);
    // The flush sends the text to the file now, so a refusal by the kernel shows in the result
    // instead of being lost when the stream closes.
    return bool(out << text << std::flush);
}

// In a child: becomes a user that the password database does not know (root gives up
// root for it, another user takes a user namespace in which it is that user); false
// where it cannot.
bool becomeUnknownUser() {
    // The same number serves as user and group id, so the search goes up until neither database
    // knows it.
    uid_t id = 54321;
    while (getpwuid(id) || getgrgid(id))
        ++id;
    // The user id goes last: once root is given up, the process may no longer change its groups.
    if (geteuid() == 0)
        return setgroups(0, nullptr) == 0 && setgid(id) == 0 && setuid(id) == 0;
    // Read before unshare, because inside a new user namespace the ids read as the overflow id
    // until a map is written.
    auto const uid = std::to_string(geteuid());
    auto const gid = std::to_string(getegid());
    auto const unknown = std::to_string(id);
    // Without privileges the kernel accepts a gid_map only after setgroups is denied, so that file
    // is written first. A map line gives the id inside, the id outside and a count: "54321 1000 1"
    // makes the outer user 1000 appear as 54321.
    return unshare(CLONE_NEWUSER) == 0 && writeWhole("/proc/self/setgroups", "deny")
        && writeWhole("/proc/self/uid_map", unknown + " " + uid + " 1")
        && writeWhole("/proc/self/gid_map", unknown + " " + gid + " 1") && getuid() == id;
}

// Kept apart from the child's failure numbers 1 to 5, so that the parent can skip the test when
// the machine does not allow the change of user.
constexpr int CannotBecomeUnknown = 77;

}

// Without $HOME and without an entry in the password database, the root lies in a folder
// the process made for itself in the temporary folder, made once, never one of a fixed name.
TEST(Sandbox, AUserWithoutAHomeKeepsItsFilesInAFolderOfItsOwn) {
    test::TempDir temporary;
    // Anyone may make a folder there: the child may give up root.
    std::filesystem::permissions(temporary.path(), std::filesystem::perms::all);
    // The user and the environment change only in the child, so the test process keeps its own.
    // The number returned tells the parent which check failed.
    int const status = test::inChild([&] {
        if (!becomeUnknownUser())
            return CannotBecomeUnknown;
        for (char const* name : {"HOME", "XDG_DATA_HOME", "QUILLABY_HOME"})
            ::unsetenv(name);
        ::setenv("TMPDIR", temporary.path().c_str(), 1);
        test::LogCapture log;
        Sandbox::setRoot("");
        auto const root = std::filesystem::path(Sandbox::root());
        // Climbs the three levels of .local/share/quillaby to reach the folder that stands in for
        // the home.
        auto const home = root.parent_path().parent_path().parent_path();
        if (root.lexically_relative(home) != ".local/share/quillaby")
            return 1;
        if (home.parent_path() != temporary.path()
            || home.filename().string().rfind("quillaby-home-", 0) != 0)
            return 2;
        struct stat made { };
        // The folder must belong to the child's new user, with mode 0700, so that no other
        // ordinary user can list or enter it. The mask leaves only the permission bits to compare.
        if (::stat(home.c_str(), &made) != 0 || !S_ISDIR(made.st_mode) || made.st_uid != getuid()
            || (made.st_mode & 0777) != 0700)
            return 3;
        if (!log.contains("no home folder; this run keeps its files in " + home.string()))
            return 4;
        // Asked again, the same folder.
        Sandbox::setRoot("");
        // Working the root out again must find the folder made the first time; a second one would
        // split the files of one run between two places.
        if (Sandbox::root() != root.string())
            return 5;
        std::filesystem::remove_all(home);
        return 0;
    });
    if (status == CannotBecomeUnknown)
        GTEST_SKIP() << "the test cannot become a user the password database lacks here "
                        "(neither root nor a user namespace of its own)";
    EXPECT_EQ(status, 0);
}

TEST(Sandbox, CreatesTheStandardFoldersWhenAsked) {
    test::ScopedSandbox sandbox;
    EXPECT_FALSE(std::filesystem::exists(sandbox / "Library"));
    struct Case {
        std::string path;
        std::string expected;
    };
    // The calls in this table are what make the folders, so the check that each is a directory
    // relies on the table being built first.
    std::vector<Case> const cases = {
        {Sandbox::homePath(), sandbox.root()},
        {Sandbox::documentsPath(), sandbox / "Documents"},
        {Sandbox::libraryPath(), sandbox / "Library"},
        {Sandbox::cachesPath(), sandbox / "Library/Caches"},
        {Sandbox::preferencesPath(), sandbox / "Library/Preferences"},
        {Sandbox::temporaryPath(), sandbox / "tmp"},
        {Sandbox::searchPathForDirectoriesInDomains(Sandbox::Directory::Documents).at(0),
            sandbox / "Documents"},
        {Sandbox::searchPathForDirectoriesInDomains(Sandbox::Directory::Caches).at(0),
            sandbox / "Library/Caches"},
        {Sandbox::searchPathForDirectoriesInDomains(Sandbox::Directory::Library).at(0),
            sandbox / "Library"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.path, c.expected);
        EXPECT_TRUE(std::filesystem::is_directory(c.path)) << c.path;
    }
}

TEST(Sandbox, MapsDevicePathsUnderTheRoot) {
    test::ScopedSandbox sandbox;
    std::string const root = sandbox.root();
    struct Case {
        std::string device;
        std::optional<std::string> expected;
    };
    // /var/mobile, /private/var/mobile and ~ all stand for the root, and a path already under the
    // root stays as it is. Dots and doubled slashes are resolved before the check, so
    // Caches/../Marrowby is accepted while Library/../../../etc/passwd is refused. Prefixes match
    // by whole components: /var/mobilex is not under /var/mobile. The last case gives its length,
    // 15, because the constructor would otherwise stop at the zero byte.
    std::vector<Case> const cases = {
        {"/var/mobile/Library/Marrowby", root + "/Library/Marrowby"},
        {"/var/mobile/Library/Marrowby/unpacked.plist", root + "/Library/Marrowby/unpacked.plist"},
        {"/var/mobile/Library/Marrowby/", root + "/Library/Marrowby"},
        {"/var/mobile//Library/./Marrowby", root + "/Library/Marrowby"},
        {"/private/var/mobile/Documents/a.png", root + "/Documents/a.png"},
        {"/var/mobile", root},
        {"/var/mobile/Library/Caches/../Marrowby", root + "/Library/Marrowby"},
        {"~/Documents/save.dat", root + "/Documents/save.dat"},
        {"~", root},
        {root + "/Library/Caches/x", root + "/Library/Caches/x"},
        {root, root},
        // Climbing out of the root, or starting elsewhere.
        {"/var/mobile/..", std::nullopt},
        {"/var/mobile/../mobile2/x", std::nullopt},
        {"/var/mobile/Library/../../../etc/passwd", std::nullopt},
        {"~/../x", std::nullopt},
        {root + "/../outside", std::nullopt},
        {root + "-other/x", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"/var/mobilex/Library", std::nullopt},
        {"/var", std::nullopt},
        {"Library/Marrowby", std::nullopt},
        {"", std::nullopt},
        {"/..", std::nullopt},
        {std::string("/var/mobile/a\0b", 15), std::nullopt},
    };
    test::LogCapture log;
    for (auto const& c : cases) {
        log.clear();
        EXPECT_EQ(Sandbox::devicePath(c.device), c.expected) << c.device;
        // Ties the log to the result both ways: a refusal must be logged, and an accepted path
        // must not be. The log is cleared for each case, so an earlier message cannot count.
        EXPECT_EQ(log.contains("refused the path"), !c.expected) << c.device;
    }
    EXPECT_FALSE(std::filesystem::exists(sandbox / "Library/Marrowby"));
}

TEST(Sandbox, PlacesTheDataFolderUnderTheRootWithoutMakingIt) {
    test::ScopedSandbox sandbox;
    EXPECT_EQ(Sandbox::dataFolderPath(), sandbox.root() + "/Library/Marrowby");
    // The folder can be reached by its device path or by its own call, and both must name the same
    // place.
    EXPECT_EQ(Sandbox::devicePath(Sandbox::dataFolderDevicePath), Sandbox::dataFolderPath());
    EXPECT_FALSE(std::filesystem::exists(sandbox / "Library/Marrowby"));
}

TEST(Sandbox, SafeJoinKeepsNamesInsideTheirFolder) {
    struct Case {
        std::string folder;
        std::string name;
        std::optional<std::string> expected;
    };
    // The name is resolved step by step and may not climb above the folder: a/b/../../../x goes
    // down two levels and up three, so it is refused. Only a whole ".." component climbs;
    // "..file", "~user" and a backslash are ordinary characters in a name. "." and "sub/.." are
    // refused too, because they lead to the folder itself and not to something inside it.
    std::vector<Case> const cases = {
        {"/data", "file.png", "/data/file.png"},
        {"/data/", "sub/file.png", "/data/sub/file.png"},
        {"/data", "./sub//file.png", "/data/sub/file.png"},
        {"/data", "sub/../file.png", "/data/file.png"},
        {"/data", "..file", "/data/..file"},
        {"/data", "file..", "/data/file.."},
        {"/data", "~user", "/data/~user"},
        {"/data", "back\\slash", "/data/back\\slash"},
        {"relative", "a", "relative/a"},
        {"/data", "", std::nullopt},
        {"/data", "/etc/passwd", std::nullopt},
        {"/data", "..", std::nullopt},
        {"/data", "../data2/x", std::nullopt},
        {"/data", "sub/../../x", std::nullopt},
        {"/data", "a/b/../../../x", std::nullopt},
        {"/data", ".", std::nullopt},
        {"/data", "sub/..", std::nullopt},
        {"/data", "//", std::nullopt},
        {"/data", std::string("a\0/../../x", 10), std::nullopt},
    };
    for (auto const& c : cases)
        EXPECT_EQ(Sandbox::safeJoin(c.folder, c.name), c.expected) << c.folder << " + " << c.name;
}
