/*
 * Parses small XML strings with XDoc and checks the element and attribute records that come back.
 * A test starts at rootXMLElement, goes on through links such as firstChild and nextSibling or
 * through the static lookups by name, and compares names, texts, numbers and flags. Later tests
 * fill more than one storage block, feed input that breaks off, and nest past MaximumDepth. The
 * records live in the document, so it has to be held for as long as they are read.
 */
#include <toolkit/xml/XDoc.hpp>

#include <support/PeakMemory.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using toolkit::xml::XDoc;
using toolkit::xml::XDocAttribute;
using toolkit::xml::XDocElement;

namespace {

std::string name(XDocElement const* element) {
    return XDoc::elementName(element);
}

std::string text(XDocElement const* element) {
    return XDoc::textForElement(element);
}

// Follows firstChild and then nextSibling, so the names come in document order. The parent is
// dereferenced at once and must not be null; an element without children gives an empty list.
std::vector<std::string> childNames(XDocElement const* parent) {
    std::vector<std::string> names;
    for (auto child = parent->firstChild; child; child = child->nextSibling)
        names.push_back(name(child));
    return names;
}

}

TEST(XDoc, FindsChildrenAndSiblingsByName) {
    auto doc = XDoc::xdocWithXMLString("<a><b>1</b><c>x</c><b>2</b></a>");
    auto root = doc->rootXMLElement();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(name(root), "a");
    // Nothing stands between the start tag of a and its first child, so the text pointer stays
    // null instead of pointing at an empty string.
    EXPECT_EQ(root->text, nullptr);
    auto first = XDoc::childElementNamed("b", root);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(text(first), "1");
    EXPECT_EQ(first->parentElement, root);
    auto second = XDoc::nextSiblingNamed("b", first);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(text(second), "2");
    EXPECT_EQ(XDoc::nextSiblingNamed("b", second), nullptr);
    EXPECT_EQ(XDoc::childElementNamed("c", root)->previousSibling, first);
    // After the parse currentChild rests on the child that was added last, here the second b.
    EXPECT_EQ(root->currentChild, second);
    // Names compare as whole byte strings.
    EXPECT_EQ(XDoc::childElementNamed("bb", root), nullptr);
    EXPECT_EQ(XDoc::childElementNamed("", root), nullptr);
    // Both lookups take a null element and answer null, so one lookup can be passed straight into
    // the next without a test in between.
    EXPECT_EQ(XDoc::childElementNamed("b", nullptr), nullptr);
    EXPECT_EQ(XDoc::nextSiblingNamed("b", nullptr), nullptr);
}

TEST(XDoc, ReadsTextsAsWrittenWithWhiteSpaceTrimmed) {
    struct Case {
        char const* document;
        char const* text;
    };
    // Trimming touches the ends only and counts vertical tab and form feed as white space, so the
    // second case keeps the space between x and y. Entities stay as written. CDATA sections lose
    // their markers and join the text around them: the sections 1 and 2 read as 12.
    Case const cases[] = {
        {"<a>   x   </a>", "x"},
        {"<a>\t\r\n\v\f x y \n</a>", "x y"},
        {"<a>hi<b/></a>", "hi"},
        {"<a><![CDATA[1<2]]></a>", "1<2"},
        {"<a>x<![CDATA[<y>]]>z</a>", "x<y>z"},
        {"<a><![CDATA[1]]><![CDATA[2]]></a>", "12"},
        {"<a><![CDATA[]]></a>", ""},
        {"<a>Tom &amp; Jerry &#65;</a>", "Tom &amp; Jerry &#65;"},
        {"<a></a>", ""},
        {"<?xml version=\"1.0\"?><!DOCTYPE a><a>v</a>", "v"},
        {"<a>v</b>", "v"},
        {"<a>caf\xC3\xA9</a>", "caf\xC3\xA9"},
    };
    for (auto const& c : cases) {
        auto doc = XDoc::xdocWithXMLString(c.document);
        // This has to stop the test: textForElement answers an empty string for null, so a
        // document that failed to parse would pass the cases that expect an empty text.
        ASSERT_NE(doc->rootXMLElement(), nullptr) << c.document;
        EXPECT_EQ(text(doc->rootXMLElement()), c.text) << c.document;
    }
}

TEST(XDoc, CommentsAreSkippedAndTheirTagsIgnored) {
    // If tags inside comments were read, x would become the root and b the first child of a.
    auto doc = XDoc::xdocWithXMLString("<!-- <x> --><a><!-- <b>not</b> --><c>1</c></a>");
    auto root = doc->rootXMLElement();
    EXPECT_EQ(name(root), "a");
    EXPECT_EQ(childNames(root), std::vector<std::string>({"c"}));
}

