#pragma once

#include <foundation/HTTPCookie.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace foundation {

// The process's cookie jar. URL loading reads it for requests that handle
// cookies and stores what their replies set; code may set and read cookies too.
// Kept in memory for the life of the process. Safe on any thread.
//
// The jar is bounded as browsers bound theirs: a cookie larger than
// HTTPCookie::MaximumSize is refused, and past MaximumCookiesPerDomain cookies of one
// site (a registrable domain, such as "example.co.uk", with every name in it: a host and
// its parents count as one) or MaximumCookies in all, the oldest goes, once the expired
// cookies have gone. A cookie's age is when it was first stored: replacing it keeps its
// place. A cookie is found by its name, domain and path and a request's cookies by the
// domains its host lies in, so neither searches the whole jar.
class HTTPCookieStorage {
public:
    static constexpr std::size_t MaximumCookiesPerDomain = 50;
    static constexpr std::size_t MaximumCookies = 3000;

    static HTTPCookieStorage& sharedHTTPCookieStorage();

    // Stores cookie, replacing one of the same name, domain and path; an expired
    // cookie deletes that one instead. Its domain is kept in canonical form
    // (HTTPCookie::canonicalDomain: "ОРГ.СРБ" as "xn--c1avg.xn--90a3ac", ".127.0.0.1", an
    // address's, as "127.0.0.1"). A cookie whose
    // domain has none, one past HTTPCookie::MaximumSize and one that breaks its name's
    // prefix (HTTPCookie::keepsItsPrefix) are ignored, and the one each would replace stays.
    void setCookie(HTTPCookie const& cookie);
    // Stores cookies that a reply from url set, in their order, once the expired
    // cookies of the jar are gone, each taken or ignored as setCookie takes or ignores it.
    // Unless url is https, a Secure cookie is ignored, and so is one that a stored Secure
    // cookie guards (HTTPCookie::guards): a reply over plain HTTP neither sets, replaces
    // nor deletes what encrypted requests carry. The main document URL is accepted for
    // the platform's form and not used.
    void setCookies(std::vector<HTTPCookie> const& cookies, std::string_view url,
        std::string_view mainDocumentURL = {});
    // Deletes the cookie of cookie's name, path and domain (compared in canonical form).
    void deleteCookie(HTTPCookie const& cookie);
    void removeAllCookies();

    // Every unexpired cookie, oldest first.
    std::vector<HTTPCookie> cookies() const;
    // The unexpired cookies that go with a request to url (HTTPCookie::appliesTo: its host
    // in canonical form), longest path first, then oldest first. The host is converted to
    // its canonical form once, the stored domains being in it already; the conversion of a
    // host not written in ASCII (libidn2's, about 10 us) is remembered for the last
    // RememberedHosts such hosts, a program asking for the same few servers again and again.
    std::vector<HTTPCookie> cookiesForURL(std::string_view url) const;

    static constexpr std::size_t RememberedHosts = 8;

private:
    struct Identity {
        std::string name;
        std::string domain;
        std::string path;
        bool operator==(Identity const&) const = default;
    };
    struct IdentityHash {
        std::size_t operator()(Identity const& identity) const;
    };
    struct Domain {
        std::set<std::uint64_t> ages;
        std::string site; // domain_names::site of the domain, looked up once
    };

    // With the lock held. expiredGone: the jar holds no cookie expired at now.
    void store(HTTPCookie const& cookie, double now, bool expiredGone);
    bool isGuarded(HTTPCookie const& cookie) const;
    void erase(std::uint64_t age) const;
    void dropExpired(double now) const;
    // host in canonical form (domain_names::canonical); nothing when it has none.
    std::optional<std::string> canonicalHost(std::string_view host) const;

    mutable std::mutex mutex_;
    // Every cookie by the order in which it was first stored, oldest first.
    mutable std::map<std::uint64_t, HTTPCookie> cookies_;
    // The key of each cookie in cookies_, by its identity.
    mutable std::unordered_map<Identity, std::uint64_t, IdentityHash> index_;
    // The keys of each domain's cookies, by the domain without its leading ".".
    mutable std::unordered_map<std::string, Domain> domains_;
    // The keys of each site's cookies, by the site (domain_names::site).
    mutable std::unordered_map<std::string, std::set<std::uint64_t>> sites_;
    std::uint64_t nextAge_ {0};
    // The last hosts not written in ASCII that requests named, with their canonical forms,
    // the most recent last; under hostsMutex_.
    mutable std::mutex hostsMutex_;
    mutable std::vector<std::pair<std::string, std::optional<std::string>>> convertedHosts_;
};

}
