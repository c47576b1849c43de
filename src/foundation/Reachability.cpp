/*
 * Tells whether a host or address can be reached, and reports changes to a callback. Flags come
 * from the interface list and the routing table, without sending anything to the target itself,
 * unless forced flags stand in for them. startNotifier hands a shared Watch to one monitor thread,
 * which recomputes the flags on each wake and posts differences back to the run loop that started
 * the notifier. Starting and stopping a notifier belong on that run loop's thread, because the
 * callback and owner in the Watch are not locked.
 */
#include <foundation/Reachability.hpp>

#include <foundation/RunLoop.hpp>

#include <base/SharedValue.hpp>
#include <base/Verify.hpp>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace foundation {

namespace {

using namespace ReachabilityFlags;

// The override shared by every Reachability object. forced set with flags empty is a state of its
// own, meaning flags forced to be unknown; both fields are read and written under mutex.
struct Forcing {
    std::mutex mutex;
    bool forced {false};
    std::optional<std::uint32_t> flags;
};

Forcing& forcing() {
    static Forcing shared;
    return shared;
}

// Room for either address family; length is the size of the one stored, as connect needs it.
struct Address {
    sockaddr_storage storage {};
    socklen_t length {0};
    int family() const { return storage.ss_family; }
};

std::optional<Address> numericAddress(std::string const& text) {
    Address address;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address.storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
    if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        address.length = sizeof(sockaddr_in);
        return address;
    }
    if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        address.length = sizeof(sockaddr_in6);
        return address;
    }
    return std::nullopt;
}

// May block on a name lookup. A failed lookup gives an empty list, which realFlags turns into
// flags of 0, not into unknown.
std::vector<Address> resolve(std::string const& host) {
    std::vector<Address> addresses;
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps getaddrinfo from listing the same address once for each type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
        return addresses;
    for (addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6)
            continue;
        Address address;
        std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
        address.length = entry->ai_addrlen;
        addresses.push_back(address);
    }
    freeaddrinfo(found);
    return addresses;
}

// The address bytes of an IPv4 or IPv6 socket address.
std::pair<unsigned char const*, std::size_t> bytesOf(sockaddr const* address) {
    // Any family but AF_INET is read as IPv6, so callers must filter others out first. The pointer
    // returned points into the address passed in.
    if (address->sa_family == AF_INET)
        return {reinterpret_cast<unsigned char const*>(
                    &reinterpret_cast<sockaddr_in const*>(address)->sin_addr),
            4};
    return {reinterpret_cast<unsigned char const*>(
                &reinterpret_cast<sockaddr_in6 const*>(address)->sin6_addr),
        16};
}

bool isLoopback(Address const& address) {
    auto [bytes, size] = bytesOf(reinterpret_cast<sockaddr const*>(&address.storage));
    if (size == 4)
        return bytes[0] == 127;
    static unsigned char const loopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return std::memcmp(bytes, loopback6, 16) == 0;
}

bool isAny(Address const& address) {
    auto [bytes, size] = bytesOf(reinterpret_cast<sockaddr const*>(&address.storage));
    return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
}

