#include <base/Log.hpp>
#include <foundation/AwaitedWork.hpp>
#include <foundation/RunLoop.hpp>
#include <graphics/GLContext.hpp>
#include <ui/WebKitPage.hpp>
#include <ui/WebView.hpp>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

// Last: the browser engine's names from here on are the functions opened when first
// needed.
#include <ui/WebKitFunctions.hpp>

namespace ui {

// Everything GTK and the signal handlers touch. The page owns it; callbacks that may come
// after the page has gone hold it weakly.
struct WebKitPage::State {
    WebKitPageClient* client {nullptr};
    GtkWidget* window {nullptr};
    WebKitWebView* view {nullptr};
    GCancellable* cancellable {nullptr};
    graphics::Size size;

    cairo_surface_t* picture {nullptr};
    std::uint64_t pictures {0};
    bool pictureInFlight {false};
    bool pictureWanted {false};
    gint64 lastPicture {0};
    // When the view was last drawn (g_get_monotonic_time); pictures are taken while it is.
    gint64 lastShown {0};

    // The web view asked its delegate before it loaded this itself: the navigation it starts
    // is let through without asking again.
    bool ownNavigation {false};
    bool loadFailed {false};
    bool tlsFailed {false};
    // A load on its way, and a picture being taken: a stepped run waits for them.
    std::optional<foundation::AwaitedWork> loadMark;
    std::optional<foundation::AwaitedWork> pictureMark;
    // A finger let go on the page: what it does (a navigation, a change of the page) comes
    // from the web process a little later, and a stepped run waits that long for it.
    std::optional<foundation::AwaitedWork> inputMark;
    gint64 inputSentAt {0};
    // Since when the engine has had no load going while a load was awaited: a navigation
    // that loads nothing (within the page, or stopped) ends the wait soon after.
    gint64 idleSince {0};
    bool closed {false};
    std::weak_ptr<State> self;

    std::shared_ptr<State> shared() const { return self.lock(); }

