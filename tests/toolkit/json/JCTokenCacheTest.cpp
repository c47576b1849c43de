#include <toolkit/json/JCTokenCache.hpp>
#include <toolkit/json/JSONDecoder.hpp>

#include "ValuePrinter.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using base::Value;
using namespace toolkit::json;

namespace {

// The token points at text, which must outlive it.
JCTokenValue stringToken(std::string_view text) {
    JCTokenValue value;
    value.ptr = reinterpret_cast<std::uint8_t const*>(text.data());
    value.length = std::uint32_t(text.size());
    value.type = JCValueTypeString;
    std::uint32_t hash = 0x539C1505u;
    for (unsigned char c : text)
        hash = hash * 33 + c;
    value.hash = hash;
    return value;
}

// The shared text that holds key in dictionary, or null.
base::SharedString const* sharedKey(base::Dictionary const& dictionary, std::string_view key) {
    for (auto const& entry : dictionary) {
        if (entry.first == key)
            return entry.first.shared();
    }
    return nullptr;
}

}

TEST(JCTokenCache, EqualKeysOfTwoTreesAreOneStringObject) {
    auto decoder = JSONDecoder::decoder();
    auto first = decoder->objectWithString("[{\"uid\":\"thm_001\",\"ver\":\"1.0\"}]");
    auto second = decoder->mutableObjectWithString("{\"other\":{\"ver\":2,\"uid\":3}}");
    auto& a = *(*first.array())[0].dictionary();
    auto& b = *(*second.dictionary())["other"].dictionary();
    for (std::string_view key : {"uid", "ver"}) {
        auto inFirst = sharedKey(a, key);
        auto inSecond = sharedKey(b, key);
        ASSERT_TRUE(inFirst && inSecond) << key;
        EXPECT_EQ(inFirst->get(), inSecond->get()) << key;
        EXPECT_EQ(**inFirst, key);
    }
    // A key and an equal string value are one object as well.
    auto again = decoder->objectWithString("[\"uid\"]");
    EXPECT_EQ((*again.array())[0].sharedString()->get(), sharedKey(a, "uid")->get());
    // Lookups by text still find the shared keys.
    EXPECT_EQ(*a["uid"].string(), "thm_001");
    EXPECT_EQ(b["uid"].intValue(), 3);
}

TEST(JCTokenCache, EqualStringValuesOfTwoTreesAreOneStringObject) {
    auto decoder = JSONDecoder::decoder();
    auto first = decoder->objectWithString("[{\"uid\":\"thm_001\"}]");
    auto second = decoder->objectWithString("{\"other\":[\"thm_001\"]}");
    auto& a = *(*first.array())[0].dictionary();
    auto& b = *(*second.dictionary())["other"].array();
    ASSERT_TRUE(a["uid"].sharedString());
    EXPECT_EQ(*a["uid"].sharedString(), *b[0].sharedString());
}

TEST(JCTokenCache, EqualNumbersOfDifferentTypesAreDifferentObjects) {
    auto value = JSONDecoder::decoder()->objectWithString("[1,1.0,1]");
    auto& array = *value.array();
    EXPECT_EQ(array[0].kind(), Value::Kind::Integer);
    EXPECT_EQ(array[1].kind(), Value::Kind::Real);
    EXPECT_EQ(array[2].kind(), Value::Kind::Integer);
}

TEST(JCTokenCache, ClearCacheMakesNewObjectsAndEarlierTreesKeepTheirs) {
    auto decoder = JSONDecoder::decoder();
    auto before = decoder->objectWithString("[\"kept\"]");
    auto shared = *(*before.array())[0].sharedString();
    decoder->clearCache();
    for (std::size_t i = 0; i < JCTokenCache::count; ++i)
        ASSERT_TRUE(decoder->cache().item(i).object.isNil());
    auto after = decoder->objectWithString("[\"kept\"]");
    EXPECT_NE((*after.array())[0].sharedString()->get(), shared.get());
    EXPECT_EQ(*(*before.array())[0].string(), "kept");
}

// A decoder made after another has gone (which may take over its emptied state)
// starts as the first one did: every slot empty and unaged, the register at 1, and
// the earlier decoder's objects not handed out again.
TEST(JCTokenCache, ANewDecoderStartsEmptyAfterAnotherHasGone) {
    std::string text = "[";
    for (int i = 0; i < 300; ++i)
        text += (i ? "," : "") + std::string("{\"k\":\"v") + std::to_string(i % 7)
            + "\",\"n\":" + std::to_string(i) + "}";
    text += "]";
    Value earlier;
    {
        auto decoder = JSONDecoder::decoder();
        earlier = decoder->objectWithString(text);
        ASSERT_NE(decoder->cache().prngLFSR(), 1u);
    }
    auto decoder = JSONDecoder::decoderWithParseOptions(JCParseFlagAllowComments);
    EXPECT_EQ(decoder->parseOptionFlags(), unsigned(JCParseFlagAllowComments));
    EXPECT_EQ(decoder->cache().prngLFSR(), 1u);
    for (std::size_t i = 0; i < JCTokenCache::count; ++i) {
        ASSERT_TRUE(decoder->cache().item(i).object.isNil()) << i;
        ASSERT_EQ(decoder->cache().ageOf(i), 0u) << i;
    }
    auto again = decoder->objectWithString(text);
    EXPECT_EQ(again, earlier);
    auto key = [](Value const& tree) {
        return (*(*tree.array())[0].dictionary())["k"].sharedString()->get();
    };
    EXPECT_NE(key(again), key(earlier));
}

