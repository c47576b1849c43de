// Set-Cookie fields of replies. The input's first line is the URL of the reply (a fixed
// one when it does not read as a URL), each further line one Set-Cookie value. Every
// cookie read keeps its bounds, holds no control character, and keeps the jar's rules of
// names: its domain is in canonical form (IDNA A-labels, lower case), and is the host's
// own (a host that has a canonical form, written without a trailing dot) or a domain that
// holds the host, lies within the host's site and is no public suffix; it is Secure only
// over https, keeps the rules of the "__Secure-" and "__Host-" prefixes (matched in any
// case), and goes with a request to its own path there, whether the host is written as
// the reply wrote it or in canonical form. Stored in a jar, every cookie kept is one the
// reply set, and keeps the same rules; the jar and the Cookie field of the next request
// stay within their bounds, and that request carries only cookies the jar holds. An address
// is never a cookie's site: no domain cookie is set by or for a host that reads as an
// address (IPv6, IPv4 in any form inet_aton reads, a last label that is a number), and
// requests to the names the host ends in, to addresses ending like them ("10." before
// each), carry only cookies whose domain matches by the check's own rule: the host itself,
// or a "." domain that holds it when neither reads as an address. The same holds for the
// cookies set by code with a "." before each domain.
#include "FuzzSupport.hpp"

#include <foundation/DomainNames.hpp>
#include <foundation/HTTPCookie.hpp>
#include <foundation/HTTPCookieStorage.hpp>
#include <foundation/URLParts.hpp>

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using foundation::HTTPCookie;
using foundation::HTTPCookieStorage;
using foundation::HTTPHeaderFields;
using foundation::URLParts;

namespace {

bool hasControl(std::string const& text) {
    return std::any_of(text.begin(), text.end(),
        [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; });
}

bool endsWith(std::string const& text, std::string const& end) {
    return text.size() >= end.size()
        && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool startsWithInAnyCase(std::string const& text, std::string_view prefix) {
    return text.size() >= prefix.size()
        && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a))
                   == std::tolower(static_cast<unsigned char>(b));
           });
}

// Whether a name in canonical form reads as an address to libcurl, a resolver or a browser,
// written here apart from the jar's own rule: a colon (IPv6), a form inet_aton reads, or a
// last label that is a number (all digits, or "0x" and hex digits).
bool readsAsAddress(std::string const& name) {
    in_addr address {};
    if (name.find(':') != std::string::npos || inet_aton(name.c_str(), &address) != 0)
        return true;
    std::string const last = name.substr(name.rfind('.') + 1);
    auto const hex = last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X');
    return !last.empty()
        && std::all_of(last.begin() + (hex ? 2 : 0), last.end(),
            [&](unsigned char c) { return hex ? std::isxdigit(c) != 0 : std::isdigit(c) != 0; });
}

// A request to url carries only cookies of its host: its own, byte for byte, or of a "."
// domain that holds it, a name by the rule above, as is the host.
void checkSent(std::vector<HTTPCookie> const& sent, URLParts const& url) {
    auto const host = foundation::domain_names::canonical(url.host);
    FUZZ_CHECK(sent.empty() || host.has_value());
    for (auto const& cookie : sent) {
        FUZZ_CHECK(!cookie.domain.empty());
        if (cookie.domain.front() != '.') {
            FUZZ_CHECK(cookie.domain == *host);
            continue;
        }
        std::string const bare = cookie.domain.substr(1);
        FUZZ_CHECK(*host == bare || endsWith(*host, cookie.domain));
        FUZZ_CHECK(!readsAsAddress(*host) && !readsAsAddress(bare));
    }
}

