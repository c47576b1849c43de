/*
 * Sets up and tears down what the check-in client's tests share. The constructor writes an
 * Info.plist to disk, makes that directory the main bundle, opens the event route and then
 * configures the client. Tests move the manual clock through advance(), wait for requests through
 * the run loop, and read the recorded requests back as a sorted list of event types.
 */
#include "HowdyTestSupport.hpp"

#include <foundation/Bundle.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Strings.hpp>
#include <ui/Animator.hpp>
#include <ui/Application.hpp>
#include <ui/Device.hpp>
#include <ui/Image.hpp>
#include <ui/Screen.hpp>

#include <algorithm>
#include <fstream>

namespace test {

namespace {

// The first URL type has no CFBundleURLSchemes, so a search for the scheme has to go past it to
// the second entry.
char const* const infoPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>CFBundleName</key>
	<string>Quillaby</string>
	<key>CFBundleIconFile</key>
	<string>Icon.png</string>
	<key>CFBundleURLTypes</key>
	<array>
		<dict>
			<key>CFBundleURLName</key>
			<string>no scheme here</string>
		</dict>
		<dict>
			<key>CFBundleURLSchemes</key>
			<array>
				<string>quillaby</string>
				<string>other</string>
			</array>
		</dict>
	</array>
</dict>
</plist>
)";

}

HowdyTest::HowdyTest() {
    // The temporary stream closes at the end of this statement, so the plist is complete on disk
    // before the bundle path is set.
    std::ofstream(bundle / "Info.plist") << infoPlist;
    foundation::Bundle::setMainBundlePath(bundle.path().string());
    service.route("GET", "/mobile/track_sdk_event", HttpResponse::text("ok"));
    ads::howdy::HowdyConfiguration::setUp({service.baseURL(), "store.example", "install-42"});
    window = ui::Window::create({0, 0, 480, 320});
    window->makeKeyAndVisible();
}

HowdyTest::~HowdyTest() {
    // The window goes before the run loop is reset, and the bundle path is cleared while the
    // temporary directory still exists.
    window = nullptr;
    foundation::RunLoop::main().reset();
    foundation::Bundle::setMainBundlePath({});
}

void HowdyTest::installCompanion(bool installed) {
    ui::Application::sharedApplication().setCanOpenScheme("howdy", installed);
}

void HowdyTest::advance(double seconds) {
    // In steps, so that an animation started when another ends runs in the same span.
    for (double left = seconds; left > 1e-9; left -= 0.05) {
        // A span of 0.12 is walked as 0.05, 0.05 and 0.02; the 1e-9 bound above keeps a rounding
        // remainder from adding another step.
        clock->advance(std::min(left, 0.05));
        foundation::RunLoop::main().runUntil([] { return false; }, 0.001);
    }
}

bool HowdyTest::waitForEvents(std::size_t count) {
    return foundation::RunLoop::main().runUntil(
        [&] { return service.requestCount() >= count; }, 10);
}

std::vector<std::string> HowdyTest::events(std::size_t count) {
    EXPECT_TRUE(waitForEvents(count));
    std::vector<std::string> types;
    for (auto const& request : service.requests()) {
        auto query = request.query;
        auto at = query.find("type=");
        auto end = query.find('&', at);
        // For "a=1&type=start&b=2", at is 4 and end is 14, so 5 characters are taken from 9. With
        // "type" last, end is npos and substr stops at the end of the query. A value that can't be
        // decoded becomes "".
        types.push_back(
            foundation::replacingPercentEscapes(query.substr(at + 5, end - at - 5)).value_or(""));
    }
    std::sort(types.begin(), types.end());
    return types;
}

ads::howdy::HZExplainScreenView* HowdyTest::explainScreen() const {
    for (auto const& view : window->subviews()) {
        if (view->tag() == ads::howdy::HZExplainScreenView::Tag)
            return dynamic_cast<ads::howdy::HZExplainScreenView*>(view.get());
    }
    return nullptr;
}

std::vector<std::string> const& HowdyTest::opened() {
    return ui::Application::sharedApplication().openedExternalURLs();
}

}
