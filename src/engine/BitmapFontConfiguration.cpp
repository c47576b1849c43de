/*
 * Reads the text form of a bitmap font description into a character table, a line height and
 * kerning pairs, and keeps the results by file name. A lookup tries the cache first; on a miss the
 * file is read, its text parsed line by line, and the configuration stored only if parsing
 * succeeded. Values are found by counting "=" signs, so a line's fields must come in the expected
 * order. The sheet image's name is taken by a separate pass over the text, which needs no parsed
 * configuration.
 */
#include <engine/BitmapFontConfiguration.hpp>

#include <base/Log.hpp>
#include <base/SharedValue.hpp>
#include <engine/FileUtils.hpp>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace engine {

namespace {

// Splits at line feeds and drops a carriage return at a line's end, so "a\r\nb" gives "a" and "b".
// The views point into text, which must outlive them.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    // The last piece sets end to the size, so start becomes size + 1 and the loop ends. Text that
    // ends in a line feed gives one more, empty line.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        result.push_back(line);
        start = end + 1;
    }
    return result;
}

// The integer at the start of text as the platform reads one: leading blanks skipped, an
// optional sign, digits until the first other character; no digits read as 0, values beyond
// the range of int as its nearest end.
int leadingInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long value = 0;
    // The cap at 2^32 keeps value * 10 within long long however many digits follow, yet stays
    // beyond int, so "99999999999" ends as INT_MAX and "-99999999999" as INT_MIN.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), 1LL << 32);
    value = negative ? -value : value;
    return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// The integers after the first count "=" signs of line; nullopt when it has fewer.
std::optional<std::vector<int>> values(std::string_view line, std::size_t count) {
    // For "kerning first=65 second=86 amount=-2" and a count of 3 the result is 65, 86, -2. Names
    // are not checked, only positions.
    std::vector<int> result;
    std::size_t at = 0;
    while (result.size() < count) {
        at = line.find('=', at);
        if (at == std::string_view::npos)
            return std::nullopt;
        ++at;
        result.push_back(leadingInteger(line.substr(at)));
    }
    return result;
}

// The font tools also write the format as XML, JSON and binary files, which the
// line reader would take for a font without a single line it knows.
std::optional<std::string_view> otherForm(std::string_view text) {
    if (text.starts_with("BMF"))
        return "a binary bitmap font";
    // A UTF-8 byte order mark would otherwise be taken for the first character and hide the
    // bracket looked for below.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return std::nullopt;
    if (text[first] == '<')
        return "an XML bitmap font";
    if (text[first] == '{' || text[first] == '[')
        return "a JSON bitmap font";
    return std::nullopt;
}

// The configurations read so far, by file; the shared instances' reset forgets them.
std::map<std::string, base::Ref<BitmapFontConfiguration>>& cache() {
    return base::SharedValue<std::map<std::string, base::Ref<BitmapFontConfiguration>>,
        BitmapFontConfiguration>::edit();
}

}

base::Ref<BitmapFontConfiguration> BitmapFontConfiguration::configurationWithFNTFile(
    std::string const& fntFile) {
    auto bytes = FileUtils::readFile(FileUtils::fullPathFromRelativePath(fntFile), maxFileSize);
    if (!bytes) {
        base::logLine("BitmapFontAtlas: cannot read the font file " + fntFile);
        return nullptr;
    }
    return configurationWithText(std::string(bytes->begin(), bytes->end()), fntFile);
}

base::Ref<BitmapFontConfiguration> BitmapFontConfiguration::configurationWithText(
    std::string_view text, std::string const& origin) {
    auto configuration = base::make<BitmapFontConfiguration>(Private {});
    // A refused text may already have filled part of the object, so it is dropped here and callers
    // get null, not a half-read font.
    if (!configuration->parse(text, origin))
        return nullptr;
    return configuration;
}