TEST(JCTokenCache, LongStringsAreCachedAndAPrefixDoesNotMatch) {
    JCTokenCache cache;
    std::string big(64 * 1024, 'x');
    auto token = stringToken(big);
    auto first = cache.cachedObject(token);
    ASSERT_TRUE(token.cacheItem);
    auto again = stringToken(big);
    EXPECT_EQ(cache.cachedObject(again).sharedString()->get(), first.sharedString()->get());
    std::string const prefixText = big.substr(0, big.size() - 1);
    auto prefix = stringToken(prefixText);
    auto shorter = cache.cachedObject(prefix);
    EXPECT_EQ(shorter.string()->size(), big.size() - 1);
    EXPECT_NE(shorter.sharedString()->get(), first.sharedString()->get());
}

TEST(JCTokenCache, TheEmptyStringIsOneConstantAndTakesNoSlot) {
    JCTokenCache cache;
    auto empty = stringToken("");
    auto a = cache.cachedObject(empty);
    EXPECT_FALSE(empty.cacheItem);
    auto b = cache.cachedObject(empty);
    EXPECT_EQ(a.sharedString()->get(), b.sharedString()->get());
    EXPECT_EQ(a.sharedString()->get(), JCTokenCache::emptyString().get());
    for (std::size_t i = 0; i < JCTokenCache::count; ++i)
        ASSERT_TRUE(cache.item(i).object.isNil());
}

TEST(JCTokenCache, HitsAgeUpAndTheRegisterStepsAsAGaloisLFSR) {
    JCTokenCache cache;
    auto token = stringToken("a");
    cache.cachedObject(token);
    std::size_t slot = token.hash & (JCTokenCache::count - 1);
    EXPECT_EQ(cache.ageOf(slot), 0u);
    cache.cachedObject(token);
    cache.cachedObject(token);
    EXPECT_EQ(cache.ageOf(slot), 3u);

    std::uint32_t lfsr = 1;
    for (int i = 0; i < 100; ++i) {
        lfsr = (lfsr & 1) ? (lfsr >> 1) ^ 0x80200003u : lfsr >> 1;
        cache.age();
        ASSERT_EQ(cache.prngLFSR(), lfsr);
    }
}

// Four probes per token: a fifth distinct text whose probes meet only worn slots
// takes one of them over; one whose probes meet young slots is made but not kept.
TEST(JCTokenCache, AFullProbeSequenceReplacesAWornSlot) {
    JCTokenCache cache;
    // Tokens with one hash and length collide on all four probes.
    auto token = [](std::string_view text) {
        auto value = stringToken(text);
        value.hash = 7;
        return value;
    };
    std::string const texts[] = {"aa", "bb", "cc", "dd", "ee"};
    for (int i = 0; i < 4; ++i) {
        auto value = token(texts[i]);
        cache.cachedObject(value);
        ASSERT_TRUE(value.cacheItem) << i;
    }
    // Every slot of the sequence is taken and young (age 0): the new text takes the
    // first worn one it meets.
    auto fifth = token(texts[4]);
    auto made = cache.cachedObject(fifth);
    EXPECT_EQ(*made.string(), "ee");
    ASSERT_TRUE(fifth.cacheItem);
    EXPECT_EQ(*fifth.cacheItem->object.string(), "ee");

    // Raise every slot of the sequence: the next new text is made but not kept.
    for (auto& text : texts) {
        auto value = token(text);
        cache.cachedObject(value);
        cache.cachedObject(value);
    }
    std::string const sixthText = "ff";
    auto sixth = token(sixthText);
    EXPECT_EQ(*cache.cachedObject(sixth).string(), "ff");
    EXPECT_FALSE(sixth.cacheItem);
}

// A token with another text's hash reaches that text's slot and is compared byte by
// byte: a difference at the first, a middle or the last byte of any length is a miss.
TEST(JCTokenCache, ATextWithAnEqualHashMatchesOnlyItsOwnBytes) {
    for (std::size_t length = 1; length <= 40; ++length) {
        std::string const stored(length, 'k');
        for (std::size_t at : {std::size_t(0), length / 2, length - 1}) {
            JCTokenCache cache;
            auto token = stringToken(stored);
            auto first = cache.cachedObject(token);
            ASSERT_TRUE(token.cacheItem);
            auto same = stringToken(stored);
            EXPECT_EQ(cache.cachedObject(same).sharedString()->get(), first.sharedString()->get())
                << length;
            std::string other = stored;
            other[at] = 'q';
            auto collision = stringToken(other);
            collision.hash = token.hash;
            auto made = cache.cachedObject(collision);
            EXPECT_EQ(*made.string(), other) << length << " " << at;
            EXPECT_NE(made.sharedString()->get(), first.sharedString()->get());
        }
    }
}

