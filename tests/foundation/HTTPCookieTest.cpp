#include <base/SharedInstance.hpp>
#include <foundation/HTTPCookie.hpp>
#include <foundation/HTTPCookieStorage.hpp>
#include <foundation/URLParts.hpp>

#include <foundation/Clock.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using foundation::HTTPCookie;
using foundation::HTTPCookieStorage;
using foundation::HTTPHeaderFields;
using foundation::URLParts;

namespace {

std::optional<HTTPCookie> parse(std::string_view text, std::string_view url, double now = 1000) {
    return HTTPCookie::parseSetCookie(text, *URLParts::parse(url), now);
}

HTTPCookie sessionCookie(std::string name, std::string value, std::string domain,
    std::string path = "/", bool secure = false) {
    return {std::move(name), std::move(value), std::move(domain), std::move(path), std::nullopt,
        secure, false};
}

// The names of cookies, joined by blanks.
std::string names(std::vector<HTTPCookie> const& cookies) {
    std::string text;
    for (auto const& cookie : cookies)
        text += (text.empty() ? "" : " ") + cookie.name;
    return text;
}

std::string cookieField(std::vector<HTTPCookie> const& cookies) {
    auto fields = HTTPCookie::requestHeaderFieldsWithCookies(cookies);
    auto const* field = fields.find("Cookie");
    return field ? *field : "";
}

}

TEST(HTTPCookie, ReadsAttributesAndDefaultsPathToTheRequestFolder) {
    auto cookie
        = parse("id=42; Secure; HttpOnly; Max-Age=60", "https://shop.example.com/a/b/page?x");
    ASSERT_TRUE(cookie);
    EXPECT_EQ(cookie->name, "id");
    EXPECT_EQ(cookie->value, "42");
    EXPECT_EQ(cookie->domain, "shop.example.com");
    EXPECT_EQ(cookie->path, "/a/b");
    EXPECT_TRUE(cookie->secure);
    EXPECT_TRUE(cookie->httpOnly);
    ASSERT_TRUE(cookie->expiresDate);
    EXPECT_DOUBLE_EQ(*cookie->expiresDate, 1060);
}

TEST(HTTPCookie, DomainAttributeMustCoverTheHost) {
    struct Case {
        char const* setCookie;
        char const* url;
        char const* domain; // null: refused
    };
    Case const cases[] = {
        {"a=1; Domain=example.com", "http://shop.example.com/", ".example.com"},
        {"a=1; Domain=.example.com", "http://example.com/", ".example.com"},
        {"a=1; Domain=other.com", "http://shop.example.com/", nullptr},
        {"a=1; Domain=ample.com", "http://example.com/", nullptr},
        {"a=1; Domain=com", "http://example.com/", nullptr},
        {"a=1; Domain=127.0.0.1", "http://127.0.0.1/", "127.0.0.1"},
        {"a=1; Domain=0.0.1", "http://127.0.0.1/", nullptr},
        {"a=1", "http://127.0.0.1:8080/", "127.0.0.1"},
        {"noequals", "http://example.com/", nullptr},
        {"=value", "http://example.com/", nullptr},
        {"a=1", "http://.example.com/", nullptr},
        {"a=1; Domain=example.com", "http://.example.com/", nullptr},
        // A host written with a trailing dot is the host without it, and so is a domain.
        {"a=1", "http://victim.com./", "victim.com"},
        {"a=1; Domain=evil.com.", "http://ads.evil.com./", ".evil.com"},
        {"a=1; Domain=.evil.com.", "http://ads.evil.com/", ".evil.com"},
        {"a=1", "http://victim.com../", nullptr},
        // A public suffix, whether written with a dot or not, is refused; one that is the
        // host itself makes a host-only cookie.
        {"a=1; Domain=com.", "http://ads.evil.com./", nullptr},
        {"a=1; Domain=.com.", "http://ads.evil.com./", nullptr},
        {"a=1; Domain=co.uk", "http://ads.evil.co.uk/", nullptr},
        {"a=1; Domain=CO.UK.", "http://ads.evil.co.uk./", nullptr},
        {"a=1; Domain=github.io", "http://evil.github.io/", nullptr},
        {"a=1; Domain=evil.co.uk", "http://ads.evil.co.uk/", ".evil.co.uk"},
        {"a=1; Domain=co.uk", "http://co.uk/", "co.uk"},
        {"a=1; Domain=co.uk.", "http://co.uk./", "co.uk"},
        {"a=1; Domain=uk", "http://co.uk/", nullptr},
        // A Secure cookie comes only over https.
        {"a=1; Secure", "http://example.com/", nullptr},
        {"a=1; Secure", "https://example.com/", "example.com"},
        // A Domain must lie within the host's own site: "s3.amazonaws.com" is a public
        // suffix, so "evil.s3.amazonaws.com" is a site of its own, and "amazonaws.com"
        // (no suffix) lies above it.
        {"a=1; Domain=amazonaws.com", "http://evil.s3.amazonaws.com/", nullptr},
        {"a=1; Domain=.AMAZONAWS.COM.", "http://evil.s3.amazonaws.com./", nullptr},
        {"a=1; Domain=s3.amazonaws.com", "http://evil.s3.amazonaws.com/", nullptr},
        {"a=1; Domain=amazonaws.com", "http://victim.y.compute.amazonaws.com/", nullptr},
        {"a=1; Domain=evil.s3.amazonaws.com", "http://evil.s3.amazonaws.com/",
            ".evil.s3.amazonaws.com"},
        {"a=1; Domain=evil.s3.amazonaws.com", "http://www.evil.s3.amazonaws.com/",
            ".evil.s3.amazonaws.com"},
        {"a=1; Domain=amazonaws.com", "http://www.amazonaws.com/", ".amazonaws.com"},
        {"a=1; Domain=evil.github.io", "http://www.evil.github.io/", ".evil.github.io"},
        // Names are compared as IDNA A-labels in lower case: a public suffix in upper-case
        // Cyrillic ("орг.срб") or in fullwidth letters ("co.uk") is one, in the host and
        // in the Domain.
        {"a=1; Domain=ОРГ.СРБ", "http://ads.evil.орг.срб/", nullptr},
        {"a=1; Domain=орг.срб", "http://ADS.EVIL.ОРГ.СРБ/", nullptr},
        {"a=1; Domain=xn--c1avg.xn--90a3ac", "http://ads.evil.ОРГ.СРБ/", nullptr},
        {"a=1; Domain=ОРГ.СРБ", "http://ОРГ.СРБ/", "xn--c1avg.xn--90a3ac"},
        {"a=1", "http://ОРГ.СРБ/", "xn--c1avg.xn--90a3ac"},
        {"a=1; Domain=EVIL.орг.срб", "http://ads.evil.ОРГ.СРБ/", ".evil.xn--c1avg.xn--90a3ac"},
        {"a=1; Domain=ｃｏ.ｕｋ", "http://ads.evil.ｃｏ.ｕｋ/", nullptr},
        {"a=1; Domain=.ｃｏ.ｕｋ．", "http://ads.evil.co.uk/", nullptr},
        {"a=1; Domain=co.uk", "http://ads.evil.ｃｏ.ｕｋ/", nullptr},
        {"a=1; Domain=ｅｖｉｌ.ｃｏ.ｕｋ", "http://ads.evil.ｃｏ.ｕｋ/", ".evil.co.uk"},
        {"a=1; Domain=co.uk", "http://ｃｏ.ｕｋ/", "co.uk"},
        {"a=1", "http://ads.evil.ｃｏ.ｕｋ/", "ads.evil.co.uk"},
        // Punycode and UTF-8 spellings of one name are the same name.
        {"a=1; Domain=xn--mnchen-3ya.de", "http://www.münchen.de/", ".xn--mnchen-3ya.de"},
        {"a=1; Domain=MÜNCHEN.DE", "http://www.xn--mnchen-3ya.de/", ".xn--mnchen-3ya.de"},
        {"a=1; Domain=XN--MNCHEN-3YA.DE", "http://WWW.MÜNCHEN.DE/", ".xn--mnchen-3ya.de"},
        {"a=1; Domain=münchen.de", "http://www.münchen.de/", ".xn--mnchen-3ya.de"},
        {"a=1; Domain=mnchen.de", "http://www.münchen.de/", nullptr},
        // A name that cannot be converted refuses the cookie; it is not compared as bytes.
        {"a=1; Domain=\xff.example.com", "http://www.\xff.example.com/", nullptr},
        {"a=1; Domain=\xff.example.com", "http://www.example.com/", nullptr},
        {"a=1", "http://www.\xff.example.com/", nullptr},
        {"a=1; Domain=ab--c.münchen.de", "http://www.ab--c.münchen.de/", nullptr},
        {"a=1; Domain=.．example.com", "http://www.example.com/", nullptr},
        // An address matches only itself, and a name whose last label is a number is no
        // host name: its Domain would reach addresses ("0.0.1" holds "10.0.0.1").
        {"a=1; Domain=127.0.0.1", "http://a.127.0.0.1/", nullptr},
        {"a=1; Domain=0.0.1", "http://a.0.0.1/", nullptr},
        {"a=1; Domain=0.1", "http://a.1.0.1/", nullptr},
        {"a=1; Domain=1", "http://a.1.0.1/", nullptr},
        {"a=1; Domain=a.0.0.1", "http://a.0.0.1/", "a.0.0.1"},
        {"a=1; Domain=a.0.0.1", "http://b.a.0.0.1/", nullptr},
        {"a=1; Domain=0x7f", "http://a.0x7f/", nullptr},
        {"a=1; Domain=0X7F.", "http://a.0x7f./", nullptr},
        {"a=1; Domain=０.０.１", "http://ａ.０.０.１/", nullptr},
        {"a=1", "http://ａ.０.０.１/", "a.0.0.1"},
        {"a=1", "http://0x7f.1/", "127.0.0.1"},
        {"a=1; Domain=::1", "http://[::1]/", "::1"},
        {"a=1; Domain=1", "http://[::1]/", nullptr},
        {"a=1; Domain=0.1", "http://[::ffff:127.0.0.1]/", nullptr},
        // A number before the last label, or a last label that reads as no number, is in
        // a host name.
        {"a=1; Domain=1.example", "http://a.1.example/", ".1.example"},
        {"a=1; Domain=b.1e", "http://a.b.1e/", ".b.1e"},
        {"a=1; Domain=b.0xg", "http://a.b.0xg/", ".b.0xg"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.setCookie);
        auto cookie = parse(c.setCookie, c.url);
        if (!c.domain) {
            EXPECT_FALSE(cookie);
            continue;
        }
        ASSERT_TRUE(cookie);
        EXPECT_EQ(cookie->domain, c.domain);
    }
}

