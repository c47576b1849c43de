/*
 * Reads a text script of timed input and hands out its steps as frames are drawn. parse turns each
 * line into a step for a touch, a key, a URL or a picture, and one bad line rejects the whole
 * script with a message naming it. The steps are then sorted by frame, which lets takeDue walk
 * forward with next_ and give each step out once.
 */
#include <ui/TouchScript.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace ui {

namespace {

constexpr char const* expected = "expected \"<frame> down|move|up <x> <y>\", \"<frame> key <c>\", "
                                 "\"<frame> open <url>\" or \"<frame> shot <name>\"";
constexpr std::size_t longestShotName = 64;

// Splits at runs of spaces and tabs, so no word is ever empty. The words are views into line; what
// a step keeps has to be copied.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> result;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            result.push_back(line.substr(start, i - start));
    }
    return result;
}

bool parseNumber(std::string_view word, float& value) {
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word must be used up, so "3px" fails. std::from_chars also accepts "inf" and
    // "nan", which isfinite rejects.
    return error == std::errc() && end == word.data() + word.size() && std::isfinite(value);
}

bool parseFrame(std::string_view word, std::uint64_t& value) {
    // Parsing into an unsigned type makes "-1" an error instead of a huge frame number.
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size();
}

// One printable ASCII character, as the key that types it.
bool parseKey(std::string_view word, std::int32_t& key) {
    if (word.size() != 1 || word[0] <= ' ' || word[0] > '~')
        return false;
    char c = word[0];
    // Letters share one key whatever their case: "A" and "a" both give 'a'.
    key = c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
    return true;
}

// A picture's name becomes part of a file name: plain characters only, so it stays in its folder.
bool isShotName(std::string_view word) {
    return !word.empty() && word.size() <= longestShotName
        && std::all_of(word.begin(), word.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                   || c == '-' || c == '_';
           });
}

std::optional<graphics::PointerEvent::Phase> parsePhase(std::string_view word) {
    using Phase = graphics::PointerEvent::Phase;
    if (word == "down")
        return Phase::Began;
    if (word == "move")
        return Phase::Moved;
    if (word == "up")
        return Phase::Ended;
    return std::nullopt;
}

}

std::optional<TouchScript> TouchScript::parse(std::string_view text, std::string& error) {
    TouchScript script;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        auto newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // The last line needs no newline at its end; text becomes empty and the loop stops.
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        // Files with Windows line ends would otherwise carry the "\r" into the last word.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        auto parts = words(line);
        if (parts.empty() || parts[0].front() == '#')
            continue;
        Step step;
        auto fail = [&] {
            error = "line " + std::to_string(lineNumber) + ": " + expected + ", not \""
                + std::string(line) + "\"";
        };
        // The second word picks the form of the line, so it is tested before the four-word touch
        // form. "12 key A" gives frame 12 and key 'a'.
        if (parts.size() >= 2 && parts[1] == "key") {
            if (parts.size() != 3 || !parseFrame(parts[0], step.frame)
                || !parseKey(parts[2], step.key)) {
                fail();
                return std::nullopt;
            }
            step.kind = Step::Kind::Key;
            script.steps_.push_back(step);
            continue;
        }
        if (parts.size() >= 2 && (parts[1] == "open" || parts[1] == "shot")) {
            bool shot = parts[1] == "shot";
            if (parts.size() != 3 || !parseFrame(parts[0], step.frame)
                || (shot && !isShotName(parts[2]))) {
                fail();
                return std::nullopt;
            }
            step.kind = shot ? Step::Kind::Shot : Step::Kind::OpenURL;
            // For a shot, url holds the picture's name; kind tells the two uses apart.
            step.url = std::string(parts[2]);
            script.steps_.push_back(std::move(step));
            continue;
        }
        // The size is checked first because a line such as "5" has no parts[1].
        auto phase = parts.size() == 4 ? parsePhase(parts[1]) : std::nullopt;
        if (parts.size() != 4 || !parseFrame(parts[0], step.frame) || !phase
            || !parseNumber(parts[2], step.x) || !parseNumber(parts[3], step.y)) {
            fail();
            return std::nullopt;
        }
        step.phase = *phase;
        script.steps_.push_back(step);
    }
    // The sort has to be stable: a "down" and an "up" written for the same frame must stay in that
    // order.
    std::stable_sort(script.steps_.begin(), script.steps_.end(),
        [](Step const& a, Step const& b) { return a.frame < b.frame; });
    return script;
}

std::optional<TouchScript> TouchScript::read(
    std::filesystem::path const& path, std::string& error) {
    std::error_code ignored;
    std::ifstream file(path, std::ios::binary);
    // Opening a folder can succeed on some systems, so the stream's own state is not enough.
    if (!std::filesystem::is_regular_file(path, ignored) || !file) {
        error = path.string() + ": cannot be read";
        return std::nullopt;
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    if (file.bad()) {
        error = path.string() + ": cannot be read";
        return std::nullopt;
    }
    // An empty file is valid and gives a script without steps.
    auto script = parse(contents.str(), error);
    if (!script)
        error = path.string() + ": " + error;
    return script;
}

std::vector<TouchScript::Step> TouchScript::takeDue(std::uint64_t framesDrawn) {
    std::vector<Step> due;
    // With steps at frames 1, 3, 3 and 7, takeDue(3) returns the first three and leaves next_ at
    // 3; a second takeDue(3) returns none. If frames were skipped, the steps missed are still
    // returned, in order.
    while (next_ < steps_.size() && steps_[next_].frame <= framesDrawn)
        due.push_back(steps_[next_++]);
    return due;
}

}
