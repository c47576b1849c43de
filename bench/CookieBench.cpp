// The Cookie field of one request, built from a full jar (HTTPCookieStorage::MaximumCookies
// cookies: 58 sites of 50 cookies, a site named in ASCII and one named in UTF-8), for a host
// written in ASCII ("www.shop.example.com") and one written in UTF-8
// ("www.магазин.пример.рф"), each with 50 cookies of its site to look at and 30 to send.
// The jar remembers the conversion of its last few hosts not written in ASCII, so these
// two measure a request to a host asked for before, as the game asks for its few servers;
// two more measure a request to a host not asked for lately ("wN.shop.example.com" and
// "wN.магазин.пример.рф", N going round more hosts than the jar remembers), each with 20
// cookies to send.
// Ours: cookiesForURL, then requestHeaderFieldsWithCookies. Peer: a hand-written jar doing
// the same work with no names converted: cookies kept by their domain as it was written
// (lower case), the host's names looked up and matched by bytes, sorted by path length, the
// field joined.
#include "Compare.hpp"

#include <foundation/HTTPCookie.hpp>
#include <foundation/HTTPCookieStorage.hpp>
#include <foundation/URLParts.hpp>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using foundation::HTTPCookie;
using foundation::HTTPCookieStorage;
using foundation::URLParts;

namespace {

// The pieces one after the other.
std::string joined(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (auto piece : pieces)
        text += piece;
    return text;
}

// The cookies of one site: the domains below, in the order given, 10 cookies each.
// With "<www>.<shop>.<site>" the host, the first three go with a request to "/a/b", the
// last two do not (another host, another path).
std::vector<HTTPCookie> siteCookies(std::string const& www, std::string const& shop,
    std::string const& site, std::string const& tag) {
    struct Shape {
        std::string domain;
        std::string path;
    };
    std::vector<Shape> const shapes {{joined({www, ".", shop, ".", site}), "/"},
        {joined({".", shop, ".", site}), "/a"}, {joined({".", site}), "/"}, {site, "/"},
        {joined({".", site}), "/other"}};
    std::vector<HTTPCookie> cookies;
    for (std::size_t shape = 0; shape < shapes.size(); ++shape) {
        for (int i = 0; i < 10; ++i)
            cookies.push_back({joined({tag, std::to_string(shape), "-", std::to_string(i)}),
                joined({"value", std::to_string(i)}), shapes[shape].domain, shapes[shape].path,
                std::nullopt, false, false});
    }
    return cookies;
}

std::vector<HTTPCookie> const& allCookies() {
    static std::vector<HTTPCookie> const cookies = [] {
        std::vector<HTTPCookie> all;
        for (int site = 0; site < 58; ++site) {
            auto const domain = joined({".site", std::to_string(site), ".com"});
            for (int i = 0; i < 50; ++i)
                all.push_back({joined({"s", std::to_string(i)}), "1", domain, "/", std::nullopt,
                    false, false});
        }
        for (auto const& cookie : siteCookies("www", "shop", "example.com", "e"))
            all.push_back(cookie);
        for (auto const& cookie : siteCookies("www", "магазин", "пример.рф", "u"))
            all.push_back(cookie);
        return all;
    }();
    return cookies;
}

std::string const ASCIIURL = "http://www.shop.example.com/a/b";
std::string const UTF8URL = "http://www.магазин.пример.рф/a/b";

// Hosts of the site other than "www", more than the jar remembers.
std::vector<std::string> newHostURLs(std::string_view shopAndSite) {
    std::vector<std::string> urls;
    for (std::size_t i = 0; i < 4 * HTTPCookieStorage::RememberedHosts; ++i)
        urls.push_back(joined({"http://w", std::to_string(i), ".", shopAndSite, "/a/b"}));
    return urls;
}
std::vector<std::string> const newASCIIURLs = newHostURLs("shop.example.com");
std::vector<std::string> const newUTF8URLs = newHostURLs("магазин.пример.рф");

HTTPCookieStorage const& jar() {
    static HTTPCookieStorage const* const full = [] {
        auto* storage = new HTTPCookieStorage;
        for (auto const& cookie : allCookies())
            storage->setCookie(cookie);
        bench::require(
            storage->cookies().size() == HTTPCookieStorage::MaximumCookies, "the jar is full");
        return storage;
    }();
    return *full;
}

std::string ours(std::string const& url) {
    auto fields = HTTPCookie::requestHeaderFieldsWithCookies(jar().cookiesForURL(url));
    auto const* field = fields.find("Cookie");
    return field ? *field : std::string();
}

// The same work on names as they were written, compared by bytes.
class ByteJar {
public:
    ByteJar() {
        for (auto const& cookie : allCookies()) {
            std::string_view domain = cookie.domain;
            if (domain.front() == '.')
                domain.remove_prefix(1);
            byDomain_[std::string(domain)].push_back(cookie);
        }
    }