// The prefixes of RFC 6265bis (4.1.3), matched without regard to case: "__Secure-" needs
// Secure (which only https sets), "__Host-" Secure, no Domain and the path "/".
TEST(HTTPCookie, NamePrefixesAreKept) {
    struct Case {
        char const* setCookie;
        char const* url;
        bool kept;
    };
    Case const cases[] = {
        {"__Secure-a=1; Secure", "https://www.game.test/", true},
        {"__SECURE-a=1; Secure; Domain=game.test; Path=/x", "https://www.game.test/", true},
        {"__Secure-a=1", "https://www.game.test/", false},
        {"__secure-a=1; HttpOnly", "https://www.game.test/", false},
        {"__Secure-a=1; Secure", "http://www.game.test/", false},
        {"__Host-a=1; Secure; Path=/", "https://www.game.test/x/y", true},
        {"__host-a=1; Secure", "https://www.game.test/", true},
        {"__Host-a=1; Secure", "https://www.game.test/x/y", false},
        {"__Host-a=1; Secure; Path=/x", "https://www.game.test/", false},
        {"__Host-a=1; Path=/", "https://www.game.test/", false},
        {"__HOST-a=1; Secure; Path=/; Domain=game.test", "https://www.game.test/", false},
        {"__Host-a=1; Secure; Path=/; Domain=www.game.test", "https://www.game.test/", false},
        {"__Host-a=1; Secure; Path=/", "http://www.game.test/", false},
        // Not the prefixes.
        {"__Hostess=1", "http://www.game.test/", true},
        {"_Host-a=1", "http://www.game.test/", true},
        {"__Secure=1", "http://www.game.test/", true},
        {"a=__Secure-1", "http://www.game.test/", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.setCookie) + " from " + c.url);
        auto cookie = parse(c.setCookie, c.url);
        EXPECT_EQ(bool(cookie), c.kept);
        if (cookie) {
            EXPECT_TRUE(cookie->keepsItsPrefix());
        }
    }
}

// A cookie's size is its name, value, domain and path together; the host here is
// "h.example" (9 bytes).
TEST(HTTPCookie, RefusesACookieLargerThanItsBound) {
    struct Case {
        std::string setCookie;
        bool kept;
    };
    Case const cases[] = {
        {"a=" + std::string(4096 - 1 - 9 - 1, 'v'), true},
        {"a=" + std::string(4096 - 1 - 9 - 1 + 1, 'v'), false},
        {"a=" + std::string(4096 - 1 - 9 - 2, 'v') + "; Path=/p", true},
        {"a=" + std::string(4096 - 1 - 9 - 2, 'v') + "; Path=/pq", false},
        {"a=1; Path=/" + std::string(5000, 'p'), false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.setCookie.substr(c.setCookie.size() - 12));
        auto cookie = parse(c.setCookie, "http://h.example/");
        EXPECT_EQ(bool(cookie), c.kept);
        if (cookie) {
            EXPECT_LE(cookie->byteSize(), HTTPCookie::MaximumSize);
        }
    }
}

// A control character would reach the Cookie field of later requests, where a line break
// starts a header of the server's choosing: such a field is refused whole. A tab is a blank.
TEST(HTTPCookie, RefusesAFieldHoldingAControlCharacter) {
    struct Case {
        std::string setCookie;
        bool kept;
    };
    Case const cases[] = {
        {"a=1\r\nX-Injected: 1", false},
        {"a=1\nX-Injected: 1", false},
        {"a=1\rX", false},
        {std::string("a=b\0c", 5), false},
        {"a=1\x7f", false},
        {"a=1; Path=/\x01", false},
        {"a=1;\tPath=/x", true},
        {"a=1\r\n", true},
        {"a=caf\xc3\xa9", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.setCookie));
        EXPECT_EQ(bool(parse(c.setCookie, "http://example.com/")), c.kept);
    }
}

