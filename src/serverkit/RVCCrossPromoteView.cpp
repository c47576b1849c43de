/*
 * Lays a web panel over a container view and reports what the page flow ends with. The first
 * present builds the panel, toolbar, web view and spinner and loads the entry page; later ones
 * reuse these parts until dismiss drops them. The web view's callbacks run the spinner and, on the
 * final page, read the result and call the done handler. Neither that nor the close button takes
 * the panel away: the owner's handlers must call dismiss.
 */
#include <serverkit/RVCCrossPromoteView.hpp>

#include <base/SharedInstance.hpp>
#include <foundation/Format.hpp>
#include <ui/Application.hpp>
#include <ui/BarButtonItem.hpp>
#include <ui/Device.hpp>

#include <cstdlib>

namespace serverkit {

namespace {

// Systems before 4.1 take the panel away without a fade.
bool fadesOnDismiss() {
    auto const& version = ui::Device::currentDevice().systemVersion();
    char* rest = nullptr;
    // Major and minor are compared as numbers: "4.3.1" gives 4 and 3 and fades, "4.0" does not,
    // and "5" has no dot, so its minor is 0, yet it fades by its major.
    long const major = std::strtol(version.c_str(), &rest, 10);
    long const minor = (rest && *rest == '.') ? std::strtol(rest + 1, nullptr, 10) : 0;
    return major > 4 || (major == 4 && minor >= 1);
}

}

RVCCrossPromoteView& RVCCrossPromoteView::sharedRVCCrossPromote() {
    return base::SharedInstance<RVCCrossPromoteView>::get();
}

void RVCCrossPromoteView::resetShared() {
    base::SharedInstance<RVCCrossPromoteView>::reset();
}

void RVCCrossPromoteView::tearDownShared(RVCCrossPromoteView& view) {
    if (view.cpAPIView_)
        view.cpAPIView_->removeFromSuperview();
    // The web view was given this instance as its delegate, so it must let go before the instance
    // ends, or a load still running could call into it.
    if (view.cpAPIWebView_)
        view.cpAPIWebView_->setDelegate(nullptr);
}

std::string RVCCrossPromoteView::pageURL(char const* page) const {
    auto base = baseURL_;
    // The page constants begin with a slash, so trailing ones are cut from the root: a root ending
    // in "shop//" gives "shop/QBYAPI.php".
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + page;
}

void RVCCrossPromoteView::present(
    Done done, Close close, std::string const& buttonLabel, ui::View* container) {
    // The handlers are replaced on each call, even when the panel is reused. The button label, the
    // size and the base address count only while the parts are being built, so a change to them
    // shows after a dismiss. The container must not be null.
    apiDone_ = std::move(done);
    userClosed_ = std::move(close);
    auto const frame = container->frame();
    float width = frame.size.width;
    float height = frame.size.height;
    // A container turned for landscape may still give its frame in portrait terms (taller
    // than wide): the panel is then turned to match. One already laid out in landscape
    // keeps its frame, so the panel covers it whole.
    auto const orientation = ui::Application::sharedApplication().statusBarOrientation();
    // In landscape a 320 by 480 frame becomes 480 by 320, while one that is already 480 by 320 is
    // left alone.
    if ((orientation == ui::InterfaceOrientation::LandscapeLeft
            || orientation == ui::InterfaceOrientation::LandscapeRight)
        && width < height)
        std::swap(width, height);
    if (!cpAPIView_) {
        cpAPIView_ = ui::View::create({0, 0, width, height});
        // A blank page until the store site's page draws over it.
        cpAPIView_->setBackgroundColor(ui::Color::whiteColor());
    }
    // The parts are measured from the panel itself, which may have been kept from an earlier
    // present in another container. For 480 by 320 the web view gets 480 by 280 below the toolbar.
    auto const panel = cpAPIView_->frame().size;
    if (!cpAPIToolbar_) {
        cpAPIToolbar_ = ui::Toolbar::create({0, 0, panel.width, ToolbarHeight});
        cpAPIToolbar_->setBackgroundColor(ui::Color::colorWithBytes(109, 132, 162));
        auto button
            = ui::BarButtonItem::initWithTitle(buttonLabel, ui::BarButtonItemStyle::Bordered,
                [this](ui::BarButtonItem&) { cpAPIToolbar_closeButton_clicked(); });
        cpAPIToolbar_->setItems({button});
    }
    if (!cpAPIWebView_) {
        cpAPIWebView_
            = ui::WebView::create({0, ToolbarHeight, panel.width, panel.height - ToolbarHeight});
        cpAPIWebView_->setDelegate(this);
        cpAPIWebView_->setScalesPageToFit(true);
        if (baseURL_.empty())
            foundation::log("RVCCrossPromoteView: no store web address set; no page loads");
        else
            cpAPIWebView_->loadRequest(foundation::URLRequest::requestWithURL(pageURL(EntryPage)));
    }
    if (!activityIndicator_) {
        activityIndicator_
            = ui::ActivityIndicatorView::create(ui::ActivityIndicatorViewStyle::WhiteLarge);
        activityIndicator_->setCenter({panel.width / 2, panel.height / 2});
    }
    // Later subviews draw over earlier ones, so the spinner goes in last to stay visible above the
    // page.
    cpAPIView_->addSubview(cpAPIWebView_);
    cpAPIView_->addSubview(cpAPIToolbar_);
    cpAPIView_->addSubview(activityIndicator_);
    container->addSubview(cpAPIView_);
    container->bringSubviewToFront(cpAPIView_.get());
}

void RVCCrossPromoteView::dismiss() {
    if (cpAPIView_) {
        // The animation blocks hold their own reference, which keeps the panel alive through the
        // fade although the members are cleared at once. A present during the fade therefore
        // builds a new panel.
        auto panel = cpAPIView_;
        if (fadesOnDismiss()) {
            ui::View::animateWithDuration(
                FadeDuration, [panel] { panel->setAlpha(0); },
                [panel](bool) { panel->removeFromSuperview(); });
        } else {
            panel->removeFromSuperview();
        }
    }
    if (cpAPIWebView_)
        cpAPIWebView_->setDelegate(nullptr);
    cpAPIWebView_ = nullptr;
    cpAPIToolbar_ = nullptr;
    activityIndicator_ = nullptr;
    cpAPIView_ = nullptr;
}

void RVCCrossPromoteView::cpAPIToolbar_closeButton_clicked() {
    // The handler is copied before the call because it may call present, which would replace the
    // stored function while it runs.
    if (auto close = userClosed_)
        close();
}

void RVCCrossPromoteView::webViewDidStartLoad(ui::WebView&) {
    if (activityIndicator_)
        activityIndicator_->startAnimating();
}

void RVCCrossPromoteView::webViewDidFinishLoad(ui::WebView& webView) {
    if (activityIndicator_)
        activityIndicator_->stopAnimating();
    auto const& address = webView.request().URL();
    // A prefix test lets the final page carry a query, such as "QBYAPI2.php?id=5", while
    // "QBYAPI.php" is turned away. A page without an address is read as if it were the final one.
    if (!address.empty() && !address.starts_with(pageURL(FinalPage)))
        return;
    auto const text = webView.stringByEvaluatingJavaScriptFromString(ResultScript);
    base::Ref<base::Dictionary> result;
    if (!text.empty()) {
        result = base::Dictionary::create();
        result->setObject("post_id", base::Value(text));
    }
    // This stays the last step: the handler may call dismiss, which drops the view's reference to
    // the web view, so webView and address must not be used afterwards.
    if (auto done = apiDone_)
        done(result);
}

}
