#pragma once

#include <string>

namespace test {

// Gives the process an X server of its own (Xvfb) for the web view's browser engine and turns
// the engine on for web views made afterwards. GTK stays connected to that server until the
// process ends, so the server is started once and lives as long as the process. Answers ""
// when the engine is ready, else why not; noXvfb() tells whether the reason is that there is
// no Xvfb program at all (the one case a test may skip for).
std::string startWebEngine();
bool noXvfb();

}
