/*
 * Builds arrays from decoded values and implements their bounds-checked reads and edits, all on
 * the values_ vector inherited from base::Array. Both creation functions pick the mutable or
 * immutable class once, then fill values_ directly, so building counts no mutations. Edits check
 * their arguments before touching values_ and raise mutations_ last, so a rejected call leaves
 * both as they were.
 */
#include <toolkit/json/JCArray.hpp>

#include <base/Exception.hpp>

#include <string>
#include <utility>

namespace toolkit::json {

// JCArena carves objects at the alignment of a pointer.
static_assert(alignof(JCArray) <= alignof(void*));

base::Ref<JCArray> JCArrayCreate(base::Value* objects, std::size_t count, bool mutableCollection) {
    // The explicit conversion gives both arms of the conditional one type.
    base::Ref<JCArray> array = mutableCollection ? base::Ref<JCArray>(base::make<JCMutableArray>())
                                                 : base::make<JCArray>();
    // Reserving count up front keeps push_back from reallocating and leaves no growth slack.
    array->values_.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        array->values_.push_back(std::move(objects[i]));
    return array;
}

base::Ref<JCArray> JCArrayCreate(std::vector<base::Value>&& values, bool mutableCollection) {
    base::Ref<JCArray> array = mutableCollection ? base::Ref<JCArray>(base::make<JCMutableArray>())
                                                 : base::make<JCArray>();
    // Takes over the vector's buffer, so any spare capacity in it delays the first growth in
    // insertObject.
    array->values_ = std::move(values);
    return array;
}

void JCArray::raiseRange(char const* selector, std::size_t index, std::size_t bound) const {
    throw base::Exception(base::RangeException,
        std::string("*** -[") + className() + " " + selector + "]: index (" + std::to_string(index)
            + ") beyond bounds (" + std::to_string(bound) + ")");
}

base::Value const& JCArray::objectAtIndex(std::size_t index) const {
    if (index >= values_.size())
        raiseRange("objectAtIndex:", index, values_.size());
    return values_[index];
}

void JCArray::getObjects(base::Value* objects, std::size_t location, std::size_t length) const {
    // Subtracting instead of adding keeps a huge length from wrapping past the check: with 5
    // values, location 3 and length 3, 3 > 2 raises.
    if (location > values_.size() || length > values_.size() - location)
        raiseRange("getObjects:range:", location + length, values_.size());
    for (std::size_t i = 0; i < length; ++i)
        objects[i] = values_[location + i];
}

base::Ref<base::Array> JCArray::copy() const {
    // Shares this object; the cast is needed because the method is const.
    return base::Ref<base::Array>(const_cast<JCArray*>(this));
}

base::Ref<base::Array> JCArray::mutableCopy() const {
    return base::Array::create(values_);
}

void JCMutableArray::insertObject(base::Value object, std::size_t index) {
    if (object.isNil())
        throw base::Exception(base::InvalidArgumentException,
            std::string("*** -[") + className() + " insertObject:atIndex:]: attempt to insert nil");
    // An index equal to the count is legal and appends, hence the bound of count + 1.
    if (index > values_.size())
        raiseRange("insertObject:atIndex:", index, values_.size() + 1);
    // Grows one step early: at capacity 20, the insertion that finds 19 values reserves 36.
    if (values_.size() + 1 >= values_.capacity())
        values_.reserve(values_.capacity() + 16);
    values_.insert(values_.begin() + std::ptrdiff_t(index), std::move(object));
    ++mutations_;
}

void JCMutableArray::removeObjectAtIndex(std::size_t index) {
    if (index >= values_.size())
        raiseRange("removeObjectAtIndex:", index, values_.size());
    values_.erase(values_.begin() + std::ptrdiff_t(index));
    ++mutations_;
}

void JCMutableArray::replaceObjectAtIndex(std::size_t index, base::Value object) {
    if (object.isNil())
        throw base::Exception(base::InvalidArgumentException,
            std::string("*** -[") + className()
                + " replaceObjectAtIndex:withObject:]: attempt to insert nil");
    if (index >= values_.size())
        raiseRange("replaceObjectAtIndex:withObject:", index, values_.size());
    values_[index] = std::move(object);
    ++mutations_;
}

base::Ref<base::Array> JCMutableArray::copy() const {
    // Sharing this object, as the base class does, would let later edits show in the copy.
    return base::Array::create(values_);
}

}
