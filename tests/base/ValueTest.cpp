#include <base/Exception.hpp>
#include <base/Value.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

using base::Array;
using base::Dictionary;
using base::DictionaryKey;
using base::Value;

TEST(Value, KeepsTheKindItWasMadeWith) {
    struct Case {
        Value value;
        Value::Kind kind;
    };
    Case const cases[] = {
        {Value(), Value::Kind::Null},
        {Value(true), Value::Kind::Boolean},
        {Value(3), Value::Kind::Integer},
        {Value(std::uint64_t(18446744073709551615ull)), Value::Kind::Unsigned},
        {Value(2.5), Value::Kind::Real},
        {Value("text"), Value::Kind::String},
        {Value(base::Bytes {1, 2}), Value::Kind::Data},
        {Value(base::Date {10}), Value::Kind::Date},
        {Value(base::Decimal::fromString("1.5")), Value::Kind::Decimal},
        {Value(base::Decimal::fromString("-123456789012345678901234567.5")), Value::Kind::Decimal},
        {Value(base::Decimal::notANumber()), Value::Kind::Decimal},
        {Value(Array::create()), Value::Kind::Array},
        {Value(Dictionary::create()), Value::Kind::Dictionary},
        {Value(static_cast<char const*>(nullptr)), Value::Kind::Null},
        {Value(base::Ref<Array>()), Value::Kind::Null},
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.value.kind(), c.kind) << c.value.description();
}

// Every kind, as a copy, a move and an assignment over a value of every other kind
// carries it: the same kind, the same payload, and a moved-from value is the plain null.
TEST(Value, CopiesMovesAndAssignmentsCarryEveryKind) {
    auto array = Array::create();
    array->add(1);
    auto dictionary = Dictionary::create();
    dictionary->setObject("k", "v");
    std::vector<Value> const values
        = {Value(), Value::nullObject(), Value(false), Value(true), Value(-3),
            Value(std::uint64_t(18446744073709551615ull)), Value(2.5), Value(std::string(40, 'x')),
            Value("short"), Value(base::SharedString::make("shared")), Value(base::Bytes {1, 2, 3}),
            Value(base::Date {10}), Value(base::Decimal::fromString("12.345")),
            Value(base::Decimal::fromParts(7, base::Decimal::MinimumExponent, true)),
            Value(base::Decimal::fromString("123456789012345678901234567890.25")),
            Value(base::Decimal::notANumber()), Value(array), Value(dictionary)};
    for (auto const& original : values) {
        SCOPED_TRACE(original.description());
        Value copy(original);
        EXPECT_EQ(copy.kind(), original.kind());
        EXPECT_EQ(copy.isNullObject(), original.isNullObject());
        EXPECT_EQ(copy.description(), original.description());
        if (!original.isNil()) {
            EXPECT_EQ(copy, original);
        }
        Value moved(std::move(copy));
        EXPECT_TRUE(copy.isNil());
        EXPECT_EQ(moved.description(), original.description());
        for (auto const& other : values) {
            Value target(other);
            target = original;
            EXPECT_EQ(target.kind(), original.kind());
            EXPECT_EQ(target.description(), original.description());
            Value source(original);
            Value moveTarget(other);
            moveTarget = std::move(source);
            EXPECT_TRUE(source.isNil());
            EXPECT_EQ(moveTarget.description(), original.description());
        }
        Value self(original);
        auto const& alias = self;
        self = alias;
        EXPECT_EQ(self.description(), original.description());
    }
}

// A value may take one that it holds itself: the element of an array only it holds.
TEST(Value, TakesAnElementOfItsOwnArray) {
    Value holder(Array::create({Value(std::string(32, 'e')), Value(Array::create({7}))}));
    holder = holder.array()->at(0);
    EXPECT_EQ(holder, Value(std::string(32, 'e')));
    Value nested(Array::create({Value(Array::create({7}))}));
    nested = std::move(const_cast<Value&>(nested.array()->at(0)));
    ASSERT_TRUE(nested.isArray());
    EXPECT_EQ(nested.array()->at(0), Value(7));
}

