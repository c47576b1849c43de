/*
 * Finds resource files and localized strings under one bundle folder. Lookups read
 * "AppleLanguages" first, then take mutex_ and let languagesLocked turn that list into a preferred
 * and an English folder; tableLocked loads string tables from those folders and from the top. The
 * language choice and tables are cached together and dropped together when the list, or the main
 * bundle's path, changes. Info.plist has its own cache, which only a new main path empties.
 * Methods ending in "Locked" need mutex_ already held, and since it is not recursive they must not
 * call the public methods that take it.
 */
#include <foundation/Bundle.hpp>

#include <base/SharedInstance.hpp>
#include <foundation/PropertyList.hpp>
#include <foundation/Sandbox.hpp>
#include <foundation/UserDefaults.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace foundation {

namespace {

// Language codes and the English names that older bundles use for their folders.
struct LanguageName {
    char const* code;
    char const* name;
};

constexpr LanguageName languageNames[] = {
    {"en", "English"},
    {"fr", "French"},
    {"de", "German"},
    {"es", "Spanish"},
    {"it", "Italian"},
    {"nl", "Dutch"},
    {"ja", "Japanese"},
    {"ko", "Korean"},
    {"zh", "Chinese"},
    {"pt", "Portuguese"},
    {"ru", "Russian"},
    {"sv", "Swedish"},
    {"da", "Danish"},
    {"fi", "Finnish"},
    {"nb", "Norwegian"},
    {"pl", "Polish"},
    {"tr", "Turkish"},
};

// An empty QUILLABY_BUNDLE counts as unset. The link /proc/self/exe names the running executable,
// so the usual result does not depend on the working directory; if the link cannot be read, the
// plain name "bundle" is used.
std::string defaultMainBundlePath() {
    if (char const* path = std::getenv("QUILLABY_BUNDLE"); path && *path)
        return Sandbox::absolutePath(path);
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return Sandbox::absolutePath("bundle");
    return Sandbox::absolutePath((executable.parent_path() / "bundle").string());
}

// The folder names (without ".lproj") that may hold one entry of "AppleLanguages",
// best first: "en-GB" gives "en-GB", "en_GB", "en", "English".
std::vector<std::string> folderNamesFor(std::string const& language) {
    std::vector<std::string> names;
    // Keeps the first place of each name, so the order of the calls below is the order of
    // preference. For "fr" the swapped form and the code are both "fr" again and are dropped,
    // leaving "fr", "French".
    auto add = [&](std::string name) {
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    };
    add(language);
    std::string swapped = language;
    // Works both ways: "pt-BR" gives "pt_BR", and "pt_BR" gives "pt-BR".
    for (char& c : swapped)
        c = c == '-' ? '_' : c == '_' ? '-' : c;
    add(swapped);
    // Without a separator find_first_of gives npos, and substr then keeps the whole entry.
    std::string code = language.substr(0, language.find_first_of("-_"));
    add(code);
    // Maps in both directions: the code "fr" adds "French", while an entry spelled "French" adds
    // "fr". The second test uses the whole entry, so "French-CA" does not get "fr".
    for (auto const& entry : languageNames) {
        if (code == entry.code)
            add(entry.name);
        if (language == entry.name)
            add(entry.code);
    }
    return names;
}

// With an error_code, a missing or unreadable path gives false instead of an exception.
bool isFolder(std::string const& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

}

Bundle& Bundle::mainBundle() {
    return base::SharedInstance<Bundle>::get();
}

// The shared bundle starts at the default folder; setMainBundlePath later changes that same object
// in place.
base::Ref<Bundle> Bundle::makeShared() {
    return base::make<Bundle>(defaultMainBundlePath());
}

// Path and caches change under one lock, so no holder of the mutex can pair the new path with
// tables or Info.plist from the old one. References from mainBundle() stay valid.
void Bundle::setMainBundlePath(std::string path) {
    auto& main = mainBundle();
    std::lock_guard lock(main.mutex_);
    main.path_ = path.empty() ? defaultMainBundlePath() : Sandbox::absolutePath(path);
    main.info_ = nullptr;
    main.languagesFor_.reset();
    main.languages_ = {};
    main.tables_.clear();
}

base::Ref<Bundle> Bundle::bundleWithPath(std::string path) {
    return base::make<Bundle>(std::move(path));
}

Bundle::Bundle(std::string path)
    : path_(Sandbox::absolutePath(path)) {
}

std::string Bundle::bundlePath() const {
    std::lock_guard lock(mutex_);
    return path_;
}

// A missing or unreadable Info.plist is cached as an empty dictionary, so the file is tried once
// per path. Callers get a deep copy, because changes to the cached dictionary would show up in
// later lookups.
base::Ref<base::Dictionary> Bundle::infoDictionary() const {
    std::lock_guard lock(mutex_);
    if (!info_) {
        info_ = PropertyList::dictionaryWithContentsOfFile(path_ + "/Info.plist");
        if (!info_)
            info_ = base::Dictionary::create();
    }
    return info_->deepCopy();
}

base::Value Bundle::objectForInfoDictionaryKey(std::string_view key) const {
    return infoDictionary()->objectForKey(key);
}

// An identifier that is missing, empty or not a string gives the default.
std::string Bundle::bundleIdentifier() const {
    auto identifier = objectForInfoDictionaryKey("CFBundleIdentifier");
    if (identifier.isString() && !identifier.string()->empty())
        return *identifier.string();
    return defaultBundleIdentifier;
}

// Call with mutex_ held. The optional languagesFor_ tells "nothing worked out yet" from a list
// that was already handled, even a null one.
Bundle::Languages Bundle::languagesLocked(base::Value const& appleLanguages) const {
    if (languagesFor_ && *languagesFor_ == appleLanguages)
        return languages_;
    languagesFor_ = appleLanguages;
    languages_ = {};
    tables_.clear();
    std::vector<std::string> wanted;
    // Accepts a list or a single string; list entries that are not strings are skipped, and any
    // other value leaves no preferred language.
    if (auto array = appleLanguages.array()) {
        for (auto const& entry : *array) {
            if (entry.isString())
                wanted.push_back(*entry.string());
        }
    } else if (appleLanguages.isString()) {
        wanted.push_back(*appleLanguages.string());
    }
    // The user's order comes first, the spelling second. With {"xx", "fr-CA"} and only
    // French.lproj present, "xx" finds nothing, then "fr-CA", "fr_CA" and "fr" fail and "French"
    // is chosen. Entries are outside text, so safeJoin must accept the folder name before the disk
    // is asked.
    for (auto const& language : wanted) {
        for (auto const& name : folderNamesFor(language)) {
            if (!languages_.preferred && Sandbox::safeJoin(path_, name + ".lproj")
                && isFolder(path_ + "/" + name + ".lproj"))
                languages_.preferred = name;
        }
        if (languages_.preferred)
            break;
    }
    // "English" is tried before "en", so it wins when both folders exist. This may be the same
    // folder as preferred.
    for (auto name : {"English", "en"}) {
        if (!languages_.english && isFolder(path_ + "/" + name + ".lproj"))
            languages_.english = name;
    }
    return languages_;
}

// Call with mutex_ held, after languagesLocked, which may clear tables_. An absent table is cached
// as null, so later lookups skip the disk; callers must test the result.
base::Ref<base::Dictionary> Bundle::tableLocked(
    std::string const& folder, std::string const& table) const {
    auto key = std::make_pair(folder, table);
    if (auto it = tables_.find(key); it != tables_.end())
        return it->second;
    std::string directory = folder.empty() ? path_ : path_ + "/" + folder + ".lproj";
    base::Ref<base::Dictionary> contents;
    auto file = Sandbox::safeJoin(directory, table + ".strings");
    std::error_code error;
    if (file && std::filesystem::is_regular_file(*file, error))
        contents = PropertyList::stringsTableWithContentsOfFile(*file);
    tables_[key] = contents;
    return contents;
}

std::string Bundle::localizedString(
    std::string_view key, std::string_view value, std::string_view table) const {
    // Read before taking the lock: the user defaults may ask this bundle for its identifier.
    auto appleLanguages = UserDefaults::standardUserDefaults().objectForKey("AppleLanguages");
    std::string tableName = table.empty() ? std::string("Localizable") : std::string(table);
    std::lock_guard lock(mutex_);
    auto languages = languagesLocked(appleLanguages);
    std::vector<std::string> folders;
    if (languages.preferred)
        folders.push_back(*languages.preferred);
    // When English is already the preferred folder, it is not searched twice.
    if (languages.english && languages.english != languages.preferred)
        folders.push_back(*languages.english);
    folders.push_back("");
    for (auto const& folder : folders) {
        if (auto contents = tableLocked(folder, tableName)) {
            // A key whose value is not a string counts as not found, and the search moves on to
            // the next folder.
            if (auto found = contents->find(key); found && found->isString())
                return *found->string();
        }
    }
    return std::string(value.empty() ? key : value);
}

// Gives nullopt when safeJoin refuses the joined path. Unlike tableLocked, it accepts anything
// that exists, folders included.
std::optional<std::string> Bundle::findIn(
    std::string const& folder, std::string_view directory, std::string const& file) const {
    std::string relative = directory.empty() ? file : std::string(directory) + "/" + file;
    auto path = Sandbox::safeJoin(folder, relative);
    std::error_code error;
    if (path && std::filesystem::exists(*path, error))
        return path;
    return std::nullopt;
}

std::optional<std::string> Bundle::pathForResource(
    std::string_view name, std::string_view type) const {
    return pathForResource(name, type, {});
}

std::optional<std::string> Bundle::pathForResource(
    std::string_view name, std::string_view type, std::string_view directory) const {
    if (name.empty())
        return std::nullopt;
    // Both "png" and ".png" turn the name "door" into "door.png"; only one dot is removed.
    if (type.starts_with('.'))
        type.remove_prefix(1);
    std::string file(name);
    if (!type.empty())
        file += "." + std::string(type);
    std::string base = bundlePath();
    // A hit at the top returns before the user defaults are read or a language is worked out.
    if (auto found = findIn(base, directory, file))
        return found;
    auto appleLanguages = UserDefaults::standardUserDefaults().objectForKey("AppleLanguages");
    Languages languages;
    {
        // The choice is copied out under the lock, so the disk checks below run without holding up
        // other threads.
        std::lock_guard lock(mutex_);
        languages = languagesLocked(appleLanguages);
    }
    for (auto const& folder : {languages.preferred, languages.english}) {
        if (!folder)
            continue;
        if (auto found = findIn(base + "/" + *folder + ".lproj", directory, file))
            return found;
    }
    return std::nullopt;
}

std::vector<std::string> Bundle::localizations() const {
    std::string base = bundlePath();
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator entries(base, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        std::string name = entries->path().filename().string();
        // The length test leaves out a folder called just ".lproj", whose language name would be
        // empty.
        if (name.size() > 6 && name.ends_with(".lproj") && entries->is_directory(error))
            names.push_back(name.substr(0, name.size() - 6));
    }
    // Directory order is unspecified; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> Bundle::preferredLocalization() const {
    auto appleLanguages = UserDefaults::standardUserDefaults().objectForKey("AppleLanguages");
    std::lock_guard lock(mutex_);
    return languagesLocked(appleLanguages).preferred;
}

// With languagesFor_ empty, the next lookup checks the folders again even if "AppleLanguages" is
// unchanged. Info.plist stays cached.
void Bundle::reloadLocalizations() {
    std::lock_guard lock(mutex_);
    languagesFor_.reset();
    languages_ = {};
    tables_.clear();
}

}
