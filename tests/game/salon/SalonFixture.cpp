#include "SalonFixture.hpp"

#include <engine/DirectorServices.hpp>
#include <engine/Scheduler.hpp>
#include <foundation/Bundle.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Sandbox.hpp>
#include <support/BuildPaths.hpp>

namespace test {

SalonFixture::SalonFixture(int width, int height)
    : GLFixture(width, height)
    , previousRoot(foundation::Sandbox::root())
    , previousBundle(foundation::Bundle::mainBundle().bundlePath()) {
    foundation::Sandbox::setRoot(sandbox.path().string());
    foundation::Bundle::setMainBundlePath(std::string(build_paths::buildDir()) + "/bundle");
}

SalonFixture::~SalonFixture() {
    foundation::Bundle::setMainBundlePath(previousBundle);
    foundation::Sandbox::setRoot(previousRoot);
}

void SalonFixture::SetUp() {
    GLFixture::SetUp();
    foundation::RunLoop::main().reset();
    // A test that starts again (TearDown, SetUp) finds every shared instance dropped by
    // the GL fixture: the main bundle's path and the director go back in.
    foundation::Bundle::setMainBundlePath(std::string(build_paths::buildDir()) + "/bundle");
    engine::DirectorServices::install(&director);
    layer = engine::SceneNode::node();
    // A running layer, so that the actions of its sprites advance.
    layer->onEnter();
}

void SalonFixture::TearDown() {
    layer->onExit();
    layer = nullptr;
    foundation::RunLoop::main().reset();
    GLFixture::TearDown();
}

void SalonFixture::frames(int count) {
    for (int i = 0; i < count; ++i) {
        foundation::RunLoop::main().runFor(1.0 / 60);
        engine::Scheduler::sharedScheduler().tick(1.0f / 60);
    }
}

}
