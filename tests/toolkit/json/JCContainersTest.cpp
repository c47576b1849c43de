/*
 * Exercises the decoder's hash-table dictionary and its array, in immutable and mutable form. Most
 * collections are built by two helpers that hand raw arrays to the create functions; a few come
 * from decoding an empty JSON text, which shows the form with no storage yet. The larger
 * dictionary tests compare contents, table positions and walking order with a plain model kept
 * alongside, because a misplaced entry shows only when a later lookup misses it. The array tests
 * check exact messages, growth and copies.
 */
#include <toolkit/json/JCArray.hpp>
#include <toolkit/json/JCDictionary.hpp>
#include <toolkit/json/JCUTF8.hpp>
#include <toolkit/json/JSONDecoder.hpp>

#include <base/Exception.hpp>

#include "ValuePrinter.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

using base::Value;
using namespace toolkit::json;

namespace {

// Builds three parallel arrays in which index i describes one pair, in the order given, so that a
// later duplicate is met later. The vectors die on return, so the dictionary cannot lean on their
// storage. The return type stays JCDictionary even when the mutable form is asked for.
base::Ref<JCDictionary> makeDictionary(
    std::vector<std::pair<std::string, Value>> pairs, bool mutableCollection = false) {
    std::vector<base::DictionaryKey> keys;
    std::vector<std::uint32_t> hashes;
    std::vector<Value> objects;
    for (auto& [key, value] : pairs) {
        hashes.push_back(JCKeyHash(key));
        keys.push_back(key);
        objects.push_back(value);
    }
    return JCDictionaryCreate(
        keys.data(), hashes.data(), objects.data(), keys.size(), mutableCollection);
}

base::Ref<JCArray> makeArray(std::vector<Value> values, bool mutableCollection = false) {
    return JCArrayCreate(values.data(), values.size(), mutableCollection);
}

// Turns the exception into "name: reason" so that a test can compare the whole message. With no
// exception it gives a text that matches none of the expected ones; exceptions of other types pass
// through.
std::string raised(auto&& body) {
    try {
        body();
    } catch (base::Exception const& e) {
        return e.name() + ": " + e.reason();
    }
    return "nothing raised";
}

}

TEST(JCKeyHash, IsFNV1aOfTheUTF8Bytes) {
    // With no bytes the hash is the FNV offset basis itself; each byte is then xored in before the
    // multiplication by the prime, the order that tells FNV-1a from FNV-1.
    EXPECT_EQ(JCKeyHash(""), 0x811C9DC5u);
    EXPECT_EQ(JCKeyHash("a"), 0xE40C292Cu);
    EXPECT_EQ(JCKeyHash("foobar"), 0xBF9CF968u);
}

TEST(JCDictionary, CapacityComesFromTheFixedTable) {
    struct Case {
        std::size_t count;
        std::size_t capacity;
    };
    // Small counts are looked up in a table, larger ones searched: both sides of the
    // table's end and of capacities within it.
    Case const cases[] = {{0, 0}, {1, 3}, {2, 3}, {3, 3}, {4, 7}, {6, 7}, {7, 13}, {10, 13},
        {54, 71}, {55, 127}, {63, 127}, {64, 127}, {96, 127}, {97, 191}, {100, 191}, {1000, 1723},
        {355000000, 472907251}};
    // Larger tables are kept further from full: 3 entries fit in 3 places and 6 in 7, but 54 is
    // the limit for 71 and 96 for 127, and one entry more moves to the next size.
    for (auto c : cases)
        EXPECT_EQ(JCDictionary::capacityForCount(c.count), c.capacity) << c.count;
}

TEST(JCDictionary, EmptyDictionaryHasNoTableAndGrowsOnFirstInsert) {
    auto value = JSONDecoder::decoder()->mutableObjectWithString("{}");
    auto dictionary = dynamic_cast<JCMutableDictionary*>(value.dictionary());
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(dictionary->capacity(), 0u);
    // With capacity 0 there is no place to reduce the hash to, so the lookup has to answer before
    // dividing by the capacity.
    EXPECT_TRUE(dictionary->objectForKey("x").isNil());
    dictionary->setObject("x", 1);
    EXPECT_EQ(dictionary->capacity(), 3u);
    EXPECT_EQ(dictionary->objectForKey("x"), Value(1));
}

