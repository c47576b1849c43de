/*
 * Implements the tree node that scenes are built from: its children, its place and shape, its
 * drawing and its timers and actions. Children sit in one list sorted by z, where a removed child
 * leaves an empty place that is squeezed out later, and each child remembers its slot. A visit
 * walks that list, multiplying the node's transform on before the children and the node itself
 * draw. Entering and leaving the stage switch timers and actions on and off, so what is scheduled
 * on a node outside the stage waits until it enters. Coordinate conversions use a separate, cached
 * affine transform.
 */
#include <base/Exception.hpp>
#include <base/Verify.hpp>
#include <engine/Action.hpp>
#include <engine/ActionManager.hpp>
#include <engine/Camera.hpp>
#include <engine/Describe.hpp>
#include <engine/DirectorServices.hpp>
#include <engine/GridBase.hpp>
#include <engine/ModelView.hpp>
#include <engine/SceneNode.hpp>
#include <engine/Scheduler.hpp>
#include <engine/Timer.hpp>

#include <graphics/DrawState.hpp>
#include <ui/Touch.hpp>
#include <ui/View.hpp>
#include <ui/Window.hpp>

#include <GLES/gl.h>
#include <algorithm>
#include <cmath>
#include <optional>

namespace engine {

namespace {

// An exact comparison: however small a value is, it counts as a translation to be made.
bool isZero(Point p) {
    return p.x == 0 && p.y == 0;
}

// Conversions use whole-point anchors and positions, truncated toward zero.
float whole(float value) {
    return std::trunc(value);
}

}

base::Ref<SceneNode> SceneNode::node() {
    return base::make<SceneNode>();
}

SceneNode::SceneNode() {
}

SceneNode::~SceneNode() {
    // Children outlive their parent only through other references; they are
    // cleaned up as if removed with cleanup. No reference to this node may be
    // taken from here on.
    auto children = std::move(children_);
    for (auto& child : children) {
        if (!child)
            continue;
        child->setParent(nullptr);
        child->cleanup();
    }
}

std::string SceneNode::description() const {
    return "<" + className(*this) + " = " + objectAddress(this) + " | Tag = " + std::to_string(tag_)
        + ">";
}

void SceneNode::cleanup() {
    // Actions are stopped whether or not the node is running, unlike the timers below, which are
    // on the scheduler just while it runs.
    stopAllActions();
    // A node that is still running has its timers active: take them off the
    // scheduler too, or they would keep calling a node that was cleaned up.
    auto scheduled = std::move(scheduledSelectors_);
    scheduledSelectors_.clear();
    if (isRunning_) {
        auto& scheduler = Scheduler::sharedScheduler();
        for (auto& entry : scheduled) {
            if (scheduler.isScheduled(entry.second.get()))
                scheduler.unscheduleTimer(entry.second.get());
        }
    }
    // A copy, which keeps the children alive and the loop valid if a child's cleanup changes this
    // node's list.
    auto children = this->children();
    for (auto& child : children)
        child->cleanup();
}

// Geometry

void SceneNode::invalidateTransform() {
    // Two flags, because the transform and its inverse are worked out on separate requests.
    // Descendants need no mark: their cached transforms reach just to their own parent.
    isTransformDirty_ = true;
    isInverseDirty_ = true;
}

void SceneNode::setRotation(float degrees) {
    rotation_ = degrees;
    invalidateTransform();
}

// There is one answer only while both factors agree, so a node scaled unevenly must be asked for
// scaleX and scaleY.
float SceneNode::scale() const {
    if (scaleX_ != scaleY_)
        throw base::Exception("SceneNode scale:", "scaleX is different from scaleY");
    return scaleX_;
}

void SceneNode::setScale(float scale) {
    scaleX_ = scale;
    scaleY_ = scale;
    invalidateTransform();
}

void SceneNode::setScaleX(float scaleX) {
    scaleX_ = scaleX;
    invalidateTransform();
}

void SceneNode::setScaleY(float scaleY) {
    scaleY_ = scaleY;
    invalidateTransform();
}

void SceneNode::setPosition(Point position) {
    position_ = position;
    invalidateTransform();
}

void SceneNode::setRelativeAnchorPoint(bool relative) {
    relativeAnchorPoint_ = relative;
    invalidateTransform();
}

void SceneNode::setTransformAnchor(Point anchor) {
    // Set directly, this value lasts until the anchor point or the content size changes, as both
    // setters work it out anew.
    transformAnchor_ = anchor;
    invalidateTransform();
}

void SceneNode::setAnchorPoint(Point anchorPoint) {
    if (anchorPoint == anchorPoint_)
        return;
    anchorPoint_ = anchorPoint;
    // The anchor point is a fraction of the content size and the transform anchor is in points:
    // (0.5, 0.5) of 100 x 40 gives (50, 20).
    setTransformAnchor({contentSize_.width * anchorPoint_.x, contentSize_.height * anchorPoint_.y});
}

void SceneNode::setContentSize(Size size) {
    if (size == contentSize_)
        return;
    contentSize_ = size;
    setTransformAnchor({contentSize_.width * anchorPoint_.x, contentSize_.height * anchorPoint_.y});
}

void SceneNode::setVertexZ(float vertexZ) {
    // Leaves the cached transforms valid, since the affine conversions do not use the depth.
    vertexZ_ = vertexZ;
}

void SceneNode::setVisible(bool visible) {
    visible_ = visible;
}

Camera* SceneNode::camera() {
    // Asking is enough to create the camera, and from then on visit takes the branch that works on
    // GL's matrix.
    if (!camera_)
        camera_ = base::make<Camera>();
    return camera_.get();
}

void SceneNode::setGrid(base::Ref<GridBase> grid) {
    grid_ = std::move(grid);
}

// Children

SceneNode& SceneNode::addChild(base::Ref<SceneNode> child, int z, int tag) {
    VERIFY_MSG(child, "Argument must be non-nil");
    VERIFY_MSG(!child->parent_, "child already added. It can't be added again");
    // Walks from this node up to the root; meeting the child there would close a loop, and the
    // recursive walks over the tree would not end.
    for (SceneNode const* node = this; node; node = node->parent_)
        VERIFY_MSG(node != child.get(), "A node can't be added to itself or its descendants");
    if (children_.capacity() == 0)
        children_.reserve(4);
    // Taken before the reference is moved into the list, after which child is empty.
    SceneNode* added = child.get();
    insertChild(std::move(child), z);
    added->setTag(tag);
    added->setParent(this);
    // Comes last, so that the child's onEnter already finds its parent, tag and place.
    if (isRunning_)
        added->onEnter();
    return *this;
}

SceneNode& SceneNode::addChild(base::Ref<SceneNode> child, int z) {
    VERIFY_MSG(child, "Argument must be non-nil");
    // Read into a local first: in one call expression, the move could empty child before its tag
    // is read.
    int tag = child->tag_;
    return addChild(std::move(child), z, tag);
}

SceneNode& SceneNode::addChild(base::Ref<SceneNode> child) {
    VERIFY_MSG(child, "Argument must be non-nil");
    int z = child->zOrder_;
    int tag = child->tag_;
    return addChild(std::move(child), z, tag);
}

std::vector<base::Ref<SceneNode>> const& SceneNode::children() const {
    // Main thread only, like the whole tree: squeezing out the empty places of
    // removed children on a read changes nothing a caller can see.
    if (emptyChildSlots_ > 0)
        const_cast<SceneNode*>(this)->compactChildren();
    return children_;
}

void SceneNode::compactChildren() {
    if (emptyChildSlots_ == 0)
        return;
    // Called while the empty places and the old slot numbers still stand.
    willCompactChildren();
    std::erase_if(children_, [](auto const& c) { return !c; });
    // Slots must follow the squeeze, because removeChild and reorderChild find a child by its slot
    // and ignore one that is not there.
    for (std::size_t i = 0; i < children_.size(); ++i)
        children_[i]->slotInParent_ = i;
    emptyChildSlots_ = 0;
}

void SceneNode::insertChild(base::Ref<SceneNode> child, int z) {
    SceneNode* inserted = child.get();
    inserted->setZOrderOnly(z);
    // The last place is never empty (see detachChild), so a child whose z is not
    // below the last one's goes at the end, where equal z keeps arrival order.
    if (children_.empty() || children_.back()->zOrder_ <= z) {
        inserted->slotInParent_ = children_.size();
        children_.push_back(std::move(child));
        return;
    }
    // The search below reads every sibling's z it meets, so no place may be empty.
    compactChildren();
    // Finds the first sibling with a greater z, so the newcomer goes behind its equals: z 1 into
    // 0, 1, 1, 3 lands at index 3.
    auto place = std::upper_bound(children_.begin(), children_.end(), z,
        [](int key, auto const& sibling) { return key < sibling->zOrder_; });
    auto at = children_.insert(place, std::move(child));
    for (auto i = static_cast<std::size_t>(at - children_.begin()); i < children_.size(); ++i)
        children_[i]->slotInParent_ = i;
}

void SceneNode::reorderChild(SceneNode* child, int z) {
    VERIFY_MSG(child, "Child must be non-nil");
    // A child of another node is ignored, and one that already has this z keeps its place among
    // its equals.
    if (child->parent_ != this || child->zOrder_ == z)
        return;
    std::size_t slot = child->slotInParent_;
    if (slot >= children_.size() || children_[slot].get() != child)
        return;
    // Holds the child while it is out of the list. Its parent stays set and neither onExit nor
    // onEnter is called, so its timers and actions run on.
    base::Ref<SceneNode> keep = std::move(children_[slot]);
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(slot));
    for (std::size_t i = slot; i < children_.size(); ++i) {
        if (children_[i])
            children_[i]->slotInParent_ = i;
    }
    // Taking out the last child can bring an empty place to the end, which insertChild must not
    // meet when it looks at the last z.
    while (!children_.empty() && !children_.back()) {
        children_.pop_back();
        --emptyChildSlots_;
    }
    insertChild(std::move(keep), z);
}