// Strings, data, decimals and collections are shared between copies; the copies may be
// made and dropped on several threads at once.
TEST(Value, CopiesOfOneValueComeAndGoOnSeveralThreads) {
    std::vector<Value> const values
        = {Value(std::string(40, 's')), Value(base::SharedString::make("shared")),
            Value(base::Bytes(64, 7)), Value(base::Decimal::fromString("1.5")),
            Value(Array::create({1, 2})), Value(Dictionary::create({{"k", Value(1)}})),
            Value(base::Decimal::fromString("-98765432109876543210.5"))};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&values] {
            for (int i = 0; i < 20000; ++i) {
                std::vector<Value> copies(values);
                Value moved(std::move(copies[std::size_t(i) % copies.size()]));
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(*values[0].string(), std::string(40, 's'));
    EXPECT_EQ(values[2].data()->size(), 64u);
    EXPECT_EQ(values[3].stringValue(), "1.5");
    EXPECT_EQ(values[4].array()->retainCount(), 1);
    EXPECT_EQ(values[5].dictionary()->retainCount(), 1);
    EXPECT_EQ(values[1].sharedString()->useCount(), 1);
    EXPECT_EQ(values[6].stringValue(), "-98765432109876543210.5");
}

// The last holder of a text frees it, whichever thread that is: each round hands copies
// of a fresh text to several threads that read it and drop it in a race with the maker,
// so the holder that finds itself alone varies. A text freed while a copy still reads it,
// or freed twice, shows under the sanitizers; a count left over shows in useCount.
TEST(Value, TheLastHolderOfATextFreesItOnAnyThread) {
    constexpr int rounds = 2000;
    constexpr int readers = 3;
    std::vector<base::SharedString> handed(std::size_t(rounds) * readers);
    std::vector<base::SharedString> kept(rounds);
    for (int r = 0; r < rounds; ++r) {
        kept[std::size_t(r)]
            = base::SharedString::make(std::string(24 + r % 8, char('a' + r % 26)));
        for (int t = 0; t < readers; ++t)
            handed[std::size_t(r * readers + t)] = kept[std::size_t(r)];
    }
    EXPECT_EQ(kept[0].useCount(), readers + 1);
    std::atomic<int> wrongTexts {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < readers; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r) {
                Value copy(std::move(handed[std::size_t(r * readers + t)]));
                if (copy.string()->size() != std::size_t(24 + r % 8)
                    || copy.string()->front() != char('a' + r % 26))
                    ++wrongTexts;
            }
        });
    }
    for (int r = 0; r < rounds; ++r)
        kept[std::size_t(r)] = nullptr;
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrongTexts.load(), 0);

    // A text still held elsewhere outlives the drop of one holder.
    auto text = base::SharedString::make(std::string(40, 'k'));
    {
        Value copy(text);
        EXPECT_EQ(text.useCount(), 2);
    }
    EXPECT_EQ(text.useCount(), 1);
    EXPECT_EQ(*text, std::string(40, 'k'));
}

