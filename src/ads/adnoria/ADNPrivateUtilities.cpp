/*
 * Keeps a process-wide table from an object's address to the object attached to it. Since an
 * address can be used again after its object dies, each entry also holds a weak reference to its
 * key, which lookups compare with the object asked for. Setting and counting sweep out dead keys
 * first; a lookup drops just the stale entry it meets.
 */
#include <ads/adnoria/ADNPrivateUtilities.hpp>

#include <base/SharedValue.hpp>
#include <base/WeakRef.hpp>

#include <unordered_map>

namespace ads::adnoria {

namespace {

struct Entry {
    base::WeakRef<base::Object> key;
    base::Ref<base::Object> value;
};

// The objects attached to keys; the shared instances' reset lets go of them.
std::unordered_map<base::Object const*, Entry>& table() {
    return base::SharedValue<std::unordered_map<base::Object const*, Entry>, Entry>::edit();
}

void dropDeadKeys() {
    std::erase_if(table(), [](auto const& entry) { return !entry.second.key.get(); });
}

}

void ADNPrivateUtilities::setPrivateObject(
    base::Ref<base::Object> object, base::Object const& key) {
    dropDeadKeys();
    // Attaching null means detaching, so the table holds no empty values.
    if (!object) {
        table().erase(&key);
        return;
    }
    table()[&key]
        = Entry {base::WeakRef<base::Object>(const_cast<base::Object*>(&key)), std::move(object)};
}

base::Ref<base::Object> ADNPrivateUtilities::privateObjectForKey(base::Object const& key) {
    auto found = table().find(&key);
    if (found == table().end())
        return {};
    // A dead key reads as null here, so an entry left by an earlier object at this address is
    // dropped, not returned to the new one.
    if (found->second.key.get() != &key) {
        table().erase(found);
        return {};
    }
    return found->second.value;
}

void ADNPrivateUtilities::removePrivateObjectForKey(base::Object const& key) {
    table().erase(&key);
}

std::size_t ADNPrivateUtilities::count() {
    dropDeadKeys();
    return table().size();
}

void ADNPrivateUtilities::removeAll() {
    table().clear();
}

}
