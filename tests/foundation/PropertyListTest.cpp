/*
 * Checks that property lists survive writing and reading in XML and binary form, that old-style
 * text and string tables can be read, and that damaged input or values a form cannot hold are
 * refused. The round-trip cases run once for each written format, several of them over one
 * dictionary full of edge values. Other cases give the reader hand-made text or bytes, sample
 * files or libplist's output and compare the result with a value built in code. Refusals give a
 * null value, an empty result or false, and many cases capture the log to see that the reason was
 * reported.
 */
#include <foundation/PropertyList.hpp>

#include <foundation/AtomicFile.hpp>
#include <support/BuildPaths.hpp>
#include <support/LogCapture.hpp>
#include <support/PeakMemory.hpp>
#include <support/TempDir.hpp>

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using base::Value;
using foundation::PropertyList;
using Format = foundation::PropertyList::Format;

namespace {

std::string dataPath(std::string const& name) {
    return std::string(build_paths::testData()) + "/storage/" + name;
}

// Copies by length and not up to a zero byte, so text holding any byte value arrives whole.
base::Bytes bytesOf(std::string_view text) {
    return base::Bytes(text.begin(), text.end());
}

// One value of every kind, with the edges of each that a writer can get wrong.
base::Ref<base::Dictionary> everyKind(bool wholeSecondDates) {
    // The multiplier is odd, so the byte values wrap round through all 256 before they repeat:
    // index 36 gives 252 and index 37 gives 3.
    base::Bytes blob;
    for (int i = 0; i < 1000; ++i)
        blob.push_back(std::uint8_t(i * 7));
    // "zeta" goes in before "alpha", so sorted keys would show up inside nested dictionaries as
    // well as at the top.
    auto nested = base::Dictionary::create();
    nested->setObject("zeta", 1);
    nested->setObject(
        "alpha", base::Array::create({Value(true), Value("x"), Value(base::Array::create())}));
    nested->setObject("empty", base::Dictionary::create());
    auto list = base::Array::create({Value(1), Value("two"), Value(3.5), Value(nested)});
    auto root = base::Dictionary::create();
    // Keys in an order that sorting would change.
    root->setObject("yes", true);
    root->setObject("no", false);
    root->setObject("zero", 0);
    // The binary form stores integers in 1, 2, 4 or 8 bytes. 255 is the last to fit in one, 256
    // needs two, 65536 needs four and 2^40 needs eight.
    root->setObject("byte", 255);
    root->setObject("short", 256);
    root->setObject("word", 65536);
    root->setObject("long", std::int64_t(1) << 40);
    root->setObject("minusOne", -1);
    root->setObject("int64Max", std::numeric_limits<std::int64_t>::max());
    root->setObject("int64Min", std::numeric_limits<std::int64_t>::min());
    // This value and 2^63 lie above the signed maximum. Read as signed 64-bit numbers they would
    // turn negative, so they have to come back as unsigned.
    root->setObject("uint64Max", std::numeric_limits<std::uint64_t>::max());
    root->setObject("justPastInt64", std::uint64_t(1) << 63);
    root->setObject("half", 0.5);
    root->setObject("tenth", 0.1);
    root->setObject("huge", -1e300);
    root->setObject("empty", "");
    root->setObject("ascii", "plain text");
    // The last character lies above U+FFFF and takes two UTF-16 units in the binary form, so a
    // writer that counts characters instead of units would store the wrong length.
    root->setObject("unicode", "caf\u00e9 \u2603 \U0001F419");
    // XML needs the markup characters escaped, and an XML parser turns a bare carriage return into
    // a line feed, so that one must be written as a character reference to survive.
    root->setObject("markup", "a < b && c > d\r\n\tend");
    // Data without bytes must remain data and not turn into a null or an empty string.
    root->setObject("noData", base::Bytes());
    root->setObject("blob", blob);
    // The XML form keeps whole seconds, so a quarter second would make the comparison fail there.
    // The fraction .25 is exact in binary, which allows comparing for equality.
    root->setObject("date", base::Date {wholeSecondDates ? 298297845.0 : 298297845.25});
    // Dates count seconds from the start of 2001, so this one, the start of 1970, is negative.
    root->setObject("oldDate", base::Date {-978307200.0});
    root->setObject("list", list);
    root->setObject("emptyList", base::Array::create());
    // Keys need the same escaping as string values, and this one also holds a character outside
    // ASCII.
    root->setObject("k\u00e9y with spaces & <markup>", "value");
    return root;
}

class RoundTrip : public testing::TestWithParam<Format> { };

// Gives the instantiated cases readable suffixes. Anything but XML is called "Binary", which fits
// because the suite is instantiated with just those two formats.
std::string formatName(testing::TestParamInfo<Format> const& info) {
    return info.param == Format::XML ? "XML" : "Binary";
}

// A node tree of libplist, freed at the end of the scope.
struct PlistNode {
    plist_t node {nullptr};
    // Hold only the root here: freeing it frees the nodes inside it, so those fetched from a
    // dictionary or array must not be freed on their own.
    ~PlistNode() {
        if (node)
            plist_free(node);
    }
};

// libplist hands out a copy that the caller must free. If the node is not a string, text stays
// null and the result is empty; free accepts null.
std::string plistString(plist_t node) {
    char* text = nullptr;
    plist_get_string_val(node, &text);
    std::string result = text ? text : "";
    std::free(text);
    return result;
}

}

