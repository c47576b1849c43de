#include <toolkit/json/JCDictionary.hpp>

#include <toolkit/json/JCUTF8.hpp>

#include <base/Exception.hpp>
#include <base/Verify.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace toolkit::json {

// JCArena carves objects at the alignment of a pointer.
static_assert(alignof(JCDictionary) <= alignof(void*));

namespace {

constexpr std::size_t Capacities[] = {0, 3, 7, 13, 23, 41, 71, 127, 191, 251, 383, 631, 1087, 1723,
    2803, 4523, 7351, 11959, 19447, 31231, 50683, 81919, 132607, 214519, 346607, 561109, 907759,
    1468927, 2376191, 3845119, 6221311, 10066421, 16287743, 26354171, 42641881, 68996069, 111638519,
    180634607, 292272623, 472907251};

// Keys that share one text object are equal without reading it.
bool sameKey(base::DictionaryKey const& a, base::DictionaryKey const& b) {
    auto sharedA = a.shared();
    auto sharedB = b.shared();
    if (sharedA && sharedB && sharedA->get() == sharedB->get())
        return true;
    return a.str() == b.str();
}

// hash mod divisor without a division: multiplier is 2^64 / divisor rounded up (see
// remainderMultiplier), and the low 64 bits of hash x multiplier, times divisor, hold
// the remainder in their top 64 bits. Exact for every 32-bit hash and divisor.
inline std::size_t remainder(std::uint32_t hash, std::uint64_t multiplier, std::size_t divisor) {
    std::uint64_t fraction = multiplier * hash;
    return std::size_t((static_cast<unsigned __int128>(fraction) * divisor) >> 64);
}

constexpr std::uint64_t remainderMultiplier(std::size_t divisor) {
    return ~std::uint64_t(0) / divisor + 1;
}

constexpr std::size_t CapacityCount = std::size(Capacities);

// Each capacity's multiplier for remainder (none for the empty table's).
constexpr auto Multipliers = [] {
    std::array<std::uint64_t, CapacityCount> multipliers {};
    for (std::size_t i = 1; i < CapacityCount; ++i)
        multipliers[i] = remainderMultiplier(Capacities[i]);
    return multipliers;
}();

// The index of the first capacity not below count x 1.33, or CapacityCount.
constexpr std::size_t searchCapacity(std::size_t count) {
    auto target = std::size_t(double(count) * 1.33);
    return std::size_t(std::lower_bound(std::begin(Capacities), std::end(Capacities), target)
        - std::begin(Capacities));
}

// The capacities of the counts most objects have, looked up instead of searched.
constexpr std::size_t TabledCounts = 64;
constexpr auto TabledCapacities = [] {
    std::array<std::uint8_t, TabledCounts> indices {};
    for (std::size_t count = 0; count < TabledCounts; ++count)
        indices[count] = std::uint8_t(searchCapacity(count));
    return indices;
}();

std::size_t capacityIndexForCount(std::size_t count) {
    if (count < TabledCounts)
        return TabledCapacities[count];
    std::size_t const index = searchCapacity(count);
    VERIFY(index < CapacityCount);
    return index;
}

}

std::size_t JCDictionary::capacityForCount(std::size_t count) {
    return Capacities[capacityIndexForCount(count)];
}

base::Ref<JCDictionary> JCDictionaryCreate(base::DictionaryKey* keys,
    std::uint32_t const* keyHashes, base::Value* objects, std::size_t count,
    bool mutableCollection) {
    base::Ref<JCDictionary> dictionary = mutableCollection
        ? base::Ref<JCDictionary>(base::make<JCMutableDictionary>())
        : base::make<JCDictionary>();
    dictionary->pack(keys, keyHashes, objects, count);
    return dictionary;
}

JCDictionary::~JCDictionary() {
    freePositions();
}

void JCDictionary::freePositions() {
    if (packed_ && capacity_ > InlinePositions)
        delete[] largePositions_;
    packed_ = false;
}

// The pairs are placed in the table as insertions would place them (a later pair of an
// equal key gives its value to the first one's entry), with each position naming its
// pair; then the pairs move into the slots in table order and the positions name their
// slots instead.
void JCDictionary::pack(base::DictionaryKey* keys, std::uint32_t const* keyHashes,
    base::Value* objects, std::size_t count) {
    std::size_t const capacityIndex = capacityIndexForCount(count);
    std::size_t const capacity = Capacities[capacityIndex];
    VERIFY(capacity >= count && capacity < NoLargePosition);
    if (capacity <= InlinePositions)
        packSmall(keys, keyHashes, objects, count, capacityIndex);
    else
        packLarge(keys, keyHashes, objects, count, capacityIndex);
    emptySlots_ = 0;
    capacity_ = std::uint32_t(capacity);
    packed_ = true;
}