SceneNode* SceneNode::getChildByTag(int tag) const {
    VERIFY_MSG(tag != -1, "Invalid tag");
    // Searches direct children in drawing order and returns the first match, skipping empty places
    // so that the list need not be squeezed.
    for (auto const& child : children_) {
        if (child && child->tag_ == tag)
            return child.get();
    }
    return nullptr;
}

void SceneNode::removeChild(SceneNode* child, Cleanup cleanup) {
    if (!child)
        return;
    // The slot gives the child's place without a search; the parent and the pointer found there
    // must agree before anything is removed.
    std::size_t slot = child->slotInParent_;
    bool isChild
        = child->parent_ == this && slot < children_.size() && children_[slot].get() == child;
    if (isChild)
        detachChild(child, cleanup);
}

void SceneNode::removeChildByTag(int tag, Cleanup cleanup) {
    VERIFY_MSG(tag != -1, "Invalid tag");
    if (SceneNode* child = getChildByTag(tag))
        removeChild(child, cleanup);
}

void SceneNode::removeAllChildrenWithCleanup(Cleanup cleanup) {
    // A copy, so callbacks may change the list during the loop and each child lives until its turn
    // is over.
    auto removed = children();
    for (auto& child : removed) {
        if (isRunning_)
            child->onExit();
        if (cleanup == Cleanup::Yes)
            child->cleanup();
        child->setParent(nullptr);
    }
    // Children added by the callbacks above stay.
    compactChildren();
    // The loop cleared the parent of those it removed, so a parent other than this node marks what
    // has to go.
    std::erase_if(children_, [this](auto const& c) { return c->parent_ != this; });
    for (std::size_t i = 0; i < children_.size(); ++i)
        children_[i]->slotInParent_ = i;
}

