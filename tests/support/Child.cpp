#include <support/Child.hpp>

#include <sys/wait.h>
#include <unistd.h>

namespace test {

int inChild(std::function<int()> const& body) {
    pid_t child = fork();
    if (child == 0) {
        alarm(30);
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

}
