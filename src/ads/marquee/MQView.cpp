/*
 * Fills itself with a web view and relays that view's reports to the delegate, adding which page
 * they concern. The Close button goes through the same delegate method as a followed link, so the
 * delegate needs one path for both. Each call to the delegate is made under a local reference,
 * because the delegate may let the page go while it runs. Without a delegate, loads are allowed
 * and closing does nothing.
 */
#include <ads/marquee/MQView.hpp>

#include <base/WeakRef.hpp>
#include <foundation/Format.hpp>
#include <graphics/Font.hpp>
#include <ui/Layer.hpp>

namespace ads::marquee {

base::Ref<MQView> MQView::initWithFrame(graphics::Rect frame) {
    return base::make<MQView>(frame);
}

MQView::MQView(graphics::Rect frame)
    : View(frame)
    , webView_(ui::WebView::create(graphics::Rect {{0, 0}, frame.size})) {
    setOpaque(false);
    setBackgroundColor(ui::Color::clearColor());
    webView_->setOpaque(false);
    webView_->setBackgroundColor(ui::Color::clearColor());
    webView_->setAutoresizingMask(
        ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    webView_->setDelegate(this);
    addSubview(webView_);
    if (!webView_->canShowPages())
        addWayOut();
}

// A plain line in the middle and a button in the top-right corner, both kept in place
// when the presenter turns and sizes the page.
void MQView::addWayOut() {
    foundation::log("Marquee: this web view cannot show pages; the page gets a Close button");
    auto bounds = graphics::Rect {{0, 0}, frame().size};
    // On a page of 320 by 480 the line starts at (20, 220) and is 280 wide, centred both ways; the
    // flexible top and bottom margins keep it there.
    notice_ = ui::Label::create({{20, bounds.size.height / 2 - 20}, {bounds.size.width - 40, 40}});
    notice_->setText("This ad cannot be shown.");
    notice_->setTextColor(ui::Color::whiteColor());
    notice_->setBackgroundColor(ui::Color::clearColor());
    notice_->setTextAlignment(ui::TextAlignment::Center);
    notice_->setFont(graphics::Font::boldSystemFontOfSize(18));
    notice_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth
        | ui::Autoresizing::FlexibleTopMargin | ui::Autoresizing::FlexibleBottomMargin);
    addSubview(notice_);

    // The page owns the button and the button owns this action, so a strong reference here would
    // keep the page alive for good.
    base::WeakRef<MQView> self(this);
    closeButton_ = ui::Button::create({{bounds.size.width - 90, 10}, {80, 34}}, "Close", [self] {
        if (auto page = self.strong())
            page->close();
    });
    closeButton_->setBackgroundColor(ui::Color::colorWithRed(0.2f, 0.2f, 0.2f, 0.9f));
    closeButton_->layer().setCornerRadius(8);
    closeButton_->setAutoresizingMask(
        ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleBottomMargin);
    addSubview(closeButton_);
}

void MQView::close() {
    base::Ref<MQView> keep(this);
    // The answer is ignored, as there is no web view load to allow or stop.
    if (delegate_)
        delegate_->shouldStartLoadWithRequest(*this,
            foundation::URLRequest::requestWithURL(CloseURL),
            ui::WebViewNavigationType::LinkClicked);
}

MQView::~MQView() {
    // The web view may be held elsewhere and outlive the page, and must not call back into it.
    webView_->setDelegate(nullptr);
}

void MQView::setType(int type) {
    type_ = type;
    if (type == MoreApps)
        setBackgroundColor(ui::Color::colorWithRed(0.2f, 0.2f, 0.2f, 1.0f));
}

void MQView::loadHTMLString(std::string const& html, std::string baseURL) {
    webView_->loadHTMLString(html, std::move(baseURL));
}

bool MQView::shouldStartLoadWithRequest(
    ui::WebView&, foundation::URLRequest const& request, ui::WebViewNavigationType type) {
    base::Ref<MQView> keep(this);
    return delegate_ ? delegate_->shouldStartLoadWithRequest(*this, request, type) : true;
}

void MQView::webViewDidFinishLoad(ui::WebView&) {
    base::Ref<MQView> keep(this);
    if (delegate_)
        delegate_->webViewDidFinishLoad(*this);
}

}