void SceneNode::detachChild(SceneNode* child, Cleanup cleanup) {
    // The list may hold the last reference, and the child is still used after its place is
    // emptied.
    base::Ref<SceneNode> keep(child);
    // Leaving the stage comes before cleanup, so the child's timers are already off the scheduler
    // when cleanup drops them.
    if (isRunning_)
        child->onExit();
    if (cleanup == Cleanup::Yes)
        child->cleanup();
    child->setParent(nullptr);
    // The callbacks above may have moved the child's place.
    std::size_t slot = child->slotInParent_;
    if (slot >= children_.size() || children_[slot].get() != child)
        return;
    // Emptied rather than erased, so the slots of the siblings behind it stay right without
    // renumbering.
    children_[slot] = nullptr;
    ++emptyChildSlots_;
    // Keeps the last place filled, which insertChild counts on when it appends.
    while (!children_.empty() && !children_.back()) {
        children_.pop_back();
        --emptyChildSlots_;
    }
    // Squeezes once more than half the places are empty: 6 of 10 does it, 5 of 10 does not.
    // Removing many children one by one so avoids a shift of the list each time.
    if (emptyChildSlots_ * 2 > children_.size())
        compactChildren();
}

// Drawing

namespace {

// The last node whose draw was the empty one, so that the visit learns which nodes draw
// nothing (a node's own draw may visit others in between).
thread_local SceneNode const* emptyDrawOf = nullptr;

}