TEST(XDoc, KeepsQuotedAttributesInDocumentOrder) {
    // Either kind of quote delimits a value, and spaces may surround the equals sign. In three,
    // the CDATA section lets a double quote stand inside a double-quoted value. The unquoted bare
    // is dropped, while empty is kept with an empty value.
    auto doc = XDoc::xdocWithXMLString(
        "<a one=\"1\" two='2' three = \"x<![CDATA[\"q\"]]>y\" empty=\"\" bare=3>t</a>");
    auto root = doc->rootXMLElement();
    EXPECT_EQ(name(root), "a");
    EXPECT_EQ(text(root), "t");
    std::vector<std::pair<std::string, std::string>> attributes;
    for (auto attribute = root->firstAttribute; attribute; attribute = attribute->next)
        attributes.emplace_back(XDoc::attributeName(attribute), XDoc::attributeValue(attribute));
    EXPECT_EQ(attributes,
        (std::vector<std::pair<std::string, std::string>> {
            {"one", "1"}, {"two", "2"}, {"three", "x\"q\"y"}, {"empty", ""}}));
    EXPECT_EQ(XDoc::valueOfAttributeNamed("two", root), "2");
    // A missing attribute gives nullopt, which keeps it apart from one that is present with an
    // empty value.
    EXPECT_EQ(XDoc::valueOfAttributeNamed("bare", root), std::nullopt);
    EXPECT_EQ(XDoc::valueOfAttributeNamed("one", nullptr), std::nullopt);
    EXPECT_EQ(XDoc::attributeName(nullptr), "");
    EXPECT_EQ(XDoc::attributeValue(nullptr), "");
}

TEST(XDoc, SelfClosingElementsHaveNoTextAndNoChildren) {
    auto doc = XDoc::xdocWithXMLString("<a><b x=\"1\"/><c/><d></d></a>");
    auto root = doc->rootXMLElement();
    EXPECT_EQ(childNames(root), std::vector<std::string>({"b", "c", "d"}));
    auto b = XDoc::childElementNamed("b", root);
    EXPECT_EQ(b->text, nullptr);
    EXPECT_EQ(b->firstChild, nullptr);
    EXPECT_EQ(XDoc::valueOfAttributeNamed("x", b), "1");
    // The self-closing c has no text and counts as unknown, hence -1. The next line reads d, which
    // has an end tag and so an empty text, and that converts to 0.
    EXPECT_EQ(XDoc::negativeNumberForUnknownElement(XDoc::childElementNamed("c", root)), -1);
    EXPECT_EQ(XDoc::negativeNumberForUnknownElement(XDoc::childElementNamed("d", root)), 0);
}

TEST(XDoc, ReadsNumbersAndFlags) {
    struct Case {
        char const* text;
        int number;
        bool flag;
    };
    // Numbers are read from the front and stop at the first character that does not fit, so " -7
    // apples" gives -7; a value too large for int ends at 2147483647. A flag is true for the words
    // true and yes in any letter case, but not for 1.
    Case const cases[] = {
        {"42", 42, false},
        {" -7 apples", -7, false},
        {"abc", 0, false},
        {"99999999999", 2147483647, false},
        {"true", 0, true},
        {"TrUe", 0, true},
        {"YES", 0, true},
        {"yes", 0, true},
        {"1", 1, false},
        {"no", 0, false},
    };
    for (auto const& c : cases) {
        auto doc = XDoc::xdocWithXMLString("<n>" + std::string(c.text) + "</n>");
        auto root = doc->rootXMLElement();
        EXPECT_EQ(XDoc::numberForElement(root), c.number) << c.text;
        EXPECT_EQ(XDoc::negativeNumberForUnknownElement(root), c.number) << c.text;
        EXPECT_EQ(XDoc::boolForElement(root), c.flag) << c.text;
    }
    EXPECT_EQ(XDoc::numberForElement(nullptr), 0);
    // Only this variant separates an absent element (-1) from one that holds 0; numberForElement
    // gives 0 for both.
    EXPECT_EQ(XDoc::negativeNumberForUnknownElement(nullptr), -1);
    EXPECT_FALSE(XDoc::boolForElement(nullptr));
    EXPECT_EQ(XDoc::elementName(nullptr), "");
    EXPECT_EQ(XDoc::textForElement(nullptr), "");
}

TEST(XDoc, EndTagsCloseTheOpenElementWhateverTheirName) {
    // The end tag x closes b although the names differ. If it were ignored, c would end up inside
    // b and the list would hold b alone.
    auto doc = XDoc::xdocWithXMLString("<a><b>1</x><c>2</c></a>");
    auto root = doc->rootXMLElement();
    EXPECT_EQ(childNames(root), std::vector<std::string>({"b", "c"}));
}

