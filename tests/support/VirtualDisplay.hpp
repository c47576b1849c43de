#pragma once

#include <support/TempDir.hpp>

#include <string>
#include <sys/types.h>

namespace test {

// An X server of its own for a test: Xvfb on the first free display number, with one screen
// of the given size, stopped when the object goes. name() is empty (and why() tells) when it
// could not be started. It admits only the clients that show its cookie, a random one kept in
// an authority file in a folder of the object's own (that only this user may read): another
// user's program, which may connect to any local server's socket, cannot read its screen or
// move its pointer. A client is given DISPLAY and XAUTHORITY (environment(), or
// useInThisProcess() for this process and what it starts).
class VirtualDisplay {
public:
    explicit VirtualDisplay(int width = 1280, int height = 1024);
    ~VirtualDisplay();
    VirtualDisplay(VirtualDisplay const&) = delete;
    VirtualDisplay& operator=(VirtualDisplay const&) = delete;

    // ":N", for DISPLAY.
    std::string const& name() const { return name_; }
    std::string const& why() const { return why_; }
    // The authority file that holds the server's cookie, for XAUTHORITY.
    std::string authority() const { return (folder_ / "authority").string(); }
    // "DISPLAY=:N XAUTHORITY='<file>'", for the env command of a shell's command line.
    std::string environment() const;
    // Sets DISPLAY and XAUTHORITY to this server's (and unsets WAYLAND_DISPLAY) for the rest of
    // the process, and so for the programs it starts.
    void useInThisProcess() const;

private:
    TempDir folder_;
    pid_t server_ {-1};
    std::string name_;
    std::string why_;
};

// Sets an environment variable for a scope, putting the old value back (or unsetting it)
// after; a null value unsets it for the scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(char const* name, char const* value);
    ~ScopedEnvironment();
    ScopedEnvironment(ScopedEnvironment const&) = delete;
    ScopedEnvironment& operator=(ScopedEnvironment const&) = delete;

private:
    std::string name_;
    bool had_ {false};
    std::string old_;
};

}