void SceneNode::draw() {
    emptyDrawOf = this;
}

void SceneNode::visit() {
    // Hides the whole subtree, since the children are visited from here.
    if (!visible_)
        return;
    // Kept alive while drawing, in case a draw changes the tree.
    base::Ref<SceneNode> self(this);
    graphics::DrawState::Run run;
    // Puts the CPU's matrix back on return, so the next sibling starts from the parent's matrix
    // and not from this node's.
    ModelView::Saved saved;
    bool gridActive = grid_ && grid_->active();
    // A camera and a grid work on GL's matrix: what the CPU holds goes onto it first, and
    // the subtree draws from there.
    std::optional<ModelView::OnGL> onGL;
    if (gridActive || camera_) {
        // Pushed even when the CPU holds the identity, because the steps below change GL's matrix
        // and the pop at the end of the visit must undo them.
        onGL.emplace(ModelView::OnGL::Push::Always);
        if (gridActive) {
            graphics::DrawState::restoreDefaults();
            grid_->beforeDraw();
            // Issued after beforeDraw, from the root down, so the node's own transform below is
            // multiplied onto its ancestors'.
            transformAncestors();
        }
        transform();
    } else {
        transformOnCpu();
    }
    compactChildren();
    // A child's visit may remove children: their places stay empty until the
    // next read, so the loops skip them.
    std::size_t i = 0;
    // The list is sorted by z, so this draws the children behind the node and stops at the first
    // with z 0 or more. With z of -2, -1, 0 and 3, two are drawn here, and the loop after the
    // node's own draw goes on from the same i.
    for (; i < children_.size() && (!children_[i] || children_[i]->zOrder_ < 0); ++i) {
        // The reference keeps the child alive if its visit removes it from the tree.
        if (base::Ref<SceneNode> child = children_[i])
            child->visit();
    }
    if (drawKind_ == DrawKind::Empty) {
        // Nothing to draw, no state to set or forget.
    } else if (drawsThroughDrawState()) {
        if (drawsWithModelViewOnCpu()) {
            draw();
        } else {
            // It may set the arrays and draw with them: what is held goes out first.
            graphics::DrawState::takeArrays();
            ModelView::OnGL ownMatrix;
            draw();
        }
    } else {
        // Draw code of its own expects the defaults, and what it binds or sets is not in
        // the record.
        graphics::DrawState::restoreDefaults();
        // Clears an older mark, so that finding this node there afterwards can come from no draw
        // but the one below.
        emptyDrawOf = nullptr;
        {
            ModelView::OnGL ownMatrix;
            draw();
        }
        // Learned on the first draw and kept: a node found empty skips the draw and its state
        // resets on later visits.
        if (drawKind_ == DrawKind::Unknown)
            drawKind_ = emptyDrawOf == this ? DrawKind::Empty : DrawKind::Drawing;
        graphics::DrawState::forgetAfterOwnDraw();
    }
    for (; i < children_.size(); ++i) {
        if (base::Ref<SceneNode> child = children_[i])
            child->visit();
    }
    // Asks for grid_ again because a draw may have taken the grid away since gridActive was set.
    if (gridActive && grid_) {
        graphics::DrawState::restoreDefaults();
        // camera() creates a camera if the node has none, so after an active grid the node keeps
        // to the GL branch. GL's matrix is still pushed here, as onGL lasts to the end of the
        // visit.
        grid_->afterDraw(camera());
        graphics::DrawState::forgetAfterOwnDraw();
    }
}

