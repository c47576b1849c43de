/*
 * Checks a preferences store from outside: values go in through its setters, come back through
 * typed getters, and are then looked for in the file on disk or in a second store opened on the
 * same path. Tests that need the file as it stood at one moment either set an autosave delay of
 * 3600, so that only their own synchronize writes, or a delay of 0 followed by waitUntilSaved.
 * Stores are closed by inner scopes where the closing save matters. The later tests put damaged
 * files, unreadable files and missing folders in the way, and check that nothing already on disk
 * is lost and that unsaved changes stay pending.
 */
#include <foundation/UserDefaults.hpp>

#include "ScopedSandbox.hpp"
#include <foundation/AtomicFile.hpp>
#include <foundation/PropertyList.hpp>
#include <support/Child.hpp>
#include <support/LogCapture.hpp>
#include <support/TempDir.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using base::Value;
using foundation::PropertyList;
using foundation::UserDefaults;

namespace {

// Where the standard store is expected when no Info.plist in the sandbox names another bundle
// identifier; the file name is that identifier with .plist added.
std::string standardFile(test::ScopedSandbox const& sandbox) {
    return sandbox / "Library/Preferences/com.quillaby.salon.plist";
}

}

// Each row stores one value and reads it through every scalar getter, so the row pins down how a
// single stored kind converts to text, integer, real and flag.
TEST(UserDefaults, CoercesStoredValuesAsThePlatformDoes) {
    test::TempDir dir;
    UserDefaults defaults((dir / "prefs.plist").string());
    struct Case {
        char const* name;
        Value stored;
        // No text here means that stringForKey must answer nothing at all, which differs from the
        // empty string that a stored "" gives back.
        std::optional<std::string> text;
        std::int64_t integer;
        double real;
        bool flag;
    };
    // Text turns into a number from its leading part: "  12abc" skips the blanks, stops at the
    // letter and gives 12. Reals are cut towards zero, so -2.75 gives -2. The flag of a string is
    // not simply its number: "YES" is true although its integer is 0, while "0.500000" is false
    // although its real is 0.5. A stored real of 2.75 is true. Collections, data and dates have no
    // text and read as 0 and false.
    std::vector<Case> const cases = {
        {"decimal string", Value("42"), "42", 42, 42.0, true},
        {"negative string", Value("-7"), "-7", -7, -7.0, true},
        {"float string", Value("0.500000"), "0.500000", 0, 0.5, false},
        {"float string above one", Value("2.750000"), "2.750000", 2, 2.75, true},
        {"YES", Value("YES"), "YES", 0, 0.0, true},
        {"yes", Value("yes"), "yes", 0, 0.0, true},
        {"true", Value("true"), "true", 0, 0.0, true},
        {"one", Value("1"), "1", 1, 1.0, true},
        {"zero string", Value("0"), "0", 0, 0.0, false},
        {"NO", Value("NO"), "NO", 0, 0.0, false},
        {"words", Value("abc"), "abc", 0, 0.0, false},
        {"leading blanks", Value("  12abc"), "  12abc", 12, 12.0, true},
        {"empty string", Value(""), "", 0, 0.0, false},
        {"integer", Value(7), "7", 7, 7.0, true},
        {"zero", Value(0), "0", 0, 0.0, false},
        {"large integer", Value(std::int64_t(1) << 40), "1099511627776", std::int64_t(1) << 40,
            1099511627776.0, true},
        {"real", Value(2.75), "2.75", 2, 2.75, true},
        {"negative real", Value(-2.75), "-2.75", -2, -2.75, true},
        {"true", Value(true), "1", 1, 1.0, true},
        {"false", Value(false), "0", 0, 0.0, false},
        {"data", Value(base::Bytes {1, 2}), std::nullopt, 0, 0.0, false},
        {"date", Value(base::Date {5.0}), std::nullopt, 0, 0.0, false},
        {"array", Value(base::Array::create({Value(1)})), std::nullopt, 0, 0.0, false},
        {"dictionary", Value(base::Dictionary::create({{"a", Value(1)}})), std::nullopt, 0, 0.0,
            false},
    };
    for (auto const& c : cases) {
        // All rows share one key, so each set also has to replace a value that is often of another
        // kind, without leaving anything of it behind.
        ASSERT_TRUE(defaults.setObject(c.stored, "key")) << c.name;
        EXPECT_EQ(defaults.objectForKey("key"), c.stored) << c.name;
        EXPECT_EQ(defaults.stringForKey("key"), c.text) << c.name;
        EXPECT_EQ(defaults.integerForKey("key"), c.integer) << c.name;
        EXPECT_EQ(defaults.doubleForKey("key"), c.real) << c.name;
        EXPECT_EQ(defaults.floatForKey("key"), float(c.real)) << c.name;
        EXPECT_EQ(defaults.boolForKey("key"), c.flag) << c.name;
    }
}

