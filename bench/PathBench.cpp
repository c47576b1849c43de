// Path queries of the salon on its built-in road map: searches that run to the end
// (the cache emptied before each) and queries answered from the path cache, for a
// short trip (entrance to the first sofa), a middle one and one across the room, and
// for the slowest query of the map: from every road tile to every tile of the grid
// (walls and tiles of closed-off areas included, which the finder turns down before
// searching) each query is made once, the slowest few are timed again and the slowest
// of those is kept (the budget of a search is held against the worst query a character
// can make, not a typical one). An unreachable goal is logged by the finder; the lines
// are formatted as always and dropped instead of written, so that the terminal's speed
// is not in the figure.
// The peer of a search is a plain Dijkstra over the same junction graph on arrays
// and std::priority_queue; the peer of a cached query is a hash-map lookup that
// copies the stored points. Both put the same points into the walk path.

#include "Compare.hpp"

#include <game/salon/PathFindingSystem.hpp>
#include <game/salon/PathWalker.hpp>
#include <game/salon/SalonRoadMap.hpp>

#include <base/Log.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <queue>
#include <unordered_map>
#include <vector>

namespace {

using game::PathFindingSystem;
using game::SalonRoadMap;

// Keeps the walk path as the characters do: each point goes to the front, which a
// reversed vector stands for.
class Walker final : public game::PathWalker {
public:
    void insertWalkPath(engine::Point point) override { points.push_back(point); }
    void setBWaitingPathFind(bool) override { }
    std::vector<engine::Point> points;
};

struct Trip {
    char const* name;
    int startX, startY, goalX, goalY;
};

constexpr Trip trips[] = {
    {"short", 16, 19, 22, 20},
    {"middle", 10, 6, 2, 20},
    {"cross-room", 8, 1, 46, 20},
};

// The same search on plain arrays: nodes found by scanning straight runs, costs
// relaxed in a priority queue, the turning points read back along the parents.
class PlainDijkstra {
public:
    PlainDijkstra() {
        for (int x = 0; x < 48; ++x)
            for (int y = 0; y < 32; ++y)
                map_[std::size_t(x * 32 + y)] = std::uint8_t(SalonRoadMap::tile(x, y));
    }

