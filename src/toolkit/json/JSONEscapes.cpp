/*
 * Escapes text for JSON strings and maps the one-letter escapes back to their characters.
 * appendQuotedString finds the bytes that needsEscape picks out and hands each to
 * appendEscapedByte, which falls back on appendUnicodeEscape for control bytes without a short
 * form. Both must be asked with the same solidus choice, or a '/' would be picked out and then
 * written plain.
 */
#include <toolkit/json/JSONEscapes.hpp>

namespace toolkit::json {

bool JSONEscapes::needsEscape(std::uint8_t byte, SolidusEscape solidus) {
    return byte < 0x20 || byte == '"' || byte == '\\'
        || (byte == '/' && solidus == SolidusEscape::Escaped);
}

// Writes the high byte, then the low one, so 0x1F gives "00" and "1f" in lower case. Bits above
// the sixteenth are dropped; a larger code point must arrive as two surrogates.
void JSONEscapes::appendUnicodeEscape(
    std::string& out, std::uint32_t unit, foundation::HexCase digits) {
    out += "\\u";
    foundation::Hex::appendByte(out, std::uint8_t(unit >> 8), digits);
    foundation::Hex::appendByte(out, std::uint8_t(unit), digits);
}

void JSONEscapes::appendEscapedByte(
    std::string& out, std::uint8_t byte, foundation::HexCase digits, SolidusEscape solidus) {
    switch (byte) {
    case '\b':
        out += "\\b";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\f':
        out += "\\f";
        return;
    case '\r':
        out += "\\r";
        return;
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    default:
        if (byte == '/' && solidus == SolidusEscape::Escaped)
            out += "\\/";
        else if (byte < 0x20)
            appendUnicodeEscape(out, byte, digits);
        else
            out += char(byte);
    }
}

void JSONEscapes::appendQuotedString(
    std::string& out, std::string_view text, foundation::HexCase digits, SolidusEscape solidus) {
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    // Runs of bytes that need no escape go in one piece.
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = std::uint8_t(text[i]);
        if (!needsEscape(byte, solidus))
            continue;
        // The run is empty when two escaped bytes stand side by side, and the append then adds
        // nothing.
        out.append(text.substr(runStart, i - runStart));
        appendEscapedByte(out, byte, digits, solidus);
        runStart = i + 1;
    }
    // Writes what follows the last escape, or the whole text if there was none. runStart is at
    // most the text's size, which substr accepts.
    out.append(text.substr(runStart));
    out += '"';
}

std::optional<char> JSONEscapes::unescapedCharacter(char letter) {
    switch (letter) {
    case '"':
    case '/':
    case '\\':
        return letter;
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    default:
        return std::nullopt;
    }
}

}