TEST_P(RoundTrip, KeepsEveryValueKindAndTheKeyOrder) {
    Format format = GetParam();
    auto original = everyKind(format == Format::XML);
    auto bytes = PropertyList::dataWithPropertyList(original, format);
    ASSERT_TRUE(bytes);
    // Starts as a format that neither writer produces, so the comparison below proves that the
    // reader filled it in.
    Format found = Format::OpenStep;
    auto back = PropertyList::propertyListWithData(*bytes, &found);
    EXPECT_EQ(found, format);
    ASSERT_TRUE(back.isDictionary());
    EXPECT_EQ(back, Value(original));
    // The keys are compared as a list, which makes their order count.
    EXPECT_EQ(back.dictionary()->keys(), original->keys());

    // The kinds are checked on their own, so that true read back as the number 1, or a whole real
    // read back as an integer, does not slip through.
    auto const& d = *back.dictionary();
    EXPECT_EQ(d["yes"].kind(), Value::Kind::Boolean);
    EXPECT_EQ(d["no"].kind(), Value::Kind::Boolean);
    EXPECT_EQ(d["zero"].kind(), Value::Kind::Integer);
    EXPECT_EQ(d["int64Min"].longLongValue(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(d["minusOne"].kind(), Value::Kind::Integer);
    EXPECT_EQ(d["uint64Max"].kind(), Value::Kind::Unsigned);
    EXPECT_EQ(d["uint64Max"].unsignedLongLongValue(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(d["justPastInt64"].unsignedLongLongValue(), std::uint64_t(1) << 63);
    EXPECT_EQ(d["half"].kind(), Value::Kind::Real);
    EXPECT_EQ(d["tenth"].doubleValue(), 0.1);
    EXPECT_EQ(*d["markup"].string(), "a < b && c > d\r\n\tend");
    EXPECT_EQ(d["date"].kind(), Value::Kind::Date);
    EXPECT_EQ(d["noData"].kind(), Value::Kind::Data);
}

TEST_P(RoundTrip, WritesAndReadsFiles) {
    test::TempDir dir;
    auto path = (dir / "file.plist").string();
    // Dates with whole seconds let the same dictionary pass in both formats.
    auto original = everyKind(true);
    ASSERT_TRUE(
        PropertyList::writeToFile(original, path, PropertyList::Atomically::Yes, GetParam()));
    EXPECT_EQ(Value(PropertyList::dictionaryWithContentsOfFile(path)), Value(original));
    // Writes a far shorter list over the same path without the atomic option. If the old contents
    // were not cut off, the file would hold remains of the larger list.
    ASSERT_TRUE(PropertyList::writeToFile(
        base::Array::create({Value(1)}), path, PropertyList::Atomically::No, GetParam()));
    EXPECT_EQ(PropertyList::arrayWithContentsOfFile(path)->size(), 1u);
}

TEST_P(RoundTrip, KeepsRealsThatNeedEveryDigitAndTheSpecialOnes) {
    // One third needs all its digits, 1e-310 is below the smallest normal double, and the largest
    // double becomes infinity if its text is rounded up.
    std::vector<double> const reals
        = {0.0, -0.0, 1.0 / 3.0, 1e-310, 6.02214076e23, std::numeric_limits<double>::max(),
            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (double real : reals) {
        auto bytes
            = PropertyList::dataWithPropertyList(base::Array::create({Value(real)}), GetParam());
        ASSERT_TRUE(bytes);
        auto back = PropertyList::propertyListWithData(*bytes);
        ASSERT_TRUE(back.isArray()) << real;
        EXPECT_EQ(back.array()->at(0).doubleValue(), real);
        // Zero and minus zero compare equal, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(back.array()->at(0).doubleValue()), std::signbit(real));
    }
    // NaN is tested apart from the list above because it does not equal even itself.
    auto bytes = PropertyList::dataWithPropertyList(
        base::Array::create({Value(std::numeric_limits<double>::quiet_NaN())}), GetParam());
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(
        std::isnan(PropertyList::propertyListWithData(*bytes).array()->at(0).doubleValue()));
}

TEST_P(RoundTrip, KeepsLongStringsAndManyEntries) {
    auto root = base::Dictionary::create();
    std::string longText(100000, 'q');
    longText += "\u00e9";
    // Even numbers add integers and odd ones add strings of that many letters, so lengths run up
    // to 2999. With more than 256 objects the binary form needs references wider than one byte,
    // and the long string's length does not fit in two bytes. Its final accented letter also makes
    // the whole string non-ASCII.
    for (int i = 0; i < 3000; ++i)
        root->setObject("key" + std::to_string(i),
            i % 2 ? Value(longText.substr(0, std::size_t(i))) : Value(i));
    root->setObject("long", longText);
    auto bytes = PropertyList::dataWithPropertyList(root, GetParam());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(PropertyList::propertyListWithData(*bytes), Value(root));
}

INSTANTIATE_TEST_SUITE_P(
    PropertyList, RoundTrip, testing::Values(Format::XML, Format::Binary), formatName);

// XML rounds down and not towards zero: 298297845.75 loses its fraction, and half a second before
// the reference date becomes -1.0, not 0.
TEST(PropertyList, BinaryKeepsTheFractionOfADateAndXMLTheWholeSecond) {
    auto array = base::Array::create({Value(base::Date {298297845.75}), Value(base::Date {-0.5})});
    auto binary = PropertyList::propertyListWithData(
        *PropertyList::dataWithPropertyList(array, Format::Binary));
    EXPECT_EQ(binary, Value(array));
    auto xml = PropertyList::propertyListWithData(
        *PropertyList::dataWithPropertyList(array, Format::XML));
    EXPECT_EQ(xml.array()->at(0), Value(base::Date {298297845.0}));
    EXPECT_EQ(xml.array()->at(1), Value(base::Date {-1.0}));
}

// The whole text is compared byte for byte, so indentation, the short form of an empty array and
// the insertion order of the keys are all fixed. Date 0 is the start of 2001.
TEST(PropertyList, WritesXMLInTheUsualLayout) {
    auto root = base::Dictionary::create();
    root->setObject("name", "Bo & <Co>");
    root->setObject("list", base::Array::create());
    root->setObject("when", base::Date {0});
    root->setObject("n", -3);
    auto bytes = PropertyList::dataWithPropertyList(root, Format::XML);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n"
        "<dict>\n"
        "\t<key>name</key>\n"
        "\t<string>Bo &amp; &lt;Co&gt;</string>\n"
        "\t<key>list</key>\n"
        "\t<array/>\n"
        "\t<key>when</key>\n"
        "\t<date>2001-01-01T00:00:00Z</date>\n"
        "\t<key>n</key>\n"
        "\t<integer>-3</integer>\n"
        "</dict>\n"
        "</plist>\n");
}

// Files written by another implementation (Python's plistlib).
TEST(PropertyList, ReadsFilesWrittenElsewhere) {
    // Both files hold the same content, so one set of expectations covers the two readers.
    for (auto name : {"sample-binary.plist", "sample-xml.plist"}) {
        SCOPED_TRACE(name);
        auto dictionary = PropertyList::dictionaryWithContentsOfFile(dataPath(name));
        // The checks below dereference the dictionary, so a file that cannot be read has to end
        // the case here.
        ASSERT_TRUE(dictionary);
        auto const& d = *dictionary;
        EXPECT_EQ(d.keys(),
            (std::vector<std::string> {"name", "count", "negative", "big", "ratio", "enabled",
                "disabled", "when", "blob", "accented", "list", "nested"}));
        EXPECT_EQ(d["name"], Value("Quillaby"));
        EXPECT_EQ(d["count"], Value(42));
        EXPECT_EQ(d["negative"], Value(-7));
        EXPECT_EQ(d["big"].kind(), Value::Kind::Unsigned);
        EXPECT_EQ(d["big"].unsignedLongLongValue(), std::numeric_limits<std::uint64_t>::max());
        EXPECT_EQ(d["ratio"], Value(0.25));
        EXPECT_EQ(d["enabled"], Value(true));
        EXPECT_EQ(d["disabled"], Value(false));
        // 2010-06-15 12:30:45 UTC.
        EXPECT_EQ(d["when"], Value(base::Date {298297845.0}));
        ASSERT_TRUE(d["blob"].data());
        EXPECT_EQ(d["blob"].data()->size(), 20u);
        // Byte 19 is the last of the twenty and has its own index as its value.
        EXPECT_EQ(d["blob"].data()->at(19), 19);
        EXPECT_EQ(d["accented"], Value("caf\u00e9 \u2603 \U0001F419"));
        EXPECT_EQ(d["list"].array()->at(2).array()->at(0), Value(3.5));
        EXPECT_EQ(d["nested"].dictionary()->keys(), (std::vector<std::string> {"z", "a"}));
    }
}

TEST(PropertyList, LibplistReadsWhatWeWrite) {
    auto root = base::Dictionary::create();
    root->setObject("text", "caf\u00e9 \u2603 \U0001F419");
    root->setObject("number", 1234567);
    root->setObject("flag", true);
    root->setObject("list", base::Array::create({Value(0.5), Value(base::Bytes {1, 2, 3})}));
    for (auto format : {Format::Binary, Format::XML}) {
        auto bytes = PropertyList::dataWithPropertyList(root, format);
        ASSERT_TRUE(bytes);
        // Declared inside the loop, so the tree of one format is freed before the next is parsed.
        PlistNode parsed;
        if (format == Format::Binary)
            plist_from_bin(reinterpret_cast<char const*>(bytes->data()),
                std::uint32_t(bytes->size()), &parsed.node);
        else
            plist_from_xml(reinterpret_cast<char const*>(bytes->data()),
                std::uint32_t(bytes->size()), &parsed.node);
        // Stops the case if libplist rejects the bytes, since the lookups below need a tree.
        ASSERT_NE(parsed.node, nullptr);
        EXPECT_EQ(
            plistString(plist_dict_get_item(parsed.node, "text")), "caf\u00e9 \u2603 \U0001F419");
        std::uint64_t number = 0;
        plist_get_uint_val(plist_dict_get_item(parsed.node, "number"), &number);
        EXPECT_EQ(number, 1234567u);
        std::uint8_t flag = 0;
        plist_get_bool_val(plist_dict_get_item(parsed.node, "flag"), &flag);
        EXPECT_EQ(flag, 1);
        plist_t list = plist_dict_get_item(parsed.node, "list");
        ASSERT_EQ(plist_array_get_size(list), 2u);
        double real = 0;
        plist_get_real_val(plist_array_get_item(list, 0), &real);
        EXPECT_EQ(real, 0.5);
    }
}

TEST(PropertyList, ReadsWhatLibplistWrites) {
    PlistNode root;
    root.node = plist_new_dict();
    plist_dict_set_item(root.node, "text", plist_new_string("h\u00e9llo"));
    // This constructor takes an unsigned number, so -5 goes in as the same 64 bits,
    // 18446744073709551611. Our reader has to give back -5 from both forms.
    plist_dict_set_item(root.node, "negative", plist_new_uint(std::uint64_t(-5)));
    plist_t list = plist_new_array();
    plist_array_append_item(list, plist_new_real(2.5));
    plist_array_append_item(list, plist_new_bool(0));
    // The list now belongs to the dictionary, which is why freeing the root is enough.
    plist_dict_set_item(root.node, "list", list);
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root.node, &bytes, &length);
    // The bytes are copied before libplist's buffer is freed, and the same pointer and length are
    // then used again for the XML form.
    auto binary = PropertyList::propertyListWithData(base::Bytes(bytes, bytes + length));
    std::free(bytes);
    plist_to_xml(root.node, &bytes, &length);
    auto xml = PropertyList::propertyListWithData(base::Bytes(bytes, bytes + length));
    std::free(bytes);
    for (auto const& value : {binary, xml}) {
        ASSERT_TRUE(value.isDictionary());
        EXPECT_EQ(value.dictionary()->objectForKey("text"), Value("h\u00e9llo"));
        EXPECT_EQ(value.dictionary()->objectForKey("negative"), Value(-5));
        EXPECT_EQ(value.dictionary()->objectForKey("list"),
            Value(base::Array::create({Value(2.5), Value(false)})));
    }
}

// The typed readers refuse a list whose top value is of the other kind, even though the file
// itself is valid.
TEST(PropertyList, TellsADictionaryFileFromAnArrayFile) {
    EXPECT_FALSE(PropertyList::dictionaryWithContentsOfFile(dataPath("array.plist")));
    auto array = PropertyList::arrayWithContentsOfFile(dataPath("array.plist"));
    ASSERT_TRUE(array);
    EXPECT_EQ(Value(array), Value(base::Array::create({Value("a"), Value("b")})));
    EXPECT_FALSE(PropertyList::arrayWithContentsOfFile(dataPath("sample-xml.plist")));
}

// A file that is not there is an ordinary outcome and stays quiet, unlike a damaged or empty one,
// which is logged.
TEST(PropertyList, MissingFileGivesNothingWithoutALogLine) {
    test::LogCapture log;
    EXPECT_FALSE(PropertyList::dictionaryWithContentsOfFile(dataPath("no-such.plist")));
    EXPECT_TRUE(PropertyList::propertyListWithContentsOfFile(dataPath("no-such.plist")).isNull());
    EXPECT_TRUE(log.lines().empty());
}

TEST(PropertyList, RefusesMalformedAndTruncatedFilesWithALogLine) {
    for (auto name : {"malformed-xml.plist", "truncated-xml.plist", "truncated-binary.plist"}) {
        SCOPED_TRACE(name);
        // A fresh capture for each file, so a message about an earlier one cannot satisfy the
        // check for this one's name.
        test::LogCapture log;
        EXPECT_FALSE(PropertyList::dictionaryWithContentsOfFile(dataPath(name)));
        EXPECT_TRUE(log.contains("cannot read"));
        EXPECT_TRUE(log.contains(name));
    }
    test::TempDir dir;
    auto empty = (dir / "empty.plist").string();
    // An empty file exists but holds no list, so it is reported with a message of its own.
    ASSERT_TRUE(foundation::AtomicFile::write(empty, base::Bytes()));
    test::LogCapture log;
    EXPECT_TRUE(PropertyList::propertyListWithContentsOfFile(empty).isNull());
    EXPECT_TRUE(log.contains("no data"));
}

TEST(PropertyList, RefusesEveryShortenedBinaryFile) {
    // A binary list ends with a 32-byte trailer that says where the objects are, so a shortened
    // file has other bytes, or too few, in its place. The loop tries all lengths from 0 to one
    // byte short of the whole.
    auto bytes = *PropertyList::dataWithPropertyList(everyKind(false), Format::Binary);
    test::LogCapture log;
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        auto value = PropertyList::propertyListWithData(
            base::Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(length)));
        // The first five bytes alone ("bplis") read as an old-style bare word.
        EXPECT_TRUE(length < 6 ? !value.isDictionary() : value.isNull()) << length;
    }
}

TEST(PropertyList, RefusesEveryXMLFileCutBeforeItsEnd) {
    auto bytes = *PropertyList::dataWithPropertyList(everyKind(true), Format::XML);
    std::string text(bytes.begin(), bytes.end());
    // Cuts are made up to the closing tag, in steps of seven bytes to keep the number of parses
    // down. The check asks that no dictionary comes back, since a partly filled one would look
    // like a complete file.
    auto end = text.rfind("</plist>");
    test::LogCapture log;
    for (std::size_t length = 0; length < end; length += 7) {
        auto value = PropertyList::propertyListWithData(bytesOf(text.substr(0, length)));
        EXPECT_FALSE(value.isDictionary()) << length;
    }
}

TEST(PropertyList, SurvivesEveryByteOfABinaryFileChanged) {
    auto original = *PropertyList::dataWithPropertyList(everyKind(false), Format::Binary);
    test::LogCapture log;
    for (std::size_t i = 0; i < original.size(); ++i) {
        for (std::uint8_t flip : {0x01, 0x80, 0xFF}) {
            // Works on a new copy, so just one byte differs from the original. An array marker
            // 0xA3, for instance, becomes 0xA2, 0x23 and 0x5C in turn, which are a shorter array,
            // a real and a string. Some changes still leave a readable list, so the result itself
            // is not checked.
            auto bytes = original;
            bytes[i] ^= flip;
            // Whatever comes back, reading must neither crash nor run away.
            PropertyList::propertyListWithData(bytes);
        }
    }
}

TEST(PropertyList, RefusesMalformedXML) {
    // Head and tail form a complete envelope, so a refusal comes from the body placed between
    // them.
    std::string const head = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    std::string const tail = "</plist>";
    // Wraps the text in another array on each pass, which makes 600 levels of properly closed
    // elements. Their depth is the one thing to refuse.
    std::string deepArrays;
    for (int i = 0; i < 600; ++i)
        deepArrays = "<array>" + deepArrays + "</array>";
    struct Case {
        char const* name;
        std::string body;
    };
    // The number cases sit one step outside the range: 18446744073709551616 is 2^64, and
    // -9223372036854775809 is one below the signed minimum. 2011 was not a leap year, so its 29
    // February does not exist.
    std::vector<Case> const cases = {
        {"unknown element", "<dict><key>a</key><thing/></dict>"},
        {"key without value", "<dict><key>a</key></dict>"},
        {"value without key", "<dict><string>a</string></dict>"},
        {"two keys", "<dict><key>a</key><key>b</key><true/></dict>"},
        {"key in array", "<array><key>a</key></array>"},
        {"two top values", "<string>a</string><string>b</string>"},
        {"no value", ""},
        {"bad integer", "<integer>12abc</integer>"},
        {"empty integer", "<integer></integer>"},
        {"integer too large", "<integer>18446744073709551616</integer>"},
        {"integer too small", "<integer>-9223372036854775809</integer>"},
        {"bad real", "<real>1.5.5</real>"},
        {"bad date", "<date>2010-13-01T00:00:00Z</date>"},
        {"bad day", "<date>2011-02-29T00:00:00Z</date>"},
        {"bad data", "<data>!!!!</data>"},
        {"text outside values", "<array>loose</array>"},
        {"element inside text", "<string>a<b/></string>"},
        {"text in true", "<true>yes</true>"},
        {"unclosed", "<array><string>a</string>"},
        {"nested too deeply", deepArrays},
    };
    test::LogCapture log;
    for (auto const& c : cases) {
        // Cleared for each case, so the message checked below was logged for this body.
        log.clear();
        EXPECT_TRUE(PropertyList::propertyListWithData(bytesOf(head + c.body + tail)).isNull())
            << c.name;
        EXPECT_TRUE(log.contains("cannot read XML property list")) << c.name;
    }
}

TEST(PropertyList, ReadsXMLNumbersDatesAndTextAsOtherWritersWriteThem) {
    auto value
        = PropertyList::propertyListWithData(bytesOf("<plist><array>"
                                                     "<integer> 0x1F </integer>"
                                                     "<integer>-9223372036854775808</integer>"
                                                     "<real>+infinity</real>"
                                                     "<real>-INF</real>"
                                                     "<real>1e999</real>"
                                                     "<real>2</real>"
                                                     "<date>2001-01-01T00:00:01.5Z</date>"
                                                     "<string><![CDATA[<raw> & text]]></string>"
                                                     "<string>&#x263A;&lt;</string>"
                                                     "<data>AQID\n BA==</data>"
                                                     "<!-- a comment -->"
                                                     "</array></plist>"));
    ASSERT_TRUE(value.isArray());
    // Hexadecimal with spaces around it reads as 31, and a real too large for a double becomes
    // infinity instead of being refused. Fractions of a second are read even though our writer
    // leaves them out. The base64 text may be broken across lines: "AQID" gives 1, 2, 3 and "BA=="
    // gives 4. The comment adds no element.
    auto const& a = *value.array();
    EXPECT_EQ(a[0], Value(31));
    EXPECT_EQ(a[1].longLongValue(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(a[2].doubleValue(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(a[3].doubleValue(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(a[4].doubleValue(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(a[5].kind(), Value::Kind::Real);
    EXPECT_EQ(a[6], Value(base::Date {1.5}));
    EXPECT_EQ(a[7], Value("<raw> & text"));
    EXPECT_EQ(a[8], Value("\u263A<"));
    EXPECT_EQ(a[9], Value(base::Bytes {1, 2, 3, 4}));
}

// A dictionary's keys as the document has them, whatever repeats: a key set twice keeps its
// first place with the later value, as setting them one by one does; the empty key and
// long keys read as any other.
TEST(PropertyList, ReadsXMLDictionaryKeysAsWrittenWhateverRepeats) {
    std::string const longKey(70, 'k');
    struct Case {
        char const* what;
        std::string dictionary;
        std::vector<std::pair<std::string, Value>> entries;
    } const cases[] = {
        {"a key set twice",
            "<key>a</key><integer>1</integer><key>b</key><integer>2</integer>"
            "<key>a</key><integer>3</integer>",
            {{"a", Value(3)}, {"b", Value(2)}}},
        {"the empty key and a long one",
            "<key></key><string>e</string><key>" + longKey + "</key><true/>",
            {{"", Value("e")}, {longKey, Value(true)}}},
        {"a nested dictionary with the outer one's key",
            "<key>x</key><dict><key>x</key><integer>1</integer></dict><key>y</key><integer>2</"
            "integer>",
            {{"x", Value(base::Dictionary::create({{base::DictionaryKey("x"), Value(1)}}))},
                {"y", Value(2)}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto value = PropertyList::propertyListWithData(
            bytesOf("<plist><dict>" + c.dictionary + "</dict></plist>"));
        ASSERT_TRUE(value.isDictionary());
        auto const& entries = value.dictionary()->entries();
        // The loop indexes both lists by position, so their lengths must agree first. Comparing by
        // position also checks the order in which the keys were written.
        ASSERT_EQ(entries.size(), c.entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].first.str(), c.entries[i].first);
            EXPECT_EQ(entries[i].second, c.entries[i].second);
        }
    }

    // Many dictionaries sharing a hundred keys, more than the reader keeps recent ones of:
    // every key and value where it was written.
    std::string document = "<plist><array>";
    // 37 and 100 share no factor, so each dictionary uses all hundred keys once, in an order
    // shifted by its number. Dictionary 1 at position 2 writes key 75 (2 * 37 + 1) with the value
    // 1002, and no two values in the document are equal.
    for (int d = 0; d < 50; ++d) {
        document += "<dict>";
        for (int k = 0; k < 100; ++k)
            document += "<key>key" + std::to_string((k * 37 + d) % 100) + "</key><integer>"
                + std::to_string(d * 1000 + k) + "</integer>";
        document += "</dict>";
    }
    document += "</array></plist>";
    auto value = PropertyList::propertyListWithData(bytesOf(document));
    ASSERT_TRUE(value.isArray());
    ASSERT_EQ(value.array()->size(), 50u);
    // Works out the same key and number again from both positions, so a key taken from a
    // neighbouring dictionary or place would not match.
    for (int d = 0; d < 50; ++d) {
        auto const& entries = (*value.array())[std::size_t(d)].dictionary()->entries();
        ASSERT_EQ(entries.size(), 100u);
        for (int k = 0; k < 100; ++k) {
            auto const& [key, number] = entries[std::size_t(k)];
            EXPECT_EQ(key.str(), "key" + std::to_string((k * 37 + d) % 100));
            EXPECT_EQ(number, Value(d * 1000 + k));
        }
    }
}

TEST(PropertyList, RefusesXMLListsThatDeclareEntities) {
    struct Case {
        char const* what;
        char const* subset;
        bool read;
    };
    // The body never uses the entities: declaring one is enough for the list to be refused. A
    // document type that declares only an element is still read.
    Case const cases[] = {
        {"an internal entity", "<!ENTITY name \"Quillaby\">", false},
        {"an external entity", "<!ENTITY name SYSTEM \"file:///etc/passwd\">", false},
        {"a parameter entity", "<!ENTITY % name \"x\">", false},
        {"only an element declaration", "<!ELEMENT plist ANY>", true},
    };
    for (auto const& c : cases) {
        std::string list = std::string("<?xml version=\"1.0\"?><!DOCTYPE plist [") + c.subset
            + "]><plist><string>text</string></plist>";
        test::LogCapture log;
        auto value = PropertyList::propertyListWithData(bytesOf(list));
        // A refused list gives a null value, and the log must mention the declaration in exactly
        // those cases.
        EXPECT_EQ(value, c.read ? Value("text") : Value()) << c.what;
        EXPECT_EQ(log.contains("declared"), !c.read) << c.what;
    }
}

TEST(PropertyList, RefusesEntityExpansionInXML) {
    std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a "
                       "\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
    char previous = 'a';
    // Each of the ten entities b to k stands for ten copies of the one before it, so the single
    // &k; in the body would expand to 10^10 copies of the first text. The list has to be refused
    // without building that.
    for (char name = 'b'; name <= 'k'; ++name) {
        bomb += std::string("<!ENTITY ") + name + " \"";
        for (int i = 0; i < 10; ++i)
            bomb += std::string("&") + previous + ";";
        bomb += "\">";
        previous = name;
    }
    bomb += "]><plist><string>&k;</string></plist>";
    test::LogCapture log;
    EXPECT_TRUE(PropertyList::propertyListWithData(bytesOf(bomb)).isNull());
}

namespace {

// A binary list built by hand: objects given as their bytes, references one byte wide.
base::Bytes binaryList(std::vector<base::Bytes> const& objects, std::uint64_t top = 0,
    std::uint8_t offsetWidth = 1, std::uint8_t referenceWidth = 1) {
    // The header takes eight bytes, so the first object lies at offset 8.
    base::Bytes out = bytesOf("bplist00");
    std::vector<std::uint64_t> offsets;
    for (auto const& object : objects) {
        offsets.push_back(out.size());
        out.insert(out.end(), object.begin(), object.end());
    }
    std::uint64_t table = out.size();
    for (auto offset : offsets) {
        // Offsets are written with the high byte first. Widths above eight are filled with zeros,
        // since shifting a 64-bit number by 64 or more is undefined. An offset too large for the
        // width loses its high bytes, so callers with many objects must pass a wider one.
        for (int i = offsetWidth - 1; i >= 0; --i)
            out.push_back(i < 8 ? std::uint8_t(offset >> (8 * i)) : 0);
    }
    // The trailer is 32 bytes: six zeros, the two widths, then the object count, the index of the
    // top object and the position of the offset table, in eight bytes each.
    out.insert(out.end(), 6, 0);
    out.push_back(offsetWidth);
    out.push_back(referenceWidth);
    for (auto field : {std::uint64_t(objects.size()), top, table}) {
        for (int i = 7; i >= 0; --i)
            out.push_back(std::uint8_t(field >> (8 * i)));
    }
    return out;
}

}

// In a marker the high half gives the kind and the low half a count or size. 0xA3 is an array of
// three references, 0x52 a string of two bytes, 0x10 a one-byte integer, 0xD1 a dictionary of one
// pair with its key reference first, and 0x09 is true. Object 1, "ab", serves both as an array
// item and as a key.
TEST(PropertyList, ReadsAHandBuiltBinaryList) {
    // ["ab", 5, {"ab": true}] with the string shared.
    auto bytes = binaryList({{0xA3, 1, 2, 3}, {0x52, 'a', 'b'}, {0x10, 5}, {0xD1, 1, 4}, {0x09}});
    EXPECT_EQ(PropertyList::propertyListWithData(bytes),
        Value(base::Array::create(
            {Value("ab"), Value(5), Value(base::Dictionary::create({{"ab", Value(true)}}))})));
}

TEST(PropertyList, AsciiMarkedStringsHoldingUtf8ReadAsUtf8AndOtherBytesAsLatin1) {
    struct Case {
        char const* what;
        base::Bytes bytes;
        char const* expected;
    };
    // If all the bytes form valid UTF-8 they are read as such; otherwise each byte becomes the
    // Latin-1 character of the same number. The sequence E2 80 99 gives one apostrophe, while an
    // E2 with nothing after it gives U+00E2. The low half of the marker counts bytes, not
    // characters: 0x5C announces twelve.
    Case const cases[] = {
        // "90’s Music", written by a tool that marks UTF-8 as ASCII.
        {"UTF-8 apostrophe", {0x5C, '9', '0', 0xE2, 0x80, 0x99, 's', ' ', 'M', 'u', 's', 'i', 'c'},
            "90\u2019s Music"},
        {"UTF-8 copyright", {0x57, 0xC2, 0xA9, ' ', '2', '0', '0', '7'}, "\u00A9 2007"},
        {"Latin-1 e acute", {0x54, 'c', 'a', 'f', 0xE9}, "caf\u00E9"},
        {"a lone continuation byte", {0x52, 'a', 0x99}, "a\u0099"},
        {"a cut sequence", {0x52, 'a', 0xE2}, "a\u00E2"},
        {"plain ASCII", {0x52, 'o', 'k'}, "ok"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(PropertyList::propertyListWithData(binaryList({c.bytes})), Value(c.expected))
            << c.what;
    }
}

TEST(PropertyList, RefusesHostileBinaryLists) {
    struct Case {
        char const* name;
        base::Bytes bytes;
    };
    // A reference to object 0 inside object 0 makes a cycle. The low half F moves a length into an
    // integer that follows; here it is the largest signed 64-bit number, so adding it to a
    // position could overflow. Integer sizes are powers of two: 0x14 means 16 bytes, holding 2^64
    // here, and 0x15 means 32.
    std::vector<Case> cases = {
        {"array holding itself", binaryList({{0xA1, 0}})},
        {"cycle through two arrays", binaryList({{0xA1, 1}, {0xA1, 0}})},
        {"reference out of range", binaryList({{0xA1, 9}})},
        {"top out of range", binaryList({{0x09}}, 3)},
        {"length past the end",
            binaryList({{0x5F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}})},
        {"count past the end", binaryList({{0xAF, 0x12, 0xFF, 0xFF, 0xFF, 0xFF}})},
        {"zero reference width", binaryList({{0x09}}, 0, 1, 0)},
        {"nine-byte offsets", binaryList({{0x09}}, 0, 9, 1)},
        {"key that is not a string", binaryList({{0xD1, 1, 1}, {0x10, 1}})},
        {"unknown marker", binaryList({{0x70}})},
        {"integer wider than 128 bits",
            binaryList({{0x15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                0, 0, 0, 0, 0, 0, 0, 0, 1}})},
        {"integer past 64 bits",
            binaryList({{0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}})},
        {"only a header", bytesOf("bplist00")},
        {"other version", bytesOf("bplist15 and more bytes than the trailer needs to have..")},
    };
    // Deep nesting: each array holds the next.
    std::vector<base::Bytes> deep;
    // The references are two bytes wide to number 20000 objects: index 299 points to 300, written
    // as 01 2C. The objects take some 60000 bytes, which one-byte offsets could not reach, hence
    // the wider ones passed below.
    for (int i = 0; i < 20000; ++i)
        deep.push_back(i + 1 < 20000
                ? base::Bytes {0xA1, std::uint8_t((i + 1) >> 8), std::uint8_t(i + 1)}
                : base::Bytes {0xA0});
    cases.push_back({"nested too deeply", binaryList(deep, 0, 4, 2)});
    // Shared containers: sixty levels of arrays that hold the level below twice would
    // expand to 2^60 values.
    std::vector<base::Bytes> bomb;
    // Fifty-nine arrays of three bytes and one final true take under 200 bytes, so one-byte
    // offsets and references are enough. There is no cycle here, so finding cycles alone would not
    // stop the expansion.
    for (int i = 0; i < 60; ++i)
        bomb.push_back(i + 1 < 60 ? base::Bytes {0xA2, std::uint8_t(i + 1), std::uint8_t(i + 1)}
                                  : base::Bytes {0x09});
    cases.push_back({"expanding shared containers", binaryList(bomb)});

    test::LogCapture log;
    for (auto const& c : cases) {
        log.clear();
        EXPECT_TRUE(PropertyList::propertyListWithData(c.bytes).isNull()) << c.name;
        EXPECT_TRUE(log.contains("cannot read binary property list")) << c.name;
        // The work of the refusal, counted in the memory it took at its worst: a reader that
        // followed the references would build values until memory ran out.
        auto const growth = test::peakMemoryGrowth(
            [&] { return PropertyList::propertyListWithData(c.bytes).isNull(); });
        // The growth is dereferenced next, so a failed measurement ends the case.
        ASSERT_TRUE(growth) << c.name;
        // The limit is 16 MiB and is left out under a sanitizer's allocator. The list is still
        // read a second time there, so the refusal runs in either build.
        if (!test::sanitizedAllocator) {
            EXPECT_LT(*growth, std::size_t(16) << 20) << c.name;
        }
    }
}

TEST(PropertyList, RefusesToWriteWhatTheFormCannotHold) {
    auto withNull = base::Array::create({Value(1), Value()});
    auto cyclic = base::Array::create();
    // The array now refers to itself. A writer that follows its items without keeping track of
    // open collections would never finish.
    cyclic->add(cyclic);
    auto badText = base::Array::create({Value(std::string("\xFF\xFE"))});
    auto control = base::Array::create({Value("bell\a")});
    auto farDate = base::Array::create({Value(base::Date {1e15})});
    struct Case {
        char const* name;
        Value value;
        bool binary;
        bool xml;
    };
    // The two flags give the expected answer for each form. XML 1.0 has no way to hold the bell
    // character, and its dates have four-digit years, while 1e15 seconds is over 31 million years.
    // The binary form stores both as they are.
    std::vector<Case> const cases = {
        {"null inside", withNull, false, false},
        {"null alone", Value(), false, false},
        {"collection holding itself", cyclic, false, false},
        {"text that is not UTF-8", badText, false, false},
        {"control character", control, true, false},
        {"date past the year 9999", farDate, true, false},
    };
    test::LogCapture log;
    for (auto const& c : cases) {
        EXPECT_EQ(PropertyList::dataWithPropertyList(c.value, Format::Binary).has_value(), c.binary)
            << c.name;
        EXPECT_EQ(PropertyList::dataWithPropertyList(c.value, Format::XML).has_value(), c.xml)
            << c.name;
        // The validity check must agree with the writer, or a caller who asks first would get a
        // different answer from the write that follows.
        EXPECT_EQ(PropertyList::isValidPropertyList(c.value, Format::Binary), c.binary) << c.name;
        EXPECT_EQ(PropertyList::isValidPropertyList(c.value, Format::XML), c.xml) << c.name;
    }
    EXPECT_TRUE(log.contains("cannot write"));
    // Emptying the array ends its reference to itself, which would otherwise keep it alive after
    // the case.
    cyclic->removeAll();
}

TEST(PropertyList, FailedWriteLeavesTheOldFile) {
    test::TempDir dir;
    auto path = (dir / "keep.plist").string();
    ASSERT_TRUE(PropertyList::writeToFile(base::Array::create({Value("old")}), path));
    test::LogCapture log;
    // No format is given, and since the binary form accepts the bell character, the refusal shows
    // that the default is not binary. The second write fails because its folder does not exist and
    // is not created.
    EXPECT_FALSE(PropertyList::writeToFile(base::Array::create({Value("new\a")}), path));
    EXPECT_FALSE(PropertyList::writeToFile(
        base::Array::create({Value("x")}), (dir / "missing/x.plist").string()));
    // Reads the first file again to show that the refused write neither emptied nor replaced it.
    EXPECT_EQ(Value(PropertyList::arrayWithContentsOfFile(path)),
        Value(base::Array::create({Value("old")})));
    EXPECT_TRUE(log.contains("nothing written"));
}

TEST(PropertyList, ReadsOldStyleLists) {
    struct Case {
        char const* name;
        std::string text;
        Value expected;
    };
    // Old-style text has no number type, so 1 is read as the string "1". Spaces between hex digits
    // are skipped and an array may end with a comma. Pairs without braces form a dictionary, and
    // text of nothing but comments counts as such a list with no pairs.
    std::vector<Case> const cases = {
        {"dictionary", "{ a = b; \"c d\" = \"e f\"; }",
            base::Dictionary::create({{"a", Value("b")}, {"c d", Value("e f")}})},
        {"array with trailing comma", "( one, \"two\", )",
            base::Array::create({Value("one"), Value("two")})},
        {"data", "<0fbd 7a>", Value(base::Bytes {0x0f, 0xbd, 0x7a})},
        {"nested", "{ list = ( { x = 1; } ); empty = {}; none = (); }",
            base::Dictionary::create({{"list",
                                          Value(base::Array::create({Value(
                                              base::Dictionary::create({{"x", Value("1")}}))}))},
                {"empty", Value(base::Dictionary::create())},
                {"none", Value(base::Array::create())}})},
        {"single string", "  \"just text\"  ", Value("just text")},
        {"comments", "// first\n{ /* inside */ a = b; // after\n}",
            base::Dictionary::create({{"a", Value("b")}})},
        {"string table", "\"A\" = \"1\";\nB = 2;",
            base::Dictionary::create({{"A", Value("1")}, {"B", Value("2")}})},
        {"only comments", "/* nothing here */\n// at all\n", base::Dictionary::create()},
    };
    for (auto const& c : cases) {
        // Starts as XML, so the check for OpenStep proves that the reader set it.
        Format found = Format::XML;
        EXPECT_EQ(PropertyList::propertyListWithData(bytesOf(c.text), &found), c.expected)
            << c.name;
        EXPECT_EQ(found, Format::OpenStep) << c.name;
    }
}

TEST(PropertyList, RefusesMalformedOldStyleLists) {
    // The semicolon is required after the last pair too, and a second value after the first is
    // refused. Hex data needs whole bytes, so three digits fail. In the last case C3 opens a
    // two-byte UTF-8 sequence that 28 cannot continue.
    std::vector<std::string> const cases = {
        "{ a = b }",
        "{ a = b; ",
        "\"open",
        "( a b )",
        "( a, ",
        "<0fb>",
        "<0fxx>",
        "/* never closed",
        "\"A\" = \"1\"\n\"B\" = \"2\";",
        "{ a = b; } extra",
        "a = ;",
        std::string("\xC3\x28 = b;"),
    };
    test::LogCapture log;
    for (auto const& text : cases) {
        log.clear();
        EXPECT_TRUE(PropertyList::propertyListWithData(bytesOf(text)).isNull()) << text;
        EXPECT_TRUE(log.contains("cannot read old-style property list")) << text;
    }
    // Two thousand open brackets test the nesting: a reader that calls itself for each level must
    // stop at a limit before the stack runs out.
    std::string deep(2000, '(');
    EXPECT_TRUE(PropertyList::propertyListWithData(bytesOf(deep)).isNull());
}

TEST(PropertyList, ReadsStringTablesWithEscapesAndComments) {
    auto table = PropertyList::stringsTableWithContentsOfFile(dataPath("strings-utf8.strings"));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->objectForKey("BUTTON_OK"), Value("OK"));
    EXPECT_EQ(table->objectForKey("BUTTON_CANCEL"), Value("Annuler"));
    EXPECT_EQ(table->objectForKey("ESCAPES"), Value("say \"hi\" \\ next\nline\ttab \u00e9 A"));
    EXPECT_EQ(table->objectForKey("SMILE"), Value("\U0001F600"));
    EXPECT_EQ(table->objectForKey("BARE_KEY"), Value("bare.value-1"));
    EXPECT_EQ(table->objectForKey("SELF"), Value("SELF"));
    // The key contains a line break, and comment marks inside quotes remain part of the text.
    EXPECT_EQ(table->objectForKey("MULTI\nLINE"), Value("value with // no comment /* inside */"));
    // Seven is the number of keys checked above, so nothing further may have been read as an
    // entry.
    EXPECT_EQ(table->size(), 7u);
}

// \U escapes give UTF-16 units: a pair joins into one character, and a unit left
// without its partner becomes U+FFFD rather than text that is not UTF-8.
TEST(PropertyList, JoinsEscapedSurrogatePairsAndReplacesLoneOnes) {
    struct Case {
        char const* text;
        char const* expected;
    };
    // A \U escape takes exactly four hex digits, so the b after D83D is text although it could be
    // a digit. D83D and DE00 join as 0x10000 + 0x3D * 0x400 + 0x200, which is U+1F600. A first
    // half is given up as soon as anything but a second half follows, be it another first half, an
    // octal escape or the character itself.
    std::vector<Case> const cases = {
        {R"("\UD83D\UDE00")", "\U0001F600"},
        {R"("a\UD83Db")", "a\uFFFDb"},
        {R"("\UDE00\UD83D")", "\uFFFD\uFFFD"},
        {R"("\UD83D\UD83D\UDE00")", "\uFFFD\U0001F600"},
        {R"("\UD83D\101")", "\uFFFDA"},
        {R"("\UD83D\n")", "\uFFFD\n"},
        {"\"\\UD83D\U0001F600\"", "\uFFFD\U0001F600"},
        {R"("x\UD83D")", "x\uFFFD"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(PropertyList::propertyListWithData(bytesOf(c.text)), Value(c.expected)) << c.text;
}

TEST(PropertyList, ReadsStringTablesInUtf16OfEitherByteOrder) {
    // The two files are expected to hold the same text, so reading either in the wrong byte order
    // would lose the keys.
    for (auto name : {"strings-utf16le.strings", "strings-utf16be.strings"}) {
        auto table = PropertyList::stringsTableWithContentsOfFile(dataPath(name));
        ASSERT_TRUE(table) << name;
        EXPECT_EQ(table->objectForKey("HELLO"), Value("Gr\u00fc\u00df dich")) << name;
        EXPECT_EQ(table->objectForKey("SNOWMAN"), Value("\u2603")) << name;
    }
}

TEST(PropertyList, StringTablesKeepOnlyStringsAndMayBeEmpty) {
    // The pair whose value is an array is dropped without failing the table.
    auto table = PropertyList::stringsTableWithData(bytesOf("{ a = b; list = (c); }"));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->keys(), std::vector<std::string> {"a"});
    // Empty data makes an empty table here, while the general reader treats an empty file as an
    // error.
    EXPECT_TRUE(PropertyList::stringsTableWithData(base::Bytes())->empty());
    test::LogCapture log;
    // A table has to be a dictionary, so a valid list with an array at the top is refused, just
    // like text that ends before its value.
    EXPECT_FALSE(PropertyList::stringsTableWithData(bytesOf("( a, b )")));
    EXPECT_FALSE(PropertyList::stringsTableWithData(bytesOf("\"A\" = ")));
}
