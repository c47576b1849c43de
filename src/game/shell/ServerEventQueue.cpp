/*
 * Keeps the installed queue in the base::Installed slot of its type, which getter and setter
 * share.
 */
#include <game/shell/ServerEventQueue.hpp>

#include <base/SharedInstance.hpp>

namespace game {

ServerEventQueue* ServerEventQueue::shared() {
    return base::Installed<ServerEventQueue>::current();
}

void ServerEventQueue::setShared(ServerEventQueue* queue) {
    base::Installed<ServerEventQueue>::install(queue);
}

}