TEST(JCDictionary, LaterDuplicateKeyWins) {
    auto dictionary = makeDictionary({{"a", 1}, {"b", 2}, {"a", 3}});
    EXPECT_EQ(dictionary->count(), 2u);
    EXPECT_EQ((*dictionary)["a"], Value(3));
    EXPECT_EQ((*dictionary)["b"], Value(2));
}

// Walking through base::Dictionary, the entry index and the key enumerator all give
// the occupied entries in table order.
TEST(JCDictionary, EnumeratesInTableOrderEveryWay) {
    auto dictionary = makeDictionary({{"one", 1}, {"two", 2}, {"three", 3}, {"four", 4}});
    std::vector<std::string> tableOrder;
    // A free place gives null; 4 pairs sit in a table of 7, so gaps are expected and skipped.
    for (std::size_t i = 0; i < dictionary->capacity(); ++i) {
        if (auto entry = dictionary->entryAtIndex(i))
            tableOrder.push_back(entry->first);
    }
    ASSERT_EQ(tableOrder.size(), 4u);
    std::vector<std::string> walked;
    for (auto const& [key, value] : *dictionary)
        walked.push_back(key);
    EXPECT_EQ(walked, tableOrder);
    EXPECT_EQ(dictionary->keys(), tableOrder);

    auto enumerator = dictionary->keyEnumerator();
    EXPECT_EQ(enumerator->nextObject(), tableOrder[0]);
    auto rest = enumerator->allObjects();
    ASSERT_EQ(rest->size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ((*rest)[i], Value(tableOrder[i + 1]));
    EXPECT_FALSE(enumerator->nextObject());

    std::vector<std::string> keys;
    std::vector<Value> objects;
    dictionary->getObjectsAndKeys(&objects, &keys);
    EXPECT_EQ(keys, tableOrder);
    EXPECT_EQ(objects.size(), 4u);
}

// A reference map follows random inserts and removals on a small key space, so
// that probe runs collide, wrap round the table and lose members in the middle.
TEST(JCDictionary, LookupsStayRightAfterRandomInsertsAndRemovals) {
    std::mt19937 random(21);
    for (int round = 0; round < 20; ++round) {
        auto value = JSONDecoder::decoder()->mutableObjectWithString("{}");
        auto& dictionary = dynamic_cast<JCMutableDictionary&>(*value.dictionary());
        std::map<std::string, int> reference;
        for (int step = 0; step < 400; ++step) {
            std::string key = "k" + std::to_string(random() % 40);
            if (random() % 3 == 0) {
                dictionary.removeObjectForKey(key);
                reference.erase(key);
            } else {
                int n = int(random() % 1000);
                dictionary.setObject(key, n);
                reference[key] = n;
            }
            ASSERT_EQ(dictionary.count(), reference.size());
            // All 40 keys are looked up after each step, not just the changed one: a removal that
            // leaves a gap in a probe run would hide some other key beyond it.
            for (int k = 0; k < 40; ++k) {
                std::string probe = "k" + std::to_string(k);
                auto found = reference.find(probe);
                if (found == reference.end())
                    ASSERT_FALSE(dictionary.find(probe)) << probe << " at step " << step;
                else
                    ASSERT_EQ(dictionary[probe], Value(found->second)) << probe;
            }
        }
        // The at() call throws on a key that should be gone, and the count catches one the walk
        // skipped.
        std::size_t walked = 0;
        for (auto const& [key, element] : dictionary) {
            EXPECT_EQ(element, Value(reference.at(key)));
            ++walked;
        }
        EXPECT_EQ(walked, reference.size());
    }
}

// A decoded dictionary keeps its pairs packed in table order with the positions apart;
// the entry at every index, the walking order and the lookups are those of the full
// table (each key at its hash mod capacity or the first free entry after it), for
// tables whose positions sit inside the object and larger ones, and a repeated key
// keeps the first one's place. Changing the mutable form unpacks it at the same
// positions, after which random changes keep every lookup right.
TEST(JCDictionary, PackedFormAnswersAsTheFullTable) {
    std::mt19937 random(69);
    for (std::size_t count : {0, 1, 2, 3, 9, 12, 13, 17, 40, 300, 1000}) {
        std::vector<std::pair<std::string, Value>> pairs;
        // 7919 and 1000 share no factor, so the keys differ for all i below 1000 while coming in
        // scattered order: key0, key919, key838.
        for (std::size_t i = 0; i < count; ++i)
            pairs.emplace_back("key" + std::to_string(i * 7919 % 1000), Value(int(i)));
        if (count > 1)
            pairs.emplace_back(pairs[0].first, Value("again"));
        // The capacity follows the pairs passed in, the repeat included: count 3 gives 4 pairs and
        // a table of 7, though 3 keys remain.
        std::size_t const capacity = JCDictionary::capacityForCount(pairs.size());
        std::vector<std::string> expected(capacity);
        for (auto const& [key, value] : pairs) {
            // Capacity 0 is never divided by here, because it comes with no pairs. An empty string
            // marks a free place, which works as every key starts with "key"; meeting the same key
            // stops the search, so a repeat stays at the first one's place.
            std::size_t index = JCKeyHash(key) % capacity;
            while (!expected[index].empty() && expected[index] != key)
                index = (index + 1) % capacity;
            expected[index] = key;
        }
        for (bool mutableCollection : {false, true}) {
            auto dictionary = makeDictionary(pairs, mutableCollection);
            ASSERT_EQ(dictionary->capacity(), capacity) << count;
            ASSERT_EQ(dictionary->count(), count);
            std::vector<std::string> walked;
            for (auto const& [key, value] : *dictionary)
                walked.push_back(key);
            std::vector<std::string> tableOrder;
            for (std::size_t i = 0; i < capacity; ++i) {
                auto entry = dictionary->entryAtIndex(i);
                EXPECT_EQ(entry ? entry->first.str() : std::string(), expected[i]) << i;
                if (entry)
                    tableOrder.push_back(entry->first);
            }
            EXPECT_EQ(walked, tableOrder) << count;
            for (std::size_t i = 1; i < count; ++i)
                EXPECT_EQ((*dictionary)[pairs[i].first], Value(int(i))) << count;
            if (count > 1) {
                EXPECT_EQ((*dictionary)[pairs[0].first], Value("again"));
            }
            EXPECT_FALSE(dictionary->find("missing"));
            if (!mutableCollection)
                continue;

            std::map<std::string, Value> reference;
            for (auto const& [key, value] : pairs)
                reference[key] = value;
            // Taking walked.front() needs an entry, hence count > 0. Even a replacement asks for
            // room for one entry more, as the full table test below shows, so positions can be
            // compared only while count + 1 keeps the capacity. With count 12 the table was made
            // for 13 pairs, and the replacement asks for 13 again.
            if (count > 0 && JCDictionary::capacityForCount(count + 1) == capacity) {
                // A replacement needs no larger table: every pair stays where it was.
                dictionary->setObject(walked.front(), Value("replaced"));
                reference[walked.front()] = Value("replaced");
                for (std::size_t i = 0; i < capacity; ++i) {
                    auto entry = dictionary->entryAtIndex(i);
                    EXPECT_EQ(entry ? entry->first.str() : std::string(), expected[i]) << i;
                }
            }
            for (int step = 0; step < 200; ++step) {
                // Draws from the same 1000 key names as above: the largest table starts with all
                // of them present, while the small ones mostly meet new keys and removals of
                // missing ones.
                std::string key = "key" + std::to_string(random() % 1000 * 7919 % 1000);
                if (random() % 2) {
                    dictionary->removeObjectForKey(key);
                    reference.erase(key);
                } else {
                    dictionary->setObject(key, Value(step));
                    reference[key] = Value(step);
                }
            }
            ASSERT_EQ(dictionary->count(), reference.size());
            for (auto const& [key, value] : reference)
                ASSERT_EQ((*dictionary)[key], value) << key;
            // The lookups above show that nothing is missing; this walk finds entries that should
            // not be there or appear twice.
            std::size_t walkedAfter = 0;
            for (auto const& entry : *dictionary) {
                EXPECT_EQ(entry.second, reference.at(entry.first));
                ++walkedAfter;
            }
            EXPECT_EQ(walkedAfter, reference.size());
        }
    }
}

// Three entries fill a table of capacity 3: a missing key still ends its search, an
// existing key is replaced in place and a new key grows the table.
TEST(JCDictionary, AFullTableAnswersAndGrows) {
    auto dictionary = makeDictionary({{"a", 1}, {"b", 2}, {"c", 3}}, true);
    ASSERT_EQ(dictionary->capacity(), 3u);
    EXPECT_FALSE(dictionary->find("missing"));
    dictionary->setObject("b", 20);
    // The table grows from 3 to 7 although b was already there: the capacity is that for 4
    // entries, one more than are held.
    EXPECT_EQ(dictionary->capacity(), 7u);
    EXPECT_EQ((*dictionary)["b"], Value(20));
    auto full = makeDictionary({{"a", 1}, {"b", 2}, {"c", 3}});
    // Through the base interface on the immutable form as well.
    full->base::Dictionary::addEntriesFrom(*base::Dictionary::create({{"d", 4}}));
    // A fourth entry cannot fit in 3 places, so the insert through the base interface has to make
    // room too.
    EXPECT_EQ(full->count(), 4u);
    for (auto [key, n] :
        std::vector<std::pair<char const*, int>> {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}})
        EXPECT_EQ((*full)[key], Value(n)) << key;
}