// The typed getters give 0, false or nothing for a missing key, so only objectForKey can tell it
// from a stored zero: null in the first case, Value(0) in the second.
TEST(UserDefaults, TellsAMissingKeyFromAStoredZero) {
    test::TempDir dir;
    UserDefaults defaults((dir / "prefs.plist").string());
    EXPECT_TRUE(defaults.objectForKey("DATA_MONEY").isNull());
    EXPECT_EQ(defaults.integerForKey("DATA_MONEY"), 0);
    EXPECT_FALSE(defaults.boolForKey("DATA_MONEY"));
    EXPECT_EQ(defaults.floatForKey("DATA_MONEY"), 0.0f);
    EXPECT_EQ(defaults.stringForKey("DATA_MONEY"), std::nullopt);
    EXPECT_FALSE(defaults.arrayForKey("DATA_MONEY"));
    EXPECT_FALSE(defaults.dictionaryForKey("DATA_MONEY"));
    EXPECT_EQ(defaults.dataForKey("DATA_MONEY"), std::nullopt);
    defaults.setInteger(0, "DATA_MONEY");
    EXPECT_EQ(defaults.objectForKey("DATA_MONEY"), Value(0));
    defaults.removeObjectForKey("DATA_MONEY");
    EXPECT_TRUE(defaults.objectForKey("DATA_MONEY").isNull());
    defaults.setObject(Value("x"), "DATA_MONEY");
    // Setting a null value works as a removal: the "x" stored just before is gone and the key
    // reads as missing again.
    defaults.setObject(Value(), "DATA_MONEY");
    EXPECT_TRUE(defaults.objectForKey("DATA_MONEY").isNull());
}

TEST(UserDefaults, TypedSettersStoreNumbersAndBooleans) {
    test::TempDir dir;
    UserDefaults defaults((dir / "prefs.plist").string());
    defaults.setInteger(-12, "int");
    defaults.setFloat(0.5f, "float");
    // One third has no exact binary form, so the equality below holds only if the value keeps its
    // full double precision and never passes through a float or shortened text.
    defaults.setDouble(1.0 / 3.0, "double");
    defaults.setBool(true, "bool");
    // The kinds are checked as well as the values, because the getters convert: integerForKey
    // would answer 1 for a boolean too, and hide a setter that stored the wrong kind.
    EXPECT_EQ(defaults.objectForKey("int").kind(), Value::Kind::Integer);
    EXPECT_EQ(defaults.objectForKey("float").kind(), Value::Kind::Real);
    EXPECT_EQ(defaults.objectForKey("bool").kind(), Value::Kind::Boolean);
    EXPECT_EQ(defaults.integerForKey("int"), -12);
    EXPECT_EQ(defaults.floatForKey("float"), 0.5f);
    EXPECT_EQ(defaults.doubleForKey("double"), 1.0 / 3.0);
    EXPECT_TRUE(defaults.boolForKey("bool"));
    EXPECT_EQ(defaults.stringForKey("bool"), "1");
}

// The values are compared after a save and a fresh load, so each kind has to survive the file
// format and not just the memory of one store. The unsigned entry is the largest 64-bit value,
// which does not fit a signed integer, and the last key has spaces, a percent sign and an at sign
// that must come back unaltered.
TEST(UserDefaults, KeepsEveryValueKindAcrossARestart) {
    test::TempDir dir;
    auto path = (dir / "prefs.plist").string();
    auto list = base::Array::create({Value("DATA_A"), Value("DATA_B")});
    auto record = base::Dictionary::create({{"ITEM_COUNT", Value(3)}, {"ITEM_LEVEL", Value(1)}});
    std::vector<std::pair<std::string, Value>> const values = {
        {"bool", Value(true)},
        {"int", Value(-5)},
        {"unsigned", Value(std::numeric_limits<std::uint64_t>::max())},
        {"real", Value(0.25)},
        {"string", Value("caf\u00e9")},
        {"data", Value(base::Bytes {0, 1, 255})},
        {"date", Value(base::Date {123456.5})},
        {"array", Value(list)},
        {"dictionary", Value(record)},
        {"SYS_SPITEM_BTN_%@ misspelt Durablity", Value("kept as written")},
    };
    {
        // The inner scope ends the first store before the second opens the path, so what the
        // second one answers can only come from the file.
        UserDefaults defaults(path);
        for (auto const& [key, value] : values)
            ASSERT_TRUE(defaults.setObject(value, key)) << key;
        EXPECT_TRUE(defaults.synchronize());
    }
    UserDefaults again(path);
    for (auto const& [key, value] : values)
        EXPECT_EQ(again.objectForKey(key), value) << key;
    EXPECT_EQ(again.stringArrayForKey("array"), (std::vector<std::string> {"DATA_A", "DATA_B"}));
    // Asking for a string array where a dictionary is stored gives nothing, not an empty list.
    EXPECT_EQ(again.stringArrayForKey("dictionary"), std::nullopt);
    EXPECT_EQ(Value(again.dictionaryForKey("dictionary")), Value(record));
    EXPECT_EQ(again.dataForKey("data"), (base::Bytes {0, 1, 255}));
}

