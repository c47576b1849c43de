/*
 * Keeps one selected bundle for the whole class and looks up the game's texts in it. Every route
 * to a selection ends in setLanguage, which turns a code into an .lproj folder and stores its
 * bundle. Lookups go through selectedBundle, which first makes sure that a selection was made.
 */
#include <ttf/Language.hpp>

#include <base/Log.hpp>
#include <base/SharedValue.hpp>
#include <foundation/UserDefaults.hpp>

namespace ttf {

namespace {

struct Selection {
    bool initialized {false};
    base::Ref<foundation::Bundle> bundle;
};

// Made on first use; the shared instances' reset forgets it.
using Selected = base::SharedValue<Selection>;

}

void Language::initializeOnce() {
    if (Selected::get().initialized)
        return;
    // Set before initialize runs, because initialize calls setLanguage, which comes back here; a
    // flag still false would recurse without end.
    Selected::edit().initialized = true;
    initialize();
}

void Language::initialize() {
    // Needed again for direct calls, where setLanguage would otherwise start a second, nested
    // initialization.
    Selected::edit().initialized = true;
    std::optional<std::string> first;
    auto languages
        = foundation::UserDefaults::standardUserDefaults().stringArrayForKey("AppleLanguages");
    if (languages && !languages->empty())
        first = languages->front();
    setLanguage(first);
}

void Language::initPreferredLanguage() {
    initializeOnce();
    auto preference
        = foundation::UserDefaults::standardUserDefaults().stringForKey("UserLangPreference");
    // With no stored preference the comparison is false and setLanguage gets no code, which
    // selects the main bundle.
    if (preference == "sys_default")
        initialize();
    else
        setLanguage(preference);
}

void Language::setLanguage(std::optional<std::string> const& code) {
    initializeOnce();
    base::logLine("Setting Preferred Language: " + code.value_or("(null)"));
    auto& main = foundation::Bundle::mainBundle();
    std::optional<std::string> folder;
    if (code)
        folder = main.pathForResource(*code == "en" ? "English" : *code, "lproj");
    Selected::edit().bundle = folder ? foundation::Bundle::bundleWithPath(*folder)
                                     : base::Ref<foundation::Bundle>(&main);
}

std::string Language::get(std::string_view key, std::string_view value) {
    return selectedBundle()->localizedString(key, value);
}

base::Ref<foundation::Bundle> Language::selectedBundle() {
    initializeOnce();
    return Selected::get().bundle;
}

void Language::reset() {
    Selected::reset();
}

}
