#include <foundation/DomainNames.hpp>

#include <arpa/inet.h>
#include <libpsl.h>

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

}

bool isAddress(std::string_view host) {
    std::string const text(host);
    unsigned char buffer[16];
    return inet_pton(AF_INET, text.c_str(), buffer) == 1
        || inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

std::string_view withoutTrailingDot(std::string_view name) {
    if (!name.empty() && name.back() == '.')
        name.remove_suffix(1);
    return name;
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
    if (!suffixes || isAddress(name))
        return std::string(name);
    std::string const text(name);
    char const* registrable = psl_registrable_domain(suffixes, text.c_str());
    return registrable ? std::string(registrable) : text;
}

}