// The store shares no collection with its callers. A change to the array passed in, or to one
// handed out, must not reach the stored value, because such a change would bypass the setters.
TEST(UserDefaults, StoresAndReturnsCopiesOfCollections) {
    test::TempDir dir;
    UserDefaults defaults((dir / "prefs.plist").string());
    auto list = base::Array::create({Value(1)});
    defaults.setObject(list, "list");
    // The caller's array now has two elements, while the stored one must still have the single
    // element it had when it was set.
    list->add(2);
    EXPECT_EQ(defaults.arrayForKey("list")->size(), 1u);
    // Both ways of getting the array are tried; each add lands in a copy that is dropped at once,
    // so the stored size stays 1.
    defaults.arrayForKey("list")->add(3);
    defaults.objectForKey("list").array()->add(4);
    EXPECT_EQ(defaults.arrayForKey("list")->size(), 1u);
}

// A refused value must leave the earlier one in place and must not spoil later saves. The four
// cases are a null inside an array, a dictionary key that is not UTF-8, a string cut off after the
// first byte of a two-byte character, and an array that contains itself.
TEST(UserDefaults, RefusesValuesThatAPropertyListCannotHold) {
    test::TempDir dir;
    UserDefaults defaults((dir / "prefs.plist").string());
    defaults.setObject(Value("kept"), "key");
    auto cyclic = base::Array::create();
    // The array becomes its own element, so a check that walks into collections without watching
    // for this would never come to an end.
    cyclic->add(cyclic);
    std::vector<Value> const bad = {
        Value(base::Array::create({Value(1), Value()})),
        Value(base::Dictionary::create({{"\xFF", Value(1)}})),
        Value(std::string("\xC3")),
        Value(cyclic),
    };
    test::LogCapture log;
    for (auto const& value : bad) {
        EXPECT_FALSE(defaults.setObject(value, "key"));
        EXPECT_EQ(defaults.objectForKey("key"), Value("kept"));
    }
    // The key has to be valid text too, even when the value itself is a plain integer.
    EXPECT_FALSE(defaults.setObject(Value(1), "\xFF"));
    EXPECT_TRUE(log.contains("refused the value"));
    EXPECT_TRUE(defaults.synchronize());
    // Emptying the array removes its reference to itself, so that it no longer keeps itself alive
    // once the test lets go of it.
    cyclic->removeAll();
}

// Registered values lie beneath the stored ones: they answer only while the key has no stored
// value, and they belong to this store object alone.
TEST(UserDefaults, RegisteredDefaultsAnswerButAreNeverSaved) {
    test::TempDir dir;
    auto path = (dir / "prefs.plist").string();
    {
        UserDefaults defaults(path);
        defaults.registerDefaults(
            *base::Dictionary::create({{"DATA_DAY", Value(1)}, {"volume", Value(0.8)}}));
        EXPECT_EQ(defaults.integerForKey("DATA_DAY"), 1);
        defaults.setInteger(4, "DATA_DAY");
        // The stored 4 hides the registered 1; once the stored value is removed below, the
        // registered 1 shows through again.
        EXPECT_EQ(defaults.integerForKey("DATA_DAY"), 4);
        // The representation merges the layers: DATA_DAY comes from the stored values, volume from
        // the registered ones, and AppleLanguages is there although this test never set it.
        auto all = defaults.dictionaryRepresentation();
        EXPECT_EQ(all->objectForKey("DATA_DAY"), Value(4));
        EXPECT_EQ(all->objectForKey("volume"), Value(0.8));
        EXPECT_TRUE(all->objectForKey("AppleLanguages").isArray());
        defaults.removeObjectForKey("DATA_DAY");
        EXPECT_EQ(defaults.integerForKey("DATA_DAY"), 1);
        defaults.setBool(true, "sound");
        ASSERT_TRUE(defaults.synchronize());
    }
    auto saved = PropertyList::dictionaryWithContentsOfFile(path);
    ASSERT_TRUE(saved);
    // Only "sound" still has a stored value at the time of the save. DATA_DAY was removed again,
    // and volume and AppleLanguages were never set, so none of them may be in the file.
    EXPECT_EQ(saved->keys(), std::vector<std::string> {"sound"});
    UserDefaults again(path);
    EXPECT_TRUE(again.objectForKey("volume").isNull());
}