void SceneNode::transformAncestors() {
    if (parent_) {
        // Recurses before it issues anything, so the root's transform comes first and the direct
        // parent's last.
        parent_->transformAncestors();
        parent_->transform();
    }
}

bool SceneNode::transformIsIdentity() const {
    // The cases in which transform() issues no call.
    return !camera_ && isZero(transformAnchor_) && isZero(position_) && rotation_ == 0
        && scaleX_ == 1 && scaleY_ == 1;
}

namespace {

// GL's matrix calls, in the shape engine::ModelView takes them.
struct GLMatrixSteps {
    static void translate(float x, float y, float z) { glTranslatef(x, y, z); }
    static void rotate(float degrees) { glRotatef(degrees, 0, 0, 1); }
    static void scale(float x, float y) { glScalef(x, y, 1); }
};

}

// Written once for both targets, GL's calls and the CPU's matrix, so that their order cannot drift
// apart. Each step multiplies on the right, so the last one acts on a point first. With anchor
// (50, 20) and position (100, 100), the node's point (50, 20) ends at (100, 100) when the anchor
// is relative and at (150, 120) when it is not.
template<class Steps> void SceneNode::applyTransformSteps() const {
    Point const& a = transformAnchor_;
    Point const& p = position_;
    if (relativeAnchorPoint_ && !isZero(a))
        Steps::translate(-a.x, -a.y, vertexZ_);
    if (!isZero(a))
        Steps::translate(p.x + a.x, p.y + a.y, vertexZ_);
    else if (!isZero(p))
        Steps::translate(p.x, p.y, vertexZ_);
    if (rotation_ != 0)
        Steps::rotate(-rotation_);
    if (scaleX_ != 1 || scaleY_ != 1)
        Steps::scale(scaleX_, scaleY_);
    if (!isZero(a))
        Steps::translate(-a.x, -a.y, vertexZ_);
}

void SceneNode::transform() {
    // While a grid is active the camera is not applied here; visit hands it to the grid's
    // afterDraw instead.
    if (!(grid_ && grid_->active()) && camera_)
        camera_->locate();
    applyTransformSteps<GLMatrixSteps>();
}

void SceneNode::transformOnCpu() {
    // The same steps as transform(), so that the vertices come out as GL's matrix would
    // have moved them.
    applyTransformSteps<ModelView>();
}

// Life cycle

void SceneNode::onEnter() {
    auto children = this->children();
    // Children enter before their parent's own timers start, from a copy of the list that their
    // callbacks cannot disturb.
    for (auto& child : children)
        child->onEnter();
    activateTimers();
    // From here on schedule passes new timers straight to the scheduler; those recorded earlier
    // were handed over by activateTimers.
    isRunning_ = true;
}

