/*
 * Runs a web view along one of two paths, chosen by whether page_ is set. With a page, loads,
 * scripts, drawing and touches are handed to it, and its reports come back through the page
 * functions near the end. Without one, start asks the delegate, cancels the running load and
 * leads, through posted work or a connection, to finish or fail. load_ numbers the loads so that
 * work posted for an older one is dropped, and network callbacks are ignored unless they come from
 * the connection held in connection_. The view keeps a reference to itself around delegate calls,
 * since a delegate may let go of it.
 */
#include <base/SharedValue.hpp>
#include <base/WeakRef.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Strings.hpp>
#include <foundation/URLParts.hpp>
#include <ui/GraphicsContext.hpp>
#include <ui/Touch.hpp>
#include <ui/WebView.hpp>

#include <cctype>

namespace ui {

namespace {

// A test's stand-in pages; none in the program.
using InstalledFactory = base::SharedValue<WebView::Factory, WebView>;

// One flag for the whole process, false until useBrowserEngine sets it. It is read when a view is
// created, so changing it leaves existing views as they are.
bool& engineWanted() {
    static bool wanted = false;
    return wanted;
}

// The scheme of a URL in lower case; empty when the text has none.
std::string schemeOf(std::string const& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return {};
    for (std::size_t i = 0; i < colon; ++i) {
        // isalnum is undefined for negative values, which a plain char can hold for bytes above
        // 127.
        auto c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return {};
    }
    return foundation::lowercase(std::string_view(url).substr(0, colon));
}

}

base::Ref<WebView> WebView::create(graphics::Rect frame) {
    // A view from the factory is returned as it is, without a page from here, even when the engine
    // is wanted.
    if (auto const& make = InstalledFactory::get())
        return make(frame);
    auto view = base::make<WebView>(frame);
    // page_ stays null when the engine cannot start, and the view then loads documents itself. The
    // page gets the view as its client, so it can only be attached once the view exists.
    if (engineWanted())
        view->page_ = WebKitPage::create(frame.size, *view);
    return view;
}

void WebView::setFactory(Factory made) {
    InstalledFactory::set(std::move(made));
}

void WebView::useBrowserEngine(bool use) {
    engineWanted() = use;
}

bool WebView::usesBrowserEngine() {
    return engineWanted();
}

WebView::WebView(graphics::Rect frame)
    : View(frame) {
}

WebView::~WebView() {
    // The connection was given this view as its delegate, so it is cancelled before the view goes
    // away.
    if (connection_)
        connection_->cancel();
}

bool WebView::canGoBack() const {
    return page_ ? page_->canGoBack() : historyIndex_ > 0;
}

bool WebView::canGoForward() const {
    // Before the first finished page the index is -1 and the list empty, so 0 < 0 answers no. With
    // three pages and index 1, 2 < 3 answers yes.
    return page_ ? page_->canGoForward() : historyIndex_ + 1 < int(history_.size());
}

void WebView::loadRequest(foundation::URLRequest request) {
    start({std::move(request), std::nullopt, {}, {}}, WebViewNavigationType::Other, -1);
}

void WebView::loadHTMLString(std::string const& html, std::string baseURL) {
    loadData(base::Bytes(html.begin(), html.end()), "text/html", "utf-8", std::move(baseURL));
}

void WebView::loadData(
    base::Bytes data, std::string MIMEType, std::string textEncodingName, std::string baseURL) {
    // An empty base becomes "about:blank", so request() has an address to show; start turns it
    // back into an empty string for the engine.
    foundation::URLRequest request(baseURL.empty() ? std::string("about:blank") : baseURL);
    start({std::move(request), std::move(data), std::move(MIMEType), std::move(textEncodingName)},
        WebViewNavigationType::Other, -1);
}

bool WebView::navigate(foundation::URLRequest request, WebViewNavigationType type) {
    return start({std::move(request), std::nullopt, {}, {}}, type, -1);
}

void WebView::reload() {
    if (page_) {
        page_->reload();
        return;
    }
    // The page reloaded is the one at the history index, not a newer one still loading or failed.
    // Only when no page has finished yet is the current request tried again, with -1 so that it
    // enters the history as a new page.
    if (historyIndex_ >= 0)
        start(history_[std::size_t(historyIndex_)], WebViewNavigationType::Reload, historyIndex_);
    else if (!current_.request.URL().empty())
        start(current_, WebViewNavigationType::Reload, -1);
}

void WebView::goBack() {
    if (page_)
        page_->goBack();
    else if (canGoBack())
        start(history_[std::size_t(historyIndex_ - 1)], WebViewNavigationType::BackForward,
            historyIndex_ - 1);
}

void WebView::goForward() {
    if (page_)
        page_->goForward();
    else if (canGoForward())
        start(history_[std::size_t(historyIndex_ + 1)], WebViewNavigationType::BackForward,
            historyIndex_ + 1);
}

void WebView::stopLoading() {
    if (page_)
        page_->stopLoading();
    else
        cancelLoad();
}

std::string WebView::stringByEvaluatingJavaScriptFromString(std::string const& script) {
    return page_ ? page_->evaluateScript(script) : std::string();
}

void WebView::post(std::function<void(WebView&)> work, bool evenIfSuperseded) {
    // The closure holds the view weakly, so waiting work does not keep it alive, and remembers the
    // load number at the time of posting. The strong reference taken inside keeps the view alive
    // while the work runs.
    foundation::RunLoop::current().perform([view = base::WeakRef<WebView>(this), load = load_,
                                               evenIfSuperseded, work = std::move(work)] {
        auto self = view.strong();
        if (self && (evenIfSuperseded || self->load_ == load))
            work(*self);
    });
}

bool WebView::start(Page page, WebViewNavigationType type, int historyIndex) {
    base::Ref<WebView> keep(this);
    // The delegate is asked before anything changes, so a refusal leaves a load already under way
    // untouched.
    if (delegate_ && !delegate_->shouldStartLoadWithRequest(*this, page.request, type))
        return false;
    if (page_) {
        // The engine reports the load; the delegate has been asked already.
        loading_ = true;
        current_ = std::move(page);
        if (current_.data)
            page_->loadData(*current_.data, current_.mimeType, current_.encoding,
                current_.request.URL() == "about:blank" ? std::string() : current_.request.URL());
        else
            page_->loadRequest(current_.request);
        return true;
    }
    // The old load must be ended while current_ and startReported_ still describe it. If load 4 is
    // running, cancelLoad moves the number to 5 and the next line to 6, so work posted under 4 no
    // longer matches.
    cancelLoad();
    ++load_;
    loading_ = true;
    startReported_ = false;
    pendingHistoryIndex_ = historyIndex;
    current_ = std::move(page);
    received_.clear();
    // The flag is set when the delegate is told, not here: a load cancelled before this runs is
    // dropped without a start or a failure being reported.
    post([](WebView& self) {
        self.startReported_ = true;
        if (self.delegate_)
            self.delegate_->webViewDidStartLoad(self);
    });

    auto scheme = schemeOf(current_.request.URL());
    if (current_.data) {
        // The document is copied, because current_ must keep its own for the history entry that
        // finish adds and for later reloads.
        post([document = *current_.data, mime = current_.mimeType, encoding = current_.encoding](
                 WebView& self) { self.finish(document, mime, encoding); });
    } else if (scheme == "about") {
        post([](WebView& self) { self.finish({}, "text/html", "utf-8"); });
    } else if (scheme == "http" || scheme == "https") {
        // From here the load goes on through the connection callbacks below, which compare their
        // connection with this one.
        connection_ = foundation::URLConnection::create(current_.request, this);
    } else {
        // The failure is posted after the start report, so start still answers true here and the
        // error reaches the delegate later.
        post([url = current_.request.URL()](WebView& self) {
            self.fail(foundation::URLError::withDomain(
                WebKitErrorDomain, CannotShowURL, "The URL can't be shown: " + url));
        });
    }
    return true;
}

void WebView::cancelLoad() {
    // With nothing loading, stopLoading reports nothing and the load number stays the same.
    if (!loading_)
        return;
    loading_ = false;
    if (auto connection = std::exchange(connection_, nullptr))
        connection->cancel();
    bool reported = startReported_;
    // The address is copied now, since start replaces current_ before the posted report runs.
    auto url = current_.request.URL();
    // The calls still on their way for this load are dropped.
    ++load_;
    if (reported) {
        // This report belongs to a load that is already superseded, so it must be exempt from the
        // number check in post or the delegate would never hear of the cancellation.
        post(
            [url](WebView& self) {
                if (self.delegate_)
                    self.delegate_->didFailLoadWithError(
                        self, foundation::URLError::make(foundation::URLError::Cancelled, url));
            },
            true);
    }
}

void WebView::finish(base::Bytes document, std::string mimeType, std::string encoding) {
    base::Ref<WebView> keep(this);
    // The load's state is settled before the delegate is called, so a new load begun from
    // webViewDidFinishLoad does not report this one as cancelled.
    loading_ = false;
    connection_ = nullptr;
    pageContent_.assign(document.begin(), document.end());
    pageMIMEType_ = std::move(mimeType);
    pageEncoding_ = std::move(encoding);
    // Back, forward and reload only move the index, leaving the list as it was.
    if (pendingHistoryIndex_ >= 0 && pendingHistoryIndex_ < int(history_.size())) {
        historyIndex_ = pendingHistoryIndex_;
    } else {
        // A new page drops the entries ahead of the current one. With three pages and index 1, the
        // list is cut to two, the new page becomes the third and the index 2. For the first page,
        // index -1 cuts it to zero.
        history_.resize(std::size_t(historyIndex_ + 1));
        history_.push_back(current_);
        historyIndex_ = int(history_.size()) - 1;
    }
    if (delegate_)
        delegate_->webViewDidFinishLoad(*this);
}

void WebView::fail(foundation::URLError const& error) {
    base::Ref<WebView> keep(this);
    // The history and the content of the last finished page are left alone, while current_ keeps
    // the request that failed.
    loading_ = false;
    connection_ = nullptr;
    if (delegate_)
        delegate_->didFailLoadWithError(*this, error);
}

std::optional<foundation::URLRequest> WebView::willSendRequest(
    foundation::URLConnection& connection, foundation::URLRequest request,
    foundation::URLResponse const* redirectResponse) {
    if (&connection != connection_.get())
        return std::nullopt;
    // Without a redirect response this is the first request, which start has already put to the
    // delegate.
    if (!redirectResponse)
        return request;
    base::Ref<WebView> keep(this);
    // A redirect is a navigation of its own, which the delegate may refuse.
    bool allowed = !delegate_
        || delegate_->shouldStartLoadWithRequest(*this, request, WebViewNavigationType::Other);
    // The delegate may have stopped the load or begun another while answering, in which case this
    // connection no longer counts.
    if (&connection != connection_.get())
        return std::nullopt;
    auto scheme = schemeOf(request.URL());
    if (allowed && (scheme == "http" || scheme == "https")) {
        // Keeping the redirected request means that the history entry and later reloads use the
        // address finally reached.
        current_.request = request;
        return request;
    }
    // The connection is let go first, so that any callback it still makes fails the identity check
    // and cannot end the load twice.
    connection_ = nullptr;
    connection.cancel();
    fail(allowed ? foundation::URLError::withDomain(
             WebKitErrorDomain, CannotShowURL, "The URL can't be shown: " + request.URL())
                 : foundation::URLError::withDomain(WebKitErrorDomain,
                     FrameLoadInterruptedByPolicyChange, "Frame load interrupted"));
    return std::nullopt;
}

void WebView::didReceiveResponse(
    foundation::URLConnection& connection, foundation::URLResponse const& response) {
    if (&connection != connection_.get())
        return;
    // URL loading follows redirects within the web only; one that leads out of it
    // (to a store link, say) is still a navigation the delegate hears of.
    auto status = response.statusCode();
    auto location = response.valueForHeaderField("Location");
    if (status >= 300 && status < 400 && !location.empty()) {
        auto target = foundation::URLParts::resolve(response.URL(), location);
        if (target && schemeOf(*target) != "http" && schemeOf(*target) != "https") {
            foundation::URLRequest next = current_.request;
            next.setURL(*target);
            willSendRequest(connection, std::move(next), &response);
            return;
        }
    }
    // A body starts afresh with its response, so bytes from an earlier one do not end up in the
    // document.
    received_.clear();
    receivedMIMEType_ = response.MIMEType();
    receivedEncoding_ = response.textEncodingName();
}

void WebView::didReceiveData(foundation::URLConnection& connection, base::Bytes const& data) {
    if (&connection == connection_.get())
        received_.insert(received_.end(), data.begin(), data.end());
}

void WebView::connectionDidFinishLoading(foundation::URLConnection& connection) {
    if (&connection == connection_.get())
        finish(std::exchange(received_, {}), receivedMIMEType_, receivedEncoding_);
}

void WebView::didFailWithError(
    foundation::URLConnection& connection, foundation::URLError const& error) {
    if (&connection == connection_.get())
        fail(error);
}

// --- the browser engine's page ---

void WebView::showURL(std::string const& url) {
    // An empty or unchanged address keeps current_ whole, including a document handed to loadData.
    // A different one means the engine has moved to another page, so that document no longer
    // belongs to it.
    if (!url.empty() && url != current_.request.URL()) {
        current_.request = foundation::URLRequest(url);
        current_.data.reset();
    }
}

void WebView::pageWantsNavigation(foundation::URLRequest const& request, WebViewNavigationType type,
    std::function<void(bool)> decide) {
    base::Ref<WebView> keep(this);
    bool allowed = !delegate_ || delegate_->shouldStartLoadWithRequest(*this, request, type);
    // The answer is given before the function returns, and an absent delegate means yes.
    decide(allowed);
}

void WebView::pageDidStartLoad(std::string const& url) {
    base::Ref<WebView> keep(this);
    // Navigations the page begins itself do not pass through start, so loading_ has to be set here
    // as well.
    loading_ = true;
    showURL(url);
    if (delegate_)
        delegate_->webViewDidStartLoad(*this);
}

void WebView::pageDidFinishLoad(
    std::string const& url, std::string content, std::string mimeType, std::string encoding) {
    base::Ref<WebView> keep(this);
    loading_ = false;
    showURL(url);
    pageContent_ = std::move(content);
    pageMIMEType_ = std::move(mimeType);
    pageEncoding_ = std::move(encoding);
    if (delegate_)
        delegate_->webViewDidFinishLoad(*this);
}

void WebView::pageDidFailLoad(foundation::URLError const& error) {
    base::Ref<WebView> keep(this);
    loading_ = false;
    if (delegate_)
        delegate_->didFailLoadWithError(*this, error);
}

void WebView::pagePictureChanged() {
    setNeedsDisplay();
}

std::uint64_t WebView::contentVersion() const {
    // Asked by the renderer whenever it draws the view: the page keeps taking pictures
    // while it is drawn.
    if (page_)
        page_->setShown(true);
    return View::contentVersion();
}

void WebView::syncPageSize() {
    if (page_)
        page_->setSize(bounds().size);
}

void WebView::layoutSubviews() {
    View::layoutSubviews();
    syncPageSize();
}

void WebView::resizeSubviewsWithOldSize(graphics::Size oldSize) {
    View::resizeSubviewsWithOldSize(oldSize);
    syncPageSize();
}

void WebView::drawRect(GraphicsContext& context, graphics::Rect) {
    if (!page_)
        return;
    syncPageSize();
    // Until the first picture exists nothing is painted, and the context is not marked as drawn.
    if (page_->drawPicture(context.cairo(), bounds()))
        context.markDrawn();
}

void WebView::sendTouch(TouchSet const& touches, WebKitPage::Pointer pointer) {
    syncPageSize();
    // A single touch stands for the whole set, as the page knows just one pointer.
    if (auto* touch = touches.anyObject()) {
        auto point = touch->locationInView(this);
        auto origin = bounds().origin;
        // The page counts from its own top left corner, the view from the origin of its bounds:
        // with an origin of (0, 40), a touch at (10, 50) is sent as (10, 10).
        page_->sendPointer(pointer, {point.x - origin.x, point.y - origin.y});
    }
}

void WebView::touchesBegan(TouchSet const& touches, Event* event) {
    if (!page_)
        return View::touchesBegan(touches, event);
    // The pointer is moved first, so the page has it at the touched spot before the button goes
    // down.
    sendTouch(touches, WebKitPage::Pointer::Move);
    sendTouch(touches, WebKitPage::Pointer::Down);
}

void WebView::touchesMoved(TouchSet const& touches, Event* event) {
    if (!page_)
        return View::touchesMoved(touches, event);
    sendTouch(touches, WebKitPage::Pointer::Move);
}

void WebView::touchesEnded(TouchSet const& touches, Event* event) {
    if (!page_)
        return View::touchesEnded(touches, event);
    sendTouch(touches, WebKitPage::Pointer::Up);
}

void WebView::touchesCancelled(TouchSet const& touches, Event* event) {
    if (!page_)
        return View::touchesCancelled(touches, event);
    // The page sees the button let go away from where it went down: nothing is clicked.
    sendTouch(touches, WebKitPage::Pointer::Up);
}

}
