/*
 * Routes events and life-cycle changes between the program's runner, its one delegate and its
 * windows. Touch events go to the windows their touches belong to, while keys and text go to the
 * first responder. A life-cycle call tells the delegate first, if one is set, and then posts the
 * matching notification with the application as sender, so observers run after the delegate has
 * reacted. Windows are held weakly, so the lists here never keep one alive.
 */
#include <base/SharedInstance.hpp>
#include <foundation/NotificationCenter.hpp>
#include <graphics/Event.hpp>
#include <ui/Application.hpp>
#include <ui/Touch.hpp>
#include <ui/Window.hpp>

#include <algorithm>

namespace ui {

Application& Application::sharedApplication() {
    return base::SharedInstance<Application>::get();
}

void Application::reset() {
    base::SharedInstance<Application>::reset();
}

Window* Application::keyWindow() const {
    return keyWindow_.get();
}

void Application::setKeyWindow(Window* window) {
    keyWindow_ = window;
}

void Application::registerWindow(Window* window) {
    // Entries of windows that have died are dropped here, so the list doesn't grow as windows come
    // and go.
    std::erase_if(windows_, [](auto const& w) { return !w; });
    windows_.emplace_back(window);
}

std::vector<Window*> Application::windows() const {
    std::vector<Window*> result;
    for (auto const& window : windows_) {
        // A window may have died since the last registration, so its empty entry is skipped.
        if (window)
            result.push_back(window.get());
    }
    return result;
}

// Collects the distinct windows first, in the order of their first touch, so a window with two
// fingers on it gets the whole event once, not twice. Touches without a window are passed over.
void Application::sendEvent(Event* event) {
    std::vector<Window*> targets;
    for (auto const& touch : event->allTouches()) {
        Window* window = touch->window();
        if (window && std::find(targets.begin(), targets.end(), window) == targets.end())
            targets.push_back(window);
    }
    for (Window* window : targets) {
        // Holds the window until its handler returns, even if the handler drops the last other
        // reference.
        base::Ref<Window> keep(window);
        window->sendEvent(event);
    }
}

void Application::finishLaunching() {
    if (delegate_)
        delegate_->applicationDidFinishLaunching(*this);
    foundation::NotificationCenter::defaultCenter().postNotification(
        DidFinishLaunchingNotification, this);
}

void Application::becomeActive() {
    // Set before the delegate hears, and cleared in resignActive only after the observers have, so
    // isActive() is true during both pairs of callbacks.
    active_ = true;
    if (delegate_)
        delegate_->applicationDidBecomeActive(*this);
    foundation::NotificationCenter::defaultCenter().postNotification(
        DidBecomeActiveNotification, this);
}

void Application::resignActive() {
    if (delegate_)
        delegate_->applicationWillResignActive(*this);
    foundation::NotificationCenter::defaultCenter().postNotification(
        WillResignActiveNotification, this);
    active_ = false;
}

void Application::enterBackground() {
    if (delegate_)
        delegate_->applicationDidEnterBackground(*this);
    foundation::NotificationCenter::defaultCenter().postNotification(
        DidEnterBackgroundNotification, this);
}

void Application::enterForeground() {
    if (delegate_)
        delegate_->applicationWillEnterForeground(*this);
    foundation::NotificationCenter::defaultCenter().postNotification(
        WillEnterForegroundNotification, this);
}

void Application::terminate() {
    if (delegate_)
        delegate_->applicationWillTerminate(*this);
    foundation::NotificationCenter::defaultCenter().postNotification(
        WillTerminateNotification, this);
}

Application::BackgroundTaskIdentifier Application::beginBackgroundTask(
    std::function<void()> expirationHandler) {
    // Counting up before use makes the first identifier 1, so 0 stays free for
    // BackgroundTaskInvalid.
    auto identifier = ++lastBackgroundTask_;
    backgroundTasks_.emplace(identifier, std::move(expirationHandler));
    return identifier;
}

void Application::endBackgroundTask(BackgroundTaskIdentifier identifier) {
    backgroundTasks_.erase(identifier);
}

void Application::expireBackgroundTasks() {
    // The map is emptied before any handler runs: a handler may end its own task, which then finds
    // nothing to erase, or begin a new one, which waits for the next expiry.
    auto tasks = std::exchange(backgroundTasks_, {});
    for (auto& [identifier, handler] : tasks) {
        if (handler)
            handler();
    }
}

void Application::receiveMemoryWarning() {
    if (delegate_)
        delegate_->applicationDidReceiveMemoryWarning(*this);
    foundation::NotificationCenter::defaultCenter().postNotification(
        DidReceiveMemoryWarningNotification, this);
}

void Application::sendKeyEvent(graphics::KeyEvent const& event) {
    // The reference keeps the responder alive while it edits, since the edit may make it give up
    // its role.
    base::Ref<Responder> responder(firstResponder());
    if (!event.down)
        return;
    if (!responder) {
        if (delegate_)
            delegate_->applicationKeyPressed(*this, event);
        return;
    }
    switch (event.key) {
    case graphics::KeyEvent::Return:
        responder->insertText("\n");
        break;
    case graphics::KeyEvent::Backspace:
    case graphics::KeyEvent::Delete:
        responder->deleteBackward();
        break;
    default:
        break;
    }
}

void Application::sendTextEvent(graphics::TextEvent const& event) {
    base::Ref<Responder> responder(firstResponder());
    if (responder && !event.text.empty())
        responder->insertText(event.text);
}

bool Application::canOpenURL(std::string const& url) {
    // Recorded before the check, so a string without a colon is listed too.
    canOpenQueries_.push_back(url);
    auto colon = url.find(':');
    if (colon == std::string::npos)
        return false;
    std::string scheme;
    for (char c : url.substr(0, colon))
        scheme += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return openableSchemes_.contains(scheme);
}

void Application::setCanOpenScheme(std::string const& scheme, bool canOpen) {
    if (canOpen)
        openableSchemes_.insert(scheme);
    else
        openableSchemes_.erase(scheme);
}

bool Application::openURL(std::string const& url) {
    // Without a delegate the answer is false; the openable schemes play no part here.
    return delegate_ && delegate_->applicationHandleOpenURL(*this, url);
}

}
