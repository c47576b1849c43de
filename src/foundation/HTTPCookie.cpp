#include <foundation/HTTPCookie.hpp>

#include <foundation/Clock.hpp>
#include <foundation/DomainNames.hpp>
#include <foundation/URLParts.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>

// Last: from here on the curl_ names are the loaded functions.
#include <foundation/CurlFunctions.hpp>

namespace foundation {

namespace {

// Seconds from 1970-01-01 to 2001-01-01.
constexpr double ReferenceDateOffset = 978307200;

// The folder of a request path: the default path of a cookie set by its reply.
std::string defaultPath(std::string const& path) {
    if (path.empty() || path.front() != '/')
        return "/";
    auto slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool pathMatches(std::string const& cookiePath, std::string const& requestPath) {
    if (requestPath == cookiePath)
        return true;
    if (requestPath.rfind(cookiePath, 0) != 0)
        return false;
    // An empty path (a cookie made by code) is the root's: every path lies in it.
    return cookiePath.empty() || cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

// Splits a joined Set-Cookie value at the commas that start a new cookie, that is
// those followed by "name=" before any ";" or ",", so that the comma inside an
// Expires date stays. Each comma looks no further than the next separator, so a value
// of many commas is split in one pass.
std::vector<std::string> splitJoined(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ',')
            continue;
        std::string_view rest = text.substr(i + 1);
        if (rest.substr(0, rest.find_first_of(";,")).find('=') == std::string_view::npos)
            continue;
        pieces.emplace_back(text.substr(start, i - start));
        start = i + 1;
    }
    pieces.emplace_back(text.substr(start));
    return pieces;
}

}

std::optional<std::string> HTTPCookie::canonicalDomain(std::string_view domain) {
    bool const shared = !domain.empty() && domain.front() == '.';
    auto name = domain_names::canonical(domain.substr(shared ? 1 : 0));
    if (!name)
        return std::nullopt;
    return shared && domain_names::isHostName(*name) ? "." + *name : std::move(*name);
}

bool HTTPCookie::domainMatches(std::string_view domain, std::string_view host) {
    if (domain.empty() || domain.front() != '.')
        return domain == host;
    domain.remove_prefix(1);
    return domain_names::liesIn(host, domain) && domain_names::isHostName(host)
        && domain_names::isHostName(domain);
}

bool HTTPCookie::appliesTo(URLParts const& url, std::string_view host) const {
    return (!secure || url.scheme == "https") && domainMatches(domain, host)
        && pathMatches(path, url.path);
}

bool HTTPCookie::appliesTo(URLParts const& url) const {
    if (secure && url.scheme != "https")
        return false;
    auto const host = domain_names::canonical(url.host);
    auto const own = canonicalDomain(domain);
    return host && own && domainMatches(*own, *host) && pathMatches(path, url.path);
}

bool HTTPCookie::keepsItsPrefix() const {
    auto startsWith = [&](std::string_view prefix) {
        return name.size() >= prefix.size()
            && HTTPHeaderFields::namesEqual(
                std::string_view(name).substr(0, prefix.size()), prefix);
    };
    if (startsWith("__Secure-"))
        return secure;
    if (startsWith("__Host-"))
        return secure && !domain.empty() && domain.front() != '.' && path == "/";
    return true;
}

bool HTTPCookie::guards(HTTPCookie const& other) const {
    if (!secure || name != other.name || !pathMatches(path, other.path))
        return false;
    auto const mine = canonicalDomain(domain);
    auto const theirs = canonicalDomain(other.domain);
    if (!mine || !theirs)
        return false;
    auto bare = [](std::string const& text) {
        return std::string_view(text).substr(text.front() == '.' ? 1 : 0);
    };
    return domain_names::liesIn(bare(*mine), bare(*theirs))
        || domain_names::liesIn(bare(*theirs), bare(*mine));
}

std::optional<HTTPCookie> HTTPCookie::parseSetCookie(
    std::string_view text, URLParts const& url, double now) {
    // The host in its canonical form, in which every name is compared. The jar reads a
    // domain that starts with a dot as covering its subdomains: a host written so could not
    // be told from one, and has no canonical form; nor has a name that cannot be converted.
    // A host written with a trailing dot is the same host without it, and its cookies are
    // that host's.
    auto const canonicalHost = domain_names::canonical(url.host);
    if (!canonicalHost)
        return std::nullopt;
    std::string const& host = *canonicalHost;
    // A control character (a tab aside) inside the field would reach the Cookie field of
    // later requests, where a line break starts a header of the server's choosing.
    auto const body = HTTPHeaderFields::trimmed(text);
    if (std::any_of(body.begin(), body.end(),
            [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; }))
        return std::nullopt;
    std::vector<std::string> attributes;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find(';', start);
        if (end == std::string_view::npos)
            end = text.size();
        attributes.push_back(HTTPHeaderFields::trimmed(text.substr(start, end - start)));
        start = end + 1;
    }
    if (attributes.empty())
        return std::nullopt;
    auto equals = attributes[0].find('=');
    if (equals == std::string::npos)
        return std::nullopt;
    HTTPCookie cookie;
    cookie.name = HTTPHeaderFields::trimmed(std::string_view(attributes[0]).substr(0, equals));
    cookie.value = HTTPHeaderFields::trimmed(std::string_view(attributes[0]).substr(equals + 1));
    if (cookie.name.empty())
        return std::nullopt;
    cookie.domain = host;
    cookie.path = defaultPath(url.path);

