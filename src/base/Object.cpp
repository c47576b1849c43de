#include <base/Object.hpp>
#include <base/Verify.hpp>

namespace base {

void Object::release() const {
    // The only holder: no other thread holds a count to take another from or to drop,
    // so the last count needs no atomic step (the load acquires what earlier holders
    // on other threads did before they dropped theirs).
    if (refCount_.load(std::memory_order_acquire) == 1) {
        delete this;
        return;
    }
    int previous = refCount_.fetch_sub(1, std::memory_order_acq_rel);
    VERIFY(previous > 0);
    if (previous == 1)
        delete this;
}

WeakLink& Object::weakLink() const {
    if (!weakLink_)
        weakLink_ = new WeakLink(const_cast<Object*>(this));
    return *weakLink_;
}

Object::~Object() {
    if (weakLink_) {
        weakLink_->clear();
        weakLink_->release();
    }
}

}