TEST(JCDictionary, MutationsCountAndRemovalOfAMissingKeyIsNone) {
    auto dictionary = makeDictionary({{"a", 1}}, true);
    EXPECT_EQ(dictionary->mutations(), 0u);
    dictionary->setObject("b", 2);
    dictionary->removeObjectForKey("a");
    EXPECT_EQ(dictionary->mutations(), 2u);
    dictionary->removeObjectForKey("zzz");
    EXPECT_EQ(dictionary->mutations(), 2u);
    EXPECT_EQ(dictionary->count(), 1u);
}

TEST(JCDictionary, NilValueRaisesAndTheNullObjectIsStored) {
    auto dictionary = makeDictionary({}, true);
    EXPECT_EQ(raised([&] { dictionary->setObject("k", Value()); }),
        "NSInvalidArgumentException: *** -[JCMutableDictionary setObject:forKey:]: attempt to "
        "insert nil value (key: k)");
    // The nil value is also what a lookup of a missing key returns, so it cannot be stored; the
    // null object is a value of its own and can.
    dictionary->setObject("k", Value::nullObject());
    EXPECT_TRUE((*dictionary)["k"].isNullObject());
    EXPECT_EQ(dictionary->count(), 1u);
}

TEST(JCDictionary, CopiesFollowTheFoundationRules) {
    auto frozen = makeDictionary({{"a", 1}});
    // An immutable dictionary can share itself as its copy. Its mutable copy, and the copy of the
    // mutable form below, are ordinary dictionaries that are no longer of the JC type.
    EXPECT_EQ(frozen->copy().get(), frozen.get());
    auto mutableCopy = frozen->mutableCopy();
    EXPECT_NE(mutableCopy.get(), frozen.get());
    EXPECT_FALSE(dynamic_cast<JCDictionary*>(mutableCopy.get()));
    EXPECT_EQ(Value(mutableCopy), Value(base::Ref<base::Dictionary>(frozen)));

    auto changing = makeDictionary({{"a", 1}}, true);
    auto copy = changing->copy();
    EXPECT_NE(copy.get(), changing.get());
    EXPECT_FALSE(dynamic_cast<JCDictionary*>(copy.get()));
}

