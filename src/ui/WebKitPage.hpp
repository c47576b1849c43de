#pragma once

#include <base/Value.hpp>
#include <foundation/URLError.hpp>
#include <foundation/URLRequest.hpp>
#include <graphics/Geometry.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

typedef struct _cairo cairo_t;

namespace ui {

enum class WebViewNavigationType;

// What a page tells the web view that shows it. Every call comes from the main run loop,
// never from inside a call into the page.
class WebKitPageClient {
public:
    virtual ~WebKitPageClient() = default;

    // The page is about to navigate (a link, a script, a redirect, back or forward): decide
    // must be called with the answer, at once or later; a decision never made refuses.
    virtual void pageWantsNavigation(foundation::URLRequest const& request,
        WebViewNavigationType type, std::function<void(bool)> decide)
        = 0;
    virtual void pageDidStartLoad(std::string const& url) = 0;
    virtual void pageDidFinishLoad(
        std::string const& url, std::string content, std::string mimeType, std::string encoding)
        = 0;
    virtual void pageDidFailLoad(foundation::URLError const& error) = 0;
    // A new picture of the page is ready.
    virtual void pagePictureChanged() = 0;
};

// A page of WebKitGTK behind a web view: a WebKitWebView in a GtkOffscreenWindow of the
// view's size, never shown on screen. Its pictures are snapshots the page takes on request
// (after each load, and every pictureInterval while the view is shown), kept for the view to
// draw. Touches come in as mouse events at the view's points. Main thread only.
//
// The engine needs a display: GTK opens the X server in DISPLAY (Xvfb will do). It starts a
// web process of its own on the first page (about a second), which keeps running until the
// program ends. Running as root it needs nothing more (no sandbox complaint under Xvfb); its
// DMA-BUF renderer is turned off (WEBKIT_DISABLE_DMABUF_RENDERER), since it takes EGL over in
// this process and the screen's off-screen context could not be made current again. GLib's
// main context is turned from the main run loop (a poller) and, for a script's answer, inside
// evaluateScript until the answer comes or scriptTimeout passes.
class WebKitPage {
public:
    static constexpr double scriptTimeout = 2.0;
    static constexpr double pictureInterval = 0.1;

    // Starts GTK for the process on first use; false (with one line in the log saying why)
    // when there is no display to start it on. Later calls answer the first one's result.
    static bool start();

    // Null when the engine cannot start.
    static std::unique_ptr<WebKitPage> create(graphics::Size size, WebKitPageClient& client);
    ~WebKitPage();
    WebKitPage(WebKitPage const&) = delete;
    WebKitPage& operator=(WebKitPage const&) = delete;

    // A navigation the web view has already let through: the client is not asked again.
    void loadRequest(foundation::URLRequest const& request);
    void loadData(base::Bytes const& data, std::string const& mimeType, std::string const& encoding,
        std::string const& baseURL);
    void stopLoading();
    void reload();
    bool canGoBack() const;
    bool canGoForward() const;
    void goBack();
    void goForward();

    // The script's value as text (strings as they are, numbers and booleans written out,
    // anything else ""), or "" when it fails or does not answer within scriptTimeout.
    std::string evaluateScript(std::string const& script);

    void setSize(graphics::Size size);
    // Pictures are taken while the view is shown.
    void setShown(bool shown);
    // Paints the latest picture over rect of context; false when there is none yet.
    bool drawPicture(cairo_t* context, graphics::Rect rect) const;
    // Takes a picture now (it comes through pagePictureChanged).
    void refreshPicture();
    std::uint64_t pictureCount() const;

    // A finger as the mouse's first button, at a point of the view.
    enum class Pointer { Down, Move, Up };
    void sendPointer(Pointer pointer, graphics::Point point);

    struct State;

private:
    explicit WebKitPage(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
};

}
