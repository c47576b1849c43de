/*
 * Runs the ad client from API call to opened link. A reply reaches the closure stored with its
 * request, which for the load calls builds a page; the page is displayed once its web view has
 * finished loading, and its action links later close it or report a click. A click's reply starts
 * an opener that follows the target. Pages are owned by pages_ until an action link ends them,
 * while madePages_ only remembers them for the destructor. The loading view is shared through the
 * presenter, so each way a more-apps load or a click can end has to take it down.
 */
#include <ads/marquee/Marquee.hpp>

#include <ads/marquee/MQConfiguration.hpp>
#include <ads/marquee/MQDefaultViewController.hpp>
#include <base/SharedInstance.hpp>

#include <foundation/Format.hpp>
#include <foundation/Strings.hpp>
#include <toolkit/json/PJSON.hpp>
#include <ui/Application.hpp>
#include <ui/Window.hpp>

#include <algorithm>

namespace ads::marquee {

namespace {

MQDefaultViewController& presenter() {
    return MQDefaultViewController::sharedController();
}

// The scheme of url in lower case, or empty when it has none.
std::string schemeOf(std::string const& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos)
        return {};
    return foundation::lowercase(std::string_view(url).substr(0, colon));
}

// A reply field as body text: strings as they are, numbers in decimal; anything else
// is not a usable value.
std::optional<std::string> textField(base::Value const& value) {
    if (auto const* text = value.string())
        return *text;
    if (value.isNumber())
        return value.stringValue();
    return std::nullopt;
}

// Keys whose value textField() cannot turn into text are left out, and a from that is no
// dictionary adds nothing.
void copyFields(MQParams& into, base::Value const& from, std::initializer_list<char const*> keys) {
    auto const* dictionary = from.dictionary();
    if (!dictionary)
        return;
    for (auto const* key : keys) {
        if (auto text = textField(dictionary->objectForKey(key)))
            into.set(key, *text);
    }
}

std::optional<std::string> deepURLOf(base::Value const& from) {
    auto const* dictionary = from.dictionary();
    if (!dictionary)
        return std::nullopt;
    // An empty deep_url counts as none, so that targetURL() falls back to the address in the link.
    if (auto const* text = dictionary->objectForKey("deep_url").string(); text && !text->empty())
        return *text;
    return std::nullopt;
}

}

Marquee& Marquee::sharedMarquee() {
    return base::SharedInstance<Marquee>::get();
}

void Marquee::purgeSharedMarquee() {
    base::SharedInstance<Marquee>::reset();
}

Marquee::Marquee()
    : connection_(MQAPIConnection::initWithDelegate(this))
    , canOpenURL_([](std::string const& url) {
        // While this default stands, a deep link with an app's own scheme is passed over in favour
        // of the link's address.
        auto scheme = schemeOf(url);
        return scheme == "http" || scheme == "https";
    }) {
}

Marquee::~Marquee() {
    // The connection, pages and openers may outlive this object and hold only a plain pointer to
    // it, so each is detached here.
    connection_->setDelegate(nullptr);
    for (auto& made : madePages_) {
        // A page that has since been given another delegate keeps it.
        if (auto* page = made.get(); page && page->delegate() == this)
            page->setDelegate(nullptr);
    }
    for (auto& opener : openers_)
        opener->setDelegate(nullptr);
}

void Marquee::sendCall(
    std::string const& action, MQParams const& own, MQAPIRequest::ContextInfo context) {
    auto request = MQAPIRequest::requestWithController("api", action);
    request->appendDeviceInfoParams();
    for (auto const& [key, value] : own.entries())
        request->appendBodyArgumentKey(key, value);
    request->signWithAppId(appId_, appSignature_);
    request->setContextInfo(std::move(context));
    // The API root is configuration; it may have been set after the client was made.
    if (connection_->endpoint().empty())
        connection_->setEndpoint(MQConfiguration::current().apiRoot);
    connection_->sendRequest(request);
}

void Marquee::install() {
    sendCall("install", {}, {});
}

void Marquee::loadInterstitial(std::string const& location) {
    // The delegate can refuse before anything is sent.
    if (delegate_ && !delegate_->shouldRequestInterstitial())
        return;
    MQParams own;
    own.set("location", location);
    if (cache_)
        own.set("cache", "1");
    // The closure's strong reference keeps this client alive until the request that carries it is
    // gone.
    base::Ref<Marquee> self(this);
    sendCall("get", own, [self](base::Value const& reply) {
        self->loadMarqueeViewForResponse(reply, MQView::Interstitial);
    });
}

void Marquee::showInterstitial(ui::View* view) {
    // Null and views that are not pages both give null here and are ignored.
    auto* page = dynamic_cast<MQView*>(view);
    if (!page)
        return;
    presenter().displayInterstitial(*page);
    page->setState(MQView::OnScreen);
    MQParams own;
    copyFields(own, page->responseContext(), {"ad_id"});
    sendCall("show", own, {});
}

