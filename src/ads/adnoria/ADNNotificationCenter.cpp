/*
 * Posts page messages on a centre of the client's own and sends messages back to pages as script
 * calls. A bridge URL is parsed only when its delayed post runs, and the observers receive the
 * name, the sender and any parameters from it.
 */
#include <ads/adnoria/ADNNotificationCenter.hpp>

#include <ads/adnoria/ADNNotification.hpp>
#include <ads/adnoria/ADN_PJSON.hpp>
#include <base/SharedInstance.hpp>

#include <foundation/Format.hpp>
#include <foundation/Perform.hpp>
#include <ui/WebView.hpp>

#include <mutex>

namespace ads::adnoria {

namespace {

// The ad client's own center, apart from the program's default one.
struct AdnoriaCenterTag;
using Shared = base::SharedInstance<foundation::NotificationCenter, AdnoriaCenterTag>;

}

foundation::NotificationCenter& ADNNotificationCenter::defaultCenter() {
    return Shared::get([] { return foundation::NotificationCenter::create(); });
}

void ADNNotificationCenter::resetDefaultCenter() {
    // A centre not yet made stays unmade here. The old one is also stripped of its observers, so a
    // post through a reference kept elsewhere reaches nobody.
    auto old = Shared::current();
    Shared::reset();
    if (old)
        old->removeAllObservers();
}

std::string ADNNotificationCenter::receiveMessageScript(
    std::string_view name, base::Ref<base::Dictionary> const& userInfo) {
    if (userInfo) {
        // User info that cannot be written as JSON is left out, and the page still gets the
        // message by name.
        if (auto json = ADNMacros::jsonify(base::Value(userInfo)))
            return foundation::format("%@('%@', %@);", ReceiveMessageFunction, name, *json);
    }
    return foundation::format("%@('%@');", ReceiveMessageFunction, name);
}

void ADNNotificationCenter::postJSNotification(
    std::string_view name, base::Ref<base::Dictionary> const& userInfo, ui::WebView& webView) {
    webView.stringByEvaluatingJavaScriptFromString(receiveMessageScript(name, userInfo));
}

void ADNNotificationCenter::postNotificationFromURL(
    std::string const& url, base::Object* object, double delay) {
    // The closure owns this reference and its own copy of the URL, so both outlast the caller.
    // Observers that filter by sender compare the address, which must still belong to the same
    // object when the post runs.
    base::Ref<base::Object> keep(object);
    foundation::performAfterDelay(
        nullptr,
        [url, keep] { postNotificationFromURL(url, static_cast<void const*>(keep.get())); }, delay);
}

void ADNNotificationCenter::postNotificationFromURL(std::string const& url, void const* object) {
    auto notification = ADNNotification::notificationFromURL(url);
    if (!notification)
        return;
    base::Value userInfo;
    if (notification->parameters())
        userInfo = base::Value(notification->parameters());
    defaultCenter().postNotification(notification->name(), object, std::move(userInfo));
}

}