    ~State() {
        if (picture)
            cairo_surface_destroy(picture);
    }
};

namespace {

// GTK and the engine may make a GL context of their own current on the main thread while
// they run (GDK's, for drawing and snapshots); the program's drawing context is made current
// again after every call into them, so the next frame draws where it should.
class KeepGLContext {
public:
    KeepGLContext()
        : context_(graphics::GLContext::currentContext()) { }
    ~KeepGLContext() {
        if (context_ && graphics::GLContext::currentContext() != context_)
            graphics::GLContext::setCurrentContext(context_);
    }
    KeepGLContext(KeepGLContext const&) = delete;
    KeepGLContext& operator=(KeepGLContext const&) = delete;

private:
    graphics::GLContext* context_;
};

using StatePtr = std::shared_ptr<WebKitPage::State>;
using WeakState = std::weak_ptr<WebKitPage::State>;

// The pages alive, for the poller's pictures.
std::vector<WeakState>& livePages() {
    static std::vector<WeakState> pages;
    return pages;
}

// Runs work on the main run loop if the page is still open then.
void post(StatePtr const& state, std::function<void(WebKitPage::State&)> work) {
    foundation::RunLoop::main().perform([weak = WeakState(state), work = std::move(work)] {
        auto page = weak.lock();
        if (page && !page->closed)
            work(*page);
    });
}

std::string text(char const* chars) {
    return chars ? std::string(chars) : std::string();
}

std::string currentURL(WebKitPage::State const& state) {
    return text(webkit_web_view_get_uri(state.view));
}

void snapshotTaken(GObject* object, GAsyncResult* result, gpointer data) {
    auto* weak = static_cast<WeakState*>(data);
    auto state = weak->lock();
    delete weak;
    GError* error = nullptr;
    cairo_surface_t* surface
        = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(object), result, &error);
    if (error)
        g_error_free(error);
    if (!state) {
        if (surface)
            cairo_surface_destroy(surface);
        return;
    }
    state->pictureInFlight = false;
    state->lastPicture = g_get_monotonic_time();
    if (surface && !state->closed) {
        if (state->picture)
            cairo_surface_destroy(state->picture);
        state->picture = surface;
        ++state->pictures;
        post(state, [](WebKitPage::State& page) { page.client->pagePictureChanged(); });
    } else if (surface) {
        cairo_surface_destroy(surface);
    }
    state->pictureMark.reset();
}

void takePicture(StatePtr const& state) {
    if (state->closed)
        return;
    if (state->pictureInFlight) {
        state->pictureWanted = true;
        return;
    }
    state->pictureWanted = false;
    state->pictureInFlight = true;
    if (!state->pictureMark)
        state->pictureMark.emplace();
    webkit_web_view_get_snapshot(state->view, WEBKIT_SNAPSHOT_REGION_VISIBLE,
        WEBKIT_SNAPSHOT_OPTIONS_NONE, state->cancellable, snapshotTaken, new WeakState(state));
}

// How long a load may be awaited while the engine has none going.
constexpr gint64 idleLoadLimit = G_USEC_PER_SEC / 5;
// How long a released finger is awaited for what it does.
constexpr gint64 inputSettleTime = G_USEC_PER_SEC * 3 / 10;

// Turns GLib's main context without waiting, then takes the pictures that are due: those
// asked for, and a fresh one every pictureInterval of a page drawn lately.
void pollGLib() {
    KeepGLContext keep;
    for (int i = 0; i < 200 && g_main_context_iteration(nullptr, FALSE); ++i) { }
    auto now = g_get_monotonic_time();
    auto interval = gint64(WebKitPage::pictureInterval * G_USEC_PER_SEC);
    auto& pages = livePages();
    std::erase_if(pages, [](WeakState const& page) { return page.expired(); });
    for (auto const& weak : std::vector<WeakState>(pages)) {
        auto state = weak.lock();
        if (!state || state->closed)
            continue;
        if (state->loadMark && !webkit_web_view_is_loading(state->view)) {
            if (!state->idleSince)
                state->idleSince = now;
            else if (now - state->idleSince > idleLoadLimit)
                state->loadMark.reset();
        } else {
            state->idleSince = 0;
        }
        if (state->inputMark && now - state->inputSentAt > inputSettleTime)
            state->inputMark.reset();
        if (state->pictureInFlight)
            continue;
        bool shown = now - state->lastShown < 2 * interval;
        if (state->pictureWanted || (shown && now - state->lastPicture >= interval))
            takePicture(state);
    }
}

// The error as the platform's web view reports it: its own domain for what the page cannot
// show or what a decision stopped, URL loading's codes for the network.
foundation::URLError mapError(GError const* error, std::string const& url, bool tlsFailed) {
    using foundation::URLError;
    std::string message = text(error ? error->message : nullptr);
    if (!error)
        return URLError::make(URLError::Unknown, url, message);
    if (error->domain == WEBKIT_POLICY_ERROR)
        return URLError::withDomain(WebView::WebKitErrorDomain, error->code, message);
    if (tlsFailed || error->domain == G_TLS_ERROR)
        return URLError::make(URLError::ServerCertificateUntrusted, url, message);
    if (error->domain == WEBKIT_NETWORK_ERROR) {
        switch (error->code) {
        case WEBKIT_NETWORK_ERROR_CANCELLED:
            return URLError::make(URLError::Cancelled, url, message);
        case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
            return URLError::withDomain(WebView::WebKitErrorDomain, WebView::CannotShowURL,
                "The URL can't be shown: " + url);
        case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST:
            return URLError::make(URLError::ResourceUnavailable, url, message);
        default:
            return URLError::make(URLError::CannotConnectToHost, url, message);
        }
    }
    if (error->domain == G_RESOLVER_ERROR)
        return URLError::make(URLError::CannotFindHost, url, message);
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CANCELLED:
            return URLError::make(URLError::Cancelled, url, message);
        case G_IO_ERROR_TIMED_OUT:
            return URLError::make(URLError::TimedOut, url, message);
        case G_IO_ERROR_HOST_NOT_FOUND:
        case G_IO_ERROR_HOST_UNREACHABLE:
            return URLError::make(URLError::CannotFindHost, url, message);
        case G_IO_ERROR_CONNECTION_REFUSED:
            return URLError::make(URLError::CannotConnectToHost, url, message);
        default:
            return URLError::make(URLError::NetworkConnectionLost, url, message);
        }
    }
    return URLError::make(URLError::Unknown, url, message);
}