// Whether the routing table has a way to address: connecting a datagram socket
// picks a route and sends nothing.
bool routeExists(Address address) {
    // The address was passed by value, so setting the port here leaves the caller's copy alone.
    if (address.family() == AF_INET)
        reinterpret_cast<sockaddr_in*>(&address.storage)->sin_port = htons(9);
    else
        reinterpret_cast<sockaddr_in6*>(&address.storage)->sin6_port = htons(9);
    int fd = ::socket(address.family(), SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool connected
        = ::connect(fd, reinterpret_cast<sockaddr*>(&address.storage), address.length) == 0;
    ::close(fd);
    return connected;
}

// Goes from the most specific answer to the least: loopback, the unspecified address, an address
// of this machine, a directly attached network, and last any route at all. Only the routed cases
// lack IsDirect.
std::uint32_t flagsFor(Address const& address, ifaddrs const* interfaces) {
    if (isLoopback(address))
        return Reachable | IsLocalAddress | IsDirect;
    if (isAny(address)) {
        // The network at large: is there a way out of the machine?
        auto outside
            = numericAddress(address.family() == AF_INET ? "8.8.8.8" : "2001:4860:4860::8888");
        return outside && routeExists(*outside) ? Reachable : 0;
    }
    auto [target, size] = bytesOf(reinterpret_cast<sockaddr const*>(&address.storage));
    for (auto const* entry = interfaces; entry; entry = entry->ifa_next) {
        // An interface may have no address, and the list also holds entries of other families,
        // whose bytes bytesOf would misread.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != address.family())
            continue;
        if (!(entry->ifa_flags & IFF_UP) || !(entry->ifa_flags & IFF_RUNNING))
            continue;
        auto [local, localSize] = bytesOf(entry->ifa_addr);
        // A full match means the target is one of this machine's own addresses, so it counts as
        // local whatever the netmask.
        if (std::memcmp(local, target, size) == 0)
            return Reachable | IsLocalAddress | IsDirect;
        if (!entry->ifa_netmask || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        auto [mask, maskSize] = bytesOf(entry->ifa_netmask);
        bool sameNetwork = true;
        for (std::size_t i = 0; i < size && sameNetwork; ++i)
            sameNetwork = (local[i] & mask[i]) == (target[i] & mask[i]);
        if (sameNetwork)
            return Reachable | IsDirect;
    }
    return routeExists(address) ? Reachable : 0;
}

}

// nullopt means the flags could not be found out, because an address does not parse or the
// interfaces cannot be listed. A value of 0 means they were found and nothing is reachable.
std::optional<std::uint32_t> Reachability::realFlags(std::string const& target, bool isHostName) {
    std::vector<Address> addresses;
    if (isHostName) {
        addresses = resolve(target);
    } else if (auto address = numericAddress(target)) {
        addresses.push_back(*address);
    } else {
        return std::nullopt;
    }
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return std::nullopt;
    std::uint32_t flags = 0;
    for (auto const& address : addresses) {
        // The first reachable address decides. If none is, the 0 from the last one tried stands.
        flags = flagsFor(address, interfaces);
        if (flags & Reachable)
            break;
    }
    freeifaddrs(interfaces);
    return flags;
}

// A started notifier: what the monitor thread needs to watch a target and to
// reach the run loop that hears of changes. owner, callback and active belong to
// that run loop's thread; evaluated and last to the monitor thread.
struct Reachability::Watch {
    std::string target;
    bool isHostName {false};
    // Queues work on the run loop of the thread that called startNotifier.
    std::function<void(std::function<void()>)> post;
    // Atomic because stopNotifier clears it while the monitor thread may be reading it.
    std::atomic<bool> active {true};
    // Holds no reference, so a running notifier does not keep its owner alive. stopNotifier, which
    // the destructor also calls, sets it to null.
    Reachability* owner {nullptr};
    Callback callback;
    // Tells a first result from a later one, since last may be empty even after an evaluation.
    bool evaluated {false};
    std::optional<std::uint32_t> last;
};

namespace {

// The thread that watches the network for every started notifier: it wakes on
// kernel news of links, addresses and routes, on forcing, and every few seconds
// in case names resolve differently, and reports flags that changed.
class Monitor {
public:
    // Built on first use, which also starts the thread.
    static Monitor& shared() {
        static Monitor monitor;
        return monitor;
    }

    // The list shares ownership of the watch, so one that is stopped stays valid until a later
    // check drops it.
    void add(std::shared_ptr<Reachability::Watch> watch) {
        {
            std::lock_guard lock(mutex_);
            watches_.push_back(std::move(watch));
        }
        wake();
    }

    // Callable from any thread. Writes add to the eventfd's counter, so several wakes before the
    // thread reads become one check.
    void wake() {
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
    }

    ~Monitor() {
        // The flag must be set before the wake, or the thread could poll again without seeing it.
        // The descriptors are closed only after the join, as the thread uses them until then.
        stopping_ = true;
        wake();
        thread_.join();
        ::close(wake_);
        if (netlink_ >= 0)
            ::close(netlink_);
    }

private:
    Monitor() {
        // Made first, so that it outlives this thread when statics are destroyed.
        forcing();
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        VERIFY(wake_ >= 0);
        // Failure here is not fatal: netlink_ stays -1 and changes are found by the regular
        // timeout alone.
        netlink_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
        if (netlink_ >= 0) {
            sockaddr_nl address {};
            address.nl_family = AF_NETLINK;
            address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR
                | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
            if (::bind(netlink_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::close(netlink_);
                netlink_ = -1;
            }
        }
        // Started last, because run uses both descriptors at once.
        thread_ = std::thread([this] { run(); });
    }

    void run() {
        while (!stopping_) {
            // Without a netlink socket only the first entry is polled. The timeout of 5000 ms
            // leads to a check even when nothing has happened.
            pollfd fds[2] = {{wake_, POLLIN, 0}, {netlink_, POLLIN, 0}};
            ::poll(fds, netlink_ >= 0 ? 2 : 1, 5000);
            char buffer[8192];
            // One read resets the eventfd's counter to zero and the next fails at once, since the
            // descriptor does not block.
            while (::read(wake_, buffer, 8) > 0) { }
            // The messages are thrown away unread. Their arrival is enough, since check recomputes
            // every target, and leaving them queued would make poll return immediately each time.
            while (netlink_ >= 0 && ::recv(netlink_, buffer, sizeof buffer, 0) > 0) { }
            if (stopping_)
                return;
            check();
        }
    }

    void check() {
        std::vector<std::shared_ptr<Reachability::Watch>> watches;
        {
            std::lock_guard lock(mutex_);
            // Stopped watches are removed here and not in stopNotifier, which therefore never
            // needs this mutex.
            std::erase_if(watches_, [](auto const& watch) { return !watch->active; });
            // Works on a copy so that slow name lookups run without the lock and add does not wait
            // for them.
            watches = watches_;
        }
        // The outer optional says whether flags are forced, the inner one whether the forced flags
        // are known. One snapshot serves all watches in this pass.
        std::optional<std::optional<std::uint32_t>> forced;
        {
            std::lock_guard lock(forcing().mutex);
            if (forcing().forced)
                forced = forcing().flags;
        }
        for (auto const& watch : watches) {
            auto flags
                = forced ? *forced : Reachability::realFlags(watch->target, watch->isHostName);
            // A host name reports its first result whatever it is, because startNotifier does no
            // lookup. An address arrives already evaluated, so it reports only when its flags
            // differ from the starting ones.
            bool report = watch->evaluated ? flags != watch->last : watch->isHostName;
            watch->evaluated = true;
            watch->last = flags;
            if (!report)
                continue;
            // Runs later on the run loop's thread. Capturing the shared pointer keeps the watch
            // alive until then, even if it has left the list.
            watch->post([watch] {
                // The notifier may have been stopped between posting and running, so everything is
                // tested again here.
                if (!watch->active || !watch->owner || !watch->callback)
                    return;
                // Keeps the object alive if the callback drops the last other reference to it.
                base::Ref<Reachability> keep(watch->owner);
                // Called through a copy, because the callback may itself call stopNotifier or
                // startNotifier, which would destroy the function while it runs.
                auto callback = watch->callback;
                callback(*keep);
            });
        }
    }

    // Guards watches_ only. The flags last seen are touched by the monitor thread alone once a
    // watch is added.
    std::mutex mutex_;
    std::vector<std::shared_ptr<Reachability::Watch>> watches_;
    std::atomic<bool> stopping_ {false};
    int wake_ {-1};
    int netlink_ {-1};
    std::thread thread_;
};

}

base::Ref<Reachability> Reachability::reachabilityWithHostName(std::string hostName) {
    if (hostName.empty())
        return nullptr;
    // A numeric literal is treated as an address, which spares it lookups and the report of a
    // first result.
    bool numeric = numericAddress(hostName).has_value();
    return base::make<Reachability>(std::move(hostName), !numeric, false);
}

base::Ref<Reachability> Reachability::reachabilityWithAddress(std::string address) {
    if (!numericAddress(address))
        return nullptr;
    return base::make<Reachability>(std::move(address), false, false);
}

base::Ref<Reachability> Reachability::reachabilityForInternetConnection() {
    // The unspecified address makes flagsFor ask whether any route leads out of the machine.
    return base::make<Reachability>("0.0.0.0", false, false);
}

base::Ref<Reachability> Reachability::reachabilityForLocalWiFi() {
    // The last argument makes statusForFlags demand IsDirect, so a mere route to this link-local
    // address does not count.
    return base::make<Reachability>("169.254.0.0", false, true);
}

Reachability::Reachability(std::string target, bool isHostName, bool localWiFi)
    : target_(std::move(target))
    , isHostName_(isHostName)
    , localWiFi_(localWiFi) {
}

Reachability::~Reachability() {
    // Clears the owner pointer, so work already queued on the run loop finds null and does
    // nothing.
    stopNotifier();
}

std::optional<std::uint32_t> Reachability::flags() const {
    {
        std::lock_guard lock(forcing().mutex);
        // Forced flags are returned even when empty. The lock ends before realFlags, which may
        // block on a lookup.
        if (forcing().forced)
            return forcing().flags;
    }
    return realFlags(target_, isHostName_);
}

Reachability::NetworkStatus Reachability::statusForFlags(std::uint32_t flags, bool localWiFi) {
    if (localWiFi)
        return (flags & Reachable) && (flags & IsDirect) ? NetworkStatus::ReachableViaWiFi
                                                         : NetworkStatus::NotReachable;
    if (!(flags & Reachable))
        return NetworkStatus::NotReachable;
    // Tested before ConnectionRequired, so a WWAN target that is reachable counts as such even if
    // a connection must still be made.
    if (flags & IsWWAN)
        return NetworkStatus::ReachableViaWWAN;
    // A connection that comes up by itself counts as present: Reachable with ConnectionRequired
    // and ConnectionOnDemand gives WiFi, but adding InterventionRequired gives NotReachable.
    bool automatic
        = (flags & (ConnectionOnTraffic | ConnectionOnDemand)) && !(flags & InterventionRequired);
    if (!(flags & ConnectionRequired) || automatic)
        return NetworkStatus::ReachableViaWiFi;
    return NetworkStatus::NotReachable;
}

Reachability::NetworkStatus Reachability::currentReachabilityStatus() const {
    auto current = flags();
    // Unknown flags count as not reachable. Nothing is cached, so each call on a host name may
    // wait for a lookup.
    return current ? statusForFlags(*current, localWiFi_) : NetworkStatus::NotReachable;
}

bool Reachability::connectionRequired() const {
    auto current = flags();
    return current && (*current & ConnectionRequired);
}

bool Reachability::startNotifier(Callback callback) {
    // A second start only swaps the callback. The run loop and the last flags seen stay those of
    // the first start.
    if (watch_) {
        watch_->callback = std::move(callback);
        return true;
    }
    // The run loop is taken from the calling thread and held by reference count, so it outlives
    // work the monitor has yet to post.
    auto post = [loop = base::Ref<RunLoop>(&RunLoop::current())](
                    std::function<void()> work) { loop->perform(std::move(work)); };
    watch_ = std::make_shared<Watch>();
    watch_->target = target_;
    watch_->isHostName = isHostName_;
    watch_->post = std::move(post);
    watch_->owner = this;
    watch_->callback = std::move(callback);
    if (!isHostName_) {
        // An address needs no lookup, so its starting point is taken now: a change
        // made right after starting is then reported as one.
        watch_->last = flags();
        watch_->evaluated = true;
    }
    // Must come last: from here on the monitor thread reads the watch, and evaluated and last
    // belong to it.
    Monitor::shared().add(watch_);
    return true;
}

void Reachability::stopNotifier() {
    if (!watch_)
        return;
    // The watch may live on in the monitor's list or in queued work, so it is emptied before this
    // reference is dropped. Stopping twice does nothing.
    watch_->active = false;
    watch_->owner = nullptr;
    watch_->callback = nullptr;
    watch_.reset();
}

void Reachability::setForcedFlags(std::optional<std::uint32_t> flags) {
    {
        std::lock_guard lock(forcing().mutex);
        forcing().forced = true;
        forcing().flags = flags;
    }
    base::listValueReset(&Reachability::clearForcedStatus);
    // Makes running notifiers hear of the change at once instead of at the next timeout.
    Monitor::shared().wake();
}

void Reachability::setForcedStatus(NetworkStatus status) {
    switch (status) {
    case NetworkStatus::NotReachable:
        // Zero is a known answer, unlike nullopt, which would force the flags to be unknown.
        setForcedFlags(0u);
        break;
    case NetworkStatus::ReachableViaWiFi:
        // IsDirect is included so that objects made for local WiFi also read as reachable.
        setForcedFlags(Reachable | IsDirect);
        break;
    case NetworkStatus::ReachableViaWWAN:
        // Without IsDirect, objects made for local WiFi read as not reachable under this status.
        setForcedFlags(Reachable | IsWWAN);
        break;
    }
}

void Reachability::clearForcedStatus() {
    {
        std::lock_guard lock(forcing().mutex);
        forcing().forced = false;
        forcing().flags.reset();
    }
    // The next check compares the real flags with the forced ones last seen, so notifiers report
    // the return if the two differ.
    Monitor::shared().wake();
}

}
