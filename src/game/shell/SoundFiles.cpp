/*
 * Names the sandbox's data folder and joins file names to it, turning a refused join into an empty
 * string.
 */
#include <game/shell/SoundFiles.hpp>

#include <foundation/Sandbox.hpp>

namespace game {

std::string SoundFiles::dataFolderPath() {
    return foundation::Sandbox::dataFolderPath();
}

std::string SoundFiles::dataFolderFile(std::string const& name) {
    return foundation::Sandbox::safeJoin(dataFolderPath(), name).value_or(std::string());
}

}
