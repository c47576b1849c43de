// Set-Cookie fields of replies. The input's first line is the URL of the reply (a fixed
// one when it does not read as a URL), each further line one Set-Cookie value. Every
// cookie read keeps its bounds, holds no control character, belongs to the host (written
// without a trailing dot), covers no public suffix but the host itself, is Secure only
// over https and goes with a request to its own path there; stored in a jar, the jar and
// the Cookie field of the next request stay within theirs.
#include "FuzzSupport.hpp"

#include <foundation/DomainNames.hpp>
#include <foundation/HTTPCookie.hpp>
#include <foundation/HTTPCookieStorage.hpp>
#include <foundation/URLParts.hpp>

#include <algorithm>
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

void checkCookie(HTTPCookie const& cookie, URLParts const& url) {
    FUZZ_CHECK(!cookie.name.empty());
    FUZZ_CHECK(cookie.name.find_first_of("=;") == std::string::npos);
    FUZZ_CHECK(cookie.value.find(';') == std::string::npos);
    FUZZ_CHECK(!hasControl(cookie.name) && !hasControl(cookie.value));
    FUZZ_CHECK(cookie.byteSize() <= HTTPCookie::MaximumSize);
    FUZZ_CHECK(!cookie.path.empty() && cookie.path.front() == '/');
    FUZZ_CHECK(!cookie.expiresDate || std::isfinite(*cookie.expiresDate));
    // The host itself, or a domain that it lies in and that is no public suffix.
    std::string const host(foundation::domain_names::withoutTrailingDot(url.host));
    bool const ofHost = cookie.domain == host
        || (cookie.domain.size() > 1 && cookie.domain.front() == '.'
            && (host == cookie.domain.substr(1) || endsWith(host, cookie.domain))
            && !foundation::domain_names::isPublicSuffix(cookie.domain.substr(1)));
    FUZZ_CHECK(ofHost);
    FUZZ_CHECK(!cookie.secure || url.scheme == "https");
    URLParts own = url;
    own.path = cookie.path;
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
    auto sent = jar.cookiesForURL(url);
    FUZZ_CHECK(sent.size() <= stored.size());
    for (auto const& cookie : sent)
        FUZZ_CHECK(std::find(stored.begin(), stored.end(), cookie) != stored.end());
    auto fields = HTTPCookie::requestHeaderFieldsWithCookies(sent);
    if (auto const* field = fields.find("Cookie")) {
        FUZZ_CHECK(!field->empty() && field->size() <= HTTPCookie::MaximumRequestFieldSize);
        FUZZ_CHECK(!hasControl(*field));
    }
    return 0;
}
