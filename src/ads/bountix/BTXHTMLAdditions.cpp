/*
 * Turns UTF-8 text into HTML with entities and back, working on UTF-16 units in between because
 * the tables are keyed by unit. Escaping looks up each unit and collects the plain ones between
 * entities, while unescaping walks the ampersands backwards and tries a numeric reading before a
 * named one. Both directions share the full table, whose order by unit the lookup relies on.
 */
#include <ads/bountix/BTXHTMLEntities.hpp>

#include <foundation/Hex.hpp>
#include <foundation/Strings.hpp>

#include <algorithm>
#include <cstring>

namespace ads::bountix::BTXNSStringHTMLAdditions {

namespace {

template<std::size_t N>
HTMLEntity const* find(std::array<HTMLEntity, N> const& table, char16_t unit) {
    auto it = std::lower_bound(table.begin(), table.end(), unit,
        [](HTMLEntity const& entity, char16_t value) { return entity.unit < value; });
    // lower_bound stops at the first entry not below the unit, which may be a larger one or the
    // end, so equality still has to be checked.
    if (it == table.end() || it->unit != unit)
        return nullptr;
    return &*it;
}

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// The unit a numeric entity "&#...;" stands for, or nothing when the digits do not
// fill it exactly or the value is 0 or above 0xFFFE.
std::optional<char16_t> numericEntity(std::u16string_view candidate) {
    if (candidate.size() < 4 || candidate[1] != u'#')
        return std::nullopt;
    // Cuts off "&#" and ";": "&#65;" has five units and leaves "65". The minimum of four units
    // guarantees that digits[0] exists.
    auto digits = candidate.substr(2, candidate.size() - 3);
    bool hex = digits[0] == u'x' || digits[0] == u'X';
    if (hex)
        digits.remove_prefix(1);
    // "&#x;" passes the length test but has nothing left once the "x" is gone.
    if (digits.empty())
        return std::nullopt;
    unsigned long value = 0;
    for (char16_t c : digits) {
        int digit = hex ? foundation::Hex::digitValue(c) : (isDigit(c) ? c - u'0' : -1);
        if (digit < 0)
            return std::nullopt;
        // "&#x41;" gives 4 * 16 + 1 = 65. The caller passes at most ten units, so seven decimal
        // digits at most, and the sum cannot overflow.
        value = value * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
    }
    if (value < 1 || value > 0xFFFE)
        return std::nullopt;
    return static_cast<char16_t>(value);
}

}

template<std::size_t N>
std::string CHW_stringByEscapingHTMLUsingTable(
    std::string_view text, std::array<HTMLEntity, N> const& table, EscapeUnicode escapeUnicode) {
    if (text.empty())
        return std::string(text);
    auto units = foundation::utf8ToUtf16(text);
    std::u16string kept;
    std::string out;
    // Plain units are converted in runs, so a surrogate pair left unescaped reaches the converter
    // whole. Flushing before each entity keeps the output in order.
    auto flush = [&] {
        out += foundation::utf16ToUtf8(kept);
        kept.clear();
    };
    for (char16_t unit : units) {
        if (auto const* entity = find(table, unit)) {
            flush();
            out += entity->text;
        } else if (unit < 128 || escapeUnicode == EscapeUnicode::No) {
            kept.push_back(unit);
        } else {
            flush();
            out += "&#" + std::to_string(static_cast<unsigned>(unit)) + ";";
        }
    }
    flush();
    return out;
}

// The template's body is visible only in this source file, so each table size used elsewhere needs
// its own instantiation here.
template std::string CHW_stringByEscapingHTMLUsingTable(
    std::string_view, std::array<HTMLEntity, 253> const&, EscapeUnicode);
template std::string CHW_stringByEscapingHTMLUsingTable(
    std::string_view, std::array<HTMLEntity, 33> const&, EscapeUnicode);

std::string CHW_stringByEscapingForHTML(std::string_view text) {
    return CHW_stringByEscapingHTMLUsingTable(text, shortHTMLEntityTable, EscapeUnicode::No);
}

std::string CHW_stringByEscapingForAsciiHTML(std::string_view text) {
    return CHW_stringByEscapingHTMLUsingTable(text, fullHTMLEntityTable, EscapeUnicode::Yes);
}

std::string CHW_stringByUnescapingFromHTML(std::string_view text) {
    if (text.find('&') == std::string_view::npos)
        return std::string(text);
    auto units = foundation::utf8ToUtf16(text);
    // Visit the ampersands from the end, so a replacement never shifts a candidate
    // still to be looked at; each candidate ends at the next ';' before the part
    // already visited.
    std::size_t end = units.size();
    std::size_t position = units.size();
    while (position > 0) {
        auto amp = units.rfind(u'&', position - 1);
        if (amp == std::u16string::npos)
            break;
        auto semicolon = units.find(u';', amp);
        // In "&b&#0;" the last candidate stays, as 0 is out of range. For the first ampersand the
        // ";" at 5 is not below end, now 2, so it is skipped.
        if (semicolon != std::u16string::npos && semicolon < end) {
            auto length = semicolon - amp + 1;
            if (length >= 4 && length <= 10) {
                std::u16string_view candidate(units.data() + amp, length);
                std::optional<char16_t> replacement = numericEntity(candidate);
                if (!replacement && candidate[1] != u'#') {
                    auto name = foundation::utf16ToUtf8(candidate);
                    // The table is sorted by unit, not by name, so names need a linear search; the
                    // match is exact, case included.
                    for (auto const& entity : fullHTMLEntityTable) {
                        if (name == entity.text) {
                            replacement = entity.unit;
                            break;
                        }
                    }
                }
                if (replacement)
                    units.replace(amp, length, 1, *replacement);
            }
        }
        end = amp;
        position = amp;
    }
    return foundation::utf16ToUtf8(units);
}

}
