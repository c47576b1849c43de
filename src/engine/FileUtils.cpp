/*
 * Turns resource names into paths and loads files whole. A relative name is split into components,
 * checked and looked up through the shared StaticFileCache, while device paths go through the
 * sandbox mapping. These steps are separate: readFile opens exactly the path it is given and maps
 * nothing.
 */
#include <engine/FileUtils.hpp>
#include <engine/StaticFileCache.hpp>

#include <foundation/Paths.hpp>
#include <foundation/Sandbox.hpp>

#include <base/Log.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace engine {

namespace {

// The character after the prefix must be a slash, so "/var/mobile/x" is under "/var/mobile" but
// "/var/mobile2" is not. Equality is tested first, so a path that reaches the index is longer than
// the folder.
bool isUnder(std::string_view path, std::string_view folder) {
    return path == folder || (path.starts_with(folder) && path[folder.size()] == '/');
}

}

std::string FileUtils::fullPathFromRelativePath(std::string const& path) {
    if (path.empty() || path.starts_with('/'))
        return path;
    auto components = foundation::pathComponents(path);
    if (components.empty())
        return path;
    // Handed back unchanged, "../outside.txt" would be read beside the program's
    // working folder: a resource name never climbs out of the bundle.
    if (std::find(components.begin(), components.end(), "..") != components.end()) {
        base::logLine("FileUtils: refused " + path + ", which climbs out of the bundle");
        return {};
    }
    std::string file = components.back();
    components.pop_back();
    std::string directory = foundation::pathWithComponents(components);
    auto found = StaticFileCache::sharedCache().pathForResource(file, {}, directory);
    return found ? *found : path;
}

std::optional<std::string> FileUtils::localPath(std::string const& path) {
    if (isUnder(path, "/var/mobile") || isUnder(path, "/private/var/mobile") || isUnder(path, "~"))
        return foundation::Sandbox::devicePath(path);
    return path;
}

std::string FileUtils::dataFolderPath() {
    return foundation::Sandbox::dataFolderPath();
}

std::optional<std::vector<std::uint8_t>> FileUtils::readFile(
    std::string const& path, std::uintmax_t maxBytes) {
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    // Tested before the buffer is allocated, so an oversized file costs no memory.
    if (error || size > maxBytes)
        return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(size);
    if (!file || !file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size)))
        return std::nullopt;
    return bytes;
}

}
