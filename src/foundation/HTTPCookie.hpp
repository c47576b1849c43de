#pragma once

#include <foundation/HTTPHeaderFields.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

struct URLParts;

// One HTTP cookie as a reply set it. domain is the host for a cookie that goes
// only to that host, or "." followed by the domain for one that also goes to its
// subdomains; a cookie read from a reply, or kept by the jar, has it in the canonical form
// of names (domain_names::canonical: IDNA A-labels, lower case). Dates are seconds since
// 2001-01-01 on the wall clock. A plain value.
struct HTTPCookie {
    // The most bytes one cookie may hold, its name, value, domain and path together: a
    // larger one is refused, by the parser and by the jar.
    static constexpr std::size_t MaximumSize = 4096;
    // The most bytes of the Cookie field that one request carries.
    static constexpr std::size_t MaximumRequestFieldSize = 8192;

    std::string name;
    std::string value;
    std::string domain;
    std::string path {"/"};
    std::optional<double> expiresDate; // absent: the cookie lasts for the session
    bool secure {false};
    bool httpOnly {false};

    bool isSessionOnly() const { return !expiresDate; }
    bool isExpired(double now) const { return expiresDate && *expiresDate <= now; }
    // Whether the cookie goes with a request to url (expiry aside). The host of url and the
    // cookie's domain are compared in their canonical form (domain_names::canonical), so
    // "ОРГ.СРБ", "орг.срб" and "xn--c1avg.xn--90a3ac" are one name, and "victim.com." is
    // "victim.com"; a name that has none matches nothing. Domains are matched as
    // domainMatches matches them.
    bool appliesTo(URLParts const& url) const;
    // As appliesTo, with host the host of url already in canonical form and the cookie's
    // domain taken as it stands, as the jar keeps it (canonicalDomain): nothing is
    // converted, so that a request's host is converted once for all the cookies it meets.
    bool appliesTo(URLParts const& url, std::string_view host) const;
    // Whether a cookie of domain goes to host, both in canonical form (canonicalDomain,
    // domain_names::canonical): a host-only domain is the host itself, byte for byte; a
    // domain that starts with "." holds the name after it and the names in it, when both
    // are host names (domain_names::isHostName). An address is no host name: the cookies
    // that go to it are its own host-only ones, whatever name set a Domain that ends like
    // it ("a.127.0.0.1" with ".127.0.0.1", "a.0.0.1" with ".0.0.1" for "10.0.0.1").
    static bool domainMatches(std::string_view domain, std::string_view host);
    // Whether the cookie keeps the rules of its name's prefix (RFC 6265bis, 4.1.3): a name
    // that starts with "__Secure-" needs Secure, and one that starts with "__Host-" needs
    // Secure, a domain that is the host's own (no Domain attribute) and the path "/".
    // Prefixes are matched without regard to case ("__SECURE-", "__host-"). Neither a
    // reply nor code can store a cookie that breaks them.
    bool keepsItsPrefix() const;
    // domain ("example.com", or ".example.com" for a domain and its subdomains) with its
    // name in canonical form (domain_names::canonical), the leading "." kept for a host
    // name; a name that is none (domain_names::isHostName, an address) is shared with no
    // other, so ".127.0.0.1" is "127.0.0.1". Null when the name has no canonical form.
    static std::optional<std::string> canonicalDomain(std::string_view domain);
    // Whether this cookie, stored, keeps a reply over plain HTTP from storing other: it is
    // Secure and of other's name, either's domain lies in the other's, and other's path
    // lies in this one's. Such a reply could otherwise replace it, or set a cookie that
    // goes before it, or instead of it, with the encrypted requests that carry it.
    bool guards(HTTPCookie const& other) const;
    std::size_t byteSize() const {
        return name.size() + value.size() + domain.size() + path.size();
    }
    bool sameIdentity(HTTPCookie const& other) const {
        return name == other.name && domain == other.domain && path == other.path;
    }

    // The cookies that the Set-Cookie fields of a reply from url set. Accepts the
    // platform's joined form too, where several Set-Cookie lines were folded into
    // one value with ", ". The host of url and a Domain attribute are taken in their
    // canonical form (domain_names::canonical); a cookie is refused when either has none.
    // A Domain attribute is kept only when the host lies in it and it lies within the
    // host's own site (domain_names::site, its registrable domain): "Domain=co.uk" from
    // "ads.evil.co.uk" and "Domain=amazonaws.com" from "evil.s3.amazonaws.com" (whose
    // site is itself, "s3.amazonaws.com" being a public suffix) are refused. A Domain that
    // is the host itself makes a cookie of the host and its subdomains, unless the host is
    // a public suffix ("co.uk" from "co.uk") or no host name (domain_names::isHostName:
    // an address, "a.127.0.0.1"), whose cookie stays its own; another Domain from such a
    // host, and a Domain that is no host name ("0.0.1" from "a.0.0.1"), are refused.
    // Secure cookies when url is not https are refused, and so are cookies that break
    // their name's prefix (keepsItsPrefix). A host written with a trailing dot sets the
    // cookies of the host without it. An already expired cookie is kept, so storing it
    // deletes the old one.
    static std::vector<HTTPCookie> cookiesWithResponseHeaderFields(
        HTTPHeaderFields const& fields, std::string_view url);
    static std::vector<HTTPCookie> cookiesWithResponseHeaderLines(
        std::vector<HTTPHeaderFields::Entry> const& lines, std::string_view url);
    // One Set-Cookie value from a reply from url; null when refused, unreadable or
    // larger than MaximumSize.
    static std::optional<HTTPCookie> parseSetCookie(
        std::string_view text, URLParts const& url, double now);

    // {"Cookie": "a=1; b=2"}, or no field for no cookies. Cookies are taken in their
    // order; one that would take the field past MaximumRequestFieldSize is left out.
    static HTTPHeaderFields requestHeaderFieldsWithCookies(std::vector<HTTPCookie> const& cookies);

    bool operator==(HTTPCookie const&) const = default;
};

}