    std::string field(std::string const& url) const {
        auto const parts = URLParts::parse(url);
        std::string_view const host = parts->host;
        std::vector<HTTPCookie const*> sent;
        for (std::size_t start = 0; start != std::string_view::npos;) {
            auto found = byDomain_.find(std::string(host.substr(start)));
            if (found != byDomain_.end()) {
                for (auto const& cookie : found->second) {
                    if (matches(cookie, host, parts->path))
                        sent.push_back(&cookie);
                }
            }
            auto dot = host.find('.', start);
            start = dot == std::string_view::npos ? dot : dot + 1;
        }
        std::stable_sort(sent.begin(), sent.end(), [](HTTPCookie const* a, HTTPCookie const* b) {
            return a->path.size() > b->path.size();
        });
        std::string text;
        for (auto const* cookie : sent) {
            if (!text.empty())
                text += "; ";
            text += cookie->name + "=" + cookie->value;
        }
        return text;
    }

private:
    static bool matches(HTTPCookie const& cookie, std::string_view host, std::string_view path) {
        std::string_view domain = cookie.domain;
        bool domainMatches = domain == host;
        if (domain.front() == '.') {
            domain.remove_prefix(1);
            domainMatches = host == domain
                || (host.size() > domain.size() && host.ends_with(domain)
                    && host[host.size() - domain.size() - 1] == '.');
        }
        return domainMatches
            && (path == cookie.path
                || (path.starts_with(cookie.path)
                    && (cookie.path.back() == '/' || path[cookie.path.size()] == '/')));
    }

    std::unordered_map<std::string, std::vector<HTTPCookie>> byDomain_;
};

ByteJar const& byteJar() {
    static ByteJar const peer;
    return peer;
}

// Both ways send the same 30 cookies, in the same order, to either host.
void checkSameFields() {
    static bool const checked = [] {
        auto const check = [](std::string const& url, long cookies) {
            auto const field = ours(url);
            bench::require(field == byteJar().field(url), "both jars send the same cookies");
            bench::require(std::count(field.begin(), field.end(), ';') == cookies - 1,
                "the site's cookies for the host are sent");
        };
        for (auto const* one : {&ASCIIURL, &UTF8URL})
            check(*one, 30);
        for (auto const* urls : {&newASCIIURLs, &newUTF8URLs}) {
            for (auto const& url : *urls)
                check(url, 20);
        }
        return true;
    }();
    (void)checked;
}

void registerHost(std::string const& what, std::string const& url) {
    bench::compare("Cookies/request field, full jar/" + what,
        [url](benchmark::State& state) {
            checkSameFields();
            for (auto _ : state)
                benchmark::DoNotOptimize(ours(url));
        },
        {{"byte comparison", [url](benchmark::State& state) {
              checkSameFields();
              for (auto _ : state)
                  benchmark::DoNotOptimize(byteJar().field(url));
          }}});
}

// A request to each host in turn.
void registerNewHosts(std::string const& what, std::vector<std::string> const& urls) {
    bench::compare("Cookies/request field, full jar/" + what,
        [&urls](benchmark::State& state) {
            checkSameFields();
            std::size_t next = 0;
            for (auto _ : state) {
                benchmark::DoNotOptimize(ours(urls[next]));
                next = (next + 1) % urls.size();
            }
        },
        {{"byte comparison", [&urls](benchmark::State& state) {
              checkSameFields();
              std::size_t next = 0;
              for (auto _ : state) {
                  benchmark::DoNotOptimize(byteJar().field(urls[next]));
                  next = (next + 1) % urls.size();
              }
          }}});
}

struct Registered {
    Registered() {
        registerHost("ASCII host", ASCIIURL);
        registerHost("UTF-8 host", UTF8URL);
        registerNewHosts("ASCII host not asked for lately", newASCIIURLs);
        registerNewHosts("UTF-8 host not asked for lately", newUTF8URLs);
    }
} registered;

}
