/*
 * Fetches a display ad and shows it as an image that opens a link when tapped. getAdWithDelegate
 * or a refresh sends the request through the handler, which reads the click URL and image text
 * from the XML reply and passes them to the view; the view decodes the image, swaps it in and may
 * schedule the next refresh. The handler is given a plain pointer back to the view, so teardown
 * and the destructor both clear it. A refresh needs a delegate from an earlier getAdWithDelegate.
 */
#include <ads/bountix/BTXAdView.hpp>

#include <ads/bountix/BTXConfiguration.hpp>
#include <ads/bountix/BTXLog.hpp>
#include <ads/bountix/BTXUtil.hpp>
#include <ads/bountix/BountixConnect.hpp>
#include <base/SharedInstance.hpp>
#include <foundation/Perform.hpp>
#include <ui/Application.hpp>
#include <ui/Image.hpp>
#include <ui/Touch.hpp>

#include <algorithm>

namespace ads::bountix {

namespace {

using toolkit::xml::XDoc;
using toolkit::xml::XDocElement;

}

// --- request handler ---

base::Ref<BTXAdRequestHandler> BTXAdRequestHandler::create(
    BTXAdResponseDelegate* delegate, int requestTag) {
    auto handler = base::make<BTXAdRequestHandler>();
    handler->initRequestWithDelegate(delegate, requestTag);
    return handler;
}

void BTXAdRequestHandler::requestAdWithSize(
    std::string const& size, std::optional<std::string> const& currencyID) {
    // Makes isAdLoaded false until a new reply is accepted, although the previous image may still
    // be showing.
    isDataFetchSuccessful_ = false;
    auto const& configuration = BTXConfiguration::current();
    std::string const path = "display_ad";
    // An empty host must give an empty URL, not the bare path "display_ad": the fetcher fails a
    // request only when its URL is empty.
    auto url = configuration.primaryHost.empty() ? std::string() : configuration.primaryHost + path;
    auto alternate
        = configuration.fallbackHost.empty() ? std::string() : configuration.fallbackHost + path;
    auto parameters = BountixConnect::sharedBountixConnect().genericParameters();
    parameters.set("publisher_user_id", BountixConnect::getUserID());
    parameters.set("size", size);
    if (currencyID)
        parameters.set("currency_id", *currencyID);
    makeGenericRequestWithURL(url, alternate, std::move(parameters),
        [this](BTXCoreFetcher& fetcher) { adDataReceived(fetcher); });
}

std::optional<std::vector<std::string>> BTXAdRequestHandler::adOfReply(XDocElement const* root) {
    auto const* click = XDoc::childElementNamed("ClickURL", root);
    auto const* image = XDoc::childElementNamed("Image", root);
    if (!root || !click || !image)
        return std::nullopt;
    // The order is fixed, click URL at 0 and image text at 1, because adDataReceived and the view
    // read the pair by position. Only the presence of the elements is tested, not their text.
    return std::vector<std::string> {XDoc::textForElement(click), XDoc::textForElement(image)};
}

void BTXAdRequestHandler::adDataReceived(BTXCoreFetcher& fetcher) {
    auto reply = validateResponseReturnedObject(fetcher);
    if (!reply)
        return;
    // The cast gives null for a cleared delegate too, so each call below tests it first.
    auto* delegate = dynamic_cast<BTXAdResponseDelegate*>(deleg());
    auto ad = adOfReply(reply.root);
    if (!ad) {
        BTXLog::logWithLevel(BTXLog::Error,
            "BTXAdView.cpp: " + std::to_string(__LINE__)
                + "; adDataReceived; No data received while attempting to fetch the data from "
                  "the server");
        if (delegate)
            delegate->fetchResponseError(
                BTXFetchResponseDelegate::Refused, std::string(), fetcher.requestTag);
        return;
    }
    clickURL_ = (*ad)[0];
    imageDataStr_ = (*ad)[1];
    // Set before the delegate is told, because the view's isAdLoaded reads this flag and may be
    // asked from within didReceiveAd.
    isDataFetchSuccessful_ = true;
    if (delegate)
        delegate->fetchResponseSuccessWithAd(*ad, 0);
}

// --- view ---

BTXAdView::BTXAdView()
    : adViewOverlay_(ui::View::create())
    , adHandlerObj_(BTXAdRequestHandler::create(this, 0)) {
    // The overlay is the pressed look: black at alpha 0 until a touch raises it to 0.4. It takes
    // no interaction, so it does not catch touches meant for the ad.
    adViewOverlay_->setBackgroundColor(ui::Color::blackColor());
    adViewOverlay_->setAlpha(0);
    adViewOverlay_->setUserInteractionEnabled(false);
}

BTXAdView::~BTXAdView() {
    // A reply that arrives later then finds no delegate instead of a destroyed view.
    if (adHandlerObj_)
        adHandlerObj_->setDeleg(nullptr);
}

BTXAdView& BTXAdView::sharedBTXAdView() {
    return base::SharedInstance<BTXAdView>::get();
}

void BTXAdView::resetShared() {
    base::SharedInstance<BTXAdView>::reset();
}

void BTXAdView::tearDownShared(BTXAdView& view) {
    // The delayed refresh goes first: if it ran after the teardown, refreshAd would build a new
    // handler and send another request.
    foundation::cancelPreviousPerformRequests(&view);
    if (view.adHandlerObj_)
        view.adHandlerObj_->setDeleg(nullptr);
    view.adHandlerObj_ = nullptr;
    view.removeFromSuperview();
}

// The whole string must match: "640x100" gives 640 by 100, while "640X100" or an empty string
// falls through to 320 by 50.
graphics::Rect BTXAdView::frameForSize(std::string const& size) {
    if (size == "640x100")
        return {{0, 0}, {640, 100}};
    if (size == "768x90")
        return {{0, 0}, {768, 90}};
    return {{0, 0}, {320, 50}};
}

void BTXAdView::request(std::optional<std::string> const& currencyID) {
    adHandlerObj_->requestAdWithSize(contentSizeStr_, currencyID);
}

BTXAdView& BTXAdView::getAdWithDelegate(
    BTXAdDelegate* delegate, std::optional<std::string> const& currencyID) {
    adDelegate_ = delegate;
    // A delegate that names no size leaves the last one in place; on a first call that is the
    // empty string.
    if (delegate)
        if (auto size = delegate->adContentSize())
            contentSizeStr_ = *size;
    setFrame(frameForSize(contentSizeStr_));
    adViewOverlay_->setFrame(frame());
    // The constructor makes a handler, so one is missing here only after a teardown.
    if (!adHandlerObj_)
        adHandlerObj_ = BTXAdRequestHandler::create(this, 0);
    request(currencyID);
    setBackgroundColor(ui::Color::blackColor());
    return *this;
}

void BTXAdView::refreshAd() {
    // Timed refreshes come through here, so they carry no currency_id.
    refreshAdWithCurrencyID(std::nullopt);
}

void BTXAdView::refreshAdWithCurrencyID(std::optional<std::string> const& currencyID) {
    if (!adDelegate_) {
        BTXLog::logWithLevel(
            BTXLog::Error, "Ad delegate not set, getAdWithDelegate must first be called");
        return;
    }
    if (!adHandlerObj_) {
        BTXLog::logWithLevel(
            BTXLog::Error, "Ad handler object not set, getAdWithDelegate must first be called");
        adHandlerObj_ = BTXAdRequestHandler::create(this, 0);
    }
    auto size = adDelegate_->adContentSize();
    // Unlike getAdWithDelegate, a refresh does not fall back on the last size. With no request
    // there is no reply to schedule the next one, so the timed chain ends here.
    if (!size) {
        BTXLog::logWithLevel(
            BTXLog::Error, "Content size not set, adContentSize is not properly implemented");
        return;
    }
    contentSizeStr_ = *size;
    request(currencyID);
}

bool BTXAdView::isAdLoaded() const {
    return adHandlerObj_ && adHandlerObj_->isDataFetchSuccessful() && imageDecoded_;
}

void BTXAdView::fetchResponseSuccessWithAd(std::vector<std::string> const& clickURLAndImage, int) {
    // The delegate calls below may drop the last outside reference to this view.
    base::Ref<BTXAdView> keep(this);
    auto text = clickURLAndImage.size() > 1 ? clickURLAndImage[1] : std::string();
    // Line feeds that wrap the base64 text are removed before decoding.
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    auto bytes = BTXUtil::dataWithBase64EncodedString(text);
    auto image = bytes.empty() ? nullptr : ui::Image::imageWithData(bytes);
    if (!image) {
        // Nothing to show: the image showing stays and the requester hears a failure.
        BTXLog::logWithLevel(BTXLog::Error, "BTXAdView: the ad's image could not be decoded");
        imageDecoded_ = false;
        if (adDelegate_)
            adDelegate_->didFailWithMessage(FailureMessage);
        // Returning before the timer is set also ends the timed refreshes.
        return;
    }
    imageDecoded_ = true;
    // Only image views are added directly to this view here; the overlay sits inside the image.
    // The front subview is therefore taken as the previous image, and the closures hold it until
    // its fade is over.
    if (!subviews().empty()) {
        auto old = subviews().front();
        previousImageView_ = base::Ref<ui::ImageView>(dynamic_cast<ui::ImageView*>(old.get()));
        old->setAlpha(1);
        ui::View::animateWithDuration(
            0.35, [old] { old->setAlpha(0); }, [old](bool) { old->removeFromSuperview(); });
    }
    // Replaced only once the new image has decoded, so a tap opens the link belonging to the image
    // on show.
    clickURL_ = clickURLAndImage.empty() ? std::string() : clickURLAndImage[0];
    imageDataStr_ = clickURLAndImage.size() > 1 ? clickURLAndImage[1] : std::string();
    auto imageView = ui::ImageView::create();
    imageView->setImage(image);
    imageView->setBounds(bounds());
    imageView->setCenter({bounds().size.width / 2, bounds().size.height / 2});
    imageView_ = imageView;
    addSubview(imageView);
    adViewOverlay_->setFrame(bounds());
    imageView->addSubview(adViewOverlay_);
    imageView->setAlpha(0);
    // The delegate hears of the ad while the new image is still at alpha 0; the fade-in starts
    // afterwards.
    if (adDelegate_)
        adDelegate_->didReceiveAd(*this);
    ui::View::animateWithDuration(0.25, [imageView] { imageView->setAlpha(1); });
    // The delegate is read again because didReceiveAd may have changed it. It is asked after each
    // ad, so one false answer stops the chain.
    if (adDelegate_ && adDelegate_->shouldRefreshAd())
        foundation::performAfterDelay(
            this, [this] { refreshAd(); }, RefreshInterval);
}

void BTXAdView::fetchResponseError(int, std::string const&, int) {
    // The kind, description and tag are dropped; the delegate gets one fixed text.
    if (adDelegate_)
        adDelegate_->didFailWithMessage(FailureMessage);
}

void BTXAdView::touchesBegan(ui::TouchSet const&, ui::Event*) {
    adViewOverlay_->setAlpha(0.4f);
}

void BTXAdView::touchesEnded(ui::TouchSet const& touches, ui::Event*) {
    for (auto const& touch : touches) {
        // The pressed look is cleared even when the finger lifts outside. In a 320 by 50 view a
        // touch ending at (160, 60) opens nothing.
        adViewOverlay_->setAlpha(0);
        if (!bounds().contains(touch->locationInView(this)))
            continue;
        if (clickURL_.empty())
            BTXLog::logWithLevel(BTXLog::Error, "Ad cannot be loaded. Check internet connection.");
        else
            ui::Application::sharedApplication().openExternalURL(clickURL_);
    }
}

}
