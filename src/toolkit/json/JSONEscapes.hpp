#pragma once

#include <foundation/Hex.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace toolkit::json {

// Whether a writer escapes '/' as "\/" (one of the JSON libraries does, so that "</" never
// stands in its text) or writes it as it is.
enum class SolidusEscape { Kept, Escaped };

// The escaping of text inside a JSON string, shared by every JSON writer here, and the
// one-letter escapes every reader takes back. The writers differ only in the case of the
// hexadecimal digits and in '/'; bytes from 0x80 up are the caller's (written as they
// are by these functions). Stateless; any thread.
class JSONEscapes {
public:
    // Whether byte must be escaped: the control bytes below 0x20, '"', '\\', and '/'
    // when asked.
    static bool needsEscape(std::uint8_t byte, SolidusEscape solidus = SolidusEscape::Kept);

    // Appends "\\u" and the four hexadecimal digits of unit.
    static void appendUnicodeEscape(
        std::string& out, std::uint32_t unit, foundation::HexCase digits);

    // Appends one byte as it stands in a JSON string: the two-character escapes for '"',
    // '\\', '\b', '\f', '\n', '\r' and '\t' (and "\/" when asked), "\\u00XX" for the other
    // control bytes, and any other byte as it is.
    static void appendEscapedByte(std::string& out, std::uint8_t byte, foundation::HexCase digits,
        SolidusEscape solidus = SolidusEscape::Kept);

    // Appends text between double quotes, each byte as above.
    static void appendQuotedString(std::string& out, std::string_view text,
        foundation::HexCase digits, SolidusEscape solidus = SolidusEscape::Kept);

    // The character that a backslash and letter stand for in a JSON string, for the
    // one-letter escapes ('"', '\\', '/', 'b', 'f', 'n', 'r', 't'); nullopt for any other
    // letter, 'u' included (its four digits are the reader's to scan).
    static std::optional<char> unescapedCharacter(char letter);
};

}
