/*
 * Starts one X server for the process, then the browser engine on it. A static holder keeps the
 * server, so later calls of startWebEngine() reuse it, and one that failed to start is not tried
 * again. A missing Xvfb program leaves the holder empty.
 */
#include <support/VirtualDisplay.hpp>
#include <support/WebEngineDisplay.hpp>
#include <ui/WebView.hpp>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

namespace test {

namespace {

std::unique_ptr<VirtualDisplay>& display() {
    // Destroyed at exit, after every test: the server goes with the process.
    static std::unique_ptr<VirtualDisplay> server;
    return server;
}

}

bool noXvfb() {
    char const* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // With an error code to fill, a folder that cannot be read counts as a miss instead of
        // throwing.
        std::error_code error;
        if (!folder.empty() && std::filesystem::exists(folder + "/Xvfb", error))
            return false;
    }
    return true;
}

std::string startWebEngine() {
    auto& server = display();
    if (!server) {
        if (noXvfb())
            return "there is no Xvfb program";
        server = std::make_unique<VirtualDisplay>(1024, 768);
        // GTK takes its display from the environment, so this comes before its start.
        if (!server->name().empty())
            server->useInThisProcess();
    }
    if (server->name().empty())
        return "Xvfb did not start: " + server->why();
    ui::WebView::useBrowserEngine(true);
    if (!ui::WebKitPage::start())
        return "GTK did not start on " + server->name();
    return {};
}

}
