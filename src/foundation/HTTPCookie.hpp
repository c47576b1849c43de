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
// subdomains. Dates are seconds since 2001-01-01 on the wall clock. A plain value.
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
    // Whether the cookie goes with a request to url (expiry aside). A host written with a
    // trailing dot is the host without it.
    bool appliesTo(URLParts const& url) const;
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
    // one value with ", ". Cookies whose Domain does not cover the host of url, or
    // names a public suffix other than that host ("com", "co.uk"), are refused, and so
    // are Secure cookies when url is not https. A host written with a trailing dot sets
    // the cookies of the host without it. An already expired cookie is kept, so storing
    // it deletes the old one.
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