// A decimal reads back as exactly the decimal it was made from, whether its mantissa
// fits in the value's word or needs a block of its own, and answers as that number.
TEST(Value, DecimalsReadBackExactlyWhateverTheirWidth) {
    using base::Decimal;
    using Mantissa = Decimal::Mantissa;
    Mantissa const word = ~std::uint64_t(0);
    struct Case {
        Decimal decimal;
        char const* text;
    };
    Case const cases[] = {
        {Decimal(), "0"},
        {Decimal::fromString("12.5"), "12.5"},
        {Decimal::fromString("-0.001"), "-0.001"},
        {Decimal::fromParts(word, 0, false), "18446744073709551615"},
        {Decimal::fromParts(word, -2, true), "-184467440737095516.15"},
        {Decimal::fromParts(word + 2, 0, false), "18446744073709551617"},
        {Decimal::fromParts(Mantissa(1) << 64, 0, true), "-18446744073709551616"},
        {Decimal::fromString("99999999999999999999999999999999999999"),
            "99999999999999999999999999999999999999"},
        {Decimal::fromParts(3, Decimal::MaximumExponent, false), nullptr},
        {Decimal::fromParts(3, Decimal::MinimumExponent, true), nullptr},
        {Decimal::fromParts(word + 2, Decimal::MinimumExponent, false), nullptr},
        {Decimal::notANumber(), "NaN"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.decimal.stringValue());
        Value value(c.decimal);
        EXPECT_TRUE(value.isDecimal());
        EXPECT_TRUE(value.isNumber());
        EXPECT_EQ(value.kind(), Value::Kind::Decimal);
        auto back = value.decimal();
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, c.decimal);
        EXPECT_EQ(back->mantissa(), c.decimal.mantissa());
        EXPECT_EQ(back->exponent(), c.decimal.exponent());
        EXPECT_EQ(back->isNegative(), c.decimal.isNegative());
        EXPECT_EQ(back->isNaN(), c.decimal.isNaN());
        if (c.text) {
            EXPECT_EQ(value.stringValue(), c.text);
        }
        EXPECT_EQ(value.stringValue(), c.decimal.stringValue());
        EXPECT_EQ(value.description(), c.decimal.stringValue());
        EXPECT_EQ(value.boolValue(), !c.decimal.isZero() && !c.decimal.isNaN());
        EXPECT_EQ(value.longLongValue(), c.decimal.longLongValue());
        if (!c.decimal.isNaN()) {
            EXPECT_EQ(value.doubleValue(), c.decimal.doubleValue());
        }
        // Equal to a value of the same decimal and to none of the others.
        for (auto const& other : cases) {
            EXPECT_EQ(value == Value(other.decimal), c.decimal == other.decimal)
                << other.decimal.stringValue();
        }
    }
    for (auto const& other : {Value(), Value(1), Value(1.5), Value("1.5"), Value(base::Date {1})})
        EXPECT_FALSE(other.decimal().has_value()) << other.description();
}

// A decimal equals a number of another kind that has its value, small or wide.
TEST(Value, DecimalsCompareWithNumbersOfOtherKinds) {
    using base::Decimal;
    struct Case {
        Value decimal;
        Value other;
        bool equal;
    };
    Case const cases[] = {
        {Value(Decimal::fromString("1.5")), Value(1.5), true},
        {Value(Decimal::fromString("-7")), Value(-7), true},
        {Value(Decimal::fromString("0.1")), Value(0.1), true},
        {Value(Decimal::fromString("18446744073709551615")),
            Value(std::uint64_t(18446744073709551615ull)), true},
        {Value(Decimal::fromString("18446744073709551616")),
            Value(std::uint64_t(18446744073709551615ull)), false},
        {Value(Decimal::fromString("-9223372036854775808")),
            Value(std::numeric_limits<std::int64_t>::min()), true},
        {Value(Decimal::fromString("-1")), Value(std::uint64_t(18446744073709551615ull)), false},
        {Value(Decimal::fromString("2.5")), Value(2), false},
        {Value(Decimal::notANumber()), Value(0), false},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.decimal == c.other, c.equal) << c.decimal.description();
        EXPECT_EQ(c.other == c.decimal, c.equal) << c.decimal.description();
    }
}

TEST(Value, StringsConvertByTheirLeadingCharacters) {
    struct Case {
        char const* text;
        int intValue;
        double doubleValue;
        bool boolValue;
    };
    Case const cases[] = {
        {"42", 42, 42, true},
        {"  -17abc", -17, -17, true},
        {"+8", 8, 8, true},
        {"abc", 0, 0, false},
        {"", 0, 0, false},
        {"3.75", 3, 3.75, true},
        {"1e3", 1, 1000, true},
        {"YES", 0, 0, true},
        {"true", 0, 0, true},
        {"no", 0, 0, false},
        {"0", 0, 0, false},
        {"007", 7, 7, true},
        {"99999999999", std::numeric_limits<int>::max(), 99999999999.0, true},
        {"-99999999999", std::numeric_limits<int>::min(), -99999999999.0, true},
    };
    for (auto const& c : cases) {
        Value value(c.text);
        EXPECT_EQ(value.intValue(), c.intValue) << c.text;
        EXPECT_DOUBLE_EQ(value.doubleValue(), c.doubleValue) << c.text;
        EXPECT_EQ(value.boolValue(), c.boolValue) << c.text;
    }
}