bool BitmapFontConfiguration::parse(std::string_view text, std::string const& origin) {
    // Returns false so that a refusal is logged and returned in one statement.
    auto refuse = [&](std::string const& why) {
        base::logLine("BitmapFontAtlas: " + origin + " is refused: " + why);
        return false;
    };
    if (auto form = otherForm(text))
        return refuse(std::string(*form) + "; only the text form is read");
    for (std::string_view line : lines(text)) {
        if (line.starts_with("common lineHeight")) {
            auto v = values(line, 5);
            if (!v)
                return refuse("a common line without its five values");
            // A negative height becomes 0; converted directly it would turn into a huge unsigned
            // number.
            commonHeight_ = unsigned(std::max((*v)[0], 0));
            if ((*v)[2] > maxPageSide || (*v)[3] > maxPageSide)
                return refuse("page can't be larger than 1024x1024");
            if ((*v)[4] != 1)
                return refuse("only supports 1 page");
        } else if (line.starts_with("chars c")) {
            // This case must stay ahead of the one for "char", which "chars count=95" also
            // matches: with one value instead of eight it would get the file refused.
            continue;
        } else if (line.starts_with("char")) {
            auto v = values(line, 8);
            if (!v)
                return refuse("a char line without its eight values");
            int code = (*v)[0];
            if (code < 0 || code > 255) {
                base::logLine("BitmapFontAtlas: " + origin + ": character " + std::to_string(code)
                    + " is beyond the 256 the font holds; passed over");
                continue;
            }
            // The range check above keeps the index inside the table and the narrowing to 8 bits
            // exact. A second line for the same code overwrites the first.
            auto& def = bitmapFontArray_[std::size_t(code)];
            def.charID = std::uint8_t(code);
            def.rect = {{float((*v)[1]), float((*v)[2])}, {float((*v)[3]), float((*v)[4])}};
            def.xOffset = (*v)[5];
            def.yOffset = (*v)[6];
            def.xAdvance = (*v)[7];
        } else if (line.starts_with("kernings count")) {
            if (hasKerning_)
                return refuse("dictionary already initialized");
            auto v = values(line, 1);
            if (!v)
                return refuse("a kernings line without its count");
            // Only whether the count is -1 matters; it is not compared with the number of pairs.
            // Pairs listed before this line, or after a count of -1, are checked for their three
            // values but not stored.
            hasKerning_ = (*v)[0] != -1;
        } else if (line.starts_with("kerning first")) {
            auto v = values(line, 3);
            if (!v)
                return refuse("a kerning line without its three values");
            if (hasKerning_)
                kerningDictionary_[{unsigned((*v)[0]), unsigned((*v)[1])}] = (*v)[2];
        }
    }
    return true;
}

// The pair is ordered: an amount stored for (65, 86) is not found for (86, 65).
int BitmapFontConfiguration::kerningAmount(unsigned first, unsigned second) const {
    auto found = kerningDictionary_.find({first, second});
    return found == kerningDictionary_.end() ? 0 : found->second;
}

std::optional<std::string> BitmapFontConfiguration::sheetNameFromText(
    std::string_view text, std::string const& origin) {
    for (std::string_view line : lines(text)) {
        if (!line.starts_with("page id="))
            continue;
        auto page = values(line, 1);
        if (!page || (*page)[0] != 0) {
            base::logLine("BitmapFontAtlas: " + origin + " is refused: only supports 1 page");
            return std::nullopt;
        }
        // The name is the quoted text after the second "=", so page id=0 file="font.png" gives
        // font.png. A failed search is carried along as npos to the single test below.
        std::size_t second = line.find('=', line.find('=') + 1);
        std::size_t open = second == std::string_view::npos ? second : line.find('"', second);
        std::size_t close = open == std::string_view::npos ? open : line.find('"', open + 1);
        if (close == std::string_view::npos) {
            base::logLine("BitmapFontAtlas: " + origin + " names no sheet image");
            return std::nullopt;
        }
        std::string name(line.substr(open + 1, close - open - 1));
        std::filesystem::path path(name);
        // Whole path components are compared: "../a.png" and "x/../a.png" are refused, while
        // "a..b.png" passes.
        bool climbs = false;
        for (auto const& part : path)
            climbs = climbs || part == "..";
        if (name.empty() || path.is_absolute() || climbs) {
            base::logLine("BitmapFontAtlas: " + origin + " names the sheet \"" + name
                + "\", which is no file of its own");
            return std::nullopt;
        }
        return name;
    }
    base::logLine("BitmapFontAtlas: " + origin + " names no sheet image");
    return std::nullopt;
}

base::Ref<BitmapFontConfiguration> CachedFontConfiguration(std::string const& fntFile) {
    auto& configurations = cache();
    auto found = configurations.find(fntFile);
    if (found != configurations.end())
        return found->second;
    // The key is the name as given, so two spellings of one file are parsed separately. A failure
    // is not stored, and the next request reads the file again.
    auto configuration = BitmapFontConfiguration::configurationWithFNTFile(fntFile);
    if (configuration)
        configurations.emplace(fntFile, configuration);
    return configuration;
}

void purgeCachedFontConfigurations() {
    cache().clear();
}

}