void Marquee::loadMoreApps() {
    MQParams own;
    if (cache_)
        own.set("cache", "1");
    base::Ref<Marquee> self(this);
    sendCall("more", own, [self](base::Value const& reply) {
        self->loadMarqueeViewForResponse(reply, MQView::MoreApps);
    });
    if (delegate_ && !delegate_->shouldRequestInterstitial())
        return;
    presenter().displayLoadingView();
}

void Marquee::didReceiveAPIResponse(base::Value const& reply, MQAPIRequest& request) {
    // Install and show calls are sent with an empty context, so their replies end here.
    if (auto context = request.contextInfo())
        context(reply);
}

void Marquee::didFailToReceiveAPIResponseForRequest(MQAPIRequest&) {
    // A failed call never runs its stored closure, so a loading view put up for a more-apps load
    // or a click would otherwise stay.
    presenter().dismissLoadingView();
}

void Marquee::loadMarqueeViewForResponse(base::Value const& reply, int type) {
    auto const* dictionary = reply.dictionary();
    auto const* html = dictionary ? dictionary->objectForKey("html").string() : nullptr;
    // The status has to be a number equal to 200; the html has to be a string, though an empty one
    // passes.
    bool ok = dictionary && html && dictionary->objectForKey("status").isNumber()
        && dictionary->objectForKey("status").doubleValue() == 200;
    if (!ok) {
        handleMarqueeViewError(type);
        return;
    }
    auto* window = ui::Application::sharedApplication().keyWindow();
    // Without a key window the page starts at zero size.
    auto page = MQView::initWithFrame(window ? window->frame() : graphics::Rect {});
    page->setDelegate(this);
    page->setResponseContext(reply);
    // State, type and delegate are set before the load starts, because webViewDidFinishLoad()
    // ignores a page that is not Loading and chooses what to display by type.
    page->setState(MQView::Loading);
    page->setType(type);
    // This reference keeps the page alive while it loads, before any window holds it.
    pages_.push_back(page);
    // Entries whose page is gone are dropped on each load, so the list does not grow without end.
    std::erase_if(madePages_, [](auto const& made) { return !made.get(); });
    madePages_.emplace_back(page);
    page->loadHTMLString(*html, PageBaseURL);
}

// A more-apps request put the loading view up; with no page to follow it comes down.
void Marquee::handleMarqueeViewError(int type) {
    if (type == MQView::Interstitial) {
        if (delegate_)
            delegate_->didReturnWithNoInterstitial();
    } else if (type == MQView::MoreApps) {
        presenter().dismissLoadingView();
        if (delegate_)
            delegate_->didReturnWithNoMoreAppsPage();
    }
}

void Marquee::webViewDidFinishLoad(MQView& page) {
    // Only the first finished load displays the page; later ones find it in another state.
    if (page.state() != MQView::Loading)
        return;
    base::Ref<MQView> keep(&page);
    // A page the delegate turns down below stays Loaded and held in pages_, so showInterstitial()
    // can still put it up.
    page.setState(MQView::Loaded);
    if (page.type() == MQView::Interstitial) {
        if (delegate_ && !delegate_->shouldDisplayInterstitial(page))
            return;
        presenter().displayInterstitial(page);
    } else if (page.type() == MQView::MoreApps) {
        if (delegate_ && !delegate_->shouldDisplayMoreApps(page)) {
            // No page will follow to replace the loading view, so it comes down here.
            presenter().dismissLoadingView();
            return;
        }
        if (presenter().loadingViewIsVisible())
            presenter().dismissLoadingView();
        presenter().displayMoreAppsView(page);
    }
    page.setState(MQView::OnScreen);
}

bool Marquee::shouldStartLoadWithRequest(
    MQView& page, foundation::URLRequest const& request, ui::WebViewNavigationType) {
    auto const& url = request.URL();
    if (url.empty())
        return false;
    // schemeOf() answers in lower case, so Scheme must be lower case to match.
    if (schemeOf(url) == Scheme) {
        base::Ref<Marquee> self(this);
        // The handlers call letGo() and the delegate, either of which may drop the last other
        // reference to the page.
        base::Ref<MQView> keep(&page);
        if (page.type() == MQView::Interstitial)
            handleMarqueeRequestForInterstitial(url, page);
        else if (page.type() == MQView::MoreApps)
            handleMarqueeRequestForMoreApps(url, page);
    }
    return true;
}

std::vector<std::string> Marquee::actionURLParts(std::string const& url) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        auto slash = url.find('/', start);
        if (slash == std::string::npos) {
            parts.push_back(url.substr(start));
            return parts;
        }
        parts.push_back(url.substr(start, slash - start));
        start = slash + 1;
    }
}