namespace {

// The cache's token for a number as the decoder makes it: its 8 bytes, hashed byte by
// byte in memory order after a start of the seed and type (plus the low 32 bits for an
// integer). Its bytes are its own number, which ptr must be pointed at where the token
// ends up (pointAtNumber).
JCTokenValue numberToken(Value const& number) {
    JCTokenValue value;
    std::uint32_t hash = 0x539C1505u;
    switch (number.kind()) {
    case Value::Kind::Integer:
        value.type = JCValueTypeLongLong;
        value.number.longLongValue = number.longLongValue();
        hash += std::uint32_t(value.number.unsignedLongLongValue) + value.type;
        break;
    case Value::Kind::Unsigned:
        value.type = JCValueTypeUnsignedLongLong;
        value.number.unsignedLongLongValue = number.unsignedLongLongValue();
        hash += std::uint32_t(value.number.unsignedLongLongValue) + value.type;
        break;
    default:
        value.type = JCValueTypeDouble;
        value.number.doubleValue = number.doubleValue();
        hash += value.type;
        break;
    }
    unsigned char bytes[8];
    std::memcpy(bytes, &value.number, sizeof bytes);
    for (unsigned char c : bytes)
        hash = hash * 33 + c;
    value.hash = hash;
    value.length = 8;
    return value;
}

void pointAtNumber(JCTokenValue& value) {
    value.ptr = reinterpret_cast<std::uint8_t const*>(&value.number);
}

}

// The numbers of a document pass through the decoder's cache as their tokens pass through
// a cache of their own one by one: every slot holds the same number of the same type
// with the same hash and age, and the ageing register stands at the same step. The
// document fills the cache several times over, repeats numbers so that slots age, and
// holds integers of both kinds (signed positive ones past 18 digits among them, which
// are unsigned tokens), reals and minus zero.
TEST(JCTokenCache, NumbersTakeTheSlotsTheirTokensWould) {
    std::string text = "[";
    std::vector<std::string> tokens;
    std::uint64_t seed = 99;
    for (int i = 0; i < 6000; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        auto r = seed >> 20;
        std::string token;
        switch (i % 6) {
        case 0:
            token = std::to_string(r % 5000);
            break;
        case 1:
            token = "-" + std::to_string(r % 100000 + 1);
            break;
        case 2:
            token = std::to_string(r % 1000) + "." + std::to_string(r % 97);
            break;
        case 3:
            token = std::to_string(r % 40) + ".25e-3";
            break;
        case 4:
            token = i % 12 == 4 ? "18446744073709551615" : "9223372036854775807";
            break;
        default:
            token = i % 30 == 5 ? "-0" : std::to_string(i % 9);
            break;
        }
        tokens.push_back(token);
        text += (i ? (i % 4 == 0 ? ", " : ",") : "") + token;
    }
    text += "]";
    auto decoder = JSONDecoder::decoder();
    auto tree = decoder->objectWithString(text);
    ASSERT_TRUE(tree.isArray());
    ASSERT_EQ(tree.array()->size(), tokens.size());

    JCTokenCache reference;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        auto const& number = (*tree.array())[i];
        // Integers of the signed range are unsigned tokens unless written with a sign.
        JCTokenValue token = numberToken(number);
        if (number.kind() == Value::Kind::Integer && tokens[i][0] != '-') {
            token = numberToken(Value(std::uint64_t(number.longLongValue())));
            token.type = JCValueTypeUnsignedLongLong;
        }
        pointAtNumber(token);
        EXPECT_EQ(reference.cachedObject(token), number) << tokens[i];
    }
    auto const& cache = decoder->cache();
    EXPECT_EQ(cache.prngLFSR(), reference.prngLFSR());
    for (std::size_t slot = 0; slot < JCTokenCache::count; ++slot) {
        auto const& got = cache.item(slot);
        auto const& want = reference.item(slot);
        ASSERT_EQ(got.object.isNil(), want.object.isNil()) << slot;
        EXPECT_EQ(got.object, want.object) << slot;
        EXPECT_EQ(got.object.kind(), want.object.kind()) << slot;
        EXPECT_EQ(got.hash, want.hash) << slot;
        EXPECT_EQ(got.type, want.type) << slot;
        EXPECT_EQ(got.size, want.size) << slot;
        EXPECT_EQ(got.number, want.number) << slot;
        EXPECT_EQ(cache.ageOf(slot), reference.ageOf(slot)) << slot;
    }
}