TEST(HTTPCookie, AppliesByDomainPathAndScheme) {
    HTTPCookie domainCookie {"a", "1", ".example.com", "/shop", std::nullopt, false, false};
    HTTPCookie hostCookie {"b", "2", "example.com", "/", std::nullopt, true, false};
    // Made by code with no path: the root's.
    HTTPCookie noPath {"c", "3", "example.com", "", std::nullopt, false, false};
    struct Case {
        char const* url;
        bool domainApplies;
        bool hostApplies;
    };
    Case const cases[] = {
        {"https://example.com/shop", true, true},
        {"https://www.example.com/shop/cart", true, false},
        {"http://example.com/shopping", false, false},
        {"http://example.com/shop/", true, false},
        {"https://badexample.com/shop", false, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.url);
        auto url = *URLParts::parse(c.url);
        EXPECT_EQ(domainCookie.appliesTo(url), c.domainApplies);
        EXPECT_EQ(hostCookie.appliesTo(url), c.hostApplies);
        EXPECT_EQ(noPath.appliesTo(url), url.host == "example.com");
    }
}

// A host-only domain matches its host byte for byte; a "." domain the names in it, when
// both are host names. An address, and a name whose last label is a number, is none.
TEST(HTTPCookie, ADomainHoldsOnlyHostNames) {
    struct Case {
        char const* domain;
        char const* host;
        bool matches;
    };
    Case const cases[] = {
        {".example.com", "example.com", true},
        {".example.com", "www.example.com", true},
        {".example.com", "badexample.com", false},
        {"example.com", "www.example.com", false},
        {"127.0.0.1", "127.0.0.1", true},
        {"::1", "::1", true},
        {".127.0.0.1", "127.0.0.1", false},
        {".127.0.0.1", "a.127.0.0.1", false},
        {".0.0.1", "10.0.0.1", false},
        {".0.0.1", "a.0.0.1", false},
        {".0.1", "10.0.0.1", false},
        {".1", "::ffff:10.0.0.1", false},
        {".0x7f", "a.0x7f", false},
        {".a.0x7f", "a.0x7f", false},
        {".1.example", "a.1.example", true},
        {".b.1e", "a.b.1e", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.domain) + " for " + c.host);
        EXPECT_EQ(HTTPCookie::domainMatches(c.domain, c.host), c.matches);
    }
}

// Made by code, a cookie of a "." domain that is no host name is the host's own: it goes to
// that address alone (however the URL writes it), never to another that ends like it.
TEST(HTTPCookie, ACookieOfAnAddressGoesToItAlone) {
    struct Case {
        char const* domain;
        char const* canonical;
        std::vector<char const*> sentTo;
    };
    Case const cases[] = {
        {".127.0.0.1", "127.0.0.1", {"http://127.0.0.1/", "http://127.1/", "http://0x7f000001/"}},
        {"127.0.0.1", "127.0.0.1", {"http://127.0.0.1/", "http://127.1/", "http://0x7f000001/"}},
        {".0.0.1", "0.0.1", {}},
        {".0.1", "0.1", {}},
        {".A.0.0.1", "a.0.0.1", {"http://a.0.0.1/"}},
        {".::1", "::1", {"http://[::1]/"}},
        {".example.com", ".example.com", {"http://www.example.com/", "http://example.com/"}},
    };
    char const* const urls[] = {"http://127.0.0.1/", "http://127.1/", "http://0x7f000001/",
        "http://10.0.0.1/", "http://a.127.0.0.1/", "http://a.0.0.1/", "http://0.0.1/",
        "http://[::1]/", "http://www.example.com/", "http://example.com/"};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.domain);
        EXPECT_EQ(HTTPCookie::canonicalDomain(c.domain), c.canonical);
        auto const cookie = sessionCookie("a", "1", c.domain);
        for (auto const* url : urls) {
            SCOPED_TRACE(url);
            bool const sent = std::find_if(c.sentTo.begin(), c.sentTo.end(), [&](char const* to) {
                return std::string_view(to) == url;
            }) != c.sentTo.end();
            EXPECT_EQ(cookie.appliesTo(*URLParts::parse(url)), sent);
        }
    }
}

TEST(HTTPCookie, SplitsJoinedFieldsButNotTheCommaOfADate) {
    HTTPHeaderFields fields;
    fields.add("Set-Cookie", "a=1; Expires=Wed, 21 Oct 2037 07:28:00 GMT; Path=/");
    fields.add("Set-Cookie", "b=2");
    ASSERT_EQ(fields.valueForKey("set-cookie"),
        "a=1; Expires=Wed, 21 Oct 2037 07:28:00 GMT; Path=/, b=2");
    auto cookies = HTTPCookie::cookiesWithResponseHeaderFields(fields, "http://example.com/x");
    ASSERT_EQ(cookies.size(), 2u);
    EXPECT_EQ(cookies[0].name, "a");
    ASSERT_TRUE(cookies[0].expiresDate);
    // 2037-10-21 07:28:00 UTC is 2139722880 s after 1970, minus the 2001 reference.
    EXPECT_DOUBLE_EQ(*cookies[0].expiresDate, 2139722880.0 - 978307200.0);
    EXPECT_EQ(cookies[1].name, "b");
    EXPECT_TRUE(cookies[1].isSessionOnly());
}

TEST(HTTPCookie, RequestFieldJoinsNameValuePairs) {
    std::vector<HTTPCookie> cookies {
        {"a", "1", "h", "/", {}, false, false}, {"b", "2", "h", "/", {}, false, false}};
    EXPECT_EQ(
        HTTPCookie::requestHeaderFieldsWithCookies(cookies).valueForKey("Cookie"), "a=1; b=2");
    EXPECT_TRUE(HTTPCookie::requestHeaderFieldsWithCookies({}).empty());
}

// Cookies are taken in their order; each that would take the field past its bound is
// left out, and a smaller one after it may still go.
TEST(HTTPCookie, RequestFieldLeavesOutCookiesPastItsBound) {
    auto const bound = HTTPCookie::MaximumRequestFieldSize;
    struct Case {
        char const* what;
        std::vector<std::size_t> valueSizes; // of cookies named a, b, c, ...
        char const* sent;
    };
    // "a=<value>; b=<value>": each cookie takes its name, "=" and its value, and "; " before
    // all but the first.
    Case const cases[] = {
        {"exactly the bound", {bound / 2 - 2, bound / 2 - 2 - 2}, "a b"},
        {"a byte past the bound", {bound / 2 - 2, bound / 2 - 2 - 1}, "a"},
        {"a later small cookie still fits", {bound - 100, 200, 10, 50}, "a c d"},
        {"one cookie past the bound alone", {bound}, ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<HTTPCookie> cookies;
        for (std::size_t i = 0; i < c.valueSizes.size(); ++i)
            cookies.push_back(sessionCookie(
                std::string(1, char('a' + i)), std::string(c.valueSizes[i], 'v'), "h"));
        auto field = cookieField(cookies);
        EXPECT_LE(field.size(), bound);
        std::string sent;
        for (auto const& cookie : cookies) {
            if (field.find(cookie.name + "=") != std::string::npos)
                sent += (sent.empty() ? "" : " ") + cookie.name;
        }
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(HTTPCookie::requestHeaderFieldsWithCookies(cookies).empty(), sent.empty());
    }
}

TEST(HTTPCookieStorage, ReplacesSameCookieAndExpiresByTheClock) {
    foundation::ScopedManualClock clock;
    HTTPCookieStorage storage;
    double now = clock->wallTime();
    auto url = "http://example.com/";
    auto set = [&](std::string_view line) {
        HTTPHeaderFields fields {{"Set-Cookie", std::string(line)}};
        storage.setCookies(HTTPCookie::cookiesWithResponseHeaderFields(fields, url), url);
    };
    set("a=1; Max-Age=10");
    set("a=2; Max-Age=10");
    set("b=3");
    auto cookies = storage.cookiesForURL(url);
    ASSERT_EQ(cookies.size(), 2u);
    EXPECT_EQ(cookies[0].value, "2");
    EXPECT_DOUBLE_EQ(*cookies[0].expiresDate, now + 10);

    clock->advance(11);
    cookies = storage.cookiesForURL(url);
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0].name, "b");

    // A reply that expires a cookie deletes it.
    set("b=gone; Max-Age=0");
    EXPECT_TRUE(storage.cookies().empty());
}