void SceneNode::onEnterTransitionDidFinish() {
    auto children = this->children();
    for (auto& child : children)
        child->onEnterTransitionDidFinish();
}

void SceneNode::onExit() {
    // The reverse of onEnter: this node's timers stop first and the children leave afterwards.
    deactivateTimers();
    isRunning_ = false;
    auto children = this->children();
    for (auto& child : children)
        child->onExit();
}

// Actions

Action* SceneNode::runAction(base::Ref<Action> action) {
    VERIFY_MSG(action, "Argument must be non-nil");
    Action* running = action.get();
    // The last argument is true for a node outside the stage, whose actions activateTimers resumes
    // when it enters.
    ActionManager::sharedManager().addAction(std::move(action), this, !isRunning_);
    return running;
}

void SceneNode::stopAllActions() {
    ActionManager::sharedManager().removeAllActionsFromTarget(this);
}

void SceneNode::stopAction(Action* action) {
    ActionManager::sharedManager().removeAction(action);
}

void SceneNode::stopActionByTag(int tag) {
    VERIFY_MSG(tag != -1, "Invalid tag");
    ActionManager::sharedManager().removeActionByTag(tag, this);
}

Action* SceneNode::getActionByTag(int tag) const {
    VERIFY_MSG(tag != -1, "Invalid tag");
    return ActionManager::sharedManager().getActionByTag(tag, const_cast<SceneNode*>(this));
}

int SceneNode::numberOfRunningActions() const {
    return ActionManager::sharedManager().numberOfRunningActionsInTarget(
        const_cast<SceneNode*>(this));
}

// Scheduled selectors

void SceneNode::schedule(Selector selector, float interval) {
    VERIFY_MSG(selector, "Argument must be non-nil");
    VERIFY_MSG(interval >= 0, "Arguemnt must be positive");
    // A selector that is already scheduled keeps its timer and its interval; the new interval is
    // ignored.
    if (scheduledTimer(selector))
        return;
    if (scheduledSelectors_.capacity() == 0)
        scheduledSelectors_.reserve(2);
    auto timer = Timer::timerWithTarget(this, selector, interval);
    // Outside the stage the timer is merely recorded, and activateTimers hands it to the scheduler
    // on entering.
    if (isRunning_)
        Scheduler::sharedScheduler().scheduleTimer(timer);
    scheduledSelectors_.emplace_back(std::move(selector), std::move(timer));
}

void SceneNode::unschedule(Selector const& selector) {
    if (!selector)
        return;
    auto found = std::find_if(scheduledSelectors_.begin(), scheduledSelectors_.end(),
        [&selector](auto const& entry) { return entry.first == selector; });
    if (found == scheduledSelectors_.end())
        return;
    // Moved out before the entry is erased, so the timer is still alive for the call to the
    // scheduler.
    base::Ref<Timer> timer = std::move(found->second);
    scheduledSelectors_.erase(found);
    if (isRunning_)
        Scheduler::sharedScheduler().unscheduleTimer(timer.get());
}

Timer* SceneNode::scheduledTimer(Selector const& selector) const {
    for (auto const& entry : scheduledSelectors_) {
        if (entry.first == selector)
            return entry.second.get();
    }
    return nullptr;
}

void SceneNode::activateTimers() {
    auto& scheduler = Scheduler::sharedScheduler();
    for (auto const& entry : scheduledSelectors_)
        scheduler.scheduleTimer(entry.second);
    ActionManager::sharedManager().resumeAllActionsForTarget(this);
}

void SceneNode::deactivateTimers() {
    auto& scheduler = Scheduler::sharedScheduler();
    // The entries stay in the list, so the same timers go back on when the node enters again.
    for (auto const& entry : scheduledSelectors_)
        scheduler.unscheduleTimer(entry.second.get());
    ActionManager::sharedManager().pauseAllActionsForTarget(this);
}