    void find(Trip const& trip, std::vector<engine::Point>& out) {
        cost_.fill(1e30f);
        parent_.fill(-1);
        done_.fill(false);
        using Entry = std::pair<float, int>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
        int start = trip.startX * 32 + trip.startY;
        int goal = trip.goalX * 32 + trip.goalY;
        cost_[std::size_t(start)] = 0;
        open.push({0.0f, start});
        int const steps[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
        while (!open.empty()) {
            auto [cost, tile] = open.top();
            open.pop();
            if (done_[std::size_t(tile)])
                continue;
            done_[std::size_t(tile)] = true;
            if (tile == goal)
                break;
            int x = tile / 32, y = tile % 32;
            for (auto const& step : steps) {
                int nx = x, ny = y;
                for (;;) {
                    nx += step[0];
                    ny += step[1];
                    if (nx < 0 || nx >= 48 || ny < 0 || ny >= 32
                        || map_[std::size_t(nx * 32 + ny)] == 0) {
                        nx = -1;
                        break;
                    }
                    int value = map_[std::size_t(nx * 32 + ny)];
                    if (value == 3 || value == 4 || nx * 32 + ny == goal)
                        break;
                }
                if (nx < 0)
                    continue;
                int next = nx * 32 + ny;
                float through
                    = float(double(cost + 1.0f) + std::abs(nx - x) + 1.2 * std::abs(ny - y));
                if (!done_[std::size_t(next)] && through < cost_[std::size_t(next)]) {
                    cost_[std::size_t(next)] = through;
                    parent_[std::size_t(next)] = tile;
                    open.push({through, next});
                }
            }
        }
        for (int tile = goal; tile != start && tile >= 0; tile = parent_[std::size_t(tile)])
            out.push_back({float(tile / 32 * 10), float(tile % 32 * 10)});
    }

private:
    std::array<std::uint8_t, 48 * 32> map_ {};
    std::array<float, 48 * 32> cost_ {};
    std::array<int, 48 * 32> parent_ {};
    std::array<bool, 48 * 32> done_ {};
};

base::Ref<PathFindingSystem> salon() {
    auto finder = PathFindingSystem::create();
    SalonRoadMap::writeTo(*finder);
    return finder;
}

// Both searches must give the same walk path before anything is timed; without a way
// (the plain search finds none) ours walks straight to the goal.
void checkSame(Trip const& trip) {
    auto finder = salon();
    Walker ours;
    finder->findPath(trip.startX, trip.startY, trip.goalX, trip.goalY, &ours);
    PlainDijkstra plain;
    std::vector<engine::Point> theirs;
    plain.find(trip, theirs);
    if (theirs.empty())
        theirs.push_back(finder->pointForTile(trip.goalX, trip.goalY));
    bool same = ours.points.size() == theirs.size();
    for (std::size_t i = 0; same && i < theirs.size(); ++i)
        same = ours.points[i].x == theirs[i].x && ours.points[i].y == theirs[i].y;
    if (!same || theirs.empty()) {
        std::fprintf(stderr, "the %s trip differs between the searches\n", trip.name);
        std::exit(1);
    }
}

// The query from a road tile to any tile whose uncached answer takes longest: every
// ordered pair once, then the slowest 32 again, each by the median of 41 queries (one
// slow query on a busy machine must not pick the pair).
Trip const& worstTrip() {
    static Trip const worst = [] {
        std::vector<std::pair<int, int>> road, tiles;
        for (int x = 0; x < 48; ++x) {
            for (int y = 0; y < 32; ++y) {
                tiles.emplace_back(x, y);
                if (SalonRoadMap::tile(x, y) != 0)
                    road.emplace_back(x, y);
            }
        }
        auto finder = salon();
        Walker walker;
        walker.points.reserve(64);
        using Clock = std::chrono::steady_clock;
        auto timeOnce = [&](Trip const& trip) {
            finder->emptyPathCache();
            walker.points.clear();
            auto begin = Clock::now();
            finder->findPath(trip.startX, trip.startY, trip.goalX, trip.goalY, &walker);
            return std::chrono::duration<double>(Clock::now() - begin).count();
        };
        std::vector<std::pair<double, Trip>> timed;
        timed.reserve(road.size() * tiles.size());
        for (auto [sx, sy] : road)
            for (auto [gx, gy] : tiles)
                if (sx != gx || sy != gy) {
                    Trip trip {"worst pair", sx, sy, gx, gy};
                    timed.emplace_back(timeOnce(trip), trip);
                }
        std::size_t const kept = std::min<std::size_t>(32, timed.size());
        std::partial_sort(timed.begin(), timed.begin() + std::ptrdiff_t(kept), timed.end(),
            [](auto const& a, auto const& b) { return a.first > b.first; });
        timed.resize(kept);
        for (auto& [seconds, trip] : timed) {
            std::vector<double> runs;
            for (int i = 0; i < 41; ++i)
                runs.push_back(timeOnce(trip));
            std::nth_element(runs.begin(), runs.begin() + 20, runs.end());
            seconds = runs[20];
        }
        auto slowest = std::max_element(timed.begin(), timed.end(),
            [](auto const& a, auto const& b) { return a.first < b.first; });
        bench::require(slowest != timed.end(), "a road map with at least two tiles");
        std::fprintf(stderr, "worst of %zu road tiles to %zu tiles: (%d, %d) to (%d, %d), %s\n",
            road.size(), tiles.size(), slowest->second.startX, slowest->second.startY,
            slowest->second.goalX, slowest->second.goalY,
            finder->isReachable(slowest->second.startX, slowest->second.startY,
                slowest->second.goalX, slowest->second.goalY)
                ? "reachable"
                : "unreachable");
        return slowest->second;
    }();
    return worst;
}

void uncachedOurs(benchmark::State& state, Trip trip) {
    checkSame(trip);
    auto finder = salon();
    Walker walker;
    walker.points.reserve(64);
    for (auto _ : state) {
        finder->emptyPathCache();
        walker.points.clear();
        finder->findPath(trip.startX, trip.startY, trip.goalX, trip.goalY, &walker);
        benchmark::DoNotOptimize(walker.points.data());
    }
}

void uncachedPlain(benchmark::State& state, Trip trip) {
    PlainDijkstra plain;
    std::vector<engine::Point> points;
    points.reserve(64);
    for (auto _ : state) {
        points.clear();
        plain.find(trip, points);
        benchmark::DoNotOptimize(points.data());
    }
}

void cachedOurs(benchmark::State& state, Trip trip) {
    auto finder = salon();
    Walker walker;
    walker.points.reserve(64);
    finder->findPath(trip.startX, trip.startY, trip.goalX, trip.goalY, nullptr);
    for (auto _ : state) {
        walker.points.clear();
        finder->findPath(trip.startX, trip.startY, trip.goalX, trip.goalY, &walker);
        benchmark::DoNotOptimize(walker.points.data());
    }
}

void cachedMap(benchmark::State& state, Trip trip) {
    std::unordered_map<std::uint64_t, std::vector<engine::Point>> cache;
    auto key = [](Trip const& t) {
        return std::uint64_t(std::uint16_t(t.startX)) << 48
            | std::uint64_t(std::uint16_t(t.startY)) << 32
            | std::uint64_t(std::uint16_t(t.goalX)) << 16 | std::uint16_t(t.goalY);
    };
    PlainDijkstra plain;
    plain.find(trip, cache[key(trip)]);
    std::vector<engine::Point> points;
    points.reserve(64);
    for (auto _ : state) {
        points.clear();
        auto found = cache.find(key(trip));
        if (found != cache.end())
            points.insert(points.end(), found->second.begin(), found->second.end());
        benchmark::DoNotOptimize(points.data());
    }
}

[[maybe_unused]] auto const registered = [] {
    base::setLogSink([](std::string_view) {});
    for (auto const& trip : trips) {
        bench::compare(
            std::string("Path/uncached/") + trip.name,
            [trip](benchmark::State& state) { uncachedOurs(state, trip); },
            {{"plain dijkstra", [trip](benchmark::State& state) { uncachedPlain(state, trip); }}},
            benchmark::kNanosecond);
        bench::compare(
            std::string("Path/cached/") + trip.name,
            [trip](benchmark::State& state) { cachedOurs(state, trip); },
            {{"hash map", [trip](benchmark::State& state) { cachedMap(state, trip); }}},
            benchmark::kNanosecond);
    }
    // The slowest pair is found when its benchmark first runs, not while registering.
    bench::compare(
        "Path/uncached/worst pair",
        [](benchmark::State& state) { uncachedOurs(state, worstTrip()); },
        {{"plain dijkstra", [](benchmark::State& state) { uncachedPlain(state, worstTrip()); }}},
        benchmark::kNanosecond);
    return true;
}();

}