TEST(JCArray, RaisesTheRangeMessages) {
    auto array = makeArray({1, 2, 3});
    EXPECT_EQ(raised([&] { array->objectAtIndex(3); }),
        "NSRangeException: *** -[JCArray objectAtIndex:]: index (3) beyond bounds (3)");
    Value out[2];
    // The message names the end of the range, 2 + 2 = 4, not its start.
    EXPECT_EQ(raised([&] { array->getObjects(out, 2, 2); }),
        "NSRangeException: *** -[JCArray getObjects:range:]: index (4) beyond bounds (3)");
    array->getObjects(out, 1, 2);
    EXPECT_EQ(out[0], Value(2));
    EXPECT_EQ(out[1], Value(3));

    auto changing = base::ref_cast<JCMutableArray>(makeArray({1}, true));
    ASSERT_TRUE(changing);
    EXPECT_EQ(raised([&] { changing->insertObject(Value(), 0); }),
        "NSInvalidArgumentException: *** -[JCMutableArray insertObject:atIndex:]: attempt to "
        "insert nil");
    // Insertion at the end is allowed, so the bound is count + 1 = 2; the removal just below
    // reports the count itself, 1.
    EXPECT_EQ(raised([&] { changing->insertObject(5, 2); }),
        "NSRangeException: *** -[JCMutableArray insertObject:atIndex:]: index (2) beyond bounds "
        "(2)");
    EXPECT_EQ(raised([&] { changing->removeObjectAtIndex(1); }),
        "NSRangeException: *** -[JCMutableArray removeObjectAtIndex:]: index (1) beyond bounds "
        "(1)");
    EXPECT_EQ(raised([&] { changing->replaceObjectAtIndex(0, Value()); }),
        "NSInvalidArgumentException: *** -[JCMutableArray replaceObjectAtIndex:withObject:]: "
        "attempt to insert nil");
}

