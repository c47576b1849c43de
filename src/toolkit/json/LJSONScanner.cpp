/*
 * Turns raw bytes into validated UTF-8 and then reads one JSON value from them by recursive
 * descent, looking one byte ahead. setData has to succeed first, since the scan methods work on
 * the text it leaves behind the shared cursor current_. scanValue picks a reader by the first byte
 * that is not white space; the dictionary and array readers call scanValue again for what they
 * hold. depth_ counts the open containers and must be back at its old value on each way out. An
 * inner failure returns false up the chain, and each enclosing container puts its own error over
 * it.
 */
#include <toolkit/json/LJSONScanner.hpp>

#include <foundation/Hex.hpp>
#include <foundation/Strings.hpp>
#include <toolkit/json/JSONEscapes.hpp>

#include <algorithm>
#include <cstring>
#include <optional>

namespace toolkit::json {

namespace {

// Does not check c, so callers must pass a real character: the UTF-16 and UTF-32 decoders have
// refused surrogates by then, and Latin-1 bytes stay below 0x100. For example 0xE9 takes the
// two-byte branch: 0xC0 | 3 gives C3, 0x80 | 0x29 gives A9.
void appendUtf8(base::Bytes& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(std::uint8_t(c));
    } else if (c < 0x800) {
        out.push_back(std::uint8_t(0xC0 | (c >> 6)));
        out.push_back(std::uint8_t(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(std::uint8_t(0xE0 | (c >> 12)));
        out.push_back(std::uint8_t(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(std::uint8_t(0x80 | (c & 0x3F)));
    } else {
        out.push_back(std::uint8_t(0xF0 | (c >> 18)));
        out.push_back(std::uint8_t(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(std::uint8_t(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(std::uint8_t(0x80 | (c & 0x3F)));
    }
}

void appendUtf8(std::string& out, char32_t c) {
    foundation::appendUtf8(out, c);
}

std::optional<base::Bytes> decodeUtf16(base::Bytes const& data, bool bigEndian) {
    if (data.size() % 2)
        return std::nullopt;
    base::Bytes out;
    // Only a first guess: a two-byte unit from 0x800 up becomes three bytes of UTF-8, so the
    // buffer may still grow.
    out.reserve(data.size());
    auto unit = [&](std::size_t i) {
        return bigEndian ? char32_t(data[i] << 8 | data[i + 1])
                         : char32_t(data[i + 1] << 8 | data[i]);
    };
    for (std::size_t i = 0; i < data.size(); i += 2) {
        char32_t c = unit(i);
        if (foundation::isLowSurrogate(c))
            return std::nullopt;
        if (foundation::isHighSurrogate(c)) {
            // The size test has to come first, as unit(i + 2) reads bytes i + 2 and i + 3.
            if (i + 3 >= data.size() || !foundation::isLowSurrogate(unit(i + 2)))
                return std::nullopt;
            // Big-endian D8 3D DE 00 gives the units D83D and DE00, which combine to U+1F600; the
            // extra step of two then passes over the second unit.
            c = foundation::combineSurrogates(c, unit(i + 2));
            i += 2;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::optional<base::Bytes> decodeUtf32(base::Bytes const& data, bool bigEndian) {
    if (data.size() % 4)
        return std::nullopt;
    base::Bytes out;
    out.reserve(data.size());
    for (std::size_t i = 0; i < data.size(); i += 4) {
        char32_t c = bigEndian ? char32_t(data[i]) << 24 | char32_t(data[i + 1]) << 16
                | char32_t(data[i + 2]) << 8 | data[i + 3]
                               : char32_t(data[i + 3]) << 24 | char32_t(data[i + 2]) << 16
                | char32_t(data[i + 1]) << 8 | data[i];
        // Surrogate numbers and values above 0x10FFFF are not characters, and the UTF-8 writer
        // would encode them without complaint.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return std::nullopt;
        appendUtf8(out, c);
    }
    return out;
}

bool isValidUtf8(base::Bytes const& data) {
    // ASCII runs, the common case, are checked eight bytes at a time.
    std::size_t i = 0;
    std::size_t const size = data.size();
    while (i < size) {
        if (i + 8 <= size) {
            // Copied out with memcpy because the position need not be aligned for a 64-bit read.
            // The mask tests the top bit of each byte, so the machine's byte order does not
            // matter.
            std::uint64_t word;
            std::memcpy(&word, data.data() + i, 8);
            if (!(word & 0x8080808080808080ull)) {
                i += 8;
                continue;
            }
        }
        if (data[i] < 0x80) {
            ++i;
            continue;
        }
        std::size_t start = i;
        // Four bytes are enough for the longest UTF-8 sequence; near the end the view is cut to
        // what is left.
        std::string_view rest(
            reinterpret_cast<char const*>(data.data()) + i, std::min<std::size_t>(4, size - i));
        std::size_t position = 0;
        char32_t c = foundation::decodeUtf8(rest, position);
        // The decoder's U+FFFD stands for a malformed sequence, but the text may also contain that
        // character itself. It is accepted only when the three bytes read are exactly EF BF BD.
        if (c == 0xFFFD
            && !(position == 3 && data[start] == 0xEF && data[start + 1] == 0xBF
                && data[start + 2] == 0xBD))
            return false;
        i += position;
    }
    return true;
}

// Gives the text as UTF-8, or nothing when the bytes do not fit the encoding or the encoding is
// not one of those listed. The result is a new buffer even where the bytes stay the same.
std::optional<base::Bytes> decode(base::Bytes const& data, unsigned encoding) {
    switch (encoding) {
    case LJSONUTF8StringEncoding:
        if (isValidUtf8(data))
            return data;
        return std::nullopt;
    case LJSONASCIIStringEncoding:
        for (auto byte : data) {
            if (byte >= 0x80)
                return std::nullopt;
        }
        return data;
    // Each byte is the character of the same number, so this case cannot fail; bytes from 0x80 up
    // grow to two.
    case LJSONISOLatin1StringEncoding: {
        base::Bytes out;
        out.reserve(data.size());
        for (auto byte : data)
            appendUtf8(out, char32_t(byte));
        return out;
    }
    case LJSONUTF16BigEndianStringEncoding:
        return decodeUtf16(data, true);
    case LJSONUTF16LittleEndianStringEncoding:
        return decodeUtf16(data, false);
    case LJSONUTF32BigEndianStringEncoding:
        return decodeUtf32(data, true);
    case LJSONUTF32LittleEndianStringEncoding:
        return decodeUtf32(data, false);
    default:
        return std::nullopt;
    }
}

// The length of the UTF-8 sequence a lead byte starts.
std::size_t sequenceLength(std::uint8_t lead) {
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

}

// Returns false so that callers can fail and return in one statement. The position report is taken
// from the cursor as it stands, so a caller that moves back has to do so before calling. Without
// an error to fill, no dictionary is built.
bool LJSONScanner::fail(LJSONError* error, long code, char const* message) {
    if (error) {
        auto info = userInfoForScanLocation();
        info->setObject(LJSONError::NSLocalizedDescriptionKey, base::Value(message));
        *error = LJSONError {kJSONScannerErrorDomain, code, info};
    }
    return false;
}

bool LJSONScanner::setData(base::Bytes data, LJSONError* error) {
    unsigned encoding = LJSONUTF8StringEncoding;
    if (data.size() >= 4) {
        // JSON text starts with ASCII characters, whose wide forms are padded with zero bytes, and
        // the place of the zeros gives width and byte order. "[1" is 00 5B 00 31 in big-endian
        // UTF-16 and 5B 00 31 00 in little-endian; "[" alone is 5B 00 00 00 in little-endian
        // UTF-32. Any other pattern, or fewer than four bytes, is taken as UTF-8.
        bool z0 = data[0] == 0, z1 = data[1] == 0, z2 = data[2] == 0, z3 = data[3] == 0;
        if (z0 && z1 && z2 && !z3)
            encoding = LJSONUTF32BigEndianStringEncoding;
        else if (z0 && !z1 && z2 && !z3)
            encoding = LJSONUTF16BigEndianStringEncoding;
        else if (!z0 && z1 && z2 && z3)
            encoding = LJSONUTF32LittleEndianStringEncoding;
        else if (!z0 && z1 && !z2 && z3)
            encoding = LJSONUTF16LittleEndianStringEncoding;
    }
    std::optional<base::Bytes> text;
    // Valid UTF-8 is moved instead of copied. The move happens only once the check has passed, so
    // after a failure data is still whole for the try with allowedEncoding_.
    if (encoding == LJSONUTF8StringEncoding && isValidUtf8(data))
        text = std::move(data);
    else
        text = decode(data, encoding);
    if (!text && allowedEncoding_ != 0)
        text = decode(data, allowedEncoding_);
    if (!text) {
        // Drops the previous text, so a scan after a failed setData finds nothing to read instead
        // of the old value.
        CDataScanner::setData({});
        return fail(error, -12, "Could not scan data. Data wasn't encoded properly?");
    }
    CDataScanner::setData(std::move(*text));
    depth_ = 0;
    return true;
}

bool LJSONScanner::scanJSONObject(base::Value* object, LJSONError* error) {
    return scanValue(object, error);
}

bool LJSONScanner::scanValue(base::Value* object, LJSONError* error) {
    // Taken before the white space is skipped, so that a container or string that fails moves back
    // to where its caller stood.
    std::size_t begin = current_;
    skipWhitespace();
    auto c = currentCharacter();
    if (!c)
        return fail(error, -15, "Could not scan object. Character not a valid JSON character.");
    switch (*c) {
    case '{':
        return scanDictionaryFrom(begin, object, error);
    case '[':
        return scanArrayFrom(begin, object, error);
    case '"':
    // A single quote comes here too, but the string reader accepts only a double quote, so it ends
    // in -301 and not in -15.
    case '\'': {
        std::string text;
        if (!scanStringFrom(begin, &text, error))
            return false;
        if (object)
            *object = collections_.sharedText(std::move(text));
        return true;
    }
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        return scanJSONNumberConstant(object, error);
    // The three literals return true even when the rest of the word does not match; the object is
    // then left as the caller set it. The containers pass in a nil value and so can tell that
    // nothing was read.
    case 't':
        if (scanString("true") && object)
            *object = base::Value(true);
        return true;
    case 'f':
        if (scanString("false") && object)
            *object = base::Value(false);
        return true;
    case 'n':
        // When nullObject_ is nil, a JSON null looks to the containers like no value at all, which
        // is how nulls get dropped.
        if (scanString("null") && object)
            *object = nullObject_;
        return true;
    default:
        return fail(error, -15, "Could not scan object. Character not a valid JSON character.");
    }
}

bool LJSONScanner::scanJSONDictionary(base::Value* dictionary, LJSONError* error) {
    return scanDictionaryFrom(current_, dictionary, error);
}

bool LJSONScanner::scanDictionaryFrom(
    std::size_t begin, base::Value* dictionary, LJSONError* error) {
    // Needed for scanJSONDictionary, which comes here directly; after scanValue there is nothing
    // left to skip.
    skipWhitespace();
    if (!scanCharacter('{'))
        return fail(error, -101,
            "Could not scan dictionary. Dictionary that does not start with '{' character.");
    // The 513th container opened inside the others finds depth_ at 512 and fails with -16, which
    // the enclosing containers then replace with -104 or -202. This return and the one above come
    // before ++depth_, so they must not go through failBack, which counts down.
    if (depth_ >= LJSONMaximumNestingDepth)
        return fail(error, -16, "Could not scan object. Nested too deep.");
    ++depth_;
    auto failBack = [&](long code, char const* message) {
        current_ = begin;
        --depth_;
        return fail(error, code, message);
    };
    CollectionBuilder::Frame result(collections_);
    // At the end of the data there is no current character, which also differs from '}', so the
    // loop is entered and the key scan fails: a lone "{" gives -102.
    while (currentCharacter() != '}') {
        skipWhitespace();
        if (currentCharacter() == '}')
            break;
        if (!scanJSONStringConstant(&keyText_, error))
            return failBack(-102, "Could not scan dictionary. Failed to scan a key.");
        // Shared before the value is read, which may read keys of its own.
        auto key = collections_.sharedKey(keyText_);
        skipWhitespace();
        if (!scanCharacter(':'))
            return failBack(
                -103, "Could not scan dictionary. Key was not terminated with a ':' character.");
        base::Value value;
        if (!scanValue(&value, error))
            return failBack(-104, "Could not scan dictionary. Failed to scan a value.");
        // With a nil nullObject_, {"a":null,"b":1} yields only the pair for "b".
        if (!value.isNil())
            result.add(std::move(key), std::move(value));
        skipWhitespace();
        // The check after the comma lets {"a":1,} end normally. Text that stops after a value,
        // such as {"a":1, has neither a comma nor '}' and gives -105.
        if (scanCharacter(',')) {
            skipWhitespace();
            if (currentCharacter() == '}')
                break;
        } else if (currentCharacter() != '}') {
            return failBack(-105,
                "Could not scan dictionary. Key value pairs not delimited with a ',' character.");
        }
    }
    if (!scanCharacter('}'))
        return failBack(
            -106, "Could not scan dictionary. Dictionary not terminated by a '}' character.");
    --depth_;
    if (dictionary)
        *dictionary = base::Value(result.makeDictionary());
    return true;
}

bool LJSONScanner::scanJSONArray(base::Value* array, LJSONError* error) {
    return scanArrayFrom(current_, array, error);
}

bool LJSONScanner::scanArrayFrom(std::size_t begin, base::Value* array, LJSONError* error) {
    skipWhitespace();
    if (!scanCharacter('['))
        return fail(error, -201, "Could not scan array. Array not started by a '[' character.");
    if (depth_ >= LJSONMaximumNestingDepth)
        return fail(error, -16, "Could not scan object. Nested too deep.");
    ++depth_;
    auto failBack = [&](long code, char const* message) {
        current_ = begin;
        --depth_;
        return fail(error, code, message);
    };
    // Lets the loop test see the ']' of an empty array written with blanks, as in "[ ]".
    skipWhitespace();
    CollectionBuilder::Frame result(collections_);
    while (currentCharacter() != ']') {
        base::Value value;
        if (!scanValue(&value, error))
            return failBack(-202, "Could not scan array. Could not scan a value.");
        // A null gives nil only when nullObject_ is nil, and is then left out: [1,null,2] becomes
        // two elements. With a null object set, nil means that a literal did not match, as in
        // [tru]; this failure is reported where the cursor stands, without moving back to begin.
        if (value.isNil()) {
            if (!nullObject_.isNil()) {
                --depth_;
                return fail(error, -203, "Could not scan array. Value is NULL.");
            }
        } else {
            result.add(std::move(value));
        }
        skipWhitespace();
        // After a comma the loop test comes next, so [1,] ends normally, while "[1," runs into the
        // end of the data and gives -202. [1 2] has no comma before the 2 and gives -204.
        bool comma = scanCharacter(',');
        skipWhitespace();
        if (!comma && currentCharacter() != ']')
            return failBack(-204, "Could not scan array. Array not terminated by a ']' character.");
    }
    skipWhitespace();
    if (!scanCharacter(']'))
        return failBack(-204, "Could not scan array. Array not terminated by a ']' character.");
    --depth_;
    if (array)
        *array = base::Value(result.makeArray());
    return true;
}

// Appends to the string instead of replacing it, which lets scanStringFrom collect a text piece by
// piece. False means that the run was empty, because a quote, a backslash or the end of the data
// comes next; the cursor has then not moved.
bool LJSONScanner::scanNotQuoteCharactersIntoString(std::string* string) {
    std::size_t end = current_;
    while (end < data_.size() && data_[end] != '"' && data_[end] != '\\')
        ++end;
    if (end == current_)
        return false;
    if (string)
        string->append(reinterpret_cast<char const*>(data_.data()) + current_, end - current_);
    current_ = end;
    return true;
}

bool LJSONScanner::scanJSONStringConstant(std::string* string, LJSONError* error) {
    return scanStringFrom(current_, string, error);
}

// Writes to the string only on success, replacing what it held; a null string just moves past the
// constant. The -301, -302 and -303 failures move back to begin, while -304 leaves the cursor
// where the text ran out.
bool LJSONScanner::scanStringFrom(std::size_t begin, std::string* string, LJSONError* error) {
    auto failBack = [&](long code, char const* message) {
        current_ = begin;
        return fail(error, code, message);
    };
    skipWhitespace();
    if (!scanCharacter('"'))
        return failBack(
            -301, "Could not scan string constant. String not started by a '\"' character.");
    // Most strings hold no escape: their text is taken in one piece. Otherwise the
    // text before the first escape is, and the rest is read piece by piece.
    auto const* bytes = reinterpret_cast<char const*>(data_.data());
    std::size_t end = current_;
    while (end < data_.size() && bytes[end] != '"' && bytes[end] != '\\')
        ++end;
    if (end < data_.size() && bytes[end] == '"') {
        if (string)
            string->assign(bytes + current_, end - current_);
        current_ = end + 1;
        return true;
    }
    std::string text(bytes + current_, end - current_);
    current_ = end;
    // Each round takes a closing quote, a plain run or one escape. If none of these is there, the
    // data has ended before the closing quote.
    while (!scanCharacter('"')) {
        if (scanNotQuoteCharactersIntoString(&text))
            continue;
        if (!scanCharacter('\\'))
            return fail(error, -304,
                "Could not scan string constant. No terminating double quote character.");
        auto escape = scanCharacter();
        if (!escape)
            return fail(error, -304,
                "Could not scan string constant. No terminating double quote character.");
        // The simple escapes are settled by this lookup; the switch gets those it does not know,
        // with 'u' among them.
        if (auto character = JSONEscapes::unescapedCharacter(char(*escape))) {
            text += *character;
            continue;
        }
        switch (*escape) {
        case 'u': {
            // Reads four hex digits with the highest first and moves the cursor only if all four
            // are good. For 00e9 the unit goes 0, 0, 14 and then 14 * 16 + 9 = 233, which is
            // U+00E9.
            auto readUnit = [&](char32_t& unit) {
                if (bytesRemaining() < 4)
                    return false;
                unit = 0;
                for (int i = 0; i < 4; ++i) {
                    int digit = foundation::Hex::digitValue(data_[current_ + std::size_t(i)]);
                    if (digit < 0)
                        return false;
                    unit = unit << 4 | char32_t(digit);
                }
                current_ += 4;
                return true;
            };
            char32_t unit = 0;
            if (!readUnit(unit))
                return failBack(-302,
                    "Could not scan string constant. Unicode character could not be decoded.");
            // A surrogate pair arrives as two escapes; a surrogate without its partner
            // has no character and becomes U+FFFD.
            if (foundation::isHighSurrogate(unit) && bytesRemaining() >= 6
                && data_[current_] == '\\' && data_[current_ + 1] == 'u') {
                std::size_t before = current_;
                current_ += 2;
                char32_t low = 0;
                if (readUnit(low) && foundation::isLowSurrogate(low))
                    unit = foundation::combineSurrogates(unit, low);
                else
                    current_ = before;
            }
            appendUtf8(text, unit);
            break;
        }
        default:
            if (strictEscapeCodes_)
                return failBack(-303, "Could not scan string constant. Unknown escape code.");
            text += char(*escape);
            // A byte above 0x7F leads a UTF-8 character: the whole character is taken,
            // so the text stays valid.
            if (*escape >= 0xC0) {
                // For a backslash before C3 A9 the length is 2, so one more byte is taken. The
                // minimum keeps the copy inside the data.
                std::size_t more = std::min(sequenceLength(*escape) - 1, bytesRemaining());
                text.append(reinterpret_cast<char const*>(data_.data()) + current_, more);
                current_ += more;
            }
            break;
        }
    }
    if (string)
        *string = std::move(text);
    return true;
}

// A failure here does not undo the skipped white space; an enclosing container moves back to its
// own start.
bool LJSONScanner::scanJSONNumberConstant(base::Value* number, LJSONError* error) {
    skipWhitespace();
    if (!scanNumber(number))
        return fail(error, -401, "Could not scan number constant.");
    return true;
}

}
