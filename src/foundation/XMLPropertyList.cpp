/*
 * Reads XML property lists into base::Value trees and writes such trees back as XML. On reading,
 * expat's callbacks pass through deliver into a Builder, which keeps a stack of open containers,
 * gathers the text of each scalar element and converts it when that element closes. A finished
 * value goes to the innermost open container, or becomes the top value if none is open. The
 * handlers and the user data have to be set before the first XML_Parse call, and the builder's own
 * fault is looked at before expat's status. On writing, a recursive Writer appends to a single
 * string, which is dropped if some value has no XML form.
 */
#include <foundation/XMLPropertyList.hpp>

#include <foundation/Base64.hpp>
#include <foundation/Dates.hpp>
#include <foundation/ExpatSupport.hpp>
#include <foundation/PropertyList.hpp>

#include <expat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <vector>

namespace foundation {

namespace {

// These are the four white-space characters of XML itself. std::isspace would also accept form
// feeds and vertical tabs, and it depends on the locale.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Only the view shrinks and no characters are copied, so the result lives no longer than the text
// it was cut from. Text that is all blank gives an empty view.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Only a is folded to lower case, so b has to be passed in lower case already: "NaN" matches
// "nan", but "nan" would not match "NaN".
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] + 32) : a[i];
        if (x != b[i])
            return false;
    }
    return true;
}

// The sign and the radix prefix are taken off by hand and the rest is read as an unsigned
// magnitude, so that the whole range from the lowest int64 to the highest uint64 can be held. For
// example "-0x10" leaves the digits "10" in radix 16, magnitude 16, and gives -16.
std::optional<base::Value> parseInteger(std::string_view text) {
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int radix = 10;
    // The length must exceed 2 so that a digit follows the prefix. A bare "0x" stays in radix 10,
    // where parsing stops at the 'x' and the text is refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        radix = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;
    std::uint64_t magnitude = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude, radix);
    // The end pointer must reach the end of the text, or "12abc" would pass as 12. A second sign
    // as in "--5" fails here too, because from_chars takes no sign for an unsigned type, and a
    // magnitude beyond 64 bits comes back as an error.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    constexpr auto signedMax = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        // The negative side reaches one further than the positive one: 9223372036854775808 is
        // allowed here and refused from 9223372036854775809 on.
        if (magnitude > signedMax + 1)
            return std::nullopt;
        // The subtraction is done unsigned, where wrapping is well defined. Negating a signed
        // value would overflow for the lowest int64, whose magnitude has no positive counterpart.
        return base::Value(std::int64_t(0 - magnitude));
    }
    // Values from 9223372036854775808 up do not fit a signed integer and are kept as unsigned
    // ones. Smaller ones are stored signed, so a number's kind follows from its size alone.
    if (magnitude > signedMax)
        return base::Value(magnitude);
    return base::Value(std::int64_t(magnitude));
}