TEST(JCArray, EmptyArrayHasNoCapacityAndInsertsGrowBySixteen) {
    auto value = JSONDecoder::decoder()->mutableObjectWithString("[]");
    auto array = dynamic_cast<JCMutableArray*>(value.array());
    ASSERT_TRUE(array);
    EXPECT_EQ(array->count(), 0u);
    EXPECT_EQ(array->capacity(), 0u);
    EXPECT_TRUE(array->empty());
    array->insertObject(1, 0);
    EXPECT_EQ(array->capacity(), 16u);

    auto three = base::ref_cast<JCMutableArray>(makeArray({1, 2, 3}, true));
    EXPECT_EQ(three->capacity(), 3u);
    // Growth adds 16 to the old capacity, 3 + 16 = 19. The contents then go {0, 1, 2, 3}, {0, 1,
    // 2, 30}, {0, 2, 30}, one mutation for each step.
    three->insertObject(0, 0);
    EXPECT_EQ(three->capacity(), 19u);
    three->replaceObjectAtIndex(3, 30);
    three->removeObjectAtIndex(1);
    EXPECT_EQ(Value(base::Ref<base::Array>(three)), Value(base::Array::create({0, 2, 30})));
    EXPECT_EQ(three->mutations(), 3u);
}

TEST(JCArray, CopiesFollowTheFoundationRules) {
    auto frozen = makeArray({1});
    EXPECT_EQ(frozen->copy().get(), frozen.get());
    auto mutableCopy = frozen->mutableCopy();
    EXPECT_FALSE(dynamic_cast<JCArray*>(mutableCopy.get()));
    EXPECT_EQ(mutableCopy->size(), 1u);
    // The mutable array must not return itself, or later changes would show in the copy.
    auto changing = makeArray({1}, true);
    EXPECT_NE(changing->copy().get(), changing.get());
}