// A policy decision answered once: an answer never given refuses.
struct Decision {
    WebKitPolicyDecision* decision;
    bool answered {false};

    explicit Decision(WebKitPolicyDecision* made)
        : decision(WEBKIT_POLICY_DECISION(g_object_ref(made))) { }
    ~Decision() {
        if (!answered)
            webkit_policy_decision_ignore(decision);
        g_object_unref(decision);
    }
    void answer(bool use) {
        if (std::exchange(answered, true))
            return;
        if (use)
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_ignore(decision);
    }
};

StatePtr strong(gpointer data) {
    // The signal handlers get the weak holder that lives as long as the GTK view.
    return static_cast<WeakState*>(data)->lock();
}

gboolean decidePolicy(
    WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    auto state = strong(data);
    if (!state || state->closed) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    auto* request = webkit_navigation_action_get_request(action);
    std::string url = text(webkit_uri_request_get_uri(request));
    auto navigation = WebViewNavigationType(webkit_navigation_action_get_navigation_type(action));
    bool redirect = webkit_navigation_action_is_redirect(action);
    bool mainFrame = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION;
    if (mainFrame && !redirect && state->ownNavigation
        && navigation == WebViewNavigationType::Other) {
        state->ownNavigation = false;
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    foundation::URLRequest asked(url);
    if (auto const* method = webkit_uri_request_get_http_method(request))
        asked.setHTTPMethod(method);
    // A page opening a window (a link with a target, window.open) opens it here when the
    // delegate lets it: there is one view.
    bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    auto held = std::make_shared<Decision>(decision);
    // The engine waits on the delegate now, which answers on the next pass: nothing of the
    // engine's is awaited meanwhile.
    state->loadMark.reset();
    state->inputMark.reset();
    post(state, [held, asked, navigation, newWindow](WebKitPage::State& page) {
        page.client->pageWantsNavigation(asked, navigation,
            [held, newWindow, url = asked.URL(), weak = WeakState(page.shared())](bool allow) {
                auto open = weak.lock();
                if (allow && open && !open->closed && !open->loadMark)
                    open->loadMark.emplace();
                if (!newWindow) {
                    held->answer(allow);
                    return;
                }
                held->answer(false);
                if (allow && open && !open->closed) {
                    open->ownNavigation = true;
                    webkit_web_view_load_uri(open->view, url.c_str());
                }
            });
    });
    return TRUE;
}

void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto state = strong(data);
    if (!state || state->closed)
        return;
    if (event == WEBKIT_LOAD_STARTED) {
        state->loadFailed = false;
        state->tlsFailed = false;
        if (!state->loadMark)
            state->loadMark.emplace();
        post(state, [url = currentURL(*state)](WebKitPage::State& page) {
            page.client->pageDidStartLoad(url);
        });
    } else if (event == WEBKIT_LOAD_FINISHED) {
        if (!state->loadFailed) {
            std::string mime;
            std::string encoding;
            if (auto* resource = webkit_web_view_get_main_resource(state->view)) {
                if (auto* response = webkit_web_resource_get_response(resource))
                    mime = text(webkit_uri_response_get_mime_type(response));
            }
            post(state, [url = currentURL(*state), mime](WebKitPage::State& page) {
                page.client->pageDidFinishLoad(url, {}, mime, {});
            });
        }
        // The engine's part is done; what is posted runs on the next pass. A fresh picture
        // of the page is taken at once (and waited for the same way).
        state->loadMark.reset();
        takePicture(state);
    }
}

