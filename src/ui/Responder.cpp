/*
 * Passes unhandled touches and keyboard input along the nextResponder chain until a responder
 * overrides the handler or the chain ends. It also keeps the program's one first responder in a
 * shared weak reference, which changes hands only after the holder agrees to resign.
 */
#include <base/SharedValue.hpp>
#include <base/WeakRef.hpp>
#include <ui/Responder.hpp>

namespace ui {

namespace {

// The first responder; the shared instances' reset forgets it.
base::WeakRef<Responder>& current() {
    return base::SharedValue<base::WeakRef<Responder>, Responder>::edit();
}

}

void Responder::touchesBegan(TouchSet const& touches, Event* event) {
    if (auto next = nextResponder())
        next->touchesBegan(touches, event);
}

void Responder::touchesMoved(TouchSet const& touches, Event* event) {
    if (auto next = nextResponder())
        next->touchesMoved(touches, event);
}

void Responder::touchesEnded(TouchSet const& touches, Event* event) {
    if (auto next = nextResponder())
        next->touchesEnded(touches, event);
}

void Responder::touchesCancelled(TouchSet const& touches, Event* event) {
    if (auto next = nextResponder())
        next->touchesCancelled(touches, event);
}

Responder* Responder::firstResponder() {
    return current().get();
}

void Responder::setFirstResponder(Responder* responder) {
    current() = responder;
}

bool Responder::becomeFirstResponder() {
    if (isFirstResponder())
        return true;
    // Asked before the holder resigns, so a responder that cannot take the place leaves the holder
    // in it.
    if (!canBecomeFirstResponder())
        return false;
    // The strong reference keeps the holder alive while its own resignFirstResponder, which a
    // subclass may override, runs.
    if (auto holder = current().strong(); holder && !holder->resignFirstResponder())
        return false;
    setFirstResponder(this);
    return true;
}

bool Responder::resignFirstResponder() {
    // Nothing to give up counts as success, and another responder's hold stays untouched.
    if (!isFirstResponder())
        return true;
    if (!canResignFirstResponder())
        return false;
    setFirstResponder(nullptr);
    return true;
}

void Responder::insertText(std::string const& text) {
    if (auto next = nextResponder())
        next->insertText(text);
}

void Responder::deleteBackward() {
    if (auto next = nextResponder())
        next->deleteBackward();
}

}
