#include <foundation/DomainNames.hpp>

#include <arpa/inet.h>
#include <idn2.h>
#include <libpsl.h>

#include <algorithm>
#include <cstdint>

namespace foundation::domain_names {

namespace {

// The newer of the list built into libpsl and the one the system's public-suffix package
// installs; null when neither can be read. Loaded once and never freed: cookies are
// stored by the transfer worker while the process exits.
psl_ctx_t const* list() {
    static psl_ctx_t const* const loaded = [] {
        psl_ctx_t const* latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return loaded;
}

// name converted to A-labels as libcurl converts a host name that is not ASCII; null when
// it cannot be.
std::optional<std::string> aLabels(std::string const& name) {
    for (int flags : {int(IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL), int(IDN2_TRANSITIONAL)}) {
        char* converted = nullptr;
        int const result = idn2_lookup_u8(reinterpret_cast<std::uint8_t const*>(name.c_str()),
            reinterpret_cast<std::uint8_t**>(&converted), flags);
        if (result == IDN2_OK && converted) {
            std::string text(converted);
            idn2_free(converted);
            return text;
        }
        idn2_free(converted);
    }
    return std::nullopt;
}

}

std::optional<std::string> canonical(std::string_view name) {
    if (name.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string text(name);
    if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return c >= 0x80; })) {
        auto converted = aLabels(text);
        if (!converted)
            return std::nullopt;
        text = std::move(*converted);
    }
    // libidn2 gives back lower case; an ASCII name is lower-cased here.
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    if (text.empty() || text.front() == '.' || text.back() == '.'
        || text.find("..") != std::string::npos)
        return std::nullopt;
    return text;
}

bool isHostName(std::string_view name) {
    // A colon is in no host name, and in every IPv6 address.
    if (name.empty() || name.find(':') != std::string_view::npos)
        return false;
    auto const dot = name.rfind('.');
    auto const last = name.substr(dot == std::string_view::npos ? 0 : dot + 1);
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    auto hexDigit
        = [&](char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    if (!last.empty() && std::all_of(last.begin(), last.end(), digit))
        return false;
    if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')
        && std::all_of(last.begin() + 2, last.end(), hexDigit))
        return false;
    // inet_aton also takes an address followed by a blank and anything ("1.2.3.4 x"), and
    // every address it reads starts with a digit.
    if (digit(name.front())) {
        in_addr address {};
        if (inet_aton(std::string(name).c_str(), &address) != 0)
            return false;
    }
    return true;
}

bool liesIn(std::string_view name, std::string_view domain) {
    if (name == domain)
        return true;
    return name.size() > domain.size() && name.ends_with(domain)
        && name[name.size() - domain.size() - 1] == '.';
}

bool isPublicSuffix(std::string_view name) {
    auto const* suffixes = list();
    if (!suffixes || name.find('.') == std::string_view::npos)
        return true;
    return psl_is_public_suffix(suffixes, std::string(name).c_str()) != 0;
}

std::string site(std::string_view name) {
    auto const* suffixes = list();
    if (!suffixes || !isHostName(name))
        return std::string(name);
    std::string const text(name);
    char const* registrable = psl_registrable_domain(suffixes, text.c_str());
    return registrable ? std::string(registrable) : text;
}

}
