/*
 * Builds window-sized scenes and layers and ties a layer's input to its time on stage. The enabled
 * flags record what is wanted, while onEnter and onExit connect and disconnect the shared touch
 * dispatcher and accelerometer. The colour layer keeps corner positions and colours up to date in
 * its setters so that draw only has to copy them. The multiplex layer holds references to all its
 * layers but has at most the selected one added as a child by its own switching.
 */
#include <base/Exception.hpp>
#include <base/Log.hpp>
#include <base/Verify.hpp>
#include <engine/DirectorServices.hpp>
#include <engine/DrawScope.hpp>
#include <engine/HeldQuads.hpp>
#include <engine/Layer.hpp>
#include <engine/Scene.hpp>
#include <engine/TouchDispatcher.hpp>

#include <GLES/gl.h>

namespace engine {

base::Ref<Scene> Scene::node() {
    return base::make<Scene>();
}

Scene::Scene() {
    setRelativeAnchorPoint(false);
    setAnchorPoint({0.5f, 0.5f});
    setContentSize(DirectorServices::current().winSize());
}

base::Ref<Layer> Layer::node() {
    return base::make<Layer>();
}

Layer::Layer() {
    setAnchorPoint({0.5f, 0.5f});
    setContentSize(DirectorServices::current().winSize());
    setRelativeAnchorPoint(false);
}

void Layer::registerWithTouchDispatcher() {
    TouchDispatcher::sharedDispatcher().addStandardDelegate(this, 0);
}

void Layer::setIsTouchEnabled(bool enabled) {
    // An unchanged value returns early, so enabling twice while running does not register the
    // layer twice.
    if (enabled == isTouchEnabled_)
        return;
    isTouchEnabled_ = enabled;
    // Outside a running scene only the flag changes; onEnter acts on it later.
    if (!isRunning())
        return;
    if (enabled)
        registerWithTouchDispatcher();
    else
        TouchDispatcher::sharedDispatcher().removeDelegate(this);
}

void Layer::setIsAccelerometerEnabled(bool enabled) {
    if (enabled == isAccelerometerEnabled_)
        return;
    isAccelerometerEnabled_ = enabled;
    // Null disconnects the delegate; as with touch, a layer that is not running leaves this to
    // onEnter.
    if (isRunning())
        services::Accelerometer::sharedAccelerometer().setDelegate(enabled ? this : nullptr);
}

void Layer::onEnter() {
    // Calls the registration directly, since setIsTouchEnabled would return early with the flag
    // already set. Being virtual, it lets a subclass choose its kind of handler.
    if (isTouchEnabled_)
        registerWithTouchDispatcher();
    SceneNode::onEnter();
    if (isAccelerometerEnabled_)
        services::Accelerometer::sharedAccelerometer().setDelegate(this);
}

// The flags are left as they are, so a layer that enters again is connected again.
void Layer::onExit() {
    if (isTouchEnabled_)
        TouchDispatcher::sharedDispatcher().removeDelegate(this);
    if (isAccelerometerEnabled_)
        services::Accelerometer::sharedAccelerometer().setDelegate(nullptr);
    SceneNode::onExit();
}

bool Layer::ccTouchBegan(ui::Touch*, ui::Event*) {
    VERIFY_MSG(false, "Layer#ccTouchBegan override me");
    return true;
}

base::Ref<ColorLayer> ColorLayer::layerWithColor(Color4B color, float width, float height) {
    return base::make<ColorLayer>(color, width, height);
}

base::Ref<ColorLayer> ColorLayer::layerWithColor(Color4B color) {
    // The window size is read once, at creation; the layer does not follow later changes here.
    auto size = DirectorServices::current().winSize();
    return base::make<ColorLayer>(color, size.width, size.height);
}

ColorLayer::ColorLayer() {
    throw base::Exception("ColorLayerInit", "Use ColorLayer initWithColor instead");
}

ColorLayer::ColorLayer(Color4B color, float width, float height)
    : opacity_(color.a)
    , color_ {color.r, color.g, color.b} {
    updateColor();
    // The base constructor's own call cannot reach this class's override, so the square gets its
    // corners only here.
    setContentSize({width, height});
}

// The corners are x, y pairs in strip order, and the entries not written stay 0. A size of 100 x
// 50 gives (0, 0), (100, 0), (0, 50), (100, 50).
void ColorLayer::setContentSize(Size size) {
    squareVertices_[2] = size.width;
    squareVertices_[5] = size.height;
    squareVertices_[6] = size.width;
    squareVertices_[7] = size.height;
    SceneNode::setContentSize(size);
}

void ColorLayer::changeWidth(float width, float height) {
    setContentSize({width, height});
}

void ColorLayer::changeWidth(float width) {
    setContentSize({width, contentSize().height});
}

void ColorLayer::changeHeight(float height) {
    setContentSize({contentSize().width, height});
}

// Copies one colour to all four corners, four bytes each. It must run after each change of color_
// or opacity_, because draw reads only the copies.
void ColorLayer::updateColor() {
    for (int corner = 0; corner < 4; ++corner) {
        squareColors_[corner * 4 + 0] = color_.r;
        squareColors_[corner * 4 + 1] = color_.g;
        squareColors_[corner * 4 + 2] = color_.b;
        squareColors_[corner * 4 + 3] = opacity_;
    }
}

void ColorLayer::setColor(Color3B color) {
    color_ = color;
    updateColor();
}

void ColorLayer::setOpacity(std::uint8_t opacity) {
    opacity_ = opacity;
    updateColor();
}

void ColorLayer::draw() {
    using graphics::DrawState;
    DrawState::set(DrawState::VertexArray | DrawState::ColorArray);
    // Full opacity keeps the default blending; 254 and below switch to straight alpha, as the
    // corner colours are not multiplied by the opacity.
    bool translucent = opacity_ != 255;
    BlendScope blend(translucent ? straightAlphaBlendFunc : defaultBlendFunc);
    // The square in strip order, with its corners' colours.
    V3F_C4B_T2F corners[4];
    for (int corner = 0; corner < 4; ++corner) {
        corners[corner].vertices
            = {squareVertices_[corner * 2], squareVertices_[corner * 2 + 1], 0};
        corners[corner].colors = {squareColors_[corner * 4], squareColors_[corner * 4 + 1],
            squareColors_[corner * 4 + 2], squareColors_[corner * 4 + 3]};
    }
    HeldQuads::draw(corners, 1);
    // Inside a run the state is left set, and restoring it is up to whoever runs it.
    if (!DrawState::inRun())
        DrawState::restoreDefaults();
}

base::Ref<MultiplexLayer> MultiplexLayer::layerWithLayers(std::vector<base::Ref<Layer>> layers) {
    auto multiplex = base::make<MultiplexLayer>();
    multiplex->layers_ = std::move(layers);
    multiplex->enabledLayer_ = 0;
    // An empty list or a null first entry is accepted and simply shows nothing.
    if (!multiplex->layers_.empty() && multiplex->layers_[0])
        multiplex->addChild(multiplex->layers_[0]);
    return multiplex;
}

void MultiplexLayer::switchTo(unsigned index) {
    VERIFY_MSG(index < layers_.size(), "Invalid index in MultiplexLayer switchTo message");
    // The index is checked before anything is removed. The hidden layer survives because layers_
    // still refers to it, and choosing the shown index removes it with cleanup and adds it again.
    removeChild(layers_[enabledLayer_].get(), Cleanup::Yes);
    show(index);
}

void MultiplexLayer::switchToAndReleaseMe(unsigned index) {
    VERIFY_MSG(index < layers_.size(), "Invalid index in MultiplexLayer switchTo message");
    removeChild(layers_[enabledLayer_].get(), Cleanup::Yes);
    // The slot is emptied only after removeChild has used it, and before show moves enabledLayer_.
    // Passing the shown index therefore leaves nothing to show, and show logs that.
    layers_[enabledLayer_] = nullptr;
    show(index);
}

void MultiplexLayer::show(unsigned index) {
    enabledLayer_ = index;
    // A slot given up by switchToAndReleaseMe has no layer left to show.
    if (layers_[index])
        addChild(layers_[index]);
    else
        base::logLine("MultiplexLayer: no layer left at index " + std::to_string(index));
}

}