// The jar remembers the conversion of its last few hosts not written in ASCII: going round
// more such hosts than it remembers, forward and back, each request gets its own host's
// cookie and the site's, and never another host's.
TEST(HTTPCookieStorage, RequestsToManyHostsNotInASCIIGetTheirOwnCookies) {
    HTTPCookieStorage storage;
    constexpr int hosts = 3 * int(HTTPCookieStorage::RememberedHosts);
    auto const name = [](int host) { return "h" + std::to_string(host) + ".münchen.de"; };
    storage.setCookie({"site", "1", ".münchen.de", "/", std::nullopt, false, false});
    for (int host = 0; host < hosts; ++host)
        storage.setCookie(
            {"own", std::to_string(host), name(host), "/", std::nullopt, false, false});
    auto const check = [&](int host) {
        SCOPED_TRACE(name(host));
        auto const sent = storage.cookiesForURL("http://" + name(host) + "/");
        ASSERT_EQ(sent.size(), 2u);
        auto const own = std::find_if(
            sent.begin(), sent.end(), [](HTTPCookie const& c) { return c.name == "own"; });
        ASSERT_NE(own, sent.end());
        EXPECT_EQ(own->value, std::to_string(host));
    };
    for (int round = 0; round < 2; ++round) {
        for (int host = 0; host < hosts; ++host)
            check(host);
        for (int host = hosts - 1; host >= 0; --host)
            check(host);
        // The same host again and again, and its name written otherwise.
        check(0);
        check(0);
    }
    EXPECT_EQ(storage.cookiesForURL("http://H0.MÜNCHEN.DE/").size(), 2u);
    EXPECT_EQ(storage.cookiesForURL("http://h0.xn--mnchen-3ya.de/").size(), 2u);
}

TEST(HTTPCookieStorage, SecureCookiesGoOnlyOverHttps) {
    HTTPCookieStorage storage;
    storage.setCookie({"s", "1", "example.com", "/", std::nullopt, true, false});
    EXPECT_TRUE(storage.cookiesForURL("http://example.com/").empty());
    EXPECT_EQ(storage.cookiesForURL("https://example.com/").size(), 1u);
}

// The shared jar's cookies are a program-wide value: the reset between tests empties it, and a
// jar of one's own keeps what it holds.
TEST(HTTPCookieStorage, ResetEmptiesTheSharedJarOnly) {
    auto url = "http://example.com/";
    HTTPHeaderFields fields {{"Set-Cookie", "session=1"}};
    auto cookies = HTTPCookie::cookiesWithResponseHeaderFields(fields, url);
    auto& shared = HTTPCookieStorage::sharedHTTPCookieStorage();
    HTTPCookieStorage own;
    shared.setCookies(cookies, url);
    own.setCookies(cookies, url);

    base::resetSharedInstances();
    EXPECT_TRUE(shared.cookies().empty());
    EXPECT_EQ(own.cookies().size(), 1u);

    // Stored again after a reset, a cookie is emptied by the next one too.
    shared.setCookies(cookies, url);
    ASSERT_EQ(shared.cookies().size(), 1u);
    base::resetSharedInstances();
    EXPECT_TRUE(shared.cookies().empty());
}

// Cookies "c<d>-<i>" of the hosts "h<d>.example", stored host after host; each of the
// size given (name, value, domain and path together).
TEST(HTTPCookieStorage, PastEachBoundTheOldestGoes) {
    struct Case {
        char const* what;
        int hosts;
        int perHost;
        std::size_t size;
        std::size_t kept;
        char const* oldestKept;
        char const* newestKept;
    };
    Case const cases[] = {
        {"a cookie of the largest size", 1, 1, 4096, 1, "c0-0", "c0-0"},
        {"a cookie past the largest size", 1, 1, 4097, 0, "", ""},
        {"a domain at its bound", 1, 50, 64, 50, "c0-0", "c0-49"},
        {"a domain past its bound", 1, 60, 64, 50, "c0-10", "c0-59"},
        {"the jar at its bound", 60, 50, 64, 3000, "c0-0", "c59-49"},
        {"the jar past its bound", 61, 50, 64, 3000, "c1-0", "c60-49"},
        {"both past their bounds", 62, 55, 64, 3000, "c2-5", "c61-54"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        HTTPCookieStorage storage;
        for (int host = 0; host < c.hosts; ++host) {
            for (int i = 0; i < c.perHost; ++i) {
                auto cookie = sessionCookie("c" + std::to_string(host) + "-" + std::to_string(i),
                    "", "h" + std::to_string(host) + ".example");
                cookie.value.assign(c.size - cookie.byteSize(), 'v');
                storage.setCookie(cookie);
            }
        }
        auto cookies = storage.cookies();
        ASSERT_EQ(cookies.size(), c.kept);
        EXPECT_EQ(cookies.empty() ? "" : cookies.front().name, c.oldestKept);
        EXPECT_EQ(cookies.empty() ? "" : cookies.back().name, c.newestKept);
        for (int host = 0; host < c.hosts; ++host)
            EXPECT_LE(storage.cookiesForURL("http://h" + std::to_string(host) + ".example/").size(),
                HTTPCookieStorage::MaximumCookiesPerDomain);
    }
}

// A cookie larger than the bound neither enters the jar nor replaces or deletes the one
// stored under its name.
TEST(HTTPCookieStorage, ACookiePastItsSizeLeavesTheStoredOne) {
    HTTPCookieStorage storage;
    storage.setCookie(sessionCookie("a", "1", "example.com"));
    auto large = sessionCookie("a", std::string(HTTPCookie::MaximumSize, 'v'), "example.com");
    storage.setCookie(large);
    storage.setCookies({large}, "http://example.com/");
    auto cookies = storage.cookies();
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0].value, "1");
}

// A domain, its "." form and its subdomains hold the cookies of one site: they share its
// bound, which another site under the same public suffix does not.
TEST(HTTPCookieStorage, ASiteAndItsNamesShareOneBound) {
    HTTPCookieStorage storage;
    for (int i = 0; i < 30; ++i) {
        storage.setCookie(sessionCookie("host" + std::to_string(i), "1", "example.com"));
        storage.setCookie(sessionCookie("dot" + std::to_string(i), "1", ".example.com"));
        storage.setCookie(sessionCookie("www" + std::to_string(i), "1", "www.example.com"));
        storage.setCookie(sessionCookie("other" + std::to_string(i), "1", "www.other.com"));
    }
    EXPECT_EQ(storage.cookies().size(), 50u + 30u);
    // Of the 90 cookies of example.com, stored host0 dot0 www0 host1 ..., the oldest 40
    // went: those up to host13.
    auto forDomain = storage.cookiesForURL("http://example.com/");
    ASSERT_EQ(forDomain.size(), 16u + 17u);
    EXPECT_EQ(forDomain.front().name, "dot13");
    EXPECT_EQ(forDomain.back().name, "dot29");
    EXPECT_EQ(storage.cookiesForURL("http://www.example.com/").size(), 17u + 17u);
    EXPECT_EQ(storage.cookiesForURL("http://www.other.com/").size(), 30u);
}

