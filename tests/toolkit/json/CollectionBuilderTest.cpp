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