TEST(UserDefaults, AppleLanguagesFollowsTheEnvironmentUntilSet) {
    test::TempDir dir;
    char const* saved = std::getenv("LANGUAGE");
    // The old value is copied into a string, since the pointer from getenv may no longer hold
    // after the setenv that follows.
    std::optional<std::string> old = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("LANGUAGE", "fr_CA:de:C", 1);
    // The variable is put back right after construction and before the first query, so the
    // languages must be those the constructor saw. From "fr_CA:de:C" the list starts with fr,
    // without its region, then de, and ends with en.
    UserDefaults defaults((dir / "prefs.plist").string());
    if (old)
        ::setenv("LANGUAGE", old->c_str(), 1);
    else
        ::unsetenv("LANGUAGE");
    // If the key were missing, value_or gives an empty list and at(0) throws, which fails the test
    // instead of reading an empty optional.
    EXPECT_EQ(
        defaults.stringArrayForKey("AppleLanguages").value_or(std::vector<std::string>()).at(0),
        "fr");
    EXPECT_EQ(defaults.stringArrayForKey("AppleLanguages")->at(1), "de");
    EXPECT_EQ(defaults.stringArrayForKey("AppleLanguages")->back(), "en");
    defaults.setObject(base::Array::create({Value("ja")}), "AppleLanguages");
    EXPECT_EQ(defaults.stringArrayForKey("AppleLanguages"), std::vector<std::string> {"ja"});
    // Removing the stored list uncovers the one taken from the environment again, just as a
    // registered default comes back.
    defaults.removeObjectForKey("AppleLanguages");
    EXPECT_EQ(defaults.stringArrayForKey("AppleLanguages")->at(0), "fr");
}

TEST(UserDefaults, StandardStoreIsABinaryListInThePreferencesFolder) {
    test::ScopedSandbox sandbox;
    auto& defaults = UserDefaults::standardUserDefaults();
    // Both calls must give the same object; two stores on one path would each hold changes the
    // other does not know of.
    EXPECT_EQ(&defaults, &UserDefaults::standardUserDefaults());
    EXPECT_EQ(defaults.path(), standardFile(sandbox));
    defaults.setObject(Value("OK"), "UserLangPreference");
    ASSERT_TRUE(defaults.synchronize());
    auto bytes = foundation::AtomicFile::read(standardFile(sandbox));
    ASSERT_TRUE(bytes);
    // The first eight bytes mark a binary property list. They are checked directly and again
    // through the format that the parser reports, so a text list with the same content would fail.
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 8), "bplist00");
    foundation::PropertyList::Format format;
    EXPECT_EQ(PropertyList::propertyListWithData(*bytes, &format),
        Value(base::Dictionary::create({{"UserLangPreference", Value("OK")}})));
    EXPECT_EQ(format, PropertyList::Format::Binary);
}

TEST(UserDefaults, StandardStoreIsNamedByTheBundleIdentifier) {
    test::ScopedSandbox sandbox;
    std::filesystem::create_directories(sandbox / "bundle");
    ASSERT_TRUE(PropertyList::writeToFile(
        base::Dictionary::create({{"CFBundleIdentifier", Value("com.example.other")}}),
        sandbox / "bundle/Info.plist"));
    // The bundle path is set before this test first asks for the standard store, whose file name
    // comes from the identifier in that bundle's Info.plist.
    foundation::Bundle::setMainBundlePath(sandbox / "bundle");
    EXPECT_EQ(UserDefaults::standardUserDefaults().path(),
        sandbox / "Library/Preferences/com.example.other.plist");
}

// A reset differs from the normal end of a store: destroying one saves its pending changes, while
// a reset throws them away and the next call loads the file anew.
TEST(UserDefaults, ResetDropsUnsavedChangesAndReloads) {
    test::ScopedSandbox sandbox;
    UserDefaults::standardUserDefaults().setInteger(1, "saved");
    ASSERT_TRUE(UserDefaults::standardUserDefaults().synchronize());
    UserDefaults::standardUserDefaults().setInteger(2, "unsaved");
    UserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey("saved"), 1);
    EXPECT_TRUE(UserDefaults::standardUserDefaults().objectForKey("unsaved").isNull());
}