// A cookie's age is when it was first stored: a reply that sets it again does not make it
// younger. Expired cookies go before any live one has to.
TEST(HTTPCookieStorage, AgeCountsFromTheFirstStoreAndExpiredCookiesGoFirst) {
    foundation::ScopedManualClock clock;
    HTTPCookieStorage storage;
    auto const bound = HTTPCookieStorage::MaximumCookiesPerDomain;
    auto url = "http://example.com/";
    auto reply = [&](std::vector<std::string> const& lines) {
        HTTPHeaderFields fields;
        for (auto const& line : lines)
            fields.add("Set-Cookie", line);
        storage.setCookies(HTTPCookie::cookiesWithResponseHeaderFields(fields, url), url);
    };
    std::vector<std::string> first;
    for (std::size_t i = 0; i + 1 < bound; ++i)
        first.push_back("c" + std::to_string(i) + "=1");
    first.push_back("short=1; Max-Age=10");
    reply(first);
    reply({"c0=2"});
    ASSERT_EQ(storage.cookies().size(), bound);
    EXPECT_EQ(storage.cookies().front().name, "c0");
    EXPECT_EQ(storage.cookies().front().value, "2");

    // The expired cookie, the youngest, makes room for the new one.
    clock->advance(11);
    reply({"new=1"});
    auto cookies = storage.cookies();
    ASSERT_EQ(cookies.size(), bound);
    EXPECT_EQ(cookies.front().name, "c0");
    EXPECT_EQ(cookies.back().name, "new");

    // With none expired, the oldest goes, though it was set again since.
    reply({"newer=1"});
    cookies = storage.cookies();
    ASSERT_EQ(cookies.size(), bound);
    EXPECT_EQ(cookies.front().name, "c1");
    EXPECT_EQ(cookies.back().name, "newer");
}

// A server that sets thousands of new cookies in every reply, for its host and its domain:
// the jar keeps the newest of the site, and the Cookie field of the next request stays
// within its bound.
TEST(HTTPCookieStorage, RepliesOfThousandsOfCookiesKeepTheJarAtItsBounds) {
    HTTPCookieStorage storage;
    auto url = "http://shop.example.com/";
    auto const perDomain = HTTPCookieStorage::MaximumCookiesPerDomain;
    int const perReply = 5000;
    for (int reply = 0; reply < 5; ++reply) {
        SCOPED_TRACE(reply);
        std::vector<HTTPHeaderFields::Entry> lines;
        for (int i = 0; i < perReply; ++i) {
            // Every other cookie for the whole domain.
            lines.emplace_back("Set-Cookie",
                "r" + std::to_string(reply) + "-" + std::to_string(i) + "=" + std::string(100, 'v')
                    + (i % 2 ? "; Domain=example.com" : ""));
        }
        storage.setCookies(HTTPCookie::cookiesWithResponseHeaderLines(lines, url), url);

        auto sent = storage.cookiesForURL(url);
        ASSERT_EQ(sent.size(), perDomain);
        ASSERT_EQ(storage.cookies().size(), perDomain);
        // The last of the reply are kept.
        std::string prefix = "r" + std::to_string(reply) + "-";
        EXPECT_EQ(sent.front().name, prefix + std::to_string(perReply - perDomain));
        EXPECT_EQ(sent.back().name, prefix + std::to_string(perReply - 1));
        auto field = cookieField(sent);
        EXPECT_LE(field.size(), HTTPCookie::MaximumRequestFieldSize);
        EXPECT_EQ(field.rfind(sent.front().name + "=", 0), 0u);
    }
}