// Transforms

AffineTransform SceneNode::nodeToParentTransform() {
    if (isTransformDirty_) {
        // Drawing uses the exact values, so conversions can differ from it by a fraction of a
        // point: 10.7 counts as 10 here, and -10.7 as -10.
        Point anchor {whole(transformAnchor_.x), whole(transformAnchor_.y)};
        AffineTransform t = AffineTransform::identity();
        // The same distinction that applyTransformSteps makes: an anchor that is not relative
        // shifts the node by its own length.
        if (!relativeAnchorPoint_)
            t = t.translated(anchor.x, anchor.y);
        t = t.translated(whole(position_.x), whole(position_.y));
        // Degrees to radians with the sign turned, as in drawing: 90 becomes about -1.5708.
        t = t.rotated(rotation_ / -180.0f * 3.1415927f);
        t = t.scaled(scaleX_, scaleY_);
        t = t.translated(-anchor.x, -anchor.y);
        transform_ = t;
        isTransformDirty_ = false;
    }
    return transform_;
}

AffineTransform SceneNode::parentToNodeTransform() {
    if (isInverseDirty_) {
        // Goes through the getter, which first renews the transform if that is out of date as
        // well.
        inverse_ = nodeToParentTransform().inverted();
        isInverseDirty_ = false;
    }
    return inverse_;
}

AffineTransform SceneNode::nodeToWorldTransform() {
    // Ancestors' transforms are nearly always cached: read them in place rather than
    // copying each one out through a call, which doubled the cost of this walk.
    AffineTransform t = nodeToParentTransform();
    for (SceneNode* p = parent_; p; p = p->parent_) {
        // Called for its effect on the cache; the result is then read from transform_.
        if (p->isTransformDirty_)
            p->nodeToParentTransform();
        // The child's transform comes first and the ancestor's second, so t leads from this node
        // one level further up in each round.
        t = AffineTransform::concat(t, p->transform_);
    }
    return t;
}

AffineTransform SceneNode::worldToNodeTransform() {
    // Worked out on every call: a change in an ancestor marks just that ancestor, so a copy kept
    // here could go stale unnoticed.
    return nodeToWorldTransform().inverted();
}

Point SceneNode::convertToNodeSpace(Point worldPoint) {
    return worldToNodeTransform().apply(worldPoint);
}

Point SceneNode::convertToWorldSpace(Point nodePoint) {
    return nodeToWorldTransform().apply(nodePoint);
}

Point SceneNode::convertToNodeSpaceAR(Point worldPoint) {
    // Makes the point relative to the anchor: with anchor (50, 20), node point (60, 25) becomes
    // (10, 5). The anchor is not truncated here.
    return convertToNodeSpace(worldPoint) - transformAnchor_;
}

Point SceneNode::convertToWorldSpaceAR(Point nodePoint) {
    return convertToWorldSpace(nodePoint + transformAnchor_);
}

Point SceneNode::convertTouchToNodeSpace(ui::Touch const* touch) {
    VERIFY_MSG(touch, "Argument must be non-nil");
    // The location is taken in the touch's own view; the overload for points then does the
    // conversion.
    return convertTouchToNodeSpace(touch->locationInView(touch->view()));
}

Point SceneNode::convertTouchToNodeSpaceAR(ui::Touch const* touch) {
    VERIFY_MSG(touch, "Argument must be non-nil");
    return convertTouchToNodeSpaceAR(touch->locationInView(touch->view()));
}

Point SceneNode::convertTouchToNodeSpace(Point locationInView) {
    // View coordinates must become the director's first, because the node transforms work in
    // those.
    return convertToNodeSpace(DirectorServices::current().convertCoordinate(locationInView));
}

Point SceneNode::convertTouchToNodeSpaceAR(Point locationInView) {
    return convertToNodeSpaceAR(DirectorServices::current().convertCoordinate(locationInView));
}

}