// Takes the sign off first, since std::from_chars accepts no leading plus, and puts it back at the
// end. This also reads the "+infinity", "-infinity" and "nan" that formatReal writes.
std::optional<double> parseReal(std::string_view text) {
    text = trimmed(text);
    bool negative = false;
    std::string_view unsignedText = text;
    if (!unsignedText.empty() && (unsignedText[0] == '-' || unsignedText[0] == '+')) {
        negative = unsignedText[0] == '-';
        unsignedText.remove_prefix(1);
    }
    if (equalsIgnoringCase(unsignedText, "nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (equalsIgnoringCase(unsignedText, "inf") || equalsIgnoringCase(unsignedText, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    // One sign has been removed already. from_chars would accept a further minus by itself, so
    // "--1" has to be stopped here or it would read as 1.
    if (unsignedText.empty() || unsignedText[0] == '-' || unsignedText[0] == '+')
        return std::nullopt;
    double value = 0;
    auto result
        = std::from_chars(unsignedText.data(), unsignedText.data() + unsignedText.size(), value);
    // This comes before the range check because from_chars moves its pointer past the whole number
    // even when the value is out of range, so trailing characters are refused in either case.
    if (result.ptr != unsignedText.data() + unsignedText.size())
        return std::nullopt;
    if (result.ec == std::errc::result_out_of_range) {
        // Too large becomes infinite and too small zero, as strtod has it.
        bool tiny = unsignedText.find("e-") != std::string_view::npos
            || unsignedText.find("E-") != std::string_view::npos;
        // from_chars leaves value untouched when the number is out of range, so it is set here:
        // "1e-400" becomes 0 and "1e400" infinity, with the sign applied below.
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (result.ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// Reads exactly count digits and moves position past them. On failure position and out are left
// partway, so callers have to give up rather than try again from there. The caller keeps count
// small enough for out: parseDate asks for nine digits at most.
bool parseDigits(
    std::string_view text, std::size_t& position, std::size_t count, std::int64_t& out) {
    out = 0;
    for (std::size_t i = 0; i < count; ++i, ++position) {
        if (position >= text.size() || text[position] < '0' || text[position] > '9')
            return false;
        out = out * 10 + (text[position] - '0');
    }
    return true;
}

bool expect(std::string_view text, std::size_t& position, char c) {
    if (position >= text.size() || text[position] != c)
        return false;
    ++position;
    return true;
}

// "2009-05-01T12:30:00Z": a year of four or more digits; a fraction of a second and
// the final Z may be left out (the time is UTC either way).
std::optional<base::Date> parseDate(std::string_view text) {
    text = trimmed(text);
    std::size_t position = 0;
    std::size_t yearDigits = 0;
    while (yearDigits < text.size() && text[yearDigits] >= '0' && text[yearDigits] <= '9')
        ++yearDigits;
    // The upper limit of nine digits keeps the year, and the day and second counts made from it,
    // well inside 64 bits.
    if (yearDigits < 4 || yearDigits > 9)
        return std::nullopt;
    std::int64_t year, month, day, hour, minute, second;
    // The chain stops at the first part that does not match, so the fields are all set only if the
    // whole of it succeeds. The code below may read them for that reason.
    if (!parseDigits(text, position, yearDigits, year) || !expect(text, position, '-')
        || !parseDigits(text, position, 2, month) || !expect(text, position, '-')
        || !parseDigits(text, position, 2, day) || !expect(text, position, 'T')
        || !parseDigits(text, position, 2, hour) || !expect(text, position, ':')
        || !parseDigits(text, position, 2, minute) || !expect(text, position, ':')
        || !parseDigits(text, position, 2, second))
        return std::nullopt;
    double fraction = 0;
    if (position < text.size() && text[position] == '.') {
        // Each digit is worth a tenth of the one before: ".25" adds 2 * 0.1 and then 5 * 0.01.
        double scale = 0.1;
        ++position;
        std::size_t start = position;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
            fraction += (text[position] - '0') * scale;
            scale /= 10;
            ++position;
        }
        // A point with no digit after it, as in "12:30:00.Z", is refused.
        if (position == start)
            return std::nullopt;
    }
    if (position < text.size() && text[position] == 'Z')
        ++position;
    if (position != text.size())
        return std::nullopt;
    // The month is checked before daysInMonth is called with it. No lower bound is needed for the
    // time fields, as parseDigits cannot give a negative number. Second 60 is let through for leap
    // seconds and counts as the first second of the next minute.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, int(month)) || hour > 23
        || minute > 59 || second > 60)
        return std::nullopt;
    std::int64_t days = daysFromCivil(year, int(month), int(day));
    // Seconds are counted from 1970 first and then moved to the reference date of base::Date. For
    // 2009-05-01T12:30:00Z that is 14365 days * 86400 + 45000 = 1241181000 before the shift.
    double unix = double(days) * 86400.0 + double(hour * 3600 + minute * 60 + second) + fraction;
    return base::Date {unix - unixEpochToReferenceDate};
}

// The elements of a property list, told apart once per element (by length, then
// bytes) rather than by comparing the name with each in turn at every step.
enum class Tag { Plist, Dict, Array, Key, String, Integer, Real, Date, Data, True, False, Other };

// Indexed by the value of Tag, so the order must match the enumerators. Tag::Other comes last and
// has no name here; using it as an index would read past the end.
constexpr std::array<std::string_view, 11> tagNames {
    "plist", "dict", "array", "key", "string", "integer", "real", "date", "data", "true", "false"};

// Told apart by the first letter, then compared whole, without measuring the name.
Tag tagOf(char const* name) {
    // The comparison ends at the first difference, and the terminating zero differs from any
    // letter, so a short name is never read beyond its end. The last test refuses longer names
    // such as "dictionary" for "dict".
    auto is = [name](Tag tag) {
        std::string_view candidate = tagNames[std::size_t(tag)];
        for (std::size_t i = 0; i < candidate.size(); ++i) {
            if (name[i] != candidate[i])
                return Tag::Other;
        }
        return name[candidate.size()] == '\0' ? tag : Tag::Other;
    };
    switch (name[0]) {
    case 'a':
        return is(Tag::Array);
    case 'd':
        if (name[1] == 'i')
            return is(Tag::Dict);
        // "date" and "data" differ only in the last letter, so both are tried. Reading name[1]
        // above is within bounds because name[0] is not the terminator.
        return is(Tag::Date) == Tag::Date ? Tag::Date : is(Tag::Data);
    case 'f':
        return is(Tag::False);
    case 'i':
        return is(Tag::Integer);
    case 'k':
        return is(Tag::Key);
    case 'p':
        return is(Tag::Plist);
    case 'r':
        return is(Tag::Real);
    case 's':
        return is(Tag::String);
    case 't':
        return is(Tag::True);
    default:
        return Tag::Other;
    }
}

std::string nameOf(Tag tag) {
    return tag == Tag::Other ? std::string("?") : std::string(tagNames[std::size_t(tag)]);
}

// Text outside a value is judged in runs of at most this many bytes, ended by the
// next markup, as a SAX parser hands text over; a fault in it names the line where
// the run was handed over.
constexpr std::size_t TextRunSize = 1024 * 1024;

// Builds the value from expat's events, taken directly: a property list needs none
// of a general SAX layer's attribute dictionaries, copied names or gathered text.
// The first fault stops the parse; an exception is held until expat has returned.
class Builder {
public:
    // Stays null until a top-level value is complete, which is how read notices a document without
    // one.
    base::Value top;
    std::string error;
    // Taken from expat when the first fault is recorded, and meaningful only while error is not
    // empty.
    int line {0};
    // Handed to expat::errorCode when read reports an error of expat's own.
    bool sawElement {false};
    std::exception_ptr exception;

    explicit Builder(XML_Parser expat)
        : expat_(expat) { }

    bool stopped() const { return stopped_; }

    // Ends the parse at once; expat may still report an event or two, which the
    // callbacks drop.
    void stop() {
        // The flag is set as well as telling expat, because deliver, the handlers and the feeding
        // loop in read all test it. XML_FALSE makes the stop final, so the parse cannot be
        // resumed.
        stopped_ = true;
        XML_StopParser(expat_, XML_FALSE);
    }

    // Every piece of markup other than text ends the run of text before it.
    void endTextRun() {
        // The length is reset even when the run was blank, so that white space between two
        // elements does not count towards the next run.
        runLength_ = 0;
        if (strayText_) {
            strayText_ = false;
            fail("text outside a value");
        }
    }

    void startCDATA() {
        endTextRun();
        inCDATA_ = true;
    }

    void endCDATA() {
        inCDATA_ = false;
        // A CDATA section outside a value is refused even if it is empty or blank. That is why
        // characters can ignore its content and leave the fault to be raised here.
        if (!capturing_)
            fail("CDATA outside a value");
    }

    // Decides what may open at this point. Containers push a frame, scalar elements and keys
    // switch to gathering text, and <plist> only sets a flag, so it takes no place on the stack
    // and does not count towards the depth.
    void startElement(char const* name) {
        endTextRun();
        // endTextRun may have just failed on stray text before this tag, and the element must not
        // then change the state.
        if (stopped_)
            return;
        sawElement = true;
        if (capturing_)
            return fail("element <" + std::string(name) + "> inside <" + nameOf(textTag_) + ">");
        Tag tag = tagOf(name);
        if (tag == Tag::Plist) {
            // <plist> may come once and only as the outermost element. It may also be left out, as
            // nothing below asks for sawPlist_.
            if (sawPlist_ || !stack_.empty() || haveTop_)
                return fail("misplaced <plist>");
            sawPlist_ = true;
            return;
        }
        if (tag == Tag::Dict || tag == Tag::Array) {
            if (!canTakeValue())
                return;
            // The stack holds the containers already open, so maxDepth of them may be nested and
            // the next one is refused.
            if (int(stack_.size()) >= PropertyList::maxDepth)
                return fail("nested too deeply");
            if (tag == Tag::Dict)
                stack_.push_back({base::Value(), {}, true, std::nullopt});
            else
                stack_.push_back({base::Array::create(), {}, false, std::nullopt});
            return;
        }
        if (tag != Tag::Other) {
            // A key is exempt from the test, since canTakeValue would refuse it in a dictionary
            // for lacking a key. Its own place is checked in finishText.
            if (tag != Tag::Key && !canTakeValue())
                return;
            capturing_ = true;
            textTag_ = tag;
            text_.clear();
            return;
        }
        fail("unknown element <" + std::string(name) + ">");
    }

    // Matches the end tag to what startElement did. Expat reports only properly nested tags, and a
    // refused start tag has stopped the parse, so a tag that is neither a captured element nor
    // <plist> closes the innermost frame.
    void endElement(char const* name) {
        endTextRun();
        if (stopped_)
            return;
        if (!capturing_ && tagOf(name) == Tag::Plist)
            return;
        if (capturing_) {
            // Only one text element can be open, because startElement refuses an element inside
            // another, so a single flag and buffer are enough.
            capturing_ = false;
            finishText();
            return;
        }
        // The frame is taken off the stack before its value is added, so that add sees the parent,
        // or an empty stack for the top value.
        Frame frame = std::move(stack_.back());
        stack_.pop_back();
        if (frame.key)
            return fail("key \"" + frame.key->str() + "\" without a value");
        if (frame.isDictionary)
            // Of equal keys the later value wins in the first one's place, as setting
            // them one by one does.
            return add(base::Dictionary::create(std::move(frame.entries)));
        add(std::move(frame.container));
    }

    // A property list has no use for entities of its own; a document that declares
    // any is refused before they can be expanded.
    void entityDeclared(std::string_view name) {
        fail("entity \"" + std::string(name.substr(0, 40)) + "\" declared");
    }

    // Expat may hand over one stretch of text in several calls, so captured text is appended and
    // is converted only at the end tag. Outside a value, blanks are skipped and anything else is
    // remembered until the run ends.
    void characters(std::string_view text) {
        if (capturing_) {
            text_ += text;
            return;
        }
        if (inCDATA_)
            return;
        // Text is cut where the run fills up. With 1048570 bytes in the run and 10 more arriving,
        // 6 complete it and are judged, and the other 4 begin a new run.
        while (!text.empty() && !stopped_) {
            std::size_t take
                = std::min(text.size(), std::max<std::size_t>(TextRunSize - runLength_, 1));
            // Once a run is known to hold stray text, the rest of it need not be scanned.
            if (!strayText_
                && !std::all_of(text.data(), text.data() + take, [](char c) { return isBlank(c); }))
                strayText_ = true;
            text.remove_prefix(take);
            runLength_ += take;
            if (runLength_ >= TextRunSize)
                endTextRun();
        }
    }

private:
    struct Frame {
        // An array being filled.
        base::Value container;
        // A dictionary's entries so far, made into the dictionary at its end.
        std::vector<base::Dictionary::Entry> entries;
        bool isDictionary;
        // Holds a key from its </key> until its value is complete, and is empty otherwise. An
        // array never sets it.
        std::optional<base::DictionaryKey> key;
    };

    void fail(std::string message) {
        // Keeps the first message and line, as a later fault may only follow from the first.
        if (error.empty()) {
            error = std::move(message);
            line = int(XML_GetCurrentLineNumber(expat_));
        }
        stop();
    }

    // Whether a value may start here: in a dictionary only after its key.
    bool canTakeValue() {
        if (stack_.empty()) {
            if (haveTop_) {
                fail("more than one top value");
                return false;
            }
            return true;
        }
        if (stack_.back().isDictionary && !stack_.back().key) {
            fail("value without a key in a dictionary");
            return false;
        }
        return true;
    }

    void add(base::Value value) {
        if (stack_.empty()) {
            top = std::move(value);
            haveTop_ = true;
            return;
        }
        auto& frame = stack_.back();
        if (frame.isDictionary) {
            // Room for a few keys at once, as a dictionary makes: most hold a handful.
            if (frame.entries.capacity() == 0)
                frame.entries.reserve(4);
            // The key is present here, because canTakeValue refused the value's start tag
            // otherwise.
            frame.entries.emplace_back(std::move(*frame.key), std::move(value));
            // Moving out of an optional leaves it engaged, so without the reset the next <key>
            // would be reported as two keys in a row.
            frame.key.reset();
        } else {
            frame.container.array()->add(std::move(value));
        }
    }

    // Converts the gathered text by the element it came from. Error messages quote at most 40
    // bytes of it, so that a huge bad value does not make a huge message.
    void finishText() {
        Tag tag = textTag_;
        if (tag == Tag::Key) {
            if (stack_.empty() || !stack_.back().isDictionary)
                return fail("<key> outside a dictionary");
            if (stack_.back().key)
                return fail("two keys in a row");
            stack_.back().key = sharedKey(text_);
            return;
        }
        // Strings keep their white space as it stands, unlike the numbers and dates, whose parsers
        // trim it. The buffer can be moved away because startElement clears it before the next
        // use.
        if (tag == Tag::String)
            return add(std::move(text_));
        if (tag == Tag::True || tag == Tag::False) {
            if (!trimmed(text_).empty())
                return fail("text inside <" + nameOf(tag) + ">");
            return add(tag == Tag::True);
        }
        if (tag == Tag::Integer) {
            auto number = parseInteger(text_);
            if (!number)
                return fail("bad integer \"" + text_.substr(0, 40) + "\"");
            return add(std::move(*number));
        }
        if (tag == Tag::Real) {
            auto number = parseReal(text_);
            if (!number)
                return fail("bad real \"" + text_.substr(0, 40) + "\"");
            return add(*number);
        }
        if (tag == Tag::Date) {
            auto date = parseDate(text_);
            if (!date)
                return fail("bad date \"" + text_.substr(0, 40) + "\"");
            return add(*date);
        }
        // Only Tag::Data is left here: containers, <plist> and unknown elements never start a
        // capture.
        auto bytes = Base64::decode(text_);
        if (!bytes)
            return fail("bad Base64 in <data>");
        add(std::move(*bytes));
    }

    // A list repeats a handful of keys in every dictionary: the recent ones keep one
    // shared text each (a table of one place a hash, the last key of that hash kept), so
    // that equal keys of the tree are one string object.
    base::DictionaryKey sharedKey(std::string_view text) {
        if (text.empty() || text.size() > longestSharedKey)
            return base::DictionaryKey(text);
        // Starting from the length and multiplying by 31 for each byte, "a" gives 1 * 31 + 97 =
        // 128. Folding in the bits above the seventh gives 128 ^ 1 = 129, which is place 1 of 64.
        std::uint32_t hash = std::uint32_t(text.size());
        for (char c : text)
            hash = hash * 31 + std::uint8_t(c);
        auto& kept = recentKeys_[(hash ^ (hash >> 7)) % recentKeys_.size()];
        // The text itself is compared, so two keys that fall on the same place are never mixed up;
        // the newer one just takes the place over.
        if (!kept || *kept != text)
            kept = base::SharedString::make(text);
        return base::DictionaryKey(kept);
    }

    static constexpr std::size_t longestSharedKey = 64;

    XML_Parser expat_;
    std::array<base::SharedString, 64> recentKeys_;
    // The open containers, outermost first. It is empty before the top container opens, after it
    // closes, and while a scalar top value is read.
    std::vector<Frame> stack_;
    bool haveTop_ {false};
    bool sawPlist_ {false};
    bool capturing_ {false};
    Tag textTag_ {Tag::Other};
    std::string text_;
    bool inCDATA_ {false};
    bool stopped_ {false};
    bool strayText_ {false};
    std::size_t runLength_ {0};
};

// expat's callbacks, each doing nothing once the parse has stopped.
template<typename Event> void deliver(void* userData, Event&& event) {
    // userData is the Builder that read set with XML_SetUserData. It has to outlive the parsing
    // calls.
    auto& builder = *static_cast<Builder*>(userData);
    if (builder.stopped())
        return;
    try {
        event(builder);
    } catch (...) {
        // Unwinding through expat's C frames is not safe.
        builder.exception = std::current_exception();
        builder.stop();
    }
}

// The lambdas capture nothing because expat takes plain C function pointers; the builder reaches
// them through userData instead.
void setCallbacks(XML_Parser expat) {
    XML_SetElementHandler(
        expat,
        [](void* userData, XML_Char const* name, XML_Char const**) {
            deliver(userData, [name](Builder& builder) { builder.startElement(name); });
        },
        [](void* userData, XML_Char const* name) {
            deliver(userData, [name](Builder& builder) { builder.endElement(name); });
        });
    // Expat's text is not zero-terminated, so the length has to go with it.
    XML_SetCharacterDataHandler(expat, [](void* userData, XML_Char const* text, int length) {
        deliver(userData, [text, length](Builder& builder) {
            builder.characters(std::string_view(text, std::size_t(length)));
        });
    });
    XML_SetCdataSectionHandler(
        expat,
        [](void* userData) { deliver(userData, [](Builder& builder) { builder.startCDATA(); }); },
        [](void* userData) { deliver(userData, [](Builder& builder) { builder.endCDATA(); }); });
    // Comments and processing instructions carry no data here, but they are markup and so end a
    // run of text. Inside a value they do not split the text gathered so far.
    XML_SetCommentHandler(expat, [](void* userData, XML_Char const*) {
        deliver(userData, [](Builder& builder) { builder.endTextRun(); });
    });
    XML_SetProcessingInstructionHandler(
        expat, [](void* userData, XML_Char const*, XML_Char const*) {
            deliver(userData, [](Builder& builder) { builder.endTextRun(); });
        });
    XML_SetEntityDeclHandler(expat,
        [](void* userData, XML_Char const* name, int, XML_Char const*, int, XML_Char const*,
            XML_Char const*, XML_Char const*, XML_Char const*) {
            deliver(userData, [name](Builder& builder) { builder.entityDeclared(name); });
        });
}

struct ExpatDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

void appendIndent(std::string& out, int depth) {
    out.append(std::size_t(depth), '\t');
}

// Text as element content. False when it holds a character that XML 1.0 cannot
// carry at all.
bool appendEscaped(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Made unsigned so that bytes from 0x80 up do not turn negative and fall under the
        // control-character test below.
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\r':
            // A bare carriage return would read back as a line feed.
            out += "&#13;";
            break;
        case '\t':
        case '\n':
            out += char(c);
            break;
        default:
            // Tab, line feed and carriage return have been dealt with above, so only the control
            // characters that XML 1.0 forbids are left below 0x20. The output then ends partway,
            // and the callers give up on the whole document.
            if (c < 0x20)
                return false;
            // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are not XML characters either.
            if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF
                && (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE)
                return false;
            out += char(c);
        }
    }
    return true;
}

std::string formatReal(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "+infinity" : "-infinity";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::optional<std::string> formatDate(base::Date date) {
    // Fractions of a second are dropped towards the past, also before 1970: -0.5 becomes -1,
    // written as 1969-12-31T23:59:59Z.
    double unix = std::floor(date.seconds + unixEpochToReferenceDate);
    // Years 0 to 9999 keep the four-digit form that every reader takes.
    constexpr double earliest = -62167219200.0; // 0000-01-01
    constexpr double latest = 253402300799.0; // 9999-12-31 23:59:59
    // This must come before the conversion to an integer below, which is undefined for NaN,
    // infinities and values too large for 64 bits.
    if (!std::isfinite(unix) || unix < earliest || unix > latest)
        return std::nullopt;
    auto whole = std::int64_t(unix);
    // Integer division rounds towards zero, so negative times are rounded down by hand to keep
    // secondOfDay between 0 and 86399. For -1 this gives day -(86400 / 86400) = -1 and second -1 +
    // 86400 = 86399.
    std::int64_t days = whole >= 0 ? whole / 86400 : -((-whole + 86399) / 86400);
    std::int64_t secondOfDay = whole - days * 86400;
    std::int64_t year;
    int month, day;
    civilFromDays(days, year, month, day);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02dT%02d:%02d:%02dZ",
        static_cast<long long>(year), month, day, int(secondOfDay / 3600),
        int(secondOfDay / 60 % 60), int(secondOfDay % 60));
    return std::string(buffer);
}

// Writes one value and, by recursion, the values inside it, one tab deeper at each level. When
// write returns false, the reason is in the caller's error string and out holds an unfinished
// document that has to be thrown away.
class Writer {
public:
    explicit Writer(std::string& error)
        : error_(error) { }

    bool write(std::string& out, base::Value const& value, int depth) {
        switch (value.kind()) {
        case base::Value::Kind::Null:
            return fail("null value");
        case base::Value::Kind::Boolean:
            appendIndent(out, depth);
            out += value.boolValue() ? "<true/>\n" : "<false/>\n";
            return true;
        case base::Value::Kind::Integer:
        // Both kinds share one element, as parseInteger chooses between signed and unsigned by
        // magnitude when the number is read back.
        case base::Value::Kind::Unsigned:
            appendIndent(out, depth);
            out += "<integer>" + value.stringValue() + "</integer>\n";
            return true;
        // A decimal number is stored as the nearest real, as the format has no decimals.
        case base::Value::Kind::Real:
        case base::Value::Kind::Decimal:
            appendIndent(out, depth);
            out += "<real>" + formatReal(value.doubleValue()) + "</real>\n";
            return true;
        case base::Value::Kind::String:
            appendIndent(out, depth);
            out += "<string>";
            if (!appendEscaped(out, *value.string()))
                return fail("control character in a string");
            out += "</string>\n";
            return true;
        case base::Value::Kind::Date: {
            auto text = formatDate(*value.date());
            if (!text)
                return fail("date outside the years 0 to 9999");
            appendIndent(out, depth);
            out += "<date>" + *text + "</date>\n";
            return true;
        }
        case base::Value::Kind::Data:
            writeData(out, *value.data(), depth);
            return true;
        case base::Value::Kind::Array: {
            auto const& array = *value.array();
            appendIndent(out, depth);
            if (array.empty()) {
                out += "<array/>\n";
                return true;
            }
            out += "<array>\n";
            for (auto const& element : array) {
                // A failure deep in the tree is passed straight up, so the message set at the
                // fault is not replaced on the way.
                if (!write(out, element, depth + 1))
                    return false;
            }
            appendIndent(out, depth);
            out += "</array>\n";
            return true;
        }
        case base::Value::Kind::Dictionary: {
            auto const& dictionary = *value.dictionary();
            appendIndent(out, depth);
            if (dictionary.empty()) {
                out += "<dict/>\n";
                return true;
            }
            out += "<dict>\n";
            for (auto const& [key, element] : dictionary) {
                appendIndent(out, depth + 1);
                out += "<key>";
                if (!appendEscaped(out, key))
                    return fail("control character in a key");
                out += "</key>\n";
                if (!write(out, element, depth + 1))
                    return false;
            }
            appendIndent(out, depth);
            out += "</dict>\n";
            return true;
        }
        }
        return fail("unknown value kind");
    }

private:
    bool fail(char const* message) {
        error_ = message;
        return false;
    }

    static void writeData(std::string& out, base::Bytes const& bytes, int depth) {
        appendIndent(out, depth);
        out += "<data>\n";
        std::string encoded = Base64::encode(bytes);
        constexpr std::size_t lineLength = 68;
        // Lines hold 68 characters and the last one what remains, as append stops at the end of
        // the string: 136 characters make two full lines, 140 add a third of 4.
        for (std::size_t i = 0; i < encoded.size(); i += lineLength) {
            appendIndent(out, depth);
            out.append(encoded, i, lineLength);
            out += '\n';
        }
        appendIndent(out, depth);
        out += "</data>\n";
    }

    std::string& error_;
};

}

