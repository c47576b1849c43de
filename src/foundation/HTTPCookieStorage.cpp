#include <foundation/HTTPCookieStorage.hpp>

#include <base/SharedValue.hpp>
#include <foundation/Clock.hpp>
#include <foundation/DomainNames.hpp>
#include <foundation/URLParts.hpp>

#include <algorithm>
#include <functional>
#include <optional>

namespace foundation {

namespace {

void forgetSharedCookies() {
    HTTPCookieStorage::sharedHTTPCookieStorage().removeAllCookies();
}

// cookie as the jar takes it, its domain in canonical form (HTTPCookie::canonicalDomain);
// null when the jar refuses it: a domain without a canonical form, a size past
// HTTPCookie::MaximumSize, a name whose prefix it breaks (HTTPCookie::keepsItsPrefix).
std::optional<HTTPCookie> admitted(HTTPCookie const& cookie) {
    auto domain = HTTPCookie::canonicalDomain(cookie.domain);
    if (!domain)
        return std::nullopt;
    HTTPCookie taken = cookie;
    taken.domain = std::move(*domain);
    if (taken.byteSize() > HTTPCookie::MaximumSize || !taken.keepsItsPrefix())
        return std::nullopt;
    return taken;
}

std::string_view domainKey(std::string_view domain) {
    if (!domain.empty() && domain.front() == '.')
        domain.remove_prefix(1);
    return domain;
}

// The site whose bound the cookies of domain (in canonical form) count against.
std::string siteKey(std::string_view domain) {
    return domain_names::site(domainKey(domain));
}

}

std::size_t HTTPCookieStorage::IdentityHash::operator()(Identity const& identity) const {
    std::hash<std::string> hash;
    std::size_t seed = hash(identity.name);
    for (auto const* part : {&identity.domain, &identity.path})
        seed ^= hash(*part) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
    return seed;
}

// The jar itself lives for the process (transfers on other threads reach it at any
// time); what it holds is a program-wide value, emptied by the shared instances' reset,
// for which it is listed whenever a cookie is stored.
HTTPCookieStorage& HTTPCookieStorage::sharedHTTPCookieStorage() {
    static HTTPCookieStorage shared;
    return shared;
}

void HTTPCookieStorage::erase(std::uint64_t age) const {
    auto found = cookies_.find(age);
    if (found == cookies_.end())
        return;
    HTTPCookie const& cookie = found->second;
    index_.erase(Identity {cookie.name, cookie.domain, cookie.path});
    auto domain = domains_.find(std::string(domainKey(cookie.domain)));
    if (domain != domains_.end()) {
        auto site = sites_.find(domain->second.site);
        if (site != sites_.end()) {
            site->second.erase(age);
            if (site->second.empty())
                sites_.erase(site);
        }
        domain->second.ages.erase(age);
        if (domain->second.ages.empty())
            domains_.erase(domain);
    }
    cookies_.erase(found);
}

void HTTPCookieStorage::dropExpired(double now) const {
    for (auto it = cookies_.begin(); it != cookies_.end();) {
        auto const age = it->first;
        bool const expired = it->second.isExpired(now);
        ++it;
        if (expired)
            erase(age);
    }
}

void HTTPCookieStorage::store(HTTPCookie const& cookie, double now, bool expiredGone) {
    Identity identity {cookie.name, cookie.domain, cookie.path};
    auto same = index_.find(identity);
    if (cookie.isExpired(now)) {
        if (same != index_.end())
            erase(same->second);
        return;
    }
    if (same != index_.end()) {
        cookies_[same->second] = cookie;
        return;
    }
    std::uint64_t const age = nextAge_++;
    cookies_.emplace(age, cookie);
    index_.emplace(std::move(identity), age);
    auto [domain, added] = domains_.try_emplace(std::string(domainKey(cookie.domain)));
    if (added)
        domain->second.site = siteKey(cookie.domain);
    domain->second.ages.insert(age);
    auto const site = domain->second.site;
    sites_[site].insert(age);
    auto siteFull = [&] { return sites_.at(site).size() > MaximumCookiesPerDomain; };
    auto jarFull = [&] { return cookies_.size() > MaximumCookies; };
    // Expired cookies make room before any live one has to. The new cookie is live, so
    // its site keeps its entry.
    if (!expiredGone && (siteFull() || jarFull()))
        dropExpired(now);
    if (siteFull())
        erase(*sites_.at(site).begin());
    if (jarFull())
        erase(cookies_.begin()->first);
}

bool HTTPCookieStorage::isGuarded(HTTPCookie const& cookie) const {
    // A cookie whose domain lies in the new one's, or the new one's in it, is of the same
    // site, unless one of the two is a public suffix; a public suffix holds no cookie that
    // goes with a request to a name in it.
    auto known = domains_.find(std::string(domainKey(cookie.domain)));
    auto site = sites_.find(known != domains_.end() ? known->second.site : siteKey(cookie.domain));
    if (site == sites_.end())
        return false;
    return std::any_of(site->second.begin(), site->second.end(),
        [&](std::uint64_t age) { return cookies_.at(age).guards(cookie); });
}

void HTTPCookieStorage::setCookie(HTTPCookie const& cookie) {
    auto const taken = admitted(cookie);
    if (!taken)
        return;
    double now = Clock::current().wallTime();
    // Listed outside the jar's lock: the reset takes that lock while it holds none.
    if (this == &sharedHTTPCookieStorage() && !taken->isExpired(now))
        base::listValueReset(&forgetSharedCookies);
    std::lock_guard lock(mutex_);
    store(*taken, now, false);
}

void HTTPCookieStorage::setCookies(
    std::vector<HTTPCookie> const& cookies, std::string_view url, std::string_view) {
    auto const parts = URLParts::parse(url);
    bool const encrypted = parts && parts->scheme == "https";
    double now = Clock::current().wallTime();
    std::vector<HTTPCookie> taken;
    taken.reserve(cookies.size());
    for (auto const& cookie : cookies) {
        if (auto one = admitted(cookie))
            taken.push_back(std::move(*one));
    }
    if (this == &sharedHTTPCookieStorage()
        && std::any_of(taken.begin(), taken.end(),
            [&](HTTPCookie const& cookie) { return !cookie.isExpired(now); }))
        base::listValueReset(&forgetSharedCookies);
    std::lock_guard lock(mutex_);
    // Expired cookies make room before any live one has to.
    dropExpired(now);
    for (auto const& cookie : taken) {
        if (!encrypted && (cookie.secure || isGuarded(cookie)))
            continue;
        store(cookie, now, true);
    }
}

void HTTPCookieStorage::deleteCookie(HTTPCookie const& cookie) {
    auto const domain = HTTPCookie::canonicalDomain(cookie.domain);
    if (!domain)
        return;
    std::lock_guard lock(mutex_);
    auto same = index_.find(Identity {cookie.name, *domain, cookie.path});
    if (same != index_.end())
        erase(same->second);
}

void HTTPCookieStorage::removeAllCookies() {
    std::lock_guard lock(mutex_);
    cookies_.clear();
    index_.clear();
    domains_.clear();
    sites_.clear();
}

std::vector<HTTPCookie> HTTPCookieStorage::cookies() const {
    double now = Clock::current().wallTime();
    std::vector<HTTPCookie> all;
    std::lock_guard lock(mutex_);
    dropExpired(now);
    all.reserve(cookies_.size());
    for (auto const& [age, cookie] : cookies_)
        all.push_back(cookie);
    return all;
}

std::vector<HTTPCookie> HTTPCookieStorage::cookiesForURL(std::string_view url) const {
    std::vector<HTTPCookie> matching;
    auto parts = URLParts::parse(url);
    if (!parts)
        return matching;
    // Domains are kept in canonical form, and compared with the host's, converted once
    // here: a cookie's domain needs no converting.
    auto const canonical = canonicalHost(parts->host);
    if (!canonical)
        return matching;
    std::string_view const host = *canonical;
    double now = Clock::current().wallTime();
    {
        std::lock_guard lock(mutex_);
        // Only the domains the host lies in can hold its cookies: the host itself and,
        // for a host name, each name after one of its dots. An address has only its own.
        std::vector<std::uint64_t> ages;
        bool const hostName = domain_names::isHostName(host);
        for (std::size_t start = 0; start != std::string_view::npos;) {
            auto domain = domains_.find(std::string(host.substr(start)));
            if (domain != domains_.end())
                ages.insert(ages.end(), domain->second.ages.begin(), domain->second.ages.end());
            auto dot = host.find('.', start);
            start = dot == std::string_view::npos || !hostName ? std::string_view::npos : dot + 1;
        }
        std::sort(ages.begin(), ages.end());
        for (auto age : ages) {
            HTTPCookie const& cookie = cookies_.at(age);
            if (cookie.isExpired(now))
                erase(age);
            else if (cookie.appliesTo(*parts, host))
                matching.push_back(cookie);
        }
    }
    std::stable_sort(matching.begin(), matching.end(),
        [](HTTPCookie const& a, HTTPCookie const& b) { return a.path.size() > b.path.size(); });
    return matching;
}

std::optional<std::string> HTTPCookieStorage::canonicalHost(std::string_view host) const {
    bool const ascii
        = std::all_of(host.begin(), host.end(), [](unsigned char c) { return c < 0x80; });
    if (ascii)
        return domain_names::canonical(host);
    {
        std::lock_guard lock(hostsMutex_);
        auto found = std::find_if(convertedHosts_.begin(), convertedHosts_.end(),
            [&](auto const& converted) { return converted.first == host; });
        if (found != convertedHosts_.end()) {
            std::rotate(found, found + 1, convertedHosts_.end());
            return convertedHosts_.back().second;
        }
    }
    // Converted without the lock: another thread may convert the same host meanwhile,
    // which only costs its time.
    auto converted = domain_names::canonical(host);
    std::lock_guard lock(hostsMutex_);
    if (convertedHosts_.size() == RememberedHosts)
        convertedHosts_.erase(convertedHosts_.begin());
    convertedHosts_.emplace_back(std::string(host), converted);
    return converted;
}

}
