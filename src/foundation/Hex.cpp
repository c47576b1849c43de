/*
 * Converts bytes to hexadecimal text and back: encode writes each byte as two digits, and decode
 * reads them in pairs, giving up on the whole text when digitValue returns -1.
 */
#include <foundation/Hex.hpp>

namespace foundation {

int Hex::digitValue(char32_t c) {
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    return -1;
}

char Hex::digit(unsigned value, HexCase letters) {
    char const* digits = letters == HexCase::Lower ? "0123456789abcdef" : "0123456789ABCDEF";
    return digits[value & 0x0f];
}

void Hex::appendByte(std::string& out, std::uint8_t byte, HexCase letters) {
    out.push_back(digit(byte >> 4, letters));
    // The whole byte can be passed because digit masks off the high bits: 0x4f gives "4", then
    // "f".
    out.push_back(digit(byte, letters));
}

std::string Hex::encode(ByteView bytes, HexCase letters) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes)
        appendByte(text, byte, letters);
    return text;
}

std::optional<base::Bytes> Hex::decode(std::string_view text) {
    // Empty text passes this check and decodes to empty bytes, not to nullopt.
    if (text.size() % 2 != 0)
        return std::nullopt;
    base::Bytes bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = digitValue(text[i]);
        int low = digitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // For "4f" this is 4 << 4 | 15, or 79.
        bytes.push_back(std::uint8_t(high << 4 | low));
    }
    return bytes;
}

}