namespace {

// Places count pairs in a table of capacity positions (each none until then): a pair whose
// key equals an earlier pair's gives the earlier one its object. Then numbers the placed
// pairs in table order, the positions taking their numbers, and moves them into slots.
// Position is the small table's byte or the large table's word.
template<typename Position>
void placePairs(Position* positions, Position none, std::size_t capacityIndex,
    base::DictionaryKey* keys, std::uint32_t const* keyHashes, base::Value* objects,
    std::size_t count, std::vector<base::Dictionary::Entry>& slots) {
    std::size_t const capacity = Capacities[capacityIndex];
    std::uint64_t const multiplier = Multipliers[capacityIndex];
    std::size_t distinct = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t const hash = keyHashes[i];
        std::size_t index = remainder(hash, multiplier, capacity);
        for (;;) {
            Position const pair = positions[index];
            if (pair == none) {
                positions[index] = Position(i);
                ++distinct;
                break;
            }
            // Keys of different hashes differ; most keys met on the way are those.
            if (keyHashes[pair] == hash && sameKey(keys[pair], keys[i])) {
                objects[pair] = std::move(objects[i]);
                break;
            }
            if (++index == capacity)
                index = 0;
        }
    }

    slots.reserve(distinct);
    std::size_t slot = 0;
    for (std::size_t index = 0; index < capacity && slot < distinct; ++index) {
        Position const pair = positions[index];
        if (pair == none)
            continue;
        positions[index] = Position(slot++);
        slots.emplace_back(std::move(keys[pair]), std::move(objects[pair]));
    }
}

}

// The positions are worked on in a local array and stored once at the end: stores
// through the member's bytes could alias anything, and every field read after one
// would be read again.
void JCDictionary::packSmall(base::DictionaryKey* keys, std::uint32_t const* keyHashes,
    base::Value* objects, std::size_t count, std::size_t capacityIndex) {
    std::uint8_t positions[InlinePositions];
    std::memset(positions, NoSmallPosition, sizeof positions);
    placePairs(positions, NoSmallPosition, capacityIndex, keys, keyHashes, objects, count, slots_);
    std::memcpy(smallPositions_, positions, sizeof positions);
}

void JCDictionary::packLarge(base::DictionaryKey* keys, std::uint32_t const* keyHashes,
    base::Value* objects, std::size_t count, std::size_t capacityIndex) {
    std::size_t const capacity = Capacities[capacityIndex];
    // Held until the slots are made, which may fail for want of memory.
    std::unique_ptr<std::uint32_t[]> held(new std::uint32_t[capacity]);
    std::fill_n(held.get(), capacity, NoLargePosition);
    placePairs(held.get(), NoLargePosition, capacityIndex, keys, keyHashes, objects, count, slots_);
    largePositions_ = held.release();
}

void JCDictionary::unpack() {
    if (!packed_)
        return;
    std::vector<Entry> table(capacity_);
    std::size_t const live = slots_.size();
    for (std::size_t index = 0; index < capacity_; ++index) {
        auto slot = slotAtIndex(index);
        if (slot != npos)
            table[index] = std::move(slots_[slot]);
    }
    freePositions();
    slots_ = std::move(table);
    emptySlots_ = capacity_ - live;
}

void JCDictionary::allocateTable(std::size_t capacity) {
    freePositions();
    slots_.clear();
    slots_.resize(capacity);
    emptySlots_ = capacity;
    capacity_ = std::uint32_t(capacity);
}

std::size_t JCDictionary::entryForKey(std::string_view key, std::uint32_t hash) const {
    std::size_t capacity = capacity_;
    if (capacity == 0)
        return npos;
    std::size_t index = hash % capacity;
    for (std::size_t i = 0; i < capacity; ++i) {
        auto slot = slotAtIndex(index);
        if (slot == npos)
            return npos;
        if (slots_[slot].first == key)
            return index;
        if (++index == capacity)
            index = 0;
    }
    return npos;
}

base::Value const* JCDictionary::find(std::string_view key) const {
    auto index = entryForKey(key, JCKeyHash(key));
    return index == npos ? nullptr : &slots_[slotAtIndex(index)].second;
}