// The cookies that go with a request, found by the domains its host lies in: domain, path,
// scheme and expiry rules as before, longest path first, then oldest first.
TEST(HTTPCookieStorage, FindsTheCookiesOfARequest) {
    foundation::ScopedManualClock clock;
    HTTPCookieStorage storage;
    storage.setCookie(sessionCookie("host", "1", "example.com"));
    storage.setCookie(sessionCookie("dom", "1", ".example.com"));
    storage.setCookie(sessionCookie("sub", "1", ".shop.example.com"));
    storage.setCookie(sessionCookie("deep", "1", "example.com", "/a/b"));
    storage.setCookie(sessionCookie("sec", "1", "example.com", "/", true));
    storage.setCookie(sessionCookie("ip", "1", "127.0.0.1"));
    storage.setCookie(sessionCookie("dotip", "1", ".127.0.0.1"));
    storage.setCookie(sessionCookie("tail", "1", ".0.0.1"));
    auto brief = sessionCookie("brief", "1", ".example.com");
    brief.expiresDate = clock->wallTime() + 10;
    storage.setCookie(brief);
    struct Case {
        char const* url;
        char const* sent;
    };
    Case const cases[] = {
        {"http://example.com/a/b/c", "deep host dom brief"},
        {"http://example.com/a/bc", "host dom brief"},
        {"https://example.com/", "host dom sec brief"},
        {"http://shop.example.com/", "dom sub brief"},
        {"http://www.shop.example.com/x", "dom sub brief"},
        {"http://badexample.com/", ""},
        {"http://example.com.evil/", ""},
        {"http://com/", ""},
        {"http://127.0.0.1:8080/", "ip dotip"},
        {"http://127.1/", "ip dotip"},
        {"http://0.0.1/", ""},
        {"http://10.0.0.1/", ""},
        {"http://a.127.0.0.1/", ""},
        {"not a url", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(names(storage.cookiesForURL(c.url)), c.sent);
    }
    clock->advance(10);
    EXPECT_EQ(names(storage.cookiesForURL("http://example.com/")), "host dom");
    EXPECT_EQ(storage.cookies().size(), 8u);
}

// Replies from several hosts, then the Cookie field of requests: what a reply may not set
// (a cookie for a public suffix, written with a trailing dot or not; over plain HTTP, a
// Secure cookie or one a stored Secure cookie guards) is ignored, and the honest cookies
// still go where they belong.
TEST(HTTPCookieStorage, IgnoresWhatAReplyMayNotSet) {
    struct Reply {
        char const* url;
        std::vector<char const*> setCookies;
    };
    struct Request {
        char const* url;
        char const* field; // "" for none
    };
    struct Case {
        char const* what;
        std::vector<Reply> replies;
        std::vector<Request> requests;
    };
    Case const cases[] = {
        {"a public suffix written with a trailing dot",
            {{"https://victim.com/", {"sid=honest; Domain=victim.com"}},
                {"http://ads.evil.com./",
                    {"sid=evil; Domain=com.", "t=evil; Domain=.com.", "u=evil; Domain=com"}}},
            {{"http://victim.com./", "sid=honest"}, {"http://victim.com/", "sid=honest"},
                {"http://www.victim.com/", "sid=honest"}, {"http://other.com./", ""}}},
        {"a public suffix of two labels",
            {{"https://shop.victim.co.uk/", {"sid=honest; Domain=victim.co.uk"}},
                {"http://ads.evil.co.uk/", {"sid=evil; Domain=co.uk", "t=evil; Domain=.CO.UK."}}},
            {{"http://victim.co.uk/", "sid=honest"}, {"http://ads.evil.co.uk/", ""},
                {"http://co.uk/", ""}}},
        {"a public suffix that a company lists",
            {{"http://evil.github.io/", {"sid=evil; Domain=github.io"}}},
            {{"http://victim.github.io/", ""}, {"http://evil.github.io/", ""}}},
        {"the host's own site, written with a trailing dot",
            {{"http://ads.evil.com./", {"a=1; Domain=evil.com."}}},
            {{"http://evil.com/", "a=1"}, {"http://www.evil.com./", "a=1"},
                {"http://victim.com/", ""}}},
        {"a host that is a public suffix keeps its cookies to itself",
            {{"http://co.uk/", {"a=1", "b=2; Domain=co.uk", "c=3; Domain=uk"}}},
            {{"http://co.uk/", "a=1; b=2"}, {"http://victim.co.uk/", ""}}},
        {"a Secure cookie set over HTTP", {{"http://victim.com/", {"sid=1; Secure"}}},
            {{"https://victim.com/", ""}}},
        {"a Secure cookie replaced over HTTP",
            {{"https://victim.com/", {"sid=1; Secure", "pref=1"}},
                {"http://victim.com/", {"sid=2", "pref=2"}}},
            {{"https://victim.com/", "sid=1; pref=2"}, {"http://victim.com/", "pref=2"}}},
        {"a Secure cookie deleted over HTTP",
            {{"https://victim.com/", {"sid=1; Secure"}},
                {"http://victim.com/", {"sid=gone; Max-Age=0"}}},
            {{"https://victim.com/", "sid=1"}}},
        {"a Secure cookie of the domain shadowed from a subdomain over HTTP",
            {{"https://victim.com/", {"sid=1; Secure; Domain=victim.com"}},
                {"http://www.victim.com/",
                    {"sid=2", "sid=3; Path=/account", "sid=4; Domain=victim.com"}}},
            {{"https://www.victim.com/account", "sid=1"}, {"http://www.victim.com/", ""}}},
        {"a Secure cookie of a subdomain shadowed from the domain over HTTP",
            {{"https://www.victim.com/", {"sid=1; Secure"}},
                {"http://victim.com/", {"sid=2; Domain=victim.com"}}},
            {{"https://www.victim.com/", "sid=1"}, {"http://victim.com/", ""}}},
        // The new cookie's path "/" does not lie in "/account", nor "other" share the name.
        {"HTTP sets other names and paths beside a Secure cookie",
            {{"https://victim.com/", {"sid=1; Secure; Path=/account"}},
                {"http://victim.com/", {"other=2", "sid=3; Path=/"}},
                {"http://victim.org/", {"sid=4"}}},
            {{"https://victim.com/account", "sid=1; other=2; sid=3"},
                {"http://victim.com/account", "other=2; sid=3"}, {"http://victim.org/", "sid=4"}}},
        {"HTTPS replaces a Secure cookie",
            {{"https://victim.com/", {"sid=1; Secure"}}, {"https://victim.com/", {"sid=2"}},
                {"http://victim.com/", {"sid=3"}}},
            {{"https://victim.com/", "sid=3"}, {"http://victim.com/", "sid=3"}}},
        // "s3.amazonaws.com" is a public suffix that a company lists: each name in it is a
        // site of its own, and a Domain above it is refused.
        {"a private suffix's subdomain setting the Domain above it",
            {{"https://www.amazonaws.com/", {"sid=honest; Domain=amazonaws.com"}},
                {"http://evil.s3.amazonaws.com/",
                    {"tossed=1; Domain=amazonaws.com", "t=1; Domain=.AmazonAWS.com.",
                        "u=1; Domain=s3.amazonaws.com", "own=1; Domain=evil.s3.amazonaws.com"}}},
            {{"http://victim.s3.amazonaws.com/", "sid=honest"},
                {"http://victim.y.compute.amazonaws.com/", "sid=honest"},
                {"http://www.amazonaws.com/", "sid=honest"},
                {"http://www.evil.s3.amazonaws.com/", "sid=honest; own=1"}}},
        {"a public suffix in upper-case Cyrillic, in the Domain and in the host",
            {{"https://shop.victim.орг.срб/", {"sid=honest; Domain=victim.орг.срб"}},
                {"http://ads.evil.орг.срб/", {"sid=evil; Domain=ОРГ.СРБ"}},
                {"http://ADS.EVIL.ОРГ.СРБ/",
                    {"t=evil; Domain=орг.срб", "u=evil; Domain=xn--c1avg.xn--90a3ac",
                        "own=1; Domain=evil.ОРГ.срб"}},
                {"http://ОРГ.СРБ/", {"host=1; Domain=орг.срб"}}},
            {{"http://victim.орг.срб/", "sid=honest"}, {"http://WWW.VICTIM.ОРГ.СРБ/", "sid=honest"},
                {"http://www.victim.xn--c1avg.xn--90a3ac/", "sid=honest"},
                {"http://ads.evil.xn--c1avg.xn--90a3ac/", "own=1"}, {"http://орг.срб/", "host=1"},
                {"http://other.орг.срб/", ""}}},
        {"a public suffix in fullwidth letters, in the Domain and in the host",
            {{"https://shop.victim.co.uk/", {"sid=honest; Domain=victim.co.uk"}},
                {"http://ads.evil.ｃｏ.ｕｋ/",
                    {"sid=evil; Domain=ｃｏ.ｕｋ", "t=evil; Domain=.CO.UK", "own=1"}},
                {"http://ads.evil.co.uk/", {"u=evil; Domain=ｃｏ．ｕｋ"}}},
            {{"http://victim.co.uk/", "sid=honest"}, {"http://victim.ｃｏ.ｕｋ/", "sid=honest"},
                {"http://ads.evil.co.uk/", "own=1"}, {"http://ads.evil.ｃｏ.ｕｋ/", "own=1"},
                {"http://co.uk/", ""}}},
        {"punycode and UTF-8 spellings of one name",
            {{"http://www.münchen.de/", {"a=1; Domain=xn--mnchen-3ya.de", "host=1"}},
                {"http://shop.xn--mnchen-3ya.de/", {"b=2; Domain=MÜNCHEN.de"}},
                {"http://xn--e1afmkfd.xn--p1ai/", {"c=3"}}},
            {{"http://münchen.de/", "a=1; b=2"}, {"http://XN--MNCHEN-3YA.DE/", "a=1; b=2"},
                {"http://WWW.MÜNCHEN.DE/", "a=1; host=1; b=2"},
                {"http://www.xn--mnchen-3ya.de./", "a=1; host=1; b=2"},
                {"http://ПРИМЕР.РФ/", "c=3"}, {"http://mnchen.de/", ""},
                {"http://xn--mnchen-3ya.de.evil/", ""}}},
        // A resolver or a proxy may answer a name that ends in a number: its Domain cookies
        // would reach the addresses that end like it.
        {"names that end in a number, and addresses",
            {{"http://a.127.0.0.1/",
                 {"sid=evil; Domain=127.0.0.1", "own=1; Domain=a.127.0.0.1", "host=1"}},
                {"http://a.0.0.1/", {"t=evil; Domain=0.0.1", "u=evil; Domain=.0.0.1."}},
                {"http://a.1.0.1/", {"v=evil; Domain=0.1", "w=evil; Domain=1.0.1"}},
                {"http://b.a.0x7f/", {"x=evil; Domain=0x7f", "y=evil; Domain=a.0x7f"}},
                {"http://127.0.0.1/", {"ip=1; Domain=127.0.0.1"}},
                {"http://[::1]/", {"six=1; Domain=::1", "z=evil; Domain=1"}}},
            {{"http://127.0.0.1/", "ip=1"}, {"http://127.1/", "ip=1"}, {"http://10.0.0.1/", ""},
                {"http://10.1.0.1/", ""}, {"http://a.127.0.0.1/", "own=1; host=1"},
                {"http://b.a.127.0.0.1/", ""}, {"http://a.0.0.1/", ""}, {"http://0.0.1/", ""},
                {"http://a.0x7f/", ""}, {"http://[::1]/", "six=1"},
                {"http://[::ffff:10.0.0.1]/", ""}}},
        {"a name that cannot be converted",
            {{"http://www.example.com/", {"a=1; Domain=\xff.example.com", "b=2"}},
                {"http://www.\xff.example.com/", {"c=3", "d=4; Domain=example.com"}}},
            {{"http://www.example.com/", "b=2"}, {"http://www.\xff.example.com/", ""}}},
        {"the __Secure- prefix, set right and wrong",
            {{"https://www.game.test/",
                 {"__Secure-a=1; Secure", "__SECURE-b=1; Secure; Domain=game.test", "__Secure-c=1",
                     "__secure-d=1; Domain=game.test"}},
                {"http://www.game.test/", {"__Secure-e=1; Secure", "__Secure-f=1"}}},
            {{"https://www.game.test/", "__Secure-a=1; __SECURE-b=1"},
                {"https://shop.game.test/", "__SECURE-b=1"}, {"http://www.game.test/", ""}}},
        {"the __Host- prefix, set right and wrong",
            {{"https://game.test/", {"__Host-sid=honest; Secure; Path=/"}},
                {"https://evil.game.test/",
                    {"__Host-sid=evil; Secure; Path=/; Domain=game.test",
                        "__host-t=evil; Secure; Domain=game.test",
                        "__HOST-u=evil; Secure; Path=/; Domain=evil.game.test",
                        "__Host-v=evil; Path=/", "__Host-own=1; Secure; Path=/"}},
                {"https://evil.game.test/a/b",
                    {"__Host-w=evil; Secure", "__Host-x=1; Secure; Path=/a"}},
                {"http://www.game.test/", {"__Host-y=evil; Path=/"}}},
            {{"https://game.test/", "__Host-sid=honest"}, {"https://www.game.test/", ""},
                {"https://evil.game.test/a/b", "__Host-own=1"}, {"http://game.test/", ""}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        HTTPCookieStorage storage;
        for (auto const& reply : c.replies) {
            std::vector<HTTPHeaderFields::Entry> lines;
            for (auto const* line : reply.setCookies)
                lines.emplace_back("Set-Cookie", line);
            storage.setCookies(
                HTTPCookie::cookiesWithResponseHeaderLines(lines, reply.url), reply.url);
        }
        for (auto const& request : c.requests) {
            SCOPED_TRACE(request.url);
            EXPECT_EQ(cookieField(storage.cookiesForURL(request.url)), request.field);
        }
    }
}

// The jar itself ignores, from a reply over plain HTTP, a Secure cookie and one that a
// stored Secure cookie guards, however the cookies were made; what code sets is stored.
TEST(HTTPCookieStorage, APlainHTTPReplyLeavesSecureCookiesAlone) {
    HTTPCookieStorage storage;
    storage.setCookie(sessionCookie("sid", "1", ".victim.com", "/", true));
    storage.setCookies({sessionCookie("sid", "2", "www.victim.com"),
                           sessionCookie("new", "2", "victim.com", "/", true),
                           sessionCookie("pref", "2", "www.victim.com")},
        "http://www.victim.com/");
    EXPECT_EQ(cookieField(storage.cookiesForURL("https://www.victim.com/")), "sid=1; pref=2");
    storage.setCookies({sessionCookie("sid", "3", "www.victim.com")}, "not a url");
    EXPECT_EQ(cookieField(storage.cookiesForURL("https://www.victim.com/")), "sid=1; pref=2");
    storage.setCookie(sessionCookie("sid", "4", "www.victim.com"));
    EXPECT_EQ(
        cookieField(storage.cookiesForURL("https://www.victim.com/")), "sid=1; pref=2; sid=4");
}

// What code stores keeps the rules of names too: the domain in canonical form, found by
// every spelling of the name; a domain that cannot be converted, and a cookie that breaks
// its name's prefix, are ignored and leave the stored cookie of that name alone.
TEST(HTTPCookieStorage, CodeStoresCookiesByTheCanonicalNameAndKeepsThePrefixes) {
    HTTPCookieStorage storage;
    storage.setCookie(sessionCookie("a", "1", ".MÜNCHEN.DE"));
    storage.setCookie(sessionCookie("b", "1", "WWW.xn--MNCHEN-3ya.de"));
    storage.setCookie(sessionCookie("__Host-h", "1", "www.münchen.de", "/", true));
    storage.setCookie(sessionCookie("__Host-h", "2", ".münchen.de", "/", true));
    storage.setCookie(sessionCookie("__Host-i", "1", "www.münchen.de", "/x", true));
    storage.setCookie(sessionCookie("__SECURE-s", "1", "www.münchen.de"));
    storage.setCookie(sessionCookie("c", "1", "\xff.münchen.de"));
    storage.setCookie(sessionCookie("d", "1", ".．münchen.de"));
    auto cookies = storage.cookies();
    ASSERT_EQ(names(cookies), "a b __Host-h");
    EXPECT_EQ(cookies[0].domain, ".xn--mnchen-3ya.de");
    EXPECT_EQ(cookies[1].domain, "www.xn--mnchen-3ya.de");
    EXPECT_EQ(
        cookieField(storage.cookiesForURL("https://www.münchen.de/")), "a=1; b=1; __Host-h=1");
    EXPECT_EQ(cookieField(storage.cookiesForURL("http://WWW.XN--MNCHEN-3YA.DE./")), "a=1; b=1");
    EXPECT_EQ(cookieField(storage.cookiesForURL("http://münchen.de/")), "a=1");
    EXPECT_EQ(cookieField(storage.cookiesForURL("http://www.\xff.münchen.de/")), "");

    // A prefix broken leaves the stored cookie of the name as it was.
    storage.setCookie(sessionCookie("__Host-h", "3", "www.münchen.de", "/"));
    storage.setCookies({sessionCookie("__Host-h", "4", "www.münchen.de", "/other", true)},
        "https://www.münchen.de/");
    EXPECT_EQ(
        cookieField(storage.cookiesForURL("https://www.münchen.de/")), "a=1; b=1; __Host-h=1");

    // Deleted by any spelling of the name.
    storage.deleteCookie(sessionCookie("a", "", ".xn--mnchen-3ya.DE"));
    storage.deleteCookie(sessionCookie("b", "", "www.München.de"));
    storage.deleteCookie(sessionCookie("__Host-h", "", "\xff"));
    EXPECT_EQ(names(storage.cookies()), "__Host-h");
}

// A host of many labels that sets cookies for itself and for each of its parent names sets
// the cookies of one site: they are bounded as one, and the cookies of other sites, all
// of which the jar would still have room for, stay.
TEST(HTTPCookieStorage, ADeepHostAndItsParentsAreBoundedAsOneSite) {
    auto const perSite = HTTPCookieStorage::MaximumCookiesPerDomain;
    int const parents = 70;
    // "a.a. ... .a.evil.com": the host and, after each of its dots, a parent name.
    std::string host;
    for (int i = 0; i < parents - 1; ++i)
        host += "a.";
    host += "evil.com";
    std::vector<std::string> names {host};
    for (auto dot = host.find('.'); names.size() <= std::size_t(parents);
         dot = host.find('.', dot + 1))
        names.push_back(host.substr(dot + 1));
    ASSERT_EQ(names.back(), "com");
    names.pop_back();
    ASSERT_EQ(names.size(), std::size_t(parents));
    ASSERT_EQ(names.back(), "evil.com");

    struct Case {
        char const* what;
        bool oneReply; // every name's cookies in one reply from the host, with Domain=
    };
    Case const cases[] = {
        {"Domain= each parent, in one reply", true},
        {"host-only cookies of each name, a reply from each", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        HTTPCookieStorage storage;
        int const otherSites = 20;
        for (int site = 0; site < otherSites; ++site) {
            for (std::size_t i = 0; i < perSite; ++i)
                storage.setCookie(sessionCookie(
                    "s" + std::to_string(i), "1", ".site" + std::to_string(site) + ".com"));
        }
        std::vector<HTTPHeaderFields::Entry> lines;
        for (std::size_t name = 0; name < names.size(); ++name) {
            for (std::size_t i = 0; i < perSite; ++i)
                lines.emplace_back("Set-Cookie",
                    "n" + std::to_string(name) + "-" + std::to_string(i) + "=v"
                        + (c.oneReply ? "; Domain=" + names[name] : ""));
            if (!c.oneReply) {
                auto url = "http://" + names[name] + "/";
                storage.setCookies(HTTPCookie::cookiesWithResponseHeaderLines(lines, url), url);
                lines.clear();
            }
        }
        if (c.oneReply) {
            auto url = "http://" + host + "/";
            auto cookies = HTTPCookie::cookiesWithResponseHeaderLines(lines, url);
            ASSERT_EQ(cookies.size(), names.size() * perSite);
            storage.setCookies(cookies, url);
        }

        EXPECT_EQ(storage.cookies().size(), otherSites * perSite + perSite);
        for (int site = 0; site < otherSites; ++site)
            EXPECT_EQ(
                storage.cookiesForURL("http://www.site" + std::to_string(site) + ".com/").size(),
                perSite);
        // The newest of the flood are kept: the last name's.
        auto sent = storage.cookiesForURL("http://" + host + "/");
        std::size_t const last = names.size() - 1;
        auto lastName = "n" + std::to_string(last) + "-";
        if (c.oneReply) {
            ASSERT_EQ(sent.size(), perSite);
            EXPECT_EQ(sent.front().name, lastName + "0");
        }
        EXPECT_EQ(
            cookieField(storage.cookiesForURL("http://evil.com/")).rfind(lastName + "0=", 0), 0u);
    }
}

// Past a bound, setCookie drops the expired cookies before it evicts a live one, as a
// reply does: cookies "c<site>-<i>" of the sites "h<site>.example", 50 of each, one of them
// expiring; then a new cookie of the site "h<newSite>.example".
TEST(HTTPCookieStorage, SetCookieDropsExpiredCookiesBeforeALiveOne) {
    struct Case {
        char const* what;
        int sites;
        int expiring; // the index among all cookies of the one that expires, or -1
        int newSite;
        std::size_t kept;
        char const* oldestKept;
    };
    Case const cases[] = {
        {"a site at its bound, its oldest expiring", 1, 0, 0, 50, "c0-1"},
        {"a site at its bound, one in the middle expiring", 1, 25, 0, 50, "c0-0"},
        {"a site at its bound, its newest expiring", 1, 49, 0, 50, "c0-0"},
        {"a site at its bound, none expiring", 1, -1, 0, 50, "c0-1"},
        {"the jar at its bound, one in the middle expiring", 60, 1525, 60, 3000, "c0-0"},
        {"the jar at its bound, its newest expiring", 60, 2999, 60, 3000, "c0-0"},
        {"the jar at its bound, none expiring", 60, -1, 60, 3000, "c0-1"},
        // The expired cookie makes room in the jar, not in the new cookie's site.
        {"both at their bounds, another site's expiring", 60, 1525, 59, 2999, "c0-0"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        foundation::ScopedManualClock clock;
        HTTPCookieStorage storage;
        int index = 0;
        for (int site = 0; site < c.sites; ++site) {
            for (std::size_t i = 0; i < HTTPCookieStorage::MaximumCookiesPerDomain; ++i, ++index) {
                auto cookie = sessionCookie("c" + std::to_string(site) + "-" + std::to_string(i),
                    "1", "h" + std::to_string(site) + ".example");
                if (index == c.expiring)
                    cookie.expiresDate = clock->wallTime() + 10;
                storage.setCookie(cookie);
            }
        }
        clock->advance(11);
        storage.setCookie(sessionCookie("new", "1", "h" + std::to_string(c.newSite) + ".example"));
        auto cookies = storage.cookies();
        ASSERT_EQ(cookies.size(), c.kept);
        EXPECT_EQ(cookies.front().name, c.oldestKept);
        EXPECT_EQ(cookies.back().name, "new");
    }
}

// Replies stored and requests served on several threads at once, as the URL-loading worker
// and code on other threads do: the bounds hold throughout. The writers set cookies of two
// sites, for their hosts and their domains.
TEST(HTTPCookieStorage, ThreadsStoreAndReadAtOnce) {
    HTTPCookieStorage storage;
    auto const perDomain = HTTPCookieStorage::MaximumCookiesPerDomain;
    std::vector<std::string> const sites {"example.com", "example.org"};
    std::vector<std::thread> threads;
    for (int writer = 0; writer < 4; ++writer) {
        threads.emplace_back([&storage, &sites, writer] {
            auto const& site = sites[std::size_t(writer % 2)];
            std::string url = "http://w" + std::to_string(writer % 2) + "." + site + "/";
            for (int reply = 0; reply < 20; ++reply) {
                std::vector<HTTPHeaderFields::Entry> lines;
                for (int i = 0; i < 100; ++i)
                    lines.emplace_back("Set-Cookie",
                        std::to_string(writer) + "-" + std::to_string(i) + "=v"
                            + (i % 2 ? "; Domain=" + site : ""));
                storage.setCookies(HTTPCookie::cookiesWithResponseHeaderLines(lines, url), url);
                storage.deleteCookie(
                    sessionCookie(std::to_string(writer) + "-0", "", "w0.example.com"));
            }
        });
    }
    std::vector<std::size_t> largest(2, 0);
    for (int reader = 0; reader < 2; ++reader) {
        threads.emplace_back([&, reader] {
            std::string url
                = "http://w" + std::to_string(reader) + "." + sites[std::size_t(reader)] + "/";
            for (int i = 0; i < 200; ++i) {
                largest[reader] = std::max(largest[reader], storage.cookiesForURL(url).size());
                cookieField(storage.cookies());
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (auto size : largest)
        EXPECT_LE(size, perDomain);
    // Which cookies are left depends on the threads' turns; how many, at most, does not.
    EXPECT_LE(storage.cookiesForURL("http://w0.example.com/").size(), perDomain);
    EXPECT_LE(storage.cookies().size(), 2 * perDomain);
    EXPECT_GE(storage.cookies().size(), 2 * perDomain - 4);
}