gboolean loadFailed(
    WebKitWebView*, WebKitLoadEvent, gchar* failingURL, GError* error, gpointer data) {
    auto state = strong(data);
    if (!state || state->closed)
        return TRUE;
    state->loadFailed = true;
    auto failure = mapError(error, text(failingURL), state->tlsFailed);
    state->loadMark.reset();
    post(state, [failure](WebKitPage::State& page) { page.client->pageDidFailLoad(failure); });
    // No error page of the engine's own: the delegate shows what it wants.
    return TRUE;
}

gboolean loadFailedWithTLSErrors(
    WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags, gpointer data) {
    if (auto state = strong(data))
        state->tlsFailed = true;
    return FALSE;
}

void freeWeak(gpointer data, GClosure*) {
    delete static_cast<WeakState*>(data);
}

void connect(StatePtr const& state, char const* signal, GCallback handler) {
    g_signal_connect_data(
        state->view, signal, handler, new WeakState(state), freeWeak, GConnectFlags(0));
}

WebKitWebContext* webContext() {
    // One context for the process, kept in memory: no cookies or caches on disk.
    static WebKitWebContext* shared = webkit_web_context_new_ephemeral();
    return shared;
}

int pixels(float points) {
    return std::max(1, int(points + 0.5f));
}

}

bool WebKitPage::start() {
    KeepGLContext keep;
    static std::optional<bool> started;
    if (started)
        return *started;
    char const* display = std::getenv("DISPLAY");
    char const* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland)) {
        base::logLine("WebView: no display (DISPLAY is not set), so web pages are kept as "
                      "documents only: nothing is drawn, no script runs and no link is followed");
        started = false;
        return false;
    }
    // The engine's DMA-BUF renderer opens EGL in this process on the X display, which leaves
    // the program's own EGL context (the screen's, off-screen) unable to be made current
    // again; the shared-memory renderer draws the same pages without touching EGL here.
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    if (std::string reason; !webkit::load(&reason)) {
        base::logLine("WebView: the browser engine cannot be loaded (" + reason
            + "), so web pages are kept as documents only: nothing is drawn and no script runs");
        started = false;
        return false;
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        base::logLine(std::string("WebView: GTK cannot open the display \"")
            + (display ? display : wayland)
            + "\", so web pages are kept as documents only: nothing is drawn and no script "
              "runs");
        started = false;
        return false;
    }
    foundation::RunLoop::main().addPoller(pollGLib);
    started = true;
    return true;
}

std::unique_ptr<WebKitPage> WebKitPage::create(graphics::Size size, WebKitPageClient& client) {
    KeepGLContext keep;
    if (!start())
        return nullptr;
    auto state = std::make_shared<State>();
    state->self = state;
    state->client = &client;
    state->size = size;
    state->cancellable = g_cancellable_new();

    auto* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    // Software drawing: pictures come the same way under Xvfb as on any display.
    webkit_settings_set_hardware_acceleration_policy(
        settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    state->view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", webContext(), "settings", settings, nullptr));
    g_object_unref(settings);
    g_object_ref_sink(state->view);

    state->window = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(state->window), pixels(size.width), pixels(size.height));
    gtk_widget_set_size_request(GTK_WIDGET(state->view), pixels(size.width), pixels(size.height));
    gtk_container_add(GTK_CONTAINER(state->window), GTK_WIDGET(state->view));
    gtk_widget_show_all(state->window);

    connect(state, "decide-policy", G_CALLBACK(decidePolicy));
    connect(state, "load-changed", G_CALLBACK(loadChanged));
    connect(state, "load-failed", G_CALLBACK(loadFailed));
    connect(state, "load-failed-with-tls-errors", G_CALLBACK(loadFailedWithTLSErrors));
    livePages().push_back(state);
    return std::unique_ptr<WebKitPage>(new WebKitPage(std::move(state)));
}

