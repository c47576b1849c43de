#include <toolkit/json/CollectionBuilder.hpp>

#include <gtest/gtest.h>

#include <string>

using toolkit::json::CollectionBuilder;

// Equal key texts share one string; a long key keeps its own.
TEST(CollectionBuilder, EqualKeysShareOneString) {
    CollectionBuilder builder;
    auto first = builder.sharedKey("name");
    auto again = builder.sharedKey(std::string("na") + "me");
    ASSERT_NE(first.shared(), nullptr);
    ASSERT_NE(again.shared(), nullptr);
    EXPECT_EQ(first.shared()->get(), again.shared()->get());
    EXPECT_EQ(again, "name");
    EXPECT_EQ(builder.sharedKey("other").str(), "other");
    std::string const longKey(100, 'k');
    auto own = builder.sharedKey(longKey);
    auto ownAgain = builder.sharedKey(longKey);
    ASSERT_NE(own.shared(), nullptr);
    ASSERT_NE(ownAgain.shared(), nullptr);
    EXPECT_NE(own.shared()->get(), ownAgain.shared()->get());
    EXPECT_EQ(own.str(), longKey);
    EXPECT_EQ(ownAgain.str(), longKey);
}

// Equal string values share one string; a long one keeps its own. Every text, however
// many share a place of the table, reads back as itself.
TEST(CollectionBuilder, EqualStringValuesShareOneString) {
    CollectionBuilder builder;
    auto first = builder.sharedText("curly");
    auto again = builder.sharedText(std::string("cur") + "ly");
    ASSERT_TRUE(first.sharedString());
    ASSERT_TRUE(again.sharedString());
    EXPECT_EQ(first.sharedString()->get(), again.sharedString()->get());
    EXPECT_EQ(again, base::Value("curly"));
    EXPECT_EQ(*builder.sharedText("").string(), "");
    std::string const longText(100, 't');
    auto own = builder.sharedText(longText);
    EXPECT_EQ(*own.string(), longText);
    EXPECT_NE(own.string(), builder.sharedText(longText).string());
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 1000; ++i) {
            auto text = "value " + std::to_string(i);
            ASSERT_EQ(*builder.sharedText(text).string(), text);
        }
    }
}

// A number's text gives its decimal, an equal recent one shared; whatever shares a place
// of the table, each text reads back as its own number, and text that makes no decimal
// gives the nil value.
TEST(CollectionBuilder, NumbersGiveTheirDecimals) {
    CollectionBuilder builder;
    auto first = builder.sharedDecimal("12.5");
    auto again = builder.sharedDecimal("12.5");
    ASSERT_TRUE(first.isDecimal());
    EXPECT_EQ(first.decimal(), again.decimal());
    EXPECT_EQ(first.stringValue(), "12.5");
    EXPECT_TRUE(builder.sharedDecimal("1e999").isNil());
    auto longNumber = std::string(30, '9');
    EXPECT_EQ(builder.sharedDecimal(longNumber).stringValue(), longNumber);
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 1000; ++i) {
            for (auto const& text :
                {std::to_string(i) + ".25", "1234567890123456789" + std::to_string(i) + ".5"}) {
                auto value = builder.sharedDecimal(text);
                ASSERT_TRUE(value.isDecimal()) << text;
                ASSERT_EQ(value.stringValue(), text);
            }
        }
    }
}

// Collections read one inside another, and one after another at the same depth with
// other sizes (each starts with room for its predecessor's), keep exactly their own
// members.
TEST(CollectionBuilder, NestedCollectionsKeepTheirOwnMembers) {
    CollectionBuilder builder;
    CollectionBuilder::Frame outer(builder);
    for (int size : {3, 40, 1, 0, 5}) {
        CollectionBuilder::Frame record(builder);
        for (int i = 0; i < size; ++i) {
            CollectionBuilder::Frame inner(builder);
            inner.add(base::Value(i));
            record.add(builder.sharedKey("k" + std::to_string(i)), base::Value(inner.makeArray()));
        }
        // A repeated key: the later value wins in the first one's place.
        if (size > 1)
            record.add(builder.sharedKey("k0"), base::Value("later"));
        auto dictionary = record.makeDictionary();
        ASSERT_EQ(dictionary->size(), std::size_t(size)) << size;
        for (int i = 1; i < size; ++i)
            EXPECT_EQ(
                dictionary->objectForKey("k" + std::to_string(i)).array()->at(0).intValue(), i);
        if (size > 1) {
            EXPECT_EQ(dictionary->keys().front(), "k0");
            EXPECT_EQ(dictionary->objectForKey("k0"), base::Value("later"));
        }
        outer.add(base::Value(dictionary));
    }
    auto list = outer.makeArray();
    EXPECT_EQ(list->size(), 5u);
}
