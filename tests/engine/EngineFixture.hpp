#pragma once

#include <engine/ActionManager.hpp>
#include <engine/DirectorServices.hpp>
#include <engine/Scheduler.hpp>
#include <engine/TouchDispatcher.hpp>
#include <services/Accelerometer.hpp>

#include <gtest/gtest.h>

namespace test {

// An engine test: it starts with fresh singletons and no director, as the test main drops
// them after each test.
class EngineTest : public ::testing::Test {
protected:
    static void tick(float dt = 1.0f / 60) { engine::Scheduler::sharedScheduler().tick(dt); }
};

// A director of a given surface size and orientation, with the portrait and
// landscape touch conversions.
class FakeDirector final : public engine::DirectorServices {
public:
    FakeDirector(engine::Size size, int orientation)
        : size_(size)
        , orientation_(orientation) {
        install(this);
    }
    ~FakeDirector() override { install(nullptr); }

    engine::Size displaySize() const override { return size_; }
    int deviceOrientation() const override { return orientation_; }
    engine::Point convertCoordinate(engine::Point p) const override {
        float w = size_.width, h = size_.height;
        switch (orientation_) {
        case 2:
            return {w - p.x, p.y};
        case 3:
            return {p.y, p.x};
        case 4:
            return {h - p.y, w - p.x};
        default:
            return {p.x, h - p.y};
        }
    }

private:
    engine::Size size_;
    int orientation_;
};

}