// The hosts a request checks: host and each name after one of its dots (at most eight),
// each also with "10." before it.
std::vector<std::string> nearbyURLs(URLParts const& url) {
    std::vector<std::string> urls;
    auto const host = foundation::domain_names::canonical(url.host);
    if (!host)
        return urls;
    std::size_t start = 0;
    for (int i = 0; i < 8 && start < host->size(); ++i) {
        std::string const name = host->substr(start);
        bool const six = name.find(':') != std::string::npos;
        urls.push_back(url.scheme + "://" + (six ? "[" + name + "]" : name) + url.path);
        if (!six)
            urls.push_back(url.scheme + "://10." + name + url.path);
        auto const dot = host->find('.', start);
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return urls;
}

// Requests to the hosts near the reply's carry only cookies of their own hosts.
void checkNearbyRequests(HTTPCookieStorage const& jar, URLParts const& url) {
    for (auto const& nearby : nearbyURLs(url)) {
        auto parts = URLParts::parse(nearby);
        if (!parts)
            continue;
        auto const sent = jar.cookiesForURL(nearby);
        checkSent(sent, *parts);
        for (auto const& cookie : sent)
            FUZZ_CHECK(cookie.appliesTo(*parts));
    }
}

void checkCookie(HTTPCookie const& cookie, URLParts const& url) {
    namespace names = foundation::domain_names;
    FUZZ_CHECK(!cookie.name.empty());
    FUZZ_CHECK(cookie.name.find_first_of("=;") == std::string::npos);
    FUZZ_CHECK(cookie.value.find(';') == std::string::npos);
    FUZZ_CHECK(!hasControl(cookie.name) && !hasControl(cookie.value));
    FUZZ_CHECK(cookie.byteSize() <= HTTPCookie::MaximumSize);
    FUZZ_CHECK(!cookie.path.empty() && cookie.path.front() == '/');
    FUZZ_CHECK(!cookie.expiresDate || std::isfinite(*cookie.expiresDate));
    // A host that has no canonical form sets no cookie.
    auto const canonicalHost = names::canonical(url.host);
    FUZZ_CHECK(canonicalHost.has_value());
    std::string const& host = *canonicalHost;
    FUZZ_CHECK(host.front() != '.' && host.back() != '.');
    // The domain in canonical form: plain ASCII, lower case, converting to itself.
    FUZZ_CHECK(!cookie.domain.empty());
    FUZZ_CHECK(std::none_of(cookie.domain.begin(), cookie.domain.end(),
        [](unsigned char c) { return c >= 0x80 || (c >= 'A' && c <= 'Z'); }));
    bool const shared = cookie.domain.front() == '.';
    std::string const bare = cookie.domain.substr(shared ? 1 : 0);
    FUZZ_CHECK(names::canonical(bare) == bare);
    FUZZ_CHECK(HTTPCookie::canonicalDomain(cookie.domain) == cookie.domain);
    if (shared) {
        // A domain that holds the host, lies within the host's own site and is no public
        // suffix; an address shares its cookies with no other name.
        FUZZ_CHECK(host == bare || endsWith(host, cookie.domain));
        FUZZ_CHECK(names::liesIn(bare, names::site(host)));
        FUZZ_CHECK(!names::isPublicSuffix(bare));
        FUZZ_CHECK(!readsAsAddress(host) && !readsAsAddress(bare));
    } else {
        FUZZ_CHECK(cookie.domain == host);
    }
    FUZZ_CHECK(!cookie.secure || url.scheme == "https");
    // The prefixes (RFC 6265bis, 4.1.3), whatever their case.
    if (startsWithInAnyCase(cookie.name, "__secure-"))
        FUZZ_CHECK(cookie.secure);
    if (startsWithInAnyCase(cookie.name, "__host-"))
        FUZZ_CHECK(cookie.secure && !shared && cookie.path == "/");
    FUZZ_CHECK(cookie.keepsItsPrefix());
    URLParts own = url;
    own.path = cookie.path;
    FUZZ_CHECK(cookie.appliesTo(own));
    // The host in canonical form is the same host.
    own.host = host;
    FUZZ_CHECK(cookie.appliesTo(own));
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    fuzz::silenceLog();
    std::string_view text(reinterpret_cast<char const*>(data), size);
    auto newline = text.find('\n');
    std::string url(text.substr(0, newline));
    auto parts = URLParts::parse(url);
    if (!parts) {
        url = "https://shop.example.com/a/b";
        parts = URLParts::parse(url);
    }
    std::vector<HTTPHeaderFields::Entry> lines;
    while (newline != std::string_view::npos) {
        auto start = newline + 1;
        newline = text.find('\n', start);
        lines.emplace_back("Set-Cookie", std::string(text.substr(start, newline - start)));
    }

    auto cookies = HTTPCookie::cookiesWithResponseHeaderLines(lines, url);
    for (auto const& cookie : cookies)
        checkCookie(cookie, *parts);

    HTTPCookieStorage jar;
    jar.setCookies(cookies, url);
    auto stored = jar.cookies();
    FUZZ_CHECK(
        stored.size() <= cookies.size() && stored.size() <= HTTPCookieStorage::MaximumCookies);
    for (auto const& cookie : stored) {
        FUZZ_CHECK(std::find(cookies.begin(), cookies.end(), cookie) != cookies.end());
        checkCookie(cookie, *parts);
    }
    auto sent = jar.cookiesForURL(url);
    FUZZ_CHECK(sent.size() <= stored.size());
    for (auto const& cookie : sent) {
        FUZZ_CHECK(std::find(stored.begin(), stored.end(), cookie) != stored.end());
        FUZZ_CHECK(cookie.appliesTo(*parts));
    }
    checkSent(sent, *parts);
    auto fields = HTTPCookie::requestHeaderFieldsWithCookies(sent);
    if (auto const* field = fields.find("Cookie")) {
        FUZZ_CHECK(!field->empty() && field->size() <= HTTPCookie::MaximumRequestFieldSize);
        FUZZ_CHECK(!hasControl(*field));
    }
    checkNearbyRequests(jar, *parts);

    // Code may store any domain: with a "." before each, a name that reads as an address
    // still reaches no other host.
    HTTPCookieStorage byCode;
    for (auto cookie : cookies) {
        if (cookie.domain.front() != '.')
            cookie.domain.insert(0, ".");
        byCode.setCookie(cookie);
    }
    for (auto const& cookie : byCode.cookies()) {
        FUZZ_CHECK(HTTPCookie::canonicalDomain(cookie.domain) == cookie.domain);
        if (cookie.domain.front() == '.')
            FUZZ_CHECK(!readsAsAddress(cookie.domain.substr(1)));
    }
    checkNearbyRequests(byCode, *parts);
    return 0;
}
