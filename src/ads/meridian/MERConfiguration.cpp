/*
 * Keeps one shared configuration value that callers replace, read by reference or reset, and finds
 * the client's folder.
 */
#include <ads/meridian/MERConfiguration.hpp>

#include <base/SharedValue.hpp>
#include <foundation/Paths.hpp>
#include <foundation/Sandbox.hpp>

#include <filesystem>
#include <system_error>
#include <utility>

namespace ads::meridian {

namespace {
// Set by the program at start (and by tests); the default until then.
using Stored = base::SharedValue<MERConfiguration>;
}

void MERConfiguration::setUp(MERConfiguration configuration) {
    Stored::set(std::move(configuration));
}

MERConfiguration const& MERConfiguration::current() {
    return Stored::get();
}

void MERConfiguration::reset() {
    Stored::reset();
}

std::string meridianFolderPath() {
    auto folder
        = foundation::stringByAppendingPathComponent(foundation::Sandbox::libraryPath(), "mersdk");
    // A failure to create the folder is dropped and the path is returned anyway, so a caller must
    // still handle errors when it uses the folder.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

}
