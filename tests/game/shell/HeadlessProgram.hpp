#pragma once

#include <support/BuildPaths.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

namespace test {

// The built program (QUILLABY_PROGRAM) run off-screen as a player runs it, online against a game
// server ("host:port"), each run in a sandbox of its own under <build tree>/<folder>/homes/
// with its output in out.txt there, in the zone UTC and with no display.
class HeadlessProgram {
public:
    HeadlessProgram(std::string folder, std::string gameServerHost)
        : folder_(std::move(folder))
        , host_(std::move(gameServerHost)) { }

    // An empty folder for the runs and their pictures.
    void clear() const {
        std::filesystem::remove_all(out());
        std::filesystem::create_directories(out());
    }

    std::filesystem::path out() const {
        return std::filesystem::path(build_paths::buildDir()) / folder_;
    }
    std::filesystem::path home(std::string const& name) const { return out() / "homes" / name; }
    std::filesystem::path shot(std::string const& name) const { return out() / (name + ".png"); }
    std::filesystem::path preferences(std::string const& name) const {
        return home(name) / "Library" / "Preferences" / "net.quillaby.salon.plist";
    }

    // Runs the program with that sandbox; the exit status.
    int run(std::string const& name, std::string const& arguments) const {
        // Run from the test's folder, so that a picture written by default lands there.
        std::string command = "cd '" + out().string()
            + "' && env -u DISPLAY -u WAYLAND_DISPLAY TZ=UTC QUILLABY_NETWORK=online"
              " QUILLABY_GAME_SERVER_HOST="
            + host_ + " QUILLABY_HOME='" + home(name).string() + "' '"
            + std::string(build_paths::program()) + "' --headless " + arguments + " >'"
            + (home(name) / "out.txt").string() + "' 2>&1";
        int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    // What the run of that sandbox printed.
    std::string printed(std::string const& name) const {
        std::ifstream file(home(name) / "out.txt");
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

private:
    std::string folder_;
    std::string host_;
};

}