WebKitPage::WebKitPage(std::shared_ptr<State> state)
    : state_(std::move(state)) {
}

WebKitPage::~WebKitPage() {
    KeepGLContext keep;
    auto& state = *state_;
    state.closed = true;
    state.loadMark.reset();
    state.pictureMark.reset();
    state.inputMark.reset();
    g_cancellable_cancel(state.cancellable);
    webkit_web_view_stop_loading(state.view);
    gtk_widget_destroy(state.window);
    g_object_unref(state.view);
    g_object_unref(state.cancellable);
}

void WebKitPage::loadRequest(foundation::URLRequest const& request) {
    KeepGLContext keep;
    auto& state = *state_;
    state.ownNavigation = true;
    if (!state.loadMark)
        state.loadMark.emplace();
    auto* uriRequest = webkit_uri_request_new(request.URL().c_str());
    if (auto* headers = webkit_uri_request_get_http_headers(uriRequest)) {
        for (auto const& [name, value] : request.allHTTPHeaderFields())
            soup_message_headers_replace(headers, name.c_str(), value.c_str());
    }
    webkit_web_view_load_request(state.view, uriRequest);
    g_object_unref(uriRequest);
}

void WebKitPage::loadData(base::Bytes const& data, std::string const& mimeType,
    std::string const& encoding, std::string const& baseURL) {
    KeepGLContext keep;
    auto& state = *state_;
    state.ownNavigation = true;
    if (!state.loadMark)
        state.loadMark.emplace();
    auto* bytes = g_bytes_new(data.data(), data.size());
    webkit_web_view_load_bytes(state.view, bytes, mimeType.empty() ? "text/html" : mimeType.c_str(),
        encoding.empty() ? nullptr : encoding.c_str(), baseURL.empty() ? nullptr : baseURL.c_str());
    g_bytes_unref(bytes);
}

void WebKitPage::stopLoading() {
    webkit_web_view_stop_loading(state_->view);
}

void WebKitPage::reload() {
    webkit_web_view_reload(state_->view);
}

bool WebKitPage::canGoBack() const {
    return webkit_web_view_can_go_back(state_->view);
}

bool WebKitPage::canGoForward() const {
    return webkit_web_view_can_go_forward(state_->view);
}

void WebKitPage::goBack() {
    webkit_web_view_go_back(state_->view);
}

void WebKitPage::goForward() {
    webkit_web_view_go_forward(state_->view);
}

namespace {

struct ScriptAnswer {
    bool done {false};
    std::string text;
};

void scriptAnswered(GObject* object, GAsyncResult* result, gpointer data) {
    auto answer = std::shared_ptr<ScriptAnswer>(*static_cast<std::shared_ptr<ScriptAnswer>*>(data));
    delete static_cast<std::shared_ptr<ScriptAnswer>*>(data);
    GError* error = nullptr;
    JSCValue* value
        = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, &error);
    if (error)
        g_error_free(error);
    if (value) {
        if (jsc_value_is_string(value) || jsc_value_is_number(value)
            || jsc_value_is_boolean(value)) {
            char* chars = jsc_value_to_string(value);
            answer->text = text(chars);
            g_free(chars);
        }
        g_object_unref(value);
    }
    answer->done = true;
}

}