// Looks only at how the bytes begin, so a true result does not promise that read will succeed. The
// names are compared with their case, and as prefixes, so that attributes may follow.
bool XMLPropertyList::looksLikeXML(ByteView bytes) {
    std::string_view text = bytes.text();
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    // UTF-16 with a byte-order mark: '<' as the first character.
    if (text.size() >= 4
        && ((text.starts_with("\xFE\xFF") && text[2] == 0 && text[3] == '<')
            || (text.starts_with("\xFF\xFE") && text[2] == '<' && text[3] == 0)))
        return true;
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    return text.starts_with("<?xml") || text.starts_with("<!DOCTYPE") || text.starts_with("<plist")
        || text.starts_with("<!--") || text.starts_with("<dict") || text.starts_with("<array");
}

// Returns a null value and sets error when the document cannot be read; on success error is left
// as it was. An exception raised while building the value is thrown again from here, after expat
// has returned.
base::Value XMLPropertyList::read(ByteView bytes, std::string& error) {
    std::unique_ptr<XML_ParserStruct, ExpatDeleter> expat(XML_ParserCreate(nullptr));
    if (!expat) {
        error = "XML error " + std::to_string(XMLParserError::OutOfMemory)
            + " (cannot create an XML parser) at line 0";
        return {};
    }
    // Declared after the parser, so it is destroyed first and its plain pointer to the parser
    // stays valid throughout its life.
    Builder builder(expat.get());
    XML_SetUserData(expat.get(), &builder);
    setCallbacks(expat.get());
    expat::protect(expat.get());

    // The document goes whole, in pieces only past the largest length expat takes.
    std::string_view document = bytes.text();
    std::size_t offset = 0;
    XML_Status status = XML_STATUS_OK;
    // The body runs at least once, so an empty document still reaches expat as a final piece of
    // length 0 and is reported as an error by it.
    do {
        std::size_t size = std::min(expat::MemoryFeedSize, document.size() - offset);
        // Expat must be told which piece is the last, or it would go on waiting for more and not
        // report a document that is cut short.
        bool isFinal = offset + size == document.size();
        status = XML_Parse(expat.get(), document.data() + offset, int(size), isFinal);
        offset += size;
    } while (status == XML_STATUS_OK && !builder.stopped() && offset < document.size());
    // No markup follows the last run of text, so the end of the document has to close it.
    if (status == XML_STATUS_OK && !builder.stopped())
        builder.endTextRun();

    if (builder.exception)
        std::rethrow_exception(builder.exception);
    // When the builder stops the parse, expat returns an error status too, with a code that says
    // only that it was aborted. The builder's message therefore has to be looked at first.
    if (!builder.error.empty()) {
        error = builder.error + " at line " + std::to_string(builder.line);
        return {};
    }
    if (status != XML_STATUS_OK) {
        XML_Error code = XML_GetErrorCode(expat.get());
        error = "XML error " + std::to_string(expat::errorCode(code, builder.sawElement)) + " ("
            + XML_ErrorString(code) + ") at line "
            + std::to_string(int(XML_GetCurrentLineNumber(expat.get())));
        return {};
    }
    // Well-formed XML may still hold no value, as an empty <plist/> does.
    if (builder.top.isNull()) {
        error = "no value in the document";
        return {};
    }
    return std::move(builder.top);
}

std::optional<std::string> XMLPropertyList::write(base::Value const& value, std::string& error) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\">\n";
    // Depth 0 puts the top value at the left margin, level with <plist>. On failure the partly
    // filled string is dropped and only error tells what went wrong.
    if (!Writer(error).write(out, value, 0))
        return std::nullopt;
    out += "</plist>\n";
    return out;
}

}
