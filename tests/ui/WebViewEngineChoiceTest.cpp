// Which web views get the browser engine: only those made by create() once the program has
// turned it on, and only where there is a display.

#include <support/LogCapture.hpp>
#include <support/ScriptedWebView.hpp>
#include <support/VirtualDisplay.hpp>
#include <ui/WebView.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

class WebViewEngineChoice : public ::testing::Test {
protected:
    ~WebViewEngineChoice() override { ui::WebView::useBrowserEngine(false); }
    // No display of any kind for this process.
    test::ScopedEnvironment noX {"DISPLAY", nullptr};
    test::ScopedEnvironment noWayland {"WAYLAND_DISPLAY", nullptr};
};

}

TEST_F(WebViewEngineChoice, WithoutADisplayViewsKeepDocumentsAndTheLogSaysWhyOnce) {
    EXPECT_FALSE(ui::WebView::usesBrowserEngine());
    test::LogCapture log;
    ui::WebView::useBrowserEngine(true);
    auto first = ui::WebView::create(graphics::makeRect(0, 0, 100, 100));
    auto second = ui::WebView::create(graphics::makeRect(0, 0, 100, 100));
    EXPECT_FALSE(first->hasBrowserEngine());
    EXPECT_FALSE(second->hasBrowserEngine());
    auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                  [](std::string const& line) {
                      return line.find("WebView: no display") != std::string::npos;
                  }),
        1)
        << ::testing::PrintToString(lines);
    // They still work as document views: a script answers nothing.
    EXPECT_EQ(first->stringByEvaluatingJavaScriptFromString("1 + 1"), "");
}

TEST_F(WebViewEngineChoice, OffByDefaultAndNeverForTheViewsOfAnInstalledFactory) {
    test::LogCapture log;
    auto plain = ui::WebView::create();
    EXPECT_FALSE(plain->hasBrowserEngine());
    EXPECT_TRUE(log.lines().empty());

    ui::WebView::useBrowserEngine(true);
    ui::WebView::setFactory(
        [](graphics::Rect frame) { return test::ScriptedWebView::create(frame); });
    auto scripted = ui::WebView::create();
    EXPECT_FALSE(scripted->hasBrowserEngine());
    EXPECT_NE(dynamic_cast<test::ScriptedWebView*>(scripted.get()), nullptr);
}
