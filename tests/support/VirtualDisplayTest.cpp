// The tests' own X server admits only the clients that show its cookie: any local program may
// connect to its socket, but one without the cookie, of this user or another, is refused
// before it can read the screen or move the pointer.
#include <support/Child.hpp>
#include <support/TempDir.hpp>
#include <support/VirtualDisplay.hpp>

#include <gtest/gtest.h>

// After GoogleTest, whose names Xlib's macros (None) would take.
#include <X11/Xlib.h>

#include <cstdint>
#include <fstream>
#include <grp.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Whether Xlib opens the display with the authority file given (none: XAUTHORITY names a file
// that is not there).
bool opens(test::VirtualDisplay const& display, std::string const& authority) {
    test::ScopedEnvironment cookies("XAUTHORITY", authority.c_str());
    Display* client = XOpenDisplay(display.name().c_str());
    if (!client)
        return false;
    XCloseDisplay(client);
    return true;
}

// The first byte of the server's answer to a connection setup without any authorization, sent
// over its local socket as any program may: 0 refused, 1 admitted, 2 more asked; -1 when no
// answer came.
int answerWithoutCookie(std::string const& name) {
    int const socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return -1;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::string const path = "/tmp/.X11-unix/X" + name.substr(1);
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    int answer = -1;
    // Byte order, an unused byte, protocol 11.0, no authorization name or data, two unused bytes.
    std::uint8_t const setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::uint8_t first = 0;
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::write(socket, setup, sizeof setup) == ssize_t(sizeof setup)
        && ::read(socket, &first, 1) == 1)
        answer = first;
    ::close(socket);
    return answer;
}

}

TEST(VirtualDisplay, AdmitsOnlyTheClientsThatShowItsCookie) {
    test::VirtualDisplay display(320, 240);
    ASSERT_FALSE(display.name().empty()) << display.why();
    test::VirtualDisplay other(320, 240);
    ASSERT_FALSE(other.name().empty()) << other.why();
    test::TempDir dir;
    std::ofstream(dir / "empty");

    struct Case {
        char const* name;
        std::string authority;
        bool admitted;
    };
    Case const cases[] = {
        {"its own cookie", display.authority(), true},
        {"no authority file", (dir / "absent").string(), false},
        {"an empty authority file", (dir / "empty").string(), false},
        {"another server's cookie", other.authority(), false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(opens(display, c.authority), c.admitted) << c.name;

    EXPECT_EQ(answerWithoutCookie(display.name()), 0);
    // Another user's program, where this one may become another user (as root): refused too.
    if (geteuid() == 0) {
        EXPECT_EQ(test::inChild([&] {
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                return 100;
            return answerWithoutCookie(display.name());
        }),
            0);
    }
}
