#pragma once

#include <optional>
#include <string>
#include <string_view>

// Host names as cookies see them: their canonical form, addresses, the names in which one
// name lies, and the public suffixes, under which anyone may register a name ("com",
// "co.uk", "github.io"), read from the public-suffix list that libpsl carries. Names are
// taken in their canonical form (canonical). All functions are thread-safe.
namespace foundation::domain_names {

// The canonical form of a host name or of a Domain attribute's value, the one form in which
// names are compared: IDNA A-labels in lower case, without one trailing dot ("example.com"
// for "EXAMPLE.com.", "xn--c1avg.xn--90a3ac" for "ОРГ.СРБ", "co.uk" for "ｃｏ.ｕｋ"). A name
// of ASCII characters is only lower-cased, as libcurl connects to it as it stands; another
// is converted from UTF-8 as libcurl converts it before it connects (libidn2, UTS #46
// nontransitional processing, then transitional when that fails), so that a name means
// the host that libcurl reaches. Null when name cannot be converted (not UTF-8, or not a
// valid international name), holds a NUL, or has an empty label once converted (empty,
// ".example.com", "a..b", "example.com.."): such a name is refused, never compared as it
// is. An address stays as it is, lower-cased.
std::optional<std::string> canonical(std::string_view name);

// Whether name (in canonical form) is a host name, which a cookie may be shared across with
// the names in it. An address is not, and matches only itself: IPv4 in any form libcurl or
// inet_aton reads ("127.0.0.1", "127.1", "0x7f000001"), IPv6 (without brackets). Nor is a
// name whose last label is a number (all digits, or "0x" and hex digits): a resolver or a
// proxy may answer "a.127.0.0.1", "a.0.0.1" or "a.0x7f", but browsers read such a name as
// an address and refuse it, and the names that end like it ("127.0.0.1", "10.0.0.1") are
// addresses.
bool isHostName(std::string_view name);

// Whether name is domain or lies in it: "shop.example.com" lies in "example.com",
// "badexample.com" does not.
bool liesIn(std::string_view name, std::string_view domain);

// Whether name (in canonical form) is a public suffix. A name of one label is
// one, listed or not; so is every name when the list cannot be read.
bool isPublicSuffix(std::string_view name);

// The site that name (in canonical form) belongs to: its registrable domain, that
// is its public suffix and one label more ("example.co.uk" for "www.shop.example.co.uk").
// A name that is no host name (isHostName), such as an address, or a name that is itself a
// public suffix, is its own site.
std::string site(std::string_view name);

}