std::string WebKitPage::evaluateScript(std::string const& script) {
    KeepGLContext keep;
    auto answer = std::make_shared<ScriptAnswer>();
    webkit_web_view_evaluate_javascript(state_->view, script.data(), gssize(script.size()), nullptr,
        nullptr, nullptr, scriptAnswered, new std::shared_ptr<ScriptAnswer>(answer));
    // Synchronous for the callers: GLib's context turns here until the answer comes. What it
    // runs meanwhile only posts to the run loop, so no delegate is called from in here.
    auto deadline = g_get_monotonic_time() + gint64(scriptTimeout * G_USEC_PER_SEC);
    while (!answer->done && g_get_monotonic_time() < deadline) {
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(200);
    }
    if (!answer->done) {
        base::logLine("WebView: a script did not answer within the time allowed; it answers \"\"");
        return {};
    }
    return answer->text;
}

void WebKitPage::setSize(graphics::Size size) {
    KeepGLContext keep;
    auto& state = *state_;
    if (pixels(size.width) == pixels(state.size.width)
        && pixels(size.height) == pixels(state.size.height))
        return;
    state.size = size;
    int width = pixels(size.width);
    int height = pixels(size.height);
    // An off-screen window only grows by a resize: it is given its new size outright, so a
    // smaller one takes effect too.
    gtk_window_set_default_size(GTK_WINDOW(state.window), width, height);
    gtk_widget_set_size_request(GTK_WIDGET(state.view), width, height);
    gtk_window_resize(GTK_WINDOW(state.window), width, height);
    GtkAllocation allocation {0, 0, width, height};
    gtk_widget_size_allocate(state.window, &allocation);
    state.pictureWanted = true;
}

void WebKitPage::setShown(bool shown) {
    if (shown)
        state_->lastShown = g_get_monotonic_time();
    else
        state_->lastShown = 0;
}

bool WebKitPage::drawPicture(cairo_t* context, graphics::Rect rect) const {
    auto* picture = state_->picture;
    if (!picture)
        return false;
    int width = cairo_image_surface_get_width(picture);
    int height = cairo_image_surface_get_height(picture);
    if (width <= 0 || height <= 0)
        return false;
    cairo_save(context);
    cairo_rectangle(context, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_clip(context);
    cairo_translate(context, rect.origin.x, rect.origin.y);
    cairo_scale(context, rect.size.width / width, rect.size.height / height);
    cairo_set_source_surface(context, picture, 0, 0);
    cairo_paint(context);
    cairo_restore(context);
    return true;
}

void WebKitPage::refreshPicture() {
    state_->pictureWanted = true;
}

std::uint64_t WebKitPage::pictureCount() const {
    return state_->pictures;
}

void WebKitPage::sendPointer(Pointer pointer, graphics::Point point) {
    KeepGLContext keep;
    auto* widget = GTK_WIDGET(state_->view);
    auto* window = gtk_widget_get_window(widget);
    if (!window)
        return;
    auto* device
        = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
    GdkEventType type = pointer == Pointer::Down ? GDK_BUTTON_PRESS
        : pointer == Pointer::Up                 ? GDK_BUTTON_RELEASE
                                                 : GDK_MOTION_NOTIFY;
    auto* event = gdk_event_new(type);
    if (type == GDK_MOTION_NOTIFY) {
        auto& motion = event->motion;
        motion.window = GDK_WINDOW(g_object_ref(window));
        motion.send_event = TRUE;
        motion.time = GDK_CURRENT_TIME;
        motion.x = motion.x_root = point.x;
        motion.y = motion.y_root = point.y;
        motion.state = GDK_BUTTON1_MASK;
    } else {
        auto& button = event->button;
        button.window = GDK_WINDOW(g_object_ref(window));
        button.send_event = TRUE;
        button.time = GDK_CURRENT_TIME;
        button.x = button.x_root = point.x;
        button.y = button.y_root = point.y;
        button.button = 1;
        button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
    }
    gdk_event_set_device(event, device);
    gtk_widget_event(widget, event);
    gdk_event_free(event);
    if (pointer == Pointer::Up) {
        state_->inputMark.emplace();
        state_->inputSentAt = g_get_monotonic_time();
    }
}

}