Marquee::LinkFields Marquee::linkFieldsFromJSONPart(std::string const& part) {
    LinkFields fields;
    auto text = foundation::replacingPercentEscapes(part, foundation::StringEncoding::Ascii);
    // Text that cannot be unescaped leaves the fields empty, as does JSON that is no dictionary;
    // the click is still reported.
    if (!text)
        return fields;
    auto json = toolkit::json::JSONValue(*text);
    copyFields(fields.click, json, {"to", "cgn", "creative", "type", "more_type"});
    fields.deepURL = deepURLOf(json);
    return fields;
}

std::optional<std::string> Marquee::targetURL(
    std::optional<std::string> const& deepURL, std::vector<std::string> const& parts) const {
    // The deep link wins if canOpenURL_ accepts it; otherwise the link's unescaped target is used,
    // and failing that there is none.
    if (deepURL && canOpenURL_ && canOpenURL_(*deepURL))
        return deepURL;
    if (parts.size() > 3) {
        auto target = foundation::replacingPercentEscapes(parts[3]);
        if (target && !target->empty())
            return target;
    }
    return std::nullopt;
}

void Marquee::letGo(MQView& page) {
    // Only the owning reference goes; the caller must hold its own if it uses the page afterwards.
    std::erase_if(pages_, [&](auto const& held) { return held.get() == &page; });
}

void Marquee::handleMarqueeRequestForInterstitial(std::string const& url, MQView& page) {
    auto parts = actionURLParts(url);
    if (parts.size() < 3)
        return;
    if (delegate_)
        delegate_->didDismissInterstitial(page);
    auto const& action = parts[2];
    if (action == "close") {
        if (delegate_)
            delegate_->didCloseInterstitial(page);
        // A page that has not been put on screen is only let go, without asking the presenter.
        if (page.state() == MQView::OnScreen)
            presenter().dismissInterstitial(page);
        letGo(page);
    } else if (action == "link") {
        if (delegate_)
            delegate_->didClickInterstitial(page);
        // This stays up past the page's dismissal, until the click fails, its reply finds no
        // target, or the opener ends.
        presenter().displayLoadingView();
        MQParams pairs;
        // An interstitial's click data comes from the API reply that made the page, not from the
        // link.
        copyFields(pairs, page.responseContext(), {"to", "cgn", "creative"});
        click(pairs, targetURL(deepURLOf(page.responseContext()), parts));
        if (page.state() == MQView::OnScreen)
            presenter().dismissInterstitial(page);
        letGo(page);
    }
}

void Marquee::handleMarqueeRequestForMoreApps(std::string const& url, MQView& page) {
    auto parts = actionURLParts(url);
    // A link needs its JSON at index 4, so a shorter one is dropped before the delegate hears
    // anything.
    if (parts.size() < 3 || (parts[2] == "link" && parts.size() < 5))
        return;
    if (delegate_)
        delegate_->didDismissMoreApps(page);
    auto const& action = parts[2];
    if (action == "close") {
        if (delegate_)
            delegate_->didCloseMoreApps(page);
        if (page.state() == MQView::OnScreen)
            presenter().dismissMoreAppsView(page);
        letGo(page);
    } else if (action == "link") {
        if (delegate_)
            delegate_->didClickMoreApps(page);
        presenter().displayLoadingView();
        // Here the link brings its own click data and deep link; the page's reply is not
        // consulted.
        auto fields = linkFieldsFromJSONPart(parts[4]);
        click(fields.click, targetURL(fields.deepURL, parts));
        if (page.state() == MQView::OnScreen)
            presenter().dismissMoreAppsView(page);
        letGo(page);
    }
}

// The click is reported even without a target; the loading view then comes down with
// the reply, as there is nothing to open.
void Marquee::click(MQParams const& pairs, std::optional<std::string> target) {
    base::Ref<Marquee> self(this);
    if (!target) {
        foundation::log("Marquee: a link without a target URL; nothing to open");
        sendCall("click", pairs, [](base::Value const&) { presenter().dismissLoadingView(); });
        return;
    }
    // The target is copied into the closure because it must last until the reply arrives.
    sendCall("click", pairs, [self, url = *target](base::Value const& reply) {
        self->clickResponseReceived(reply, url);
    });
}

void Marquee::clickResponseReceived(base::Value const&, std::string const& url) {
    auto opener = MQURLOpener::openerWithDelegate(this);
    // The opener is listed before it starts, so the destructor can detach it while it runs. The
    // reply's content is not looked at: any reply opens the link, whereas a failed click call
    // opens nothing.
    openers_.push_back(opener);
    opener->open(url);
}

void Marquee::urlWillOpen(std::string const&) {
    presenter().dismissLoadingView();
    // The opener has already ended its own hold when it calls, so it is removed here along with
    // other finished ones; its local reference carries it through the rest of its callback.
    std::erase_if(openers_, [](auto const& opener) { return !opener->isOpening(); });
}

void Marquee::urlOpenerDidFail(std::string const&) {
    presenter().dismissLoadingView();
    std::erase_if(openers_, [](auto const& opener) { return !opener->isOpening(); });
}

}
