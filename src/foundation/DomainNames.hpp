#pragma once

#include <string>
#include <string_view>

// Host names as cookies see them: addresses, the names in which one name lies, and the
// public suffixes, under which anyone may register a name ("com", "co.uk", "github.io"),
// read from the public-suffix list that libpsl carries. Names are taken in lower case.
// All functions are thread-safe.
namespace foundation::domain_names {

// Whether host is an IPv4 or an IPv6 address (the latter without brackets).
bool isAddress(std::string_view host);

// name without one trailing dot: "example.com." and "example.com" name the same host.
std::string_view withoutTrailingDot(std::string_view name);

// Whether name is domain or lies in it: "shop.example.com" lies in "example.com",
// "badexample.com" does not.
bool liesIn(std::string_view name, std::string_view domain);

// Whether name (without a trailing dot) is a public suffix. A name of one label is
// one, listed or not; so is every name when the list cannot be read.
bool isPublicSuffix(std::string_view name);

// The site that name (without a trailing dot) belongs to: its registrable domain, that
// is its public suffix and one label more ("example.co.uk" for "www.shop.example.co.uk").
// An address, or a name that is itself a public suffix, is its own site.
std::string site(std::string_view name);

}