// No synchronize is called here, so the file can only have been written by the autosave.
TEST(UserDefaults, SavesSoonAfterAChangeWithoutBeingAsked) {
    test::TempDir dir;
    auto path = (dir / "prefs.plist").string();
    UserDefaults defaults(path);
    defaults.setAutosaveDelay(0);
    defaults.setInteger(5, "DATA_DAY");
    ASSERT_TRUE(defaults.waitUntilSaved(30));
    EXPECT_EQ(PropertyList::dictionaryWithContentsOfFile(path)->objectForKey("DATA_DAY"), Value(5));
    // A second change after a finished save shows that the autosave starts again for each change
    // and does not run just once.
    defaults.setInteger(6, "DATA_DAY");
    ASSERT_TRUE(defaults.waitUntilSaved(30));
    EXPECT_EQ(PropertyList::dictionaryWithContentsOfFile(path)->objectForKey("DATA_DAY"), Value(6));
}

TEST(UserDefaults, SavesWhenDestroyed) {
    test::TempDir dir;
    auto path = (dir / "prefs.plist").string();
    {
        UserDefaults defaults(path);
        // With so long a delay the autosave cannot come first, so the file that is missing inside
        // the scope must have been written by the destructor.
        defaults.setAutosaveDelay(3600);
        defaults.setObject(Value("pending"), "key");
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    EXPECT_EQ(UserDefaults(path).objectForKey("key"), Value("pending"));
}

TEST(UserDefaults, SetsAsideAnUnreadableFileAndStartsEmpty) {
    test::TempDir dir;
    auto path = (dir / "prefs.plist").string();
    // The contents start like a binary property list but do not parse as one, so the store gets
    // past the first bytes before it finds the damage.
    ASSERT_TRUE(
        foundation::AtomicFile::write(path, "bplist00 this is no property list at all......"));
    // The name follows the pattern of a temporary file for prefs.plist, standing for a write that
    // was cut short; opening the store has to clear it away.
    ASSERT_TRUE(
        foundation::AtomicFile::write((dir / ".prefs.plist.tmp-a1b2c3").string(), "half a write"));
    test::LogCapture log;
    UserDefaults defaults(path);
    EXPECT_TRUE(defaults.objectForKey("anything").isNull());
    EXPECT_TRUE(log.contains("moved to " + path + ".corrupt"));
    EXPECT_TRUE(std::filesystem::exists(path + ".corrupt"));
    EXPECT_FALSE(std::filesystem::exists(dir / ".prefs.plist.tmp-a1b2c3"));
    defaults.setInteger(1, "fresh");
    ASSERT_TRUE(defaults.synchronize());
    // The path is free again after the move, so a new save lands there and a second store can read
    // it.
    EXPECT_EQ(UserDefaults(path).integerForKey("fresh"), 1);
}

TEST(UserDefaults, KeepsEveryDamagedFileAsideAndNeverReplacesOne) {
    struct Case {
        int keptBefore; // damaged files already kept aside
        char const* movedTo; // where this one goes; null: it stays where it is
    };
    // The first free name is taken: none kept gives .corrupt, one kept gives .corrupt.2, four kept
    // give .corrupt.5. With five kept there is no name left, and the damaged file has to stay at
    // its path.
    for (auto const& c :
        {Case {0, ".corrupt"}, Case {1, ".corrupt.2"}, Case {4, ".corrupt.5"}, Case {5, nullptr}}) {
        SCOPED_TRACE(c.keptBefore);
        test::TempDir dir;
        auto path = (dir / "prefs.plist").string();
        std::vector<std::string> kept;
        for (int number = 1; number <= c.keptBefore; ++number) {
            // The first kept file has no number, the following ones count from 2: .corrupt,
            // .corrupt.2, .corrupt.3. Each file holds its own name, so a swap or an overwrite
            // shows up below.
            kept.push_back(path + ".corrupt" + (number > 1 ? "." + std::to_string(number) : ""));
            ASSERT_TRUE(foundation::AtomicFile::write(kept.back(), "kept " + kept.back()));
        }
        std::string const damaged = "bplist00 damaged";
        ASSERT_TRUE(foundation::AtomicFile::write(path, damaged));
        test::LogCapture log;
        std::optional<std::string> aside;
        // This and the path above are declared outside the scope because the files are checked
        // only after the store has ended, so that its closing save is covered as well.
        std::uint64_t failed = 0;
        {
            UserDefaults defaults(path);
            defaults.setAutosaveDelay(3600);
            EXPECT_TRUE(defaults.objectForKey("DATA_DAY").isNull());
            aside = defaults.setAsidePath();
            defaults.setInteger(2, "DATA_DAY");
            // A save succeeds only where the damaged file could be moved out of the way; in the
            // last case it must be refused.
            EXPECT_EQ(defaults.synchronize(), c.movedTo != nullptr);
            failed = defaults.failedSaves();
        }
        for (auto const& file : kept) {
            auto bytes = foundation::AtomicFile::read(file);
            ASSERT_TRUE(bytes);
            EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "kept " + file);
        }
        if (c.movedTo) {
            EXPECT_EQ(aside, path + c.movedTo);
            auto bytes = foundation::AtomicFile::read(path + c.movedTo);
            ASSERT_TRUE(bytes);
            EXPECT_EQ(std::string(bytes->begin(), bytes->end()), damaged);
            EXPECT_EQ(UserDefaults(path).integerForKey("DATA_DAY"), 2);
            EXPECT_EQ(failed, 0u);
        } else {
            // Nothing is written over the damaged file, and the refused save counts.
            EXPECT_FALSE(aside);
            auto bytes = foundation::AtomicFile::read(path);
            ASSERT_TRUE(bytes);
            EXPECT_EQ(std::string(bytes->begin(), bytes->end()), damaged);
            EXPECT_TRUE(log.contains("every place for one is taken"));
            EXPECT_GE(failed, 1u);
        }
    }
}