    std::optional<double> maxAge;
    for (std::size_t i = 1; i < attributes.size(); ++i) {
        std::string const& attribute = attributes[i];
        auto separator = attribute.find('=');
        std::string key = HTTPHeaderFields::lowercased(
            HTTPHeaderFields::trimmed(std::string_view(attribute).substr(0, separator)));
        std::string value = separator == std::string::npos
            ? ""
            : HTTPHeaderFields::trimmed(std::string_view(attribute).substr(separator + 1));
        if (key == "domain" && !value.empty()) {
            // Without its leading ".", in canonical form: "ｃｏ.ｕｋ" is "co.uk". A name that
            // has none is refused rather than compared as it came.
            auto bare = domain_names::canonical(
                std::string_view(value).substr(value.front() == '.' ? 1 : 0));
            if (!bare)
                return std::nullopt;
            bool const hostName = domain_names::isHostName(host);
            if (*bare == host) {
                // An address or another name that is no host name, a name without dots and
                // a public suffix are never shared with other hosts: the cookie stays the
                // host's own.
                cookie.domain = !hostName || domain_names::isPublicSuffix(host) ? host : "." + host;
            } else {
                // The domain must hold the host and lie within the host's own site, its
                // registrable domain: above it lie names that others register ("co.uk"
                // above "evil.co.uk", "amazonaws.com" above "evil.s3.amazonaws.com"). A
                // public suffix is its own site: only it holds itself. Only host names hold
                // others: "a.127.0.0.1" is no name in "127.0.0.1", nor "a.0.0.1" in "0.0.1",
                // which would reach "10.0.0.1".
                if (!hostName || !domain_names::isHostName(*bare)
                    || !domain_names::liesIn(host, *bare)
                    || !domain_names::liesIn(*bare, domain_names::site(host)))
                    return std::nullopt;
                cookie.domain = "." + *bare;
            }
        } else if (key == "path" && !value.empty() && value.front() == '/') {
            cookie.path = value;
        } else if (key == "expires" && !maxAge) {
            time_t seconds = curl_getdate(value.c_str(), nullptr);
            if (seconds != time_t(-1))
                cookie.expiresDate = double(seconds) - ReferenceDateOffset;
        } else if (key == "max-age") {
            char* end = nullptr;
            long long seconds = std::strtoll(value.c_str(), &end, 10);
            if (!value.empty() && end && *end == '\0') {
                maxAge = seconds <= 0 ? now - 1 : now + double(seconds);
                cookie.expiresDate = maxAge;
            }
        } else if (key == "secure") {
            cookie.secure = true;
        } else if (key == "httponly") {
            cookie.httpOnly = true;
        }
    }
    if (cookie.byteSize() > MaximumSize || !cookie.keepsItsPrefix())
        return std::nullopt;
    // A reply that came over plain HTTP may not set a Secure cookie: whoever can change
    // that reply could otherwise plant a cookie that only encrypted requests carry.
    if (cookie.secure && url.scheme != "https")
        return std::nullopt;
    return cookie;
}

std::vector<HTTPCookie> HTTPCookie::cookiesWithResponseHeaderLines(
    std::vector<HTTPHeaderFields::Entry> const& lines, std::string_view url) {
    std::vector<HTTPCookie> cookies;
    auto parts = URLParts::parse(url);
    if (!parts)
        return cookies;
    double now = Clock::current().wallTime();
    for (auto const& [name, value] : lines) {
        if (!HTTPHeaderFields::namesEqual(name, "Set-Cookie"))
            continue;
        for (auto const& piece : splitJoined(value)) {
            if (auto cookie = parseSetCookie(piece, *parts, now))
                cookies.push_back(std::move(*cookie));
        }
    }
    return cookies;
}

std::vector<HTTPCookie> HTTPCookie::cookiesWithResponseHeaderFields(
    HTTPHeaderFields const& fields, std::string_view url) {
    return cookiesWithResponseHeaderLines(fields.entries(), url);
}

HTTPHeaderFields HTTPCookie::requestHeaderFieldsWithCookies(
    std::vector<HTTPCookie> const& cookies) {
    HTTPHeaderFields fields;
    std::string text;
    for (auto const& cookie : cookies) {
        std::size_t const separator = text.empty() ? 0 : 2;
        if (text.size() + separator + cookie.name.size() + 1 + cookie.value.size()
            > MaximumRequestFieldSize)
            continue;
        if (separator)
            text += "; ";
        text += cookie.name + "=" + cookie.value;
    }
    if (!text.empty())
        fields.set("Cookie", text);
    return fields;
}

}
