#include <base/TextOwner.hpp>

#include <cstring>
#include <new>

namespace base {

namespace {

// A text in its owner's memory: the owner, then the text (its length, bytes and a NUL).
// A shared string holding it points at the text, the owner one word before it.
TextOwner* ownerBefore(Text const* text) {
    TextOwner* owner;
    std::memcpy(&owner, reinterpret_cast<char const*>(text) - sizeof owner, sizeof owner);
    return owner;
}

}

SharedString TextOwner::lay(void* place, std::string_view bytes) {
    TextOwner* self = this;
    std::memcpy(place, &self, sizeof self);
    auto* text = new (static_cast<char*>(place) + sizeof self) Text(bytes.size());
    char* to = reinterpret_cast<char*>(text + 1);
    if (!bytes.empty())
        std::memcpy(to, bytes.data(), bytes.size());
    to[bytes.size()] = '\0';
    return SharedString(
        reinterpret_cast<std::uintptr_t>(text) | SharedString::OwnedMark | SharedString::LentMark);
}

void SharedString::retainOwned(std::uintptr_t raw) noexcept {
    ownerBefore(textOf(raw))->retainTexts();
}

void SharedString::releaseOwned(std::uintptr_t raw) noexcept {
    ownerBefore(textOf(raw))->releaseTexts();
}

}
