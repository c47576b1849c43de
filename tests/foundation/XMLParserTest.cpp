/*
 * Runs XMLParser over documents held in strings or written to a temporary folder and checks what
 * comes out. In most tests a Recorder is set as the delegate, parse() turns its callbacks into
 * lines of text, and the test then compares those lines, the return value and parserError(). The
 * delegate is passed as a plain pointer before parse(), so it has to stay alive while the parse
 * runs. Options such as namespace processing and maximum depth are also set before parse(). Tests
 * that need more than text lines, such as attribute lookups or kept dictionaries, define a small
 * delegate of their own.
 */
#include <foundation/XMLParser.hpp>

#include <support/PeakMemory.hpp>
#include <support/TempDir.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using foundation::XMLAttributes;
using foundation::XMLParser;
using foundation::XMLParserDelegate;
using foundation::XMLParserError;

namespace {

// Writes every callback as one line of text, so a whole parse compares as a list.
// onEvent runs after each line is recorded (to abort, throw or look around).
class Recorder : public XMLParserDelegate {
public:
    // Lines in order of arrival. Tests that parse twice with one recorder clear this in between,
    // or the second run would be appended to the first.
    std::vector<std::string> events;
    // Full size of the text received. It is counted apart from events because a recorded text line
    // keeps 100 bytes at most.
    std::size_t textBytes {0};
    // Errors are kept whole, since the recorded line holds the code alone while tests also compare
    // line and message.
    std::vector<XMLParserError> errors;
    std::function<void(XMLParser&, std::string const&)> onEvent;

    void parserDidStartDocument(XMLParser& parser) override { record(parser, "start-document"); }
    void parserDidEndDocument(XMLParser& parser) override { record(parser, "end-document"); }

    // An empty namespace or qualified name leaves no mark in the line, so documents parsed without
    // namespace processing show plain names. With it, the element g:point bound to urn:geo is
    // written as its local name, then {urn:geo}, then q=g:point, then the attributes.
    void parserDidStartElement(XMLParser& parser, std::string_view name,
        std::string_view namespaceURI, std::string_view qualifiedName,
        XMLAttributes const& attributes) override {
        std::string event = "<" + std::string(name);
        if (!namespaceURI.empty())
            event += " {" + std::string(namespaceURI) + "}";
        if (!qualifiedName.empty())
            event += " q=" + std::string(qualifiedName);
        // Attributes are written in index order, so comparing the line also checks their order. An
        // empty value keeps its equals sign: m="" becomes "m=".
        for (std::size_t index = 0; index < attributes.size(); ++index)
            event += " " + std::string(attributes.name(index)) + "="
                + std::string(attributes.value(index));
        record(parser, event + ">");
    }

    void parserDidEndElement(XMLParser& parser, std::string_view name,
        std::string_view namespaceURI, std::string_view qualifiedName) override {
        std::string event = "</" + std::string(name);
        if (!namespaceURI.empty())
            event += " {" + std::string(namespaceURI) + "}";
        if (!qualifiedName.empty())
            event += " q=" + std::string(qualifiedName);
        record(parser, event + ">");
    }

    // The default namespace has an empty prefix and so gives "map =urn:feed", with nothing between
    // the space and the equals sign.
    void parserDidStartMappingPrefix(
        XMLParser& parser, std::string const& prefix, std::string const& uri) override {
        record(parser, "map " + prefix + "=" + uri);
    }
    void parserDidEndMappingPrefix(XMLParser& parser, std::string const& prefix) override {
        record(parser, "unmap " + prefix);
    }

    // The count takes the full size before the line is cut. The cut is made in bytes, so a long
    // text may end inside a UTF-8 sequence; shorter text is kept whole.
    void parserFoundCharacters(XMLParser& parser, std::string_view characters) override {
        textBytes += characters.size();
        record(parser, "text:" + std::string(characters.substr(0, 100)));
    }
    // The block arrives as bytes rather than a string view and is not added to textBytes.
    void parserFoundCDATA(XMLParser& parser, base::Bytes const& block) override {
        record(parser, "cdata:" + std::string(block.begin(), block.end()));
    }
    void parserFoundComment(XMLParser& parser, std::string_view comment) override {
        record(parser, "comment:" + std::string(comment));
    }
    void parserFoundProcessingInstruction(
        XMLParser& parser, std::string const& target, std::string const& data) override {
        record(parser, "pi:" + target + ":" + data);
    }
    void parserFoundInternalEntityDeclaration(
        XMLParser& parser, std::string const& name, std::string_view value) override {
        record(parser, "entity:" + name + "=" + std::string(value));
    }
    void parserFoundExternalEntityDeclaration(XMLParser& parser, std::string const& name,
        std::string const& publicID, std::string const& systemID) override {
        record(parser, "external-entity:" + name + ":" + publicID + ":" + systemID);
    }
    // The error is stored before record() runs, so an onEvent handler already finds it in errors.
    void parserParseErrorOccurred(XMLParser& parser, XMLParserError const& error) override {
        errors.push_back(error);
        record(parser, "error:" + std::to_string(error.code));
    }

private:
    // The line is stored before the handler runs, so an event whose handler throws or aborts is
    // still in the list. The handler gets a reference into the vector, which stops being valid if
    // the handler clears or extends events.
    void record(XMLParser& parser, std::string event) {
        events.push_back(std::move(event));
        if (onEvent)
            onEvent(parser, events.back());
    }
};

using Events = std::vector<std::string>;

// Holds its own copy of the events, because the Recorder that gathered them is local to parseText
// and ends with it.
struct Outcome {
    bool parsed;
    Events events;
};

// Runs one parse from start to finish. The configure function is called after the delegate is set
// and before parse(), so its options cover the whole run; the default nullptr gives an empty
// function, which is skipped.
Outcome parseText(std::string const& text, std::function<void(XMLParser&)> configure = nullptr) {
    Recorder recorder;
    auto parser = XMLParser::createWithString(text);
    parser->setDelegate(&recorder);
    if (configure)
        configure(*parser);
    bool parsed = parser->parse();
    return {parsed, recorder.events};
}

// Each level names the one below ten times. lol is 3 bytes, lol1 is 30, lol2 is 300, and lol9
// comes to a billion copies or 3 GB, from a document of less than 1000 bytes.
std::string const billionLaughs = R"(<?xml version="1.0"?>
<!DOCTYPE lolz [
 <!ENTITY lol "lol">
 <!ENTITY lol1 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">
 <!ENTITY lol2 "&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;">
 <!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">
 <!ENTITY lol4 "&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;">
 <!ENTITY lol5 "&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;">
 <!ENTITY lol6 "&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;">
 <!ENTITY lol7 "&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;">
 <!ENTITY lol8 "&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;">
 <!ENTITY lol9 "&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;">
]>
<lolz>&lol9;</lolz>
)";

}