TEST(XDoc, ASecondTopLevelElementIsNotReachableFromTheRoot) {
    auto doc = XDoc::xdocWithXMLString("<a>1</a><z>2</z>");
    auto root = doc->rootXMLElement();
    EXPECT_EQ(name(root), "a");
    EXPECT_EQ(root->nextSibling, nullptr);
    EXPECT_EQ(root->firstChild, nullptr);
    // Nothing links the two top-level elements, so z is reached by position: element records lie
    // side by side in the order read, and index 1 is the one after the root. This holds only
    // inside one block.
    auto second = &doc->rootXMLElement()[1];
    EXPECT_EQ(name(second), "z");
    EXPECT_EQ(second->parentElement, nullptr);
    EXPECT_EQ(second->previousSibling, nullptr);
}

TEST(XDoc, TwoHundredFiftyElementsFillThreeBlocks) {
    std::string document = "<list>";
    // The loop adds 249 items, which make 250 element records together with list.
    for (int i = 1; i < 250; ++i)
        document += "<i>" + std::to_string(i) + "</i>";
    document += "</list>";
    auto doc = XDoc::xdocWithXMLString(document);
    EXPECT_EQ(doc->elementBufferCount(), 3u);
    int expected = 1;
    for (auto item = XDoc::childElementNamed("i", doc->rootXMLElement()); item;
         item = XDoc::nextSiblingNamed("i", item))
        EXPECT_EQ(XDoc::numberForElement(item), expected++);
    // The count starts at 1 and goes up once per item, so 250 means that all 249 items were met,
    // in order, across the borders between blocks.
    EXPECT_EQ(expected, 250);
}

TEST(XDoc, AttributesComeFromBlocksOfAHundred) {
    std::string document = "<a";
    for (int i = 0; i < 150; ++i)
        document += " k" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    document += "/>";
    auto doc = XDoc::xdocWithXMLString(document);
    EXPECT_EQ(doc->attributeBufferCount(), 2u);
    // The last of 150 attributes lies in the second block, so finding it shows that the attribute
    // chain runs on from one block into the next.
    EXPECT_EQ(XDoc::valueOfAttributeNamed("k149", doc->rootXMLElement()), "149");
}

TEST(XDoc, DocumentsWithoutElementsHaveNoRoot) {
    for (char const* document : {"", "plain text", "<?xml version=\"1.0\"?>", "<!-- c -->"}) {
        auto doc = XDoc::xdocWithXMLString(document);
        EXPECT_EQ(doc->rootXMLElement(), nullptr) << document;
        // No element block is set up until a first element is met.
        EXPECT_EQ(doc->elementBufferCount(), 0u);
    }
}

TEST(XDoc, ANulByteEndsTheDocument) {
    // The length is given because the string would otherwise end at its NUL: 8 bytes, the NUL and
    // 8 more make 17. The document keeps that full length although parsing stops after 8.
    std::string document("<a>1</a>\0<b>2</b>", 17);
    auto doc = XDoc::xdocWithXMLData(document);
    EXPECT_EQ(doc->bytesLength(), 17u);
    EXPECT_EQ(text(doc->rootXMLElement()), "1");
    EXPECT_EQ(doc->elementBufferCount(), 1u);
    // The second slot of the block is still blank, which shows that b was never read.
    EXPECT_EQ(name(&doc->rootXMLElement()[1]), "");
}

// Unterminated constructs end the parse; what was read before them stays whole, and
// nothing is read or written outside the document (the sanitizer build checks that).
TEST(XDoc, UnterminatedConstructsStopTheParseKeepingEarlierRecords) {
    struct Case {
        char const* document;
        std::vector<std::string> children;
    };
    // In each case b is complete and what follows it breaks off. In the fifth, the CDATA section
    // opened inside the attribute value swallows the closing quote, so c never ends and is not
    // listed. The sixth closes its section but leaves a itself open.
    Case const cases[] = {
        {"<a><b>1</b><!-- never closed <c/>", {"b"}},
        {"<a><b>1</b><![CDATA[ never closed <c/>", {"b"}},
        {"<a><b>1</b><c x=\"", {"b"}},
        {"<a><b>1</b><c", {"b"}},
        {"<a><b>1</b><c x='<![CDATA[>'/>", {"b"}},
        {"<a><b>1</b><![CDATA[x]]>", {"b"}},
        {"<a><b>1</b><![CDATA[x]]><![CDATA[y", {"b"}},
    };
    for (auto const& c : cases) {
        auto doc = XDoc::xdocWithXMLString(c.document);
        auto root = doc->rootXMLElement();
        // childNames dereferences the root, so a missing one has to end the test here.
        ASSERT_NE(root, nullptr) << c.document;
        EXPECT_EQ(childNames(root), c.children) << c.document;
        EXPECT_EQ(text(XDoc::childElementNamed("b", root)), "1") << c.document;
    }
}

