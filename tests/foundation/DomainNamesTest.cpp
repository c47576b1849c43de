#include <foundation/DomainNames.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace domain_names = foundation::domain_names;

// The one form in which the cookie jar compares names: what libcurl connects to. An ASCII
// name only lower-cased; another converted to A-labels by UTS #46 nontransitional
// processing ("faß" stays distinct from "fass"), or transitional where that fails (a
// joiner out of context is dropped); a name that cannot be converted, or that has an empty
// label, has none.
TEST(DomainNames, CanonicalFormIsLowerCaseALabels) {
    struct Case {
        std::string name;
        std::optional<std::string> canonical;
    };
    Case const cases[] = {
        {"Shop.EXAMPLE.com", "shop.example.com"},
        {"example.com.", "example.com"},
        {"XN--MNCHEN-3YA.DE", "xn--mnchen-3ya.de"},
        {"München.de", "xn--mnchen-3ya.de"},
        {"ОРГ.СРБ", "xn--c1avg.xn--90a3ac"},
        {"орг.срб", "xn--c1avg.xn--90a3ac"},
        {"ｃｏ.ｕｋ", "co.uk"},
        {"ｃｏ．ｕｋ．", "co.uk"},
        {"faß.test", "xn--fa-hia.test"},
        {"a\u200db.test", "ab.test"},
        {"127.0.0.1", "127.0.0.1"},
        {"::FFFF:7F00:1", "::ffff:7f00:1"},
        // ASCII is taken as it stands, as libcurl takes it.
        {"ab--c.example", "ab--c.example"},
        {"a_b.example", "a_b.example"},
        // No canonical form.
        {"ab--c.münchen.de", std::nullopt},
        {"\xff.example", std::nullopt},
        {std::string("a\0b.example", 11), std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {".example.com", std::nullopt},
        {"．example.com", std::nullopt},
        {"a..b.example", std::nullopt},
        {"example.com..", std::nullopt},
        {"\u200b.com", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        EXPECT_EQ(domain_names::canonical(c.name), c.canonical);
    }
}

// Names in canonical form, as the jar asks: public suffixes, including the private ones a
// company lists, and the site (registrable domain) of a name.
TEST(DomainNames, PublicSuffixesAndSites) {
    struct Case {
        char const* name;
        bool publicSuffix;
        char const* site;
    };
    Case const cases[] = {
        {"com", true, "com"},
        {"co.uk", true, "co.uk"},
        {"www.shop.example.co.uk", false, "example.co.uk"},
        {"s3.amazonaws.com", true, "s3.amazonaws.com"},
        {"evil.s3.amazonaws.com", false, "evil.s3.amazonaws.com"},
        {"www.amazonaws.com", false, "amazonaws.com"},
        {"xn--c1avg.xn--90a3ac", true, "xn--c1avg.xn--90a3ac"},
        {"ads.evil.xn--c1avg.xn--90a3ac", false, "evil.xn--c1avg.xn--90a3ac"},
        {"www.game.test", false, "game.test"},
        {"127.0.0.1", false, "127.0.0.1"},
        {"localhost", true, "localhost"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(domain_names::isPublicSuffix(c.name), c.publicSuffix);
        EXPECT_EQ(domain_names::site(c.name), c.site);
    }
}

// Names in canonical form: an address in any form libcurl or inet_aton reads, and a name
// whose last label is a number, are no host names, and each is a site of its own.
TEST(DomainNames, AddressesAndNamesEndingInANumberAreNoHostNames) {
    struct Case {
        char const* name;
        bool hostName;
    };
    Case const cases[] = {
        {"example.com", true},
        {"localhost", true},
        {"a.1.example", true},
        {"a.b.1e", true},
        {"a.b.0xg", true},
        {"1e", true},
        {"127.0.0.1", false},
        {"127.1", false},
        {"2130706433", false},
        {"0x7f000001", false},
        {"0177.0.0.1", false},
        {"1.2.3.256", false},
        {"08.1", false},
        {"0.0.1", false},
        {"a.127.0.0.1", false},
        {"a.0.0.1", false},
        {"a.0x7f", false},
        {"a.0x", false},
        {"1 a.example", false},
        {"::1", false},
        {"::ffff:127.0.0.1", false},
        {"fe80::1", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(domain_names::isHostName(c.name), c.hostName);
        if (!c.hostName) {
            EXPECT_EQ(domain_names::site(c.name), c.name);
        }
    }
}