TEST(XMLParser, ReportsElementsTextAndAttributesInDocumentOrder) {
    struct Case {
        char const* name;
        std::string document;
        Events events;
    };
    // In the character reference case, decimal 65 is A, hexadecimal 42 is B, and e9 becomes the
    // two UTF-8 bytes c3 a9. In the CDATA case the section ends at the last two brackets and the
    // angle bracket, so the two brackets before them are content, and the amp reference inside
    // stays as written.
    std::vector<Case> const cases = {
        {"elements, text and attribute order",
            R"(<?xml version="1.0" encoding="UTF-8"?><map z="1" a="2" m=""><layer name="x">t</layer><data/></map>)",
            {"start-document", "<map z=1 a=2 m=>", "<layer name=x>", "text:t", "</layer>", "<data>",
                "</data>", "</map>", "end-document"}},
        {"whitespace between elements is text", "<r>\n  <a/>\n</r>",
            {"start-document", "<r>", "text:\n  ", "<a>", "</a>", "text:\n", "</r>",
                "end-document"}},
        {"predefined entities and character references join into one piece",
            "<r>&lt;a &amp; b&gt; &quot;&apos; &#65;&#x42;&#xe9;</r>",
            {"start-document", "<r>", "text:<a & b> \"' AB\xc3\xa9", "</r>", "end-document"}},
        {"entities in attribute values", R"(<r href="a?x=1&amp;y=&lt;2&gt;" t='&#x263A;'/>)",
            {"start-document", "<r href=a?x=1&y=<2> t=\xe2\x98\xba>", "</r>", "end-document"}},
        {"internal entities declared in the document",
            "<!DOCTYPE r [<!ENTITY who \"world\">]><r>hello &who;!</r>",
            {"start-document", "entity:who=world", "<r>", "text:hello world!", "</r>",
                "end-document"}},
        {"external entities declared in the document are reported, never read",
            "<!DOCTYPE r [<!ENTITY a SYSTEM \"a.xml\"><!ENTITY b PUBLIC \"-//B\" \"b.xml\">]><r/>",
            {"start-document", "external-entity:a::a.xml", "external-entity:b:-//B:b.xml", "<r>",
                "</r>", "end-document"}},
        {"CDATA goes to its own call, whole, and splits the text around it",
            "<item><description>a<![CDATA[<b>&amp;</b> ]]]]>c</description></item>",
            {"start-document", "<item>", "<description>", "text:a", "cdata:<b>&amp;</b> ]]",
                "text:c", "</description>", "</item>", "end-document"}},
        {"empty CDATA", "<r><![CDATA[]]></r>",
            {"start-document", "<r>", "cdata:", "</r>", "end-document"}},
        {"comments and processing instructions", "<!-- before --><?render fast?><r>x<!--in-->y</r>",
            {"start-document", "comment: before ", "pi:render:fast", "<r>", "text:x", "comment:in",
                "text:y", "</r>", "end-document"}},
        {"namespaces are not processed by default",
            R"(<rss xmlns:georss="http://www.georss.org/georss"><georss:point georss:a="1">2</georss:point></rss>)",
            {"start-document", "<rss xmlns:georss=http://www.georss.org/georss>",
                "<georss:point georss:a=1>", "text:2", "</georss:point>", "</rss>",
                "end-document"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = parseText(c.document);
        EXPECT_TRUE(outcome.parsed);
        // The whole list is compared, so an extra, missing or split event fails just as a wrong
        // one does.
        EXPECT_EQ(outcome.events, c.events);
    }
}

TEST(XMLParser, ProcessesNamespacesAndReportsPrefixesWhenAsked) {
    // Declares a default namespace and a prefixed one. The entry element has no prefix and takes
    // urn:feed from its parent.
    std::string const document
        = R"(<feed xmlns="urn:feed" xmlns:g="urn:geo"><g:point g:lat="1" plain="2"/><entry/></feed>)";
    Outcome processed
        = parseText(document, [](XMLParser& parser) { parser.setShouldProcessNamespaces(true); });
    EXPECT_TRUE(processed.parsed);
    // With processing on, elements are named by their local part while attributes keep their
    // prefix, as in g:lat. The two xmlns declarations no longer show up among the attributes of
    // feed.
    EXPECT_EQ(processed.events,
        (Events {"start-document", "<feed {urn:feed} q=feed>",
            "<point {urn:geo} q=g:point g:lat=1 plain=2>", "</point {urn:geo} q=g:point>",
            "<entry {urn:feed} q=entry>", "</entry {urn:feed} q=entry>",
            "</feed {urn:feed} q=feed>", "end-document"}));

    Outcome reported = parseText(document, [](XMLParser& parser) {
        parser.setShouldProcessNamespaces(true);
        parser.setShouldReportNamespacePrefixes(true);
    });
    EXPECT_TRUE(reported.parsed);
    // Stops the test on a short list, since the ranges below step four events in from either end.
    ASSERT_GE(reported.events.size(), 4u);
    // Mappings are announced before the element that declares them, in the order written. They end
    // after its end tag in reverse order, so g goes first and the empty default prefix last.
    EXPECT_EQ(Events(reported.events.begin(), reported.events.begin() + 4),
        (Events {"start-document", "map =urn:feed", "map g=urn:geo", "<feed {urn:feed} q=feed>"}));
    EXPECT_EQ(Events(reported.events.end() - 4, reported.events.end()),
        (Events {"</feed {urn:feed} q=feed>", "unmap g", "unmap ", "end-document"}));

    // Prefixes alone, without namespace processing, report nothing more.
    Outcome prefixesOnly = parseText(
        document, [](XMLParser& parser) { parser.setShouldReportNamespacePrefixes(true); });
    EXPECT_EQ(std::count_if(prefixesOnly.events.begin(), prefixesOnly.events.end(),
                  [](std::string const& e) { return e.starts_with("map"); }),
        0);
}

TEST(XMLParser, ReadsDocumentsInOtherEncodingsAsUtf8) {
    // The byte e9 is é in ISO-8859-1 and has to arrive as c3 a9, in the attribute value as well as
    // in the text.
    std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xe9\">caf\xe9</r>";
    EXPECT_EQ(parseText(latin1).events,
        (Events {"start-document", "<r a=\xc3\xa9>", "text:caf\xc3\xa9", "</r>", "end-document"}));

    // There is no XML declaration here, so the byte order mark at the front is what tells the
    // parser the encoding.
    std::u16string utf16 = u"\ufeff<r>\u00e9t\u00e9</r>";
    std::string bytes;
    // Writes the low byte first whatever the byte order of the machine: feff becomes ff fe, and
    // 00e9 becomes e9 00.
    for (char16_t c : utf16) {
        bytes.push_back(char(c & 0xff));
        bytes.push_back(char(c >> 8));
    }
    EXPECT_EQ(parseText(bytes).events,
        (Events {"start-document", "<r>", "text:\xc3\xa9t\xc3\xa9", "</r>", "end-document"}));
}

TEST(XMLParser, ReportsErrorsOnceWithCodeLineAndColumn) {
    struct Case {
        char const* name;
        std::string document;
        int code;
        int line;
    };
    std::vector<Case> const cases = {
        {"empty document", "", XMLParserError::EmptyDocument, 1},
        {"whitespace only", "  \n ", XMLParserError::EmptyDocument, 2},
        {"unclosed root", "<r>\n<a></a>\n", XMLParserError::PrematureDocumentEnd, 3},
        {"mismatched end tag", "<r>\n  <a>\n  </b>\n</r>", XMLParserError::TagNameMismatch, 3},
        {"second root", "<r/>\n<r/>", XMLParserError::ExtraContent, 2},
        {"repeated attribute", "<r>\n<a x='1' x='2'/></r>", XMLParserError::AttributeRedefined, 2},
        {"undeclared entity", "<r>\n\n&nope;</r>", XMLParserError::UndeclaredEntity, 3},
        {"invalid character reference", "<r>&#0;</r>", XMLParserError::InvalidCharacterRef, 1},
        {"control character", "<r>\x01</r>", XMLParserError::InvalidCharacter, 1},
        {"truncated tag", "<r><a", XMLParserError::PrematureDocumentEnd, 1},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"x-nothing\"?><r/>",
            XMLParserError::UnknownEncoding, 1},
        {"recursive entity", "<!DOCTYPE r [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><r>&a;</r>",
            XMLParserError::EntityLoop, 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        auto parser = XMLParser::createWithString(c.document);
        parser->setDelegate(&recorder);
        EXPECT_FALSE(parser->parse());
        // One failure makes one call. This is an ASSERT because errors[0] is read further down.
        ASSERT_EQ(recorder.errors.size(), 1u);
        // The error is the last event, and the next check makes sure that a failed parse does not
        // report the end of the document either.
        EXPECT_EQ(recorder.events.back(), "error:" + std::to_string(c.code));
        EXPECT_EQ(std::count(recorder.events.begin(), recorder.events.end(), "end-document"), 0);
        ASSERT_TRUE(parser->parserError());
        EXPECT_EQ(parser->parserError()->code, c.code);
        EXPECT_EQ(parser->parserError()->line, c.line);
        // The table gives no columns, so this asks just for a column counted from 1; the next test
        // pins an exact one.
        EXPECT_GE(parser->parserError()->column, 1);
        EXPECT_FALSE(parser->parserError()->message.empty());
        // The delegate and parserError() have to describe the same error.
        EXPECT_EQ(recorder.errors[0].line, c.line);
        EXPECT_EQ(recorder.errors[0].message, parser->parserError()->message);
    }
}

TEST(XMLParser, ErrorColumnPointsAtTheFault) {
    // The third line is four spaces, then the angle bracket in column 5, the slash in column 6 and
    // the name b in column 7.
    auto parser = XMLParser::createWithString("<r>\n  <a>\n    </b>\n</r>");
    EXPECT_FALSE(parser->parse());
    ASSERT_TRUE(parser->parserError());
    EXPECT_EQ(parser->parserError()->line, 3);
    // At the name in the end tag that does not match.
    EXPECT_EQ(parser->parserError()->column, 7);
}

TEST(XMLParser, UnprefixedNamesAreFineWithNamespacesOnButUnboundPrefixesAreNot) {
    EXPECT_TRUE(
        parseText("<r><a/></r>", [](XMLParser& p) { p.setShouldProcessNamespaces(true); }).parsed);
    // Without namespace processing the colon is an ordinary part of the name, so the undeclared
    // prefix x does no harm. The same document fails below once processing is on.
    EXPECT_TRUE(parseText("<r><x:a/></r>").parsed);
    Outcome outcome
        = parseText("<r><x:a/></r>", [](XMLParser& p) { p.setShouldProcessNamespaces(true); });
    EXPECT_FALSE(outcome.parsed);
    EXPECT_EQ(
        outcome.events.back(), "error:" + std::to_string(XMLParserError::NamespaceDeclaration));
}

TEST(XMLParser, EventsReportTheirLine) {
    Recorder recorder;
    std::vector<int> lines;
    recorder.onEvent = [&](XMLParser& parser, std::string const& event) {
        // Picks out start tags: end tags are excluded by their slash, and the other kinds of event
        // begin with a word.
        if (event.starts_with("<") && !event.starts_with("</"))
            lines.push_back(parser.lineNumber());
    };
    auto parser = XMLParser::createWithString("<r>\n<a/>\n\n<b/></r>");
    parser->setDelegate(&recorder);
    EXPECT_TRUE(parser->parse());
    EXPECT_EQ(lines, (std::vector<int> {1, 2, 4}));
    // Once the parse is over there is no current line, and the parser answers 0.
    EXPECT_EQ(parser->lineNumber(), 0);
}

TEST(XMLParser, AbortFromACallbackStopsAtOnceAndFails) {
    std::string const document = "<r><a/><b>text<c/></b><![CDATA[x]]></r>";
    struct Case {
        std::string abortAfter;
        Events events;
    };
    // Aborts from different kinds of callback. In the last case the delegate has already heard the
    // whole document, yet the parse still counts as failed.
    std::vector<Case> const cases = {
        {"start-document", {"start-document"}},
        {"<a>", {"start-document", "<r>", "<a>"}},
        {"</a>", {"start-document", "<r>", "<a>", "</a>"}},
        {"text:text", {"start-document", "<r>", "<a>", "</a>", "<b>", "text:text"}},
        {"cdata:x",
            {"start-document", "<r>", "<a>", "</a>", "<b>", "text:text", "<c>", "</c>", "</b>",
                "cdata:x"}},
        {"end-document",
            {"start-document", "<r>", "<a>", "</a>", "<b>", "text:text", "<c>", "</c>", "</b>",
                "cdata:x", "</r>", "end-document"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.abortAfter);
        Recorder recorder;
        recorder.onEvent = [&](XMLParser& parser, std::string const& event) {
            if (event == c.abortAfter)
                parser.abortParsing();
        };
        auto parser = XMLParser::createWithString(document);
        parser->setDelegate(&recorder);
        EXPECT_FALSE(parser->parse());
        // An exact match means nothing follows the event that aborted, not even an "error:" line:
        // an abort is known from the return value and parserError() alone.
        EXPECT_EQ(recorder.events, c.events);
        ASSERT_TRUE(parser->parserError());
        EXPECT_EQ(parser->parserError()->code, XMLParserError::DelegateAborted);
        // Pins the number behind the name, so renumbering the enumerator fails here even though
        // the line above would still pass.
        EXPECT_EQ(parser->parserError()->code, 512);
    }
}

TEST(XMLParser, AbortWhileReportingAnErrorKeepsThatError) {
    Recorder recorder;
    // Aborts from inside the error callback, when the tag mismatch is already being reported. The
    // abort must not replace that code with DelegateAborted.
    recorder.onEvent = [](XMLParser& parser, std::string const& event) {
        if (event.starts_with("error:"))
            parser.abortParsing();
    };
    auto parser = XMLParser::createWithString("<r></s>");
    parser->setDelegate(&recorder);
    EXPECT_FALSE(parser->parse());
    ASSERT_TRUE(parser->parserError());
    EXPECT_EQ(parser->parserError()->code, XMLParserError::TagNameMismatch);
}

TEST(XMLParser, AbortOutsideAParseDoesNothingAndParsingAgainStartsFresh) {
    Recorder recorder;
    auto parser = XMLParser::createWithString("<r>x</r>");
    parser->setDelegate(&recorder);
    // No parse is running yet, so this request must leave no trace that would stop the parse
    // below.
    parser->abortParsing();
    EXPECT_TRUE(parser->parse());
    EXPECT_FALSE(parser->parserError());
    // A copy, because the recorder's list is cleared and filled again by the next run.
    Events first = recorder.events;
    recorder.events.clear();
    // The same parser reads its string again from the start and has to give the same events.
    EXPECT_TRUE(parser->parse());
    EXPECT_EQ(recorder.events, first);

    recorder.events.clear();
    // Aborts on the first event it sees, which leaves "start-document" as the sole line.
    recorder.onEvent = [](XMLParser& p, std::string const&) { p.abortParsing(); };
    EXPECT_FALSE(parser->parse());
    EXPECT_EQ(recorder.events, (Events {"start-document"}));
    // Assigning nullptr empties the function, and record() then skips the call. The parse that
    // follows shows that neither the abort nor its error carries over.
    recorder.onEvent = nullptr;
    recorder.events.clear();
    EXPECT_TRUE(parser->parse());
    EXPECT_FALSE(parser->parserError());
    EXPECT_EQ(recorder.events, first);
}

TEST(XMLParser, ParsesWithoutADelegate) {
    auto good = XMLParser::createWithString("<r/>");
    EXPECT_TRUE(good->parse());
    auto bad = XMLParser::createWithString("<r>");
    EXPECT_FALSE(bad->parse());
    // With nobody to call back, the failure can still be read from the parser itself.
    EXPECT_EQ(bad->parserError()->code, XMLParserError::PrematureDocumentEnd);
}

TEST(XMLParser, RefusesEntityExpansionAttacksQuickly) {
    // An entity of 20,000 bytes used 5000 times expands to 100,000,000 bytes from a document of
    // about 45 kB. Nothing is nested here, so a limit on entity depth alone would not catch it.
    std::string const quadratic = [] {
        std::string big(20000, 'x');
        std::string document = "<!DOCTYPE r [<!ENTITY big \"" + big + "\">]><r>";
        for (int i = 0; i < 5000; ++i)
            document += "&big;";
        return document + "</r>";
    }();
    // The third document moves the reference into an attribute value, where expansion does not
    // pass through the text callback. The 19 is the exact length of the element replaced: 6 for
    // the start tag, 6 for the reference and 7 for the end tag.
    std::vector<std::pair<char const*, std::string>> const cases = {
        {"billion laughs", billionLaughs},
        {"quadratic blow-up", quadratic},
        {"billion laughs in an attribute",
            std::string(billionLaughs)
                .replace(billionLaughs.find("<lolz>&lol9;</lolz>"), 19, "<lolz a=\"&lol9;\"/>")},
    };
    for (auto const& [name, document] : cases) {
        SCOPED_TRACE(name);
        // Its textBytes is held under 64 MiB, or 67,108,864 bytes. Handing on the full expansion
        // of either text case, 100 MB or 3 GB, would go past that.
        Recorder recorder;
        auto parser = XMLParser::createWithString(document);
        parser->setDelegate(&recorder);
        EXPECT_FALSE(parser->parse());
        ASSERT_TRUE(parser->parserError());
        // Expansion that grows too large shares its code with entities that refer to themselves,
        // although none of these documents has such a loop.
        EXPECT_EQ(parser->parserError()->code, XMLParserError::EntityLoop);
        // The work done, counted in text handed on: far less than the gigabytes the entities
        // would expand to.
        EXPECT_LT(recorder.textBytes, 64u << 20);
        EXPECT_EQ(recorder.errors.size(), 1u);
    }
}

TEST(XMLParser, NeverReadsExternalEntitiesOrDTDs) {
    test::TempDir folder;
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before a parser could open it. The same holds for the next line.
    std::ofstream(folder / "secret.txt") << "SECRET";
    std::ofstream(folder / "evil.dtd") << "<!ENTITY leak \"SECRET\">";
    std::string const secretURL = "file://" + (folder / "secret.txt").string();
    std::string const dtdURL = "file://" + (folder / "evil.dtd").string();
    // Three ways to point outside the document: an external entity used in the text, an external
    // DTD that would declare leak, and a parameter entity that would pull in the same DTD.
    std::vector<std::string> const documents = {
        "<!DOCTYPE r [<!ENTITY ext SYSTEM \"" + secretURL + "\">]><r>a&ext;b</r>",
        "<!DOCTYPE r SYSTEM \"" + dtdURL + "\"><r>a&leak;b</r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + dtdURL + "\"> %p;]><r>a&leak;b</r>",
    };
    for (auto const& document : documents) {
        // Asking for external entities to be resolved must make no difference to the result.
        for (bool resolve : {false, true}) {
            SCOPED_TRACE(document + (resolve ? " resolving" : ""));
            Recorder recorder;
            auto parser = XMLParser::createWithString(document);
            parser->setDelegate(&recorder);
            parser->setShouldResolveExternalEntities(resolve);
            // The reference is dropped and the parse goes on, even for leak, whose declaration was
            // not read. Without an external subset an undeclared entity is an error, as the error
            // table above shows.
            EXPECT_TRUE(parser->parse());
            // The search is case-sensitive, so the file name secret.txt in an external entity
            // event does not count as a match for the file's content.
            for (auto const& event : recorder.events)
                EXPECT_EQ(event.find("SECRET"), std::string::npos) << event;
            // The text on both sides of the dropped reference has to arrive joined as one event.
            EXPECT_NE(std::find(recorder.events.begin(), recorder.events.end(), "text:ab"),
                recorder.events.end());
        }
    }
}

TEST(XMLParser, ReadsAFileInPiecesAndJoinsTheTextAcrossThem) {
    test::TempDir folder;
    std::string data;
    // Repeats A to Z up to 40,000 letters, so the text starts with ABC and a lost or repeated
    // stretch would show in the comparison.
    for (int i = 0; i < 40000; ++i)
        data += char('A' + i % 26);
    {
        // The inner block closes the stream, which writes out what it still buffers before the
        // parser opens the file.
        std::ofstream file(folder / "map.tmx");
        file << "<?xml version=\"1.0\"?>\n<map width=\"4\">\n <layer name=\"ground\">\n  <data "
                "encoding=\"base64\">"
             << data << "&amp;" << data << "</data>\n </layer>\n</map>\n";
    }
    // Gathers the full text of the data element, because Recorder cuts its lines at 100 bytes.
    // Each override forwards to Recorder, so the usual event list is kept as well.
    struct Collector : Recorder {
        std::string dataText;
        bool inData {false};
        void parserDidStartElement(XMLParser& parser, std::string_view name, std::string_view uri,
            std::string_view qualified, XMLAttributes const& attributes) override {
            inData = name == "data";
            Recorder::parserDidStartElement(parser, name, uri, qualified, attributes);
        }
        void parserDidEndElement(XMLParser& parser, std::string_view name, std::string_view uri,
            std::string_view qualified) override {
            // Clearing the flag at whichever end tag comes is enough, as the data element has no
            // children.
            inData = false;
            Recorder::parserDidEndElement(parser, name, uri, qualified);
        }
        void parserFoundCharacters(XMLParser& parser, std::string_view characters) override {
            if (inData)
                dataText.append(characters);
            Recorder::parserFoundCharacters(parser, characters);
        }
    } collector;
    auto parser = XMLParser::createWithContentsOfFile((folder / "map.tmx").string());
    parser->setDelegate(&collector);
    EXPECT_TRUE(parser->parse());
    // Two runs of 40,000 letters and the single ampersand between them make 80,001 bytes.
    EXPECT_EQ(collector.dataText.size(), 2 * data.size() + 1);
    // Compared inside EXPECT_TRUE, so a mismatch does not print two strings of 80 kB.
    EXPECT_TRUE(collector.dataText == data + "&" + data);
    // The 80 kB of text straddle two pieces of the file yet arrive in one call.
    EXPECT_EQ(std::count_if(collector.events.begin(), collector.events.end(),
                  [](std::string const& e) { return e.starts_with("text:ABC"); }),
        1);
    EXPECT_EQ(collector.events.back(), "end-document");
}

TEST(XMLParser, VeryLongTextArrivesInPiecesThatJoinToTheWhole) {
    std::string text(3 * 1024 * 1024 + 5, 'q');
    // Overrides just the text callback and relies on the base class for the others.
    struct Joiner : XMLParserDelegate {
        std::string text;
        int pieces {0};
        void parserFoundCharacters(XMLParser&, std::string_view characters) override {
            text.append(characters);
            ++pieces;
        }
    } joiner;
    auto parser = XMLParser::createWithString("<r>" + text + "</r>");
    parser->setDelegate(&joiner);
    EXPECT_TRUE(parser->parse());
    EXPECT_EQ(joiner.text.size(), text.size());
    EXPECT_TRUE(joiner.text == text);
    // A lower bound, not an exact count: text of just over 3 MiB may not be held back and
    // delivered in one or two calls, but how it is cut is left open.
    EXPECT_GE(joiner.pieces, 3);
}

TEST(XMLParser, AFileThatCannotBeReadFailsTheParse) {
    test::TempDir folder;
    // The second path is the folder itself, which exists but cannot be read as a file.
    for (auto const& path : {folder / "missing.xml", folder.path()}) {
        SCOPED_TRACE(path.string());
        Recorder recorder;
        auto parser = XMLParser::createWithContentsOfFile(path.string());
        parser->setDelegate(&recorder);
        EXPECT_FALSE(parser->parse());
        ASSERT_TRUE(parser->parserError());
        // The error is the one event, with no "start-document" before it. The code is taken from
        // the parser, so the test does not fix which code a system failure gets.
        EXPECT_EQ(
            recorder.events, (Events {"error:" + std::to_string(parser->parserError()->code)}));
    }
}

TEST(XMLParser, AnExceptionFromTheDelegateComesOutOfParseAndLeavesTheParserUsable) {
    Recorder recorder;
    bool throwing = true;
    recorder.onEvent = [&](XMLParser&, std::string const& event) {
        // The line is recorded before the handler runs, so the event that throws is still the last
        // one in the list below.
        if (throwing && event == "<a>")
            throw std::runtime_error("delegate failed");
    };
    auto parser = XMLParser::createWithString("<r><a/><b/></r>");
    parser->setDelegate(&recorder);
    EXPECT_THROW(parser->parse(), std::runtime_error);
    EXPECT_EQ(recorder.events, (Events {"start-document", "<r>", "<a>"}));
    // From here the handler lets events through, and the same parser must read the document from
    // the start with nothing left over from the interrupted run.
    throwing = false;
    recorder.events.clear();
    EXPECT_TRUE(parser->parse());
    EXPECT_EQ(recorder.events.back(), "end-document");
}

TEST(XMLParser, TheDelegateMayDropItsParserWhileItRuns) {
    Recorder recorder;
    base::Ref<XMLParser> owned = XMLParser::createWithString("<r><a/><b/></r>");
    recorder.onEvent = [&](XMLParser&, std::string const& event) {
        // Drops the only reference the test holds, in the middle of the parse. The remaining
        // events can arrive only if the parser stays alive until parse() returns.
        if (event == "<a>")
            owned = nullptr;
    };
    owned->setDelegate(&recorder);
    // Needed because owned becomes null during the call. The pointer is not used after parse(),
    // since the parser may be gone by then, and the result is read from the recorder.
    XMLParser* parser = owned.get();
    EXPECT_TRUE(parser->parse());
    EXPECT_EQ(recorder.events.back(), "end-document");
}

// What a delegate reads from the attributes during the call: names as written, in
// document order, values resolved, a lookup by name that matches whole names only,
// and a dictionary of the same pairs.
TEST(XMLParser, AttributesAreFoundByTheirWholeNamesAsWritten) {
    struct Reader : XMLParserDelegate {
        std::vector<std::string> seen;
        void parserDidStartElement(XMLParser&, std::string_view name, std::string_view,
            std::string_view, XMLAttributes const& attributes) override {
            std::string line(name);
            // Tries width along with a shorter and a longer name, lat without its prefix, the
            // empty name, and a name with a zero byte inside. That last one needs its length of 7,
            // as otherwise the view would end at the zero byte and be plain width.
            std::string_view const names[] {"width", "wid", "widths", "g:lat", "lat", "plain", "",
                "xmlns:g", std::string_view("width\0x", 7)};
            for (std::string_view wanted : names) {
                auto value = attributes.find(wanted);
                // A readable label stands in for the name with the zero byte, so the expected
                // lines can be ordinary string literals.
                std::string label = wanted.find('\0') != std::string_view::npos
                    ? "width<nul>x"
                    : std::string(wanted);
                // A missing attribute gives a question mark and a found one gives an equals sign,
                // which keeps the empty value "plain=" apart from the absent "plain?".
                line += " " + label + (value ? "=" + std::string(*value) : "?");
            }
            auto dictionary = attributes.dictionary();
            // Equal sizes, together with the lookup of each pair below, mean the dictionary holds
            // the same attributes and nothing more.
            EXPECT_EQ(dictionary->size(), attributes.size());
            for (std::size_t index = 0; index < attributes.size(); ++index)
                EXPECT_EQ(dictionary->objectForKey(attributes.name(index)).stringValue(),
                    attributes.value(index));
            seen.push_back(line);
        }
    };
    std::string const document = R"(<r xmlns:g="urn:geo"><a width="1&amp;2" g:lat="&#65;"/>)"
                                 R"(<b plain="" g:lat="x" widths="3"/><c/></r>)";
    struct Case {
        bool namespaces;
        std::vector<std::string> seen;
    };
    // The two modes differ in one place: xmlns:g can be found on r only while namespaces are not
    // processed. In both, g:lat is found under its full name and lat finds nothing. The lone
    // question mark is the answer for the empty name.
    std::vector<Case> const cases {
        {false,
            {"r width? wid? widths? g:lat? lat? plain? ? xmlns:g=urn:geo width<nul>x?",
                "a width=1&2 wid? widths? g:lat=A lat? plain? ? xmlns:g? width<nul>x?",
                "b width? wid? widths=3 g:lat=x lat? plain= ? xmlns:g? width<nul>x?",
                "c width? wid? widths? g:lat? lat? plain? ? xmlns:g? width<nul>x?"}},
        {true,
            {"r width? wid? widths? g:lat? lat? plain? ? xmlns:g? width<nul>x?",
                "a width=1&2 wid? widths? g:lat=A lat? plain? ? xmlns:g? width<nul>x?",
                "b width? wid? widths=3 g:lat=x lat? plain= ? xmlns:g? width<nul>x?",
                "c width? wid? widths? g:lat? lat? plain? ? xmlns:g? width<nul>x?"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.namespaces);
        Reader reader;
        auto parser = XMLParser::createWithString(document);
        parser->setShouldProcessNamespaces(c.namespaces);
        parser->setDelegate(&reader);
        EXPECT_TRUE(parser->parse());
        EXPECT_EQ(reader.seen, c.seen);
    }
}

TEST(XMLParser, TheAttributesDictionaryMayBeKept) {
    struct Keeper : XMLParserDelegate {
        std::vector<base::Ref<base::Dictionary>> kept;
        void parserDidStartElement(XMLParser&, std::string_view, std::string_view, std::string_view,
            XMLAttributes const& attributes) override {
            // Holding the reference keeps the dictionary alive past the callback, while the
            // attributes object is used just during the call.
            kept.push_back(attributes.dictionary());
        }
    } keeper;
    auto parser = XMLParser::createWithString(
        R"(<map version="1.0" width="20"><tileset firstgid="1"/></map>)");
    parser->setDelegate(&keeper);
    EXPECT_TRUE(parser->parse());
    ASSERT_EQ(keeper.kept.size(), 2u);
    EXPECT_EQ(keeper.kept[0]->objectForKey("width").intValue(), 20);
    // The keys come back in document order, which is not alphabetical here.
    EXPECT_EQ(keeper.kept[0]->keys(), (std::vector<std::string> {"version", "width"}));
    EXPECT_EQ(keeper.kept[1]->objectForKey("firstgid").intValue(), 1);
    // Asking for an absent key gives a null value rather than a failure.
    EXPECT_TRUE(keeper.kept[1]->objectForKey("missing").isNull());
}

// Each dictionary the attributes make is the delegate's own: what a delegate keeps
// is never emptied or refilled, and what it reads in the call is always that
// element's own attributes.
TEST(XMLParser, KeptAttributesStayTheirElementsWhileOthersAreReused) {
    struct Keeper : XMLParserDelegate {
        std::vector<base::Ref<base::Dictionary>> kept;
        std::vector<std::vector<std::string>> seen;
        void parserDidStartElement(XMLParser&, std::string_view name, std::string_view,
            std::string_view, XMLAttributes const& attributes) override {
            // The keys are noted before the delegate changes anything. Dictionaries that are not
            // kept get an extra entry and are then let go, so if one were reused without being
            // emptied, that entry would turn up in the keys seen for a later element.
            auto dictionary = attributes.dictionary();
            seen.push_back(dictionary->keys());
            if (name == "keep")
                kept.push_back(dictionary);
            else
                dictionary->setObject("added by the delegate", 1);
        }
    } keeper;
    auto parser = XMLParser::createWithString(R"(<r a="1"><x b="2" c="3"/><keep d="4"/><x/>)"
                                              R"(<x e="5"/><keep/><keep f="6" g="7"/></r>)");
    parser->setDelegate(&keeper);
    EXPECT_TRUE(parser->parse());
    using Keys = std::vector<std::string>;
    // One list for each of the seven elements in document order; the two empty lists are the x and
    // the keep without attributes.
    EXPECT_EQ(
        keeper.seen, (std::vector<Keys> {{"a"}, {"b", "c"}, {"d"}, {}, {"e"}, {}, {"f", "g"}}));
    ASSERT_EQ(keeper.kept.size(), 3u);
    EXPECT_EQ(keeper.kept[0]->keys(), Keys {"d"});
    EXPECT_EQ(keeper.kept[0]->objectForKey("d").stringValue(), "4");
    // Kept from an element without attributes, and still empty after a later element with two was
    // read.
    EXPECT_TRUE(keeper.kept[1]->empty());
    EXPECT_EQ(keeper.kept[2]->keys(), (Keys {"f", "g"}));
}

TEST(XMLParser, ReadsBytesInPlaceAndAgain) {
    // A named string declared before the parser, so its bytes are there, unchanged, for both
    // parses.
    std::string const document = "<r><a k=\"v\">text</a><![CDATA[x]]></r>";
    auto parser = XMLParser::createWithBytesNoCopy(document);
    Recorder recorder;
    parser->setDelegate(&recorder);
    EXPECT_TRUE(parser->parse());
    auto first = recorder.events;
    recorder.events.clear();
    EXPECT_TRUE(parser->parse());
    EXPECT_EQ(recorder.events, first);
    EXPECT_EQ(first.back(), "end-document");
}

namespace {

// Builds a chain of elements, one inside the other. A level takes 3 bytes to open and 4 to close,
// so depth times 7 reserves the exact size: 7,000,000 bytes for a million levels.
std::string nested(std::size_t depth) {
    std::string document;
    document.reserve(depth * 7);
    for (std::size_t i = 0; i < depth; ++i)
        document += "<a>";
    for (std::size_t i = 0; i < depth; ++i)
        document += "</a>";
    return document;
}

}

// Elements nested past the parser's depth stop the parse with a clear error, at
// once: a million of them costs next to nothing. Up to the depth reads as usual.
TEST(XMLParser, RefusesElementsNestedPastItsDepth) {
    struct Case {
        char const* name;
        std::size_t depth;
        unsigned maximum; // 0: the default
        bool parsed;
    };
    // The limit is tested on both sides, for the default and for one that was set: a depth equal
    // to the maximum passes and one more fails.
    std::vector<Case> const cases {
        {"at the default depth", XMLParser::DefaultMaximumDepth, 0, true},
        {"one deeper", XMLParser::DefaultMaximumDepth + 1, 0, false},
        {"a million deep", 1000000, 0, false},
        {"at a depth of three", 3, 3, true},
        {"past a depth of three", 4, 3, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const document = nested(c.depth);
        Recorder recorder;
        auto parser = XMLParser::createWithString(document);
        parser->setDelegate(&recorder);
        // Zero leaves the setter uncalled, so those cases run on the parser's built-in limit.
        if (c.maximum)
            parser->setMaximumDepth(c.maximum);
        auto limit = c.maximum ? c.maximum : XMLParser::DefaultMaximumDepth;
        EXPECT_EQ(parser->parse(), c.parsed);
        auto starts = std::count_if(recorder.events.begin(), recorder.events.end(),
            [](std::string const& event) { return event == "<a>"; });
        if (c.parsed) {
            EXPECT_EQ(std::size_t(starts), c.depth);
            EXPECT_FALSE(parser->parserError());
            continue;
        }
        // Elements up to the limit are reported before the parse stops, and the one beyond it is
        // not: four levels with a maximum of 3 give three starts.
        EXPECT_EQ(std::size_t(starts), limit);
        ASSERT_TRUE(parser->parserError());
        // The code is a general one, so the message is compared as well to make sure the depth was
        // the reason.
        EXPECT_EQ(parser->parserError()->code, XMLParserError::Internal);
        EXPECT_EQ(
            parser->parserError()->message, "elements nested deeper than " + std::to_string(limit));
        EXPECT_EQ(recorder.errors.size(), 1u);
        // The parser is ready for the next document.
        EXPECT_TRUE(XMLParser::createWithString("<a><b/></a>")->parse());
    }

    // Built outside the measured function, so its own 7 MB is not part of the growth.
    auto const million = nested(1000000);
    auto growth = test::peakMemoryGrowth([&] {
        auto parser = XMLParser::createWithString(million);
        return !parser->parse() && parser->parserError();
    });
    // The growth is read through this result below, so the test stops if there is none. The bound
    // there is 25,165,824 bytes; after the 7 MB copy that leaves about 18 bytes for each of the
    // million levels, too little for a record per element.
    ASSERT_TRUE(growth);
#if !defined(__SANITIZE_ADDRESS__)
    // The document itself (7 MB) is copied once; nothing grows with its depth. The address
    // sanitizer's red zones and quarantine would be counted as the parser's.
    EXPECT_LT(*growth, std::size_t(24) << 20);
#endif
}