TEST(Value, LongLongSaturatesOnOverflow) {
    EXPECT_EQ(
        Value("99999999999999999999999").longLongValue(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(
        Value("-9223372036854775808").longLongValue(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(
        Value("9223372036854775807").longLongValue(), std::numeric_limits<std::int64_t>::max());
}

TEST(Value, NumbersAndBooleansGiveTheirText) {
    EXPECT_EQ(Value(12).stringValue(), "12");
    EXPECT_EQ(Value(0.5).stringValue(), "0.5");
    EXPECT_EQ(Value(true).stringValue(), "1");
    EXPECT_EQ(Value(std::uint64_t(18446744073709551615ull)).stringValue(), "18446744073709551615");
    EXPECT_EQ(Value("x").stringValue(), "x");
    EXPECT_EQ(Value().stringValue(), "");
}

TEST(Value, DescriptionsMatchThePlatformsForm) {
    EXPECT_EQ(Value().description(), "(null)");
    EXPECT_EQ(Value("plain text").description(), "plain text");
    EXPECT_EQ(Value(base::Bytes {0xde, 0xad, 0xbe, 0xef, 0x01}).description(), "<deadbeef 01>");
    EXPECT_EQ(Value(base::Date {0}).description(), "2001-01-01 00:00:00 +0000");

    auto inner = Array::create({Value(1), Value("two words")});
    auto dictionary = Dictionary::create({{"key", Value(inner)}, {"name", Value("Bob")}});
    EXPECT_EQ(Value(dictionary).description(),
        "{\n    key = (\n        1,\n        \"two words\"\n    );\n    name = Bob;\n}");
}

// Dates read from a damaged file (or put into a format) may be NaN or far beyond any
// calendar; their description must still be text and nothing undefined.
TEST(Value, DescribesDatesWithNoCalendarDayAsTheirSeconds) {
    struct Case {
        double seconds;
        char const* expected;
    };
    Case const cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {-1e300, "-1e+300"},
        {1e16, "1e+16"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(Value(base::Date {c.seconds}).description(), c.expected) << c.seconds;
    EXPECT_EQ(Value(base::Date {-63113904000}).description(), "0001-01-01 00:00:00 +0000");
    EXPECT_EQ(Value(base::Date {31556908800}).description(), "3001-01-01 00:00:00 +0000");
}

TEST(Value, NumbersCompareByValueAcrossKinds) {
    EXPECT_EQ(Value(1), Value(1.0));
    EXPECT_EQ(Value(std::uint64_t(5)), Value(5));
    EXPECT_FALSE(Value(-1) == Value(std::uint64_t(18446744073709551615ull)));
    EXPECT_FALSE(Value(true) == Value("1"));
    EXPECT_FALSE(Value(1) == Value("1"));
}

TEST(Dictionary, KeepsInsertionOrderAndPlaceOnReplace) {
    auto d = Dictionary::create();
    d->setObject("b", 1);
    d->setObject("a", 2);
    d->setObject("c", 3);
    d->setObject("b", 4);
    EXPECT_EQ(d->keys(), (std::vector<std::string> {"b", "a", "c"}));
    EXPECT_EQ(d->objectForKey("b").intValue(), 4);
    d->removeObjectForKey("a");
    EXPECT_EQ(d->keys(), (std::vector<std::string> {"b", "c"}));
    EXPECT_EQ(d->objectForKey("c").intValue(), 3);
    EXPECT_TRUE(d->objectForKey("a").isNull());
    d->setObject("c", Value());
    EXPECT_FALSE(d->contains("c"));
}

// Made from a list of entries, a dictionary answers as if each were set in order,
// whether the list is taken as it is (distinct keys, no null value) or not: short
// lists and long (indexed) ones, with a repeated key or a null value.
TEST(Dictionary, MadeFromEntriesAnswersAsIfEachWereSet) {
    auto numbered = [](int count) {
        std::vector<Dictionary::Entry> entries;
        for (int i = 0; i < count; ++i)
            entries.emplace_back("k" + std::to_string(i), Value(i));
        return entries;
    };
    struct Case {
        char const* name;
        std::vector<Dictionary::Entry> entries;
    };
    std::vector<Case> cases {{"empty", {}}, {"three distinct", numbered(3)},
        {"eight distinct", numbered(8)}, {"forty distinct", numbered(40)}};
    auto repeated = numbered(3);
    repeated.emplace_back("k1", Value("later"));
    cases.push_back({"short with a repeated key", repeated});
    repeated = numbered(20);
    repeated.emplace_back("k7", Value("later"));
    repeated.emplace_back("k20", Value(20));
    cases.push_back({"long with a repeated key", repeated});
    auto withNull = numbered(12);
    withNull[4].second = Value();
    cases.push_back({"a null value", withNull});
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto expected = Dictionary::create();
        for (auto const& [key, value] : c.entries)
            expected->setObject(key.str(), value);
        auto made = Dictionary::create(c.entries);
        EXPECT_EQ(made->keys(), expected->keys());
        for (auto const& [key, value] : *expected)
            EXPECT_EQ(made->objectForKey(key.str()), value) << key.str();
        EXPECT_FALSE(made->contains("absent"));
        // Still a working dictionary: new keys are found beside the old ones.
        made->setObject("added", Value(1));
        made->removeObjectForKey("k0");
        expected->setObject("added", Value(1));
        expected->removeObjectForKey("k0");
        EXPECT_EQ(made->keys(), expected->keys());
        EXPECT_EQ(made->objectForKey("added").intValue(), 1);
    }
}

// Removals leave empty places that are compacted later: against a plain list of pairs,
// every mix of setting, replacing and removing keeps the same keys in the same order,
// through the compactions, copies and enumerations.
TEST(Dictionary, KeepsInsertionOrderThroughAnyMixOfRemovals) {
    struct Case {
        char const* name;
        int keys;
        int steps;
        int removePercent;
    };
    for (auto const& c : {Case {"mostly adds", 40, 600, 25}, Case {"balanced", 30, 800, 50},
             Case {"mostly removals", 50, 800, 80}, Case {"one key", 1, 50, 50},
             Case {"around the size that starts the index", 10, 800, 45},
             Case {"hundreds of keys", 600, 20000, 40}}) {
        SCOPED_TRACE(c.name);
        auto d = Dictionary::create();
        std::vector<std::pair<std::string, int>> model;
        std::uint32_t seed = 12345;
        auto next = [&seed](int bound) {
            seed = seed * 1664525u + 1013904223u;
            return int((seed >> 8) % std::uint32_t(bound));
        };
        for (int step = 0; step < c.steps; ++step) {
            std::string key = "k" + std::to_string(next(c.keys));
            auto found = std::find_if(
                model.begin(), model.end(), [&key](auto const& e) { return e.first == key; });
            if (next(100) < c.removePercent) {
                d->removeObjectForKey(key);
                if (found != model.end())
                    model.erase(found);
            } else {
                d->setObject(key, step);
                if (found != model.end())
                    found->second = step;
                else
                    model.emplace_back(key, step);
            }
            ASSERT_EQ(d->size(), model.size());
            ASSERT_EQ(d->empty(), model.empty());
            bool inModel = std::any_of(
                model.begin(), model.end(), [&key](auto const& e) { return e.first == key; });
            ASSERT_EQ(d->contains(key), inModel);
            if (step % 7 == 0) {
                std::vector<std::pair<std::string, int>> walked;
                for (auto const& [k, v] : *d)
                    walked.emplace_back(k, v.intValue());
                ASSERT_EQ(walked, model);
            }
        }
        for (auto const& [key, value] : model)
            EXPECT_EQ(d->objectForKey(key).intValue(), value);
        auto copied = d->copy();
        auto entries = d->entries();
        ASSERT_EQ(entries.size(), model.size());
        ASSERT_EQ(copied->keys(), d->keys());
        for (std::size_t i = 0; i < model.size(); ++i)
            EXPECT_EQ(entries[i].first.str(), model[i].first);
        EXPECT_EQ(Value(d->deepCopy()), Value(d));
    }
}

// The empty key is a key like any other, also beside the emptied places of removed
// keys (which hold an empty key too), in a small dictionary and in an indexed one.
TEST(Dictionary, TheEmptyKeyIsAKeyBesideEmptiedPlaces) {
    for (int others : {2, 40}) {
        SCOPED_TRACE(others);
        auto d = Dictionary::create();
        for (int i = 0; i < others; ++i)
            d->setObject("k" + std::to_string(i), i);
        d->removeObjectForKey("k0");
        EXPECT_FALSE(d->contains(""));
        d->removeObjectForKey("");
        EXPECT_EQ(d->size(), std::size_t(others - 1));
        d->setObject("", "empty");
        EXPECT_EQ(d->objectForKey("").stringValue(), "empty");
        EXPECT_EQ(d->keys().back(), "");
        d->removeObjectForKey("");
        EXPECT_FALSE(d->contains(""));
        EXPECT_EQ(d->size(), std::size_t(others - 1));
    }
}

// Emptied at once, a dictionary that had many keys takes new ones as a fresh one.
TEST(Dictionary, RemoveAllThenRefillFindsOnlyTheNewKeys) {
    auto d = Dictionary::create();
    for (int i = 0; i < 500; ++i)
        d->setObject("old" + std::to_string(i), i);
    d->removeAll();
    EXPECT_TRUE(d->empty());
    for (int i = 0; i < 30; ++i)
        d->setObject("new" + std::to_string(i), i);
    EXPECT_EQ(d->size(), 30u);
    EXPECT_FALSE(d->contains("old7"));
    EXPECT_EQ(d->objectForKey("new29").intValue(), 29);
    EXPECT_EQ(d->keys().front(), "new0");
    auto copy = d->deepCopy();
    EXPECT_EQ(copy->keys(), d->keys());
    EXPECT_EQ(copy->objectForKey("new17").intValue(), 17);
}

TEST(Dictionary, RemovingOldestFirstLeavesTheRestInOrder) {
    auto d = Dictionary::create();
    for (int i = 0; i < 1000; ++i)
        d->setObject("key" + std::to_string(i), i);
    for (int i = 0; i < 990; ++i) {
        d->removeObjectForKey("key" + std::to_string(i));
        ASSERT_EQ(d->begin()->first.str(), "key" + std::to_string(i + 1));
    }
    d->setObject("late", 1);
    EXPECT_EQ(d->keys(),
        (std::vector<std::string> {"key990", "key991", "key992", "key993", "key994", "key995",
            "key996", "key997", "key998", "key999", "late"}));
    for (auto const& key : d->keys())
        d->removeObjectForKey(key);
    EXPECT_TRUE(d->empty());
    EXPECT_EQ(d->begin(), d->end());
}

TEST(Dictionary, IsSharedByReferenceAndCopiedExplicitly) {
    auto d = Dictionary::create({{"list", Value(Array::create({Value(1)}))}});
    Value shared(d);
    shared.dictionary()->setObject("x", 1);
    EXPECT_TRUE(d->contains("x"));

    auto shallow = d->copy();
    auto deep = d->deepCopy();
    d->objectForKey("list").array()->add(2);
    EXPECT_EQ(shallow->objectForKey("list").array()->size(), 2u);
    EXPECT_EQ(deep->objectForKey("list").array()->size(), 1u);
    EXPECT_EQ(Value(shallow), Value(d));
    EXPECT_FALSE(Value(deep) == Value(d));
}

TEST(Array, RaisesRangeExceptionOutOfBounds) {
    auto a = Array::create({Value(1), Value(2)});
    try {
        a->at(2);
        FAIL() << "no exception";
    } catch (base::Exception const& e) {
        EXPECT_EQ(e.name(), "NSRangeException");
    }
    EXPECT_THROW(a->insert(3, 0), base::Exception);
    a->insert(2, 3);
    a->removeAt(0);
    EXPECT_EQ(a->indexOf(Value(3)), 1u);
    EXPECT_EQ(a->indexOf(Value(9)), Array::npos);
}

TEST(Value, SharedStringsAreStringsThatShareTheirText) {
    auto text = base::SharedString::make("shared");
    Value a(text);
    Value b = a;
    EXPECT_EQ(a.kind(), Value::Kind::String);
    EXPECT_EQ(a.string(), text.get());
    EXPECT_EQ(b.string(), text.get());
    EXPECT_EQ(a, Value("shared"));
    EXPECT_EQ(Value("shared"), a);
    EXPECT_FALSE(Value("shared").sharedString());
    EXPECT_EQ(a.stringValue(), "shared");
    EXPECT_TRUE(Value(base::SharedString()).isNil());
}

// Counts the allocations of the thread that asks, for the test of a text's block below.
namespace {
thread_local bool countingAllocations = false;
thread_local int allocations = 0;
}

// The replacements pair malloc with free, which GCC cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (countingAllocations)
        ++allocations;
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
#pragma GCC diagnostic pop

// A text sits in one block with its count, its length and a NUL after its bytes, whatever
// its length and bytes (NULs, bytes of 0x80 up), and reads like a constant std::string.
TEST(Text, IsOneBlockThatReadsLikeAString) {
    std::string const texts[]
        = {"", "a", std::string(15, 'x'), std::string(16, 'y'), std::string(300, 'z'),
            std::string("a\0b", 3), std::string("\0", 1), "caf\xC3\xA9 \xE2\x82\xAC"};
    for (auto const& text : texts) {
        SCOPED_TRACE(text.size());
        countingAllocations = true;
        allocations = 0;
        Value value(text);
        int const made = allocations;
        countingAllocations = false;
        EXPECT_EQ(made, 1);

        base::Text const* read = value.string();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->size(), text.size());
        EXPECT_EQ(read->empty(), text.empty());
        EXPECT_EQ(read->data(), read->c_str());
        EXPECT_EQ(read->data()[text.size()], '\0');
        EXPECT_EQ(read->view(), text);
        EXPECT_EQ(read->str(), text);
        EXPECT_EQ(std::string(*read), text);
        EXPECT_EQ(std::string(read->begin(), read->end()), text);
        EXPECT_EQ(*read, text);
        EXPECT_EQ(text, *read);
        EXPECT_EQ(*read, std::string_view(text));
        EXPECT_EQ(*read + "!", text + "!");
        EXPECT_EQ("<" + *read, "<" + text);
        EXPECT_EQ(*read, *Value(text).string());
        EXPECT_NE(*read, text + "-");
        EXPECT_LT(*read, text + "-");
        // Copies of the value read the same text, not a copy of it.
        Value copy = value;
        EXPECT_EQ(copy.string(), read);
    }
    Value value(std::string("key=value\0tail", 14));
    auto const& read = *value.string();
    EXPECT_EQ(read.find('='), 3u);
    EXPECT_EQ(read.find("tail"), 10u);
    EXPECT_EQ(read.rfind('a'), 11u);
    EXPECT_EQ(read.substr(4, 5), "value");
    EXPECT_TRUE(read.starts_with("key"));
    EXPECT_TRUE(read.ends_with("tail"));
    EXPECT_EQ(read[9], '\0');
    EXPECT_EQ(std::string(read.c_str()), "key=value");
    EXPECT_EQ(base::Text::emptyText().size(), 0u);
    EXPECT_EQ(*base::Text::emptyText().c_str(), '\0');
    EXPECT_EQ(DictionaryKey().str().c_str()[0], '\0');
}

// A text stays readable through any holder after the value that made it is gone.
TEST(Text, OutlivesTheValueThatMadeIt) {
    base::SharedString kept;
    DictionaryKey key;
    {
        Value value(base::SharedString::make(std::string(100, 'q')));
        ASSERT_NE(value.sharedString(), nullptr);
        kept = *value.sharedString();
        auto dictionary = Dictionary::create();
        dictionary->setObject(std::string(50, 'k'), value);
        key = dictionary->begin()->first;
        // The value, the copy kept here and the dictionary's.
        EXPECT_EQ(kept.useCount(), 3);
    }
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept.useCount(), 1);
    EXPECT_EQ(*kept, std::string(100, 'q'));
    EXPECT_EQ(key.str(), std::string(50, 'k'));
}

// A key made from a text makes a shared string of its own; one made from a shared text
// refers to that string. Either way it reads, compares, orders and joins as the text,
// and an emptied key is the empty text, holding nothing.
TEST(DictionaryKey, ReadsAsItsTextWhetherOwnOrShared) {
    auto text = base::SharedString::make("uid");
    struct Case {
        DictionaryKey key;
        bool shared;
    };
    Case const cases[] = {{DictionaryKey(std::string("uid")), false},
        {DictionaryKey(std::string_view("uid")), false}, {DictionaryKey("uid"), false},
        {DictionaryKey(text), true}};
    for (auto const& [key, shared] : cases) {
        EXPECT_EQ(key.str(), "uid");
        EXPECT_EQ(key, "uid");
        EXPECT_EQ(key, std::string_view("uid"));
        EXPECT_EQ(key, DictionaryKey("uid"));
        EXPECT_NE(key, "ui");
        EXPECT_LT(key, DictionaryKey("vid"));
        EXPECT_GT(key, std::string_view("aaa"));
        EXPECT_EQ(key.size(), 3u);
        EXPECT_EQ(key + "=1", "uid=1");
        EXPECT_EQ(std::string("the ") + key, "the uid");
        std::string const& asString = key;
        EXPECT_EQ(asString, "uid");
        ASSERT_NE(key.shared(), nullptr);
        EXPECT_EQ(key.shared()->get() == text.get(), shared);
    }
    EXPECT_TRUE(DictionaryKey(base::SharedString()).empty());
    EXPECT_FALSE(DictionaryKey(base::SharedString()).shared());
    EXPECT_TRUE(DictionaryKey(static_cast<char const*>(nullptr)).empty());
    EXPECT_FALSE(DictionaryKey("").shared());
    EXPECT_EQ(DictionaryKey(""), DictionaryKey());
    // A dictionary entry is a value and a pointer pair.
    EXPECT_EQ(sizeof(DictionaryKey), sizeof(base::SharedString));
}

TEST(Value, TheNullObjectIsANullThatDictionariesKeep) {
    auto null = Value::nullObject();
    EXPECT_TRUE(null.isNull());
    EXPECT_TRUE(null.isNullObject());
    EXPECT_FALSE(null.isNil());
    EXPECT_EQ(null.kind(), Value::Kind::Null);
    EXPECT_EQ(null.description(), "<null>");
    EXPECT_EQ(null, Value::nullObject());
    EXPECT_FALSE(null == Value());

    auto dictionary = Dictionary::create();
    dictionary->setObject("a", null);
    dictionary->setObject("b", 1);
    EXPECT_EQ(dictionary->size(), 2u);
    EXPECT_TRUE((*dictionary)["a"].isNullObject());
    EXPECT_EQ(dictionary->begin()->first, "a");
    // A plain null still removes.
    dictionary->setObject("a", Value());
    EXPECT_EQ(dictionary->size(), 1u);
    EXPECT_FALSE(dictionary->contains("a"));
}
