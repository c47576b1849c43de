#pragma once

#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace test {

// Sends size bytes on socket under the credentials of process pid (with this process's user and
// group): only a process with the system's administration capability (as root has) may name
// another process in them. Whether they were sent.
inline bool sendAsProcess(int socket, void const* bytes, std::size_t size, pid_t pid) {
    iovec part {const_cast<void*>(bytes), size};
    alignas(cmsghdr) char credentials[CMSG_SPACE(sizeof(ucred))] = {};
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = credentials;
    message.msg_controllen = sizeof credentials;
    cmsghdr* item = CMSG_FIRSTHDR(&message);
    item->cmsg_level = SOL_SOCKET;
    item->cmsg_type = SCM_CREDENTIALS;
    item->cmsg_len = CMSG_LEN(sizeof(ucred));
    ucred const said {pid, ::getuid(), ::getgid()};
    std::memcpy(CMSG_DATA(item), &said, sizeof said);
    return ::sendmsg(socket, &message, MSG_NOSIGNAL) == ssize_t(size);
}

}