TEST(UserDefaults, CountsTheSavesThatDidNotReachTheDisk) {
    test::TempDir dir;
    auto folder = dir / "Preferences";
    auto path = (folder / "prefs.plist").string();
    // An ordinary file stands where the folder should be, so nothing can be created beneath it and
    // every save fails until it is replaced.
    ASSERT_TRUE(foundation::AtomicFile::write(folder.string(), "a file where the folder goes"));
    UserDefaults defaults(path);
    defaults.setAutosaveDelay(3600);
    EXPECT_EQ(defaults.failedSaves(), 0u);
    defaults.setInteger(1, "DATA_DAY");
    EXPECT_FALSE(defaults.synchronize());
    // The failed save leaves the change pending, so the second call tries again and is counted
    // again, which makes 2. The long autosave delay keeps other attempts out of the count.
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_EQ(defaults.failedSaves(), 2u);
    std::filesystem::remove(folder);
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(defaults.synchronize());
    // A save that succeeds does not set the count back; it stays at 2 for the life of the store.
    EXPECT_EQ(defaults.failedSaves(), 2u);
    EXPECT_EQ(UserDefaults(path).integerForKey("DATA_DAY"), 1);
}

namespace {

using test::inChild;

// What lies at a save path that the store cannot read, and how to look at it again.
struct Obstacle {
    // Not just a label: the test looks for "descriptor" and "may not" in it to decide how the
    // child prepares itself, so rewording a name can change what its case does.
    char const* name;
    // Runs in the test process before the child starts, so the obstacle is already there when the
    // store is constructed.
    std::function<void(std::string const& path)> make;
    // True while the thing at the path is as it was made.
    std::function<bool(std::string const& path)> unchanged;
};

// The child's answer when it cannot make the obstacle hold for itself.
constexpr int CannotMakeIt = 77;

}

