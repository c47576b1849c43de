/*
 * Keeps one director for the whole process and hands out a constant portrait object with a
 * zero-sized surface whenever none is installed.
 */
#include <engine/DirectorServices.hpp>

#include <base/SharedInstance.hpp>

namespace engine {

namespace {

class NoDirector final : public DirectorServices {
public:
    Size displaySize() const override { return {}; }
    int deviceOrientation() const override { return 1; }
    // Portrait flip, height minus y, with height 0: (10, 20) becomes (10, -20).
    Point convertCoordinate(Point p) const override { return {p.x, 0 - p.y}; }
};

NoDirector const noDirector;

}

DirectorServices const& DirectorServices::current() {
    return base::Installed<DirectorServices const>::currentOr(noDirector);
}

void DirectorServices::install(DirectorServices const* director) {
    base::Installed<DirectorServices const>::install(director);
}

}