TEST(XDoc, ReadsAnOfferWallReply) {
    auto doc = XDoc::xdocWithXMLString(R"(<?xml version="1.0" encoding="UTF-8"?>
<offers count="2">
  <offer id="7">
    <title><![CDATA[Install & play <Quest>]]></title>
    <points>150</points>
    <free>true</free>
  </offer>
  <offer id="8">
    <title>Rate us</title>
    <points>25</points>
  </offer>
</offers>)");
    auto root = doc->rootXMLElement();
    EXPECT_EQ(name(root), "offers");
    EXPECT_EQ(XDoc::valueOfAttributeNamed("count", root), "2");
    auto offer = XDoc::childElementNamed("offer", root);
    EXPECT_EQ(XDoc::valueOfAttributeNamed("id", offer), "7");
    EXPECT_EQ(text(XDoc::childElementNamed("title", offer)), "Install & play <Quest>");
    EXPECT_EQ(XDoc::numberForElement(XDoc::childElementNamed("points", offer)), 150);
    EXPECT_TRUE(XDoc::boolForElement(XDoc::childElementNamed("free", offer)));
    offer = XDoc::nextSiblingNamed("offer", offer);
    EXPECT_EQ(text(XDoc::childElementNamed("title", offer)), "Rate us");
    // The second offer has no free element; the lookup gives null, and null gives -1.
    EXPECT_EQ(XDoc::negativeNumberForUnknownElement(XDoc::childElementNamed("free", offer)), -1);
    EXPECT_EQ(XDoc::nextSiblingNamed("offer", offer), nullptr);
}

// A document nested past the reader's depth is refused whole, at once: a million
// elements deep costs next to nothing. Up to the depth reads as usual.
TEST(XDoc, RefusesDocumentsNestedPastItsDepth) {
    // Puts inner inside depth elements named a. An element passed as inner therefore sits at depth
    // + 1, while plain text adds no level.
    auto nested = [](std::size_t depth, std::string const& inner) {
        std::string document;
        for (std::size_t i = 0; i < depth; ++i)
            document += "<a>";
        document += inner;
        for (std::size_t i = 0; i < depth; ++i)
            document += "</a>";
        return document;
    };
    struct Case {
        char const* name;
        std::string document;
        bool read;
    };
    // Self-closing elements count towards the depth too. The last case has 4001 elements but is
    // only three deep (r, a, b), so it is the nesting that is bounded and not the number of
    // elements.
    std::vector<Case> const cases {
        {"at the depth", nested(XDoc::MaximumDepth, "x"), true},
        {"a self-closing element one deeper", nested(XDoc::MaximumDepth, "<b/>"), false},
        {"one deeper", nested(XDoc::MaximumDepth + 1, "x"), false},
        {"a million deep", nested(1000000, ""), false},
        {"many siblings at a small depth",
            "<r>" +
                [] {
                    std::string rows;
                    for (int i = 0; i < 2000; ++i)
                        rows += "<a><b>x</b></a>";
                    return rows;
                }()
                + "</r>",
            true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto document = XDoc::xdocWithXMLString(c.document);
        // A refused document has no root and sets the flag. The flag tells it apart from one that
        // simply holds no elements.
        EXPECT_EQ(document->rootXMLElement() != nullptr, c.read);
        EXPECT_EQ(document->exceededMaximumDepth(), !c.read);
    }
    // The elements live in their document: it is kept while they are walked.
    auto deepest = XDoc::xdocWithXMLString(nested(XDoc::MaximumDepth, "x"));
    // The root is itself level 1, so the count begins there and reaches MaximumDepth at the
    // innermost element.
    std::size_t depth = 1;
    auto const* element = deepest->rootXMLElement();
    while (element->firstChild) {
        element = element->firstChild;
        ++depth;
    }
    EXPECT_EQ(depth, XDoc::MaximumDepth);
    EXPECT_EQ(XDoc::textForElement(element), "x");

    // Built before the measurement starts, so that its own 7 MB are not counted as growth caused
    // by the reader.
    auto const million = nested(1000000, "");
    auto growth = test::peakMemoryGrowth([&] {
        auto document = XDoc::xdocWithXMLString(million);
        return document->rootXMLElement() == nullptr;
    });
    ASSERT_TRUE(growth);
#if !defined(__SANITIZE_ADDRESS__)
    // The document's own copy (7 MB) and the records of the first levels only. The address
    // sanitizer's red zones and quarantine would be counted as the reader's.
    EXPECT_LT(*growth, std::size_t(24) << 20);
#endif
}