// Stores the pair at the entry of an equal key, else at the first empty entry of the
// probe run. A table with no empty entry grows first, so nothing is ever dropped.
void JCDictionary::addObject(std::uint32_t hash, base::DictionaryKey key, base::Value object) {
    std::size_t capacity = slots_.size();
    if (capacity > 0) {
        std::size_t index = hash % capacity;
        for (std::size_t i = 0; i < capacity; ++i) {
            auto& entry = slots_[index];
            if (entry.second.isNil()) {
                entry.first = std::move(key);
                entry.second = std::move(object);
                --emptySlots_;
                return;
            }
            if (sameKey(entry.first, key)) {
                entry.second = std::move(object);
                return;
            }
            if (++index == capacity)
                index = 0;
        }
    }
    // Full: move to the next capacity up and insert again.
    auto old = std::move(slots_);
    std::size_t bigger = capacityForCount(old.size() + 1);
    if (bigger <= old.size())
        bigger = capacityForCount(old.size() * 2 + 1);
    allocateTable(bigger);
    for (std::size_t i = 0; i < old.size(); ++i) {
        if (!old[i].second.isNil())
            reinsert(std::move(old[i]));
    }
    addObject(hash, std::move(key), std::move(object));
}

// Clears the entry, then takes out every later entry of its probe run and inserts it
// again, so that lookups, which stop at the first empty entry, still reach them.
void JCDictionary::removeEntry(std::size_t index) {
    std::size_t capacity = slots_.size();
    slots_[index] = Entry();
    ++emptySlots_;
    for (std::size_t next = (index + 1) % capacity; !slots_[next].second.isNil();
         next = (next + 1) % capacity) {
        Entry moved = std::move(slots_[next]);
        slots_[next] = Entry();
        ++emptySlots_;
        reinsert(std::move(moved));
    }
}

void JCDictionary::reinsert(Entry entry) {
    std::uint32_t hash = JCKeyHash(entry.first);
    addObject(hash, std::move(entry.first), std::move(entry.second));
}

void JCDictionary::resizeIfNecessary() {
    std::size_t wanted = capacityForCount(count() + 1);
    if (slots_.size() >= wanted)
        return;
    auto old = std::move(slots_);
    allocateTable(wanted);
    for (std::size_t i = 0; i < old.size(); ++i) {
        if (!old[i].second.isNil())
            reinsert(std::move(old[i]));
    }
}

void JCDictionary::mutated() {
    if (++mutations_ == 0)
        mutations_ = 1;
}

void JCDictionary::setObject(std::string_view key, base::Value value) {
    if (value.isNil())
        throw base::Exception(base::InvalidArgumentException,
            std::string("*** -[") + className()
                + " setObject:forKey:]: attempt to insert nil value (key: " + std::string(key)
                + ")");
    unpack();
    resizeIfNecessary();
    addObject(JCKeyHash(key), base::DictionaryKey(key), std::move(value));
    mutated();
}

void JCDictionary::removeObjectForKey(std::string_view key) {
    auto index = entryForKey(key, JCKeyHash(key));
    if (index == npos)
        return;
    unpack();
    removeEntry(index);
    mutated();
}

void JCDictionary::removeAll() {
    if (count() == 0)
        return;
    unpack();
    for (auto& entry : slots_)
        entry = Entry();
    emptySlots_ = slots_.size();
    mutated();
}

std::vector<base::Dictionary::Entry> const& JCDictionary::entries() const {
    if (!listed_)
        listed_ = std::make_unique<std::vector<Entry>>();
    listed_->assign(begin(), end());
    return *listed_;
}

void JCDictionary::getObjectsAndKeys(
    std::vector<base::Value>* objects, std::vector<std::string>* keys) const {
    for (auto const& entry : slots_) {
        if (entry.second.isNil())
            continue;
        if (objects)
            objects->push_back(entry.second);
        if (keys)
            keys->push_back(entry.first.str());
    }
}

base::Ref<JCDictionaryEnumerator> JCDictionary::keyEnumerator() const {
    return JCDictionaryEnumerator::initWithJKDictionary(base::Ref<JCDictionary const>(this));
}

base::Ref<base::Dictionary> JCDictionary::copy() const {
    return base::Ref<base::Dictionary>(const_cast<JCDictionary*>(this));
}

base::Ref<JCDictionaryEnumerator> JCDictionaryEnumerator::initWithJKDictionary(
    base::Ref<JCDictionary const> dictionary) {
    VERIFY(dictionary);
    return base::make<JCDictionaryEnumerator>(std::move(dictionary));
}

std::optional<std::string> JCDictionaryEnumerator::nextObject() {
    while (nextObject_ < collection->capacity()) {
        if (auto entry = collection->entryAtIndex(nextObject_++))
            return entry->first.str();
    }
    return std::nullopt;
}

base::Ref<base::Array> JCDictionaryEnumerator::allObjects() {
    auto keys = base::Array::create();
    while (auto key = nextObject())
        keys->add(std::move(*key));
    return keys;
}

}