// A file that cannot be read may still hold a good save, so it is treated differently from a
// damaged one: it is neither moved aside nor replaced, and every save is refused. Each case runs a
// store in a child and then looks at the path from the test process.
TEST(UserDefaults, NeverWritesOverAFileThatIsThereButCannotBeRead) {
    auto const saved = std::string("bplist00 the player's whole save");
    auto fileKept = [saved](std::string const& path) {
        auto bytes = foundation::AtomicFile::read(path);
        return bytes && std::string(bytes->begin(), bytes->end()) == saved;
    };
    // The mode the unreadable file was written with, given back before the test reads it:
    // the test looks at the file with the rights it had when it wrote it.
    auto const writtenMode = std::make_shared<std::filesystem::perms>();
    std::vector<Obstacle> const cases = {
        {"a folder",
            [](std::string const& path) { std::filesystem::create_directories(path + "/inside"); },
            [](std::string const& path) {
                return std::filesystem::is_directory(path + "/inside");
            }},
        {"a FIFO", [](std::string const& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
            [](std::string const& path) {
                // Only the type is looked up. Opening the FIFO to read it would block until some
                // writer opened the other end.
                return std::filesystem::is_fifo(std::filesystem::symlink_status(path));
            }},
        {"a file the process may not read",
            [saved, writtenMode](std::string const& path) {
                // A failed ASSERT_TRUE returns from this lambda only, not from the test, so the
                // two steps after it are skipped but the case goes on.
                ASSERT_TRUE(foundation::AtomicFile::write(path, saved));
                *writtenMode = std::filesystem::status(path).permissions();
                std::filesystem::permissions(path, std::filesystem::perms::none);
            },
            [fileKept, writtenMode](std::string const& path) {
                // Still the file made unreadable, unreadable; then its bytes.
                auto const status = std::filesystem::symlink_status(path);
                if (!std::filesystem::is_regular_file(status)
                    || status.permissions() != std::filesystem::perms::none)
                    return false;
                // The mode is changed back for the comparison, so this check answers true only
                // once: a second call would find the file readable and return false at the test
                // above.
                std::filesystem::permissions(path, *writtenMode);
                return fileKept(path);
            }},
        {"a file while every descriptor is taken",
            [saved](std::string const& path) {
                ASSERT_TRUE(foundation::AtomicFile::write(path, saved));
            },
            fileKept},
    };
    for (auto const& c : cases) {
        test::TempDir dir;
        // Anyone may write in the folder: only the store's refusal keeps the file.
        std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
        auto path = (dir / "prefs.plist").string();
        c.make(path);
        bool noDescriptors = std::string(c.name).find("descriptor") != std::string::npos;
        bool noPermission = std::string(c.name).find("may not") != std::string::npos;
        // Each store lives in a child: a hang is killed there, and the child can
        // give up root, which may read anything, or run out of descriptors.
        int status = inChild([&] {
            if (noPermission) {
                // The order matters: the groups and the group id go first, since after setuid the
                // process no longer has the right to change them. A user other than root skips all
                // three calls.
                if (geteuid() == 0
                    && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
                    return CannotMakeIt;
                // A user that reads a file of no permissions all the same (one holding
                // CAP_DAC_OVERRIDE) cannot be shown the file as unreadable.
                int const fd = ::open(path.c_str(), O_RDONLY);
                if (fd >= 0) {
                    ::close(fd);
                    return CannotMakeIt;
                }
            }
            test::LogCapture log;
            UserDefaults defaults(path);
            // Without a delay the autosave also makes its attempt while the child runs, so it is
            // tested together with the explicit synchronize.
            defaults.setAutosaveDelay(0);
            std::vector<int> taken;
            // The descriptors are used up after the store is constructed but before its first
            // query, so that the loading of the file is what meets the shortage.
            if (noDescriptors) {
                // The low limit keeps the loop short: descriptors can only be numbered 0 to 63,
                // and dup returns -1 once they are all in use.
                rlimit limit {64, 64};
                setrlimit(RLIMIT_NOFILE, &limit);
                for (int fd = ::open("/dev/null", O_RDONLY); fd >= 0; fd = dup(fd))
                    taken.push_back(fd);
            }
            bool empty = defaults.objectForKey("DATA_DAY").isNull();
            // The descriptors are given back before the save is tried. A refusal after this comes
            // from what the store remembers of the failed read, not from a write that could not
            // open a file.
            for (int fd : taken)
                close(fd);
            // Each step has its own exit code, because a failed expectation inside the child would
            // not be counted in the test process; the code tells which step went wrong.
            if (!empty)
                return 11;
            if (!log.contains("cannot be read; nothing will be saved over it"))
                return 12;
            defaults.setInteger(1, "DATA_DAY");
            if (defaults.synchronize())
                return 13;
            if (!log.contains("not saved, so as not to replace the unreadable"))
                return 14;
            // The autosave and the store's end leave it alone too.
            defaults.waitUntilSaved(0.2);
            return 0;
        });
        if (status == CannotMakeIt) {
            std::cout << "[ SKIPPED  ] " << c.name
                      << ": this user reads every file and cannot give that up\n";
            continue;
        }
        EXPECT_EQ(status, 0) << c.name;
        EXPECT_TRUE(c.unchanged(path)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(path + ".corrupt")) << c.name;
        std::size_t entries = 0;
        for ([[maybe_unused]] auto const& entry : std::filesystem::directory_iterator(dir.path()))
            ++entries;
        // One entry means the obstacle alone: no temporary file was left and nothing was set aside
        // under another name.
        EXPECT_EQ(entries, 1u) << c.name;
    }
}

// Batches nest, and the changes are held back until the outermost one closes. Otherwise a file
// could hold the new day with the old money.
TEST(UserDefaults, ABatchReachesTheFileWhole) {
    test::TempDir dir;
    auto path = (dir / "prefs.plist").string();
    UserDefaults defaults(path);
    defaults.setAutosaveDelay(3600);
    // The result is used without a check for null, so this may be called only after the first
    // synchronize has put a file at the path.
    auto saved = [&](char const* key) {
        return PropertyList::dictionaryWithContentsOfFile(path)->objectForKey(key);
    };
    defaults.setInteger(1, "day");
    defaults.setInteger(10, "money");
    ASSERT_TRUE(defaults.synchronize());
    defaults.beginBatch();
    defaults.setInteger(2, "day");
    defaults.beginBatch();
    defaults.setInteger(20, "money");
    defaults.removeObjectForKey("gone");
    // This closes the inner batch only. The synchronize that follows still answers true, although
    // the file keeps day 1 and money 10.
    defaults.endBatch();
    // Still inside the outer batch: the file holds the values from before it.
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(saved("day"), Value(1));
    EXPECT_EQ(saved("money"), Value(10));
    // The batch holds back only the file; a getter of the same store sees the new 20 at once.
    EXPECT_EQ(defaults.integerForKey("money"), 20);
    defaults.endBatch();
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(saved("day"), Value(2));
    EXPECT_EQ(saved("money"), Value(20));
}

TEST(UserDefaults, ChangesOfABatchAreAutosavedAfterItCloses) {
    test::TempDir dir;
    auto path = (dir / "prefs.plist").string();
    UserDefaults defaults(path);
    defaults.setAutosaveDelay(0);
    {
        // The batch lasts as long as this object, so leaving the scope closes it and lets the
        // autosave write the change.
        UserDefaults::Batch batch(defaults);
        defaults.setInteger(7, "day");
        // The autosave may run meanwhile; it writes nothing of the batch.
        defaults.synchronize();
        // There may be no file yet, as nothing outside the batch was ever set; both no file and a
        // file without the key are right here.
        auto before = PropertyList::dictionaryWithContentsOfFile(path);
        EXPECT_TRUE(!before || !before->contains("day"));
    }
    ASSERT_TRUE(defaults.waitUntilSaved(30));
    EXPECT_EQ(UserDefaults(path).integerForKey("day"), 7);
}

TEST(UserDefaults, ReportsAFailedSaveAndKeepsTheChanges) {
    test::TempDir dir;
    // The folder is missing and the store does not create it, so the first save fails; once the
    // test has made the folder, the same pending change is saved without being set again.
    UserDefaults defaults((dir / "missing-folder/prefs.plist").string());
    defaults.setAutosaveDelay(3600);
    defaults.setInteger(1, "key");
    test::LogCapture log;
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_TRUE(log.contains("not saved yet"));
    std::filesystem::create_directory(dir / "missing-folder");
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults((dir / "missing-folder/prefs.plist").string()).integerForKey("key"), 1);
}

TEST(UserDefaults, IsSafeToUseFromManyThreads) {
    test::TempDir dir;
    auto path = (dir / "prefs.plist").string();
    {
        UserDefaults defaults(path);
        defaults.setAutosaveDelay(0);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // The counter t is captured by value because the loop changes it while earlier threads
            // are already running; the store is shared by reference on purpose.
            threads.emplace_back([&defaults, t] {
                for (int i = 0; i < 200; ++i) {
                    // Each thread writes 20 keys of its own, ten times each, so the threads
                    // contend for the store and never for a key, and the final values are known.
                    std::string key = "t" + std::to_string(t) + "_" + std::to_string(i % 20);
                    defaults.setInteger(i, key);
                    defaults.integerForKey(key);
                    defaults.dictionaryRepresentation();
                    // True for i = 0, 50, 100 and 150, so explicit saves run alongside the
                    // autosave and the saves of the other threads.
                    if (i % 50 == 0)
                        defaults.synchronize();
                }
            });
        }
        // All threads are joined before the scope ends, since the store must outlive every use;
        // its destructor then saves whatever is still pending.
        for (auto& thread : threads)
            thread.join();
    }
    // The last write to slot i is the one from the final round of 20, numbers 180 to 199: slot 0
    // ends with 180 and slot 19 with 199.
    UserDefaults again(path);
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(
                again.integerForKey("t" + std::to_string(t) + "_" + std::to_string(i)), 180 + i);
    }
}
