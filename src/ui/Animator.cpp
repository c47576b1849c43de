/*
 * Turns property changes made inside animation blocks, and layer animations added to views, into
 * timed entries whose in-between values are worked out from the clock whenever a view asks. An
 * open block collects settings and changes; committing it makes one entry per change, filed by
 * view and tied to a shared group that counts those still pending. Nothing is stepped frame by
 * frame: a single timer is set for the next moment a group starts or an entry ends, and the tick
 * then retires entries, runs callbacks and sets the next timer. Each change to the entries or
 * groups therefore has to be followed by a new schedule. The View functions at the end drive one
 * shared animator, acting on its innermost open block.
 */
#include <base/SharedInstance.hpp>
#include <base/Verify.hpp>
#include <foundation/Clock.hpp>
#include <foundation/RunLoop.hpp>
#include <ui/Animator.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ui {

namespace {

// Serves both as the end of an animation that repeats forever and as "nothing due" when the timer
// is set.
constexpr double infinity = std::numeric_limits<double>::infinity();

// Block animations are filed under these keys, and a layer animation's key path is matched against
// them. A block change to alpha therefore replaces whatever runs on that view under "opacity".
char const* keyOf(AnimatedProperty property) {
    switch (property) {
    case AnimatedProperty::Center:
        return "position";
    case AnimatedProperty::Bounds:
        return "bounds";
    case AnimatedProperty::Transform:
        return "transform";
    case AnimatedProperty::Alpha:
        return "opacity";
    case AnimatedProperty::BackgroundColor:
        return "backgroundColor";
    case AnimatedProperty::Other:
        break;
    }
    return "";
}

// Reverses keyOf by trying each property in turn. An unknown path gives Other: such an animation
// changes nothing on screen but still runs its time and reports.
AnimatedProperty propertyOf(std::string const& keyPath) {
    for (auto property :
        {AnimatedProperty::Center, AnimatedProperty::Bounds, AnimatedProperty::Transform,
            AnimatedProperty::Alpha, AnimatedProperty::BackgroundColor}) {
        if (keyPath == keyOf(property))
            return property;
    }
    return AnimatedProperty::Other;
}

// Reads the value set on the view itself, whatever is running. It fills in the end that a basic
// animation leaves out.
AnimatedValue modelValue(View const& view, AnimatedProperty property) {
    switch (property) {
    case AnimatedProperty::Center:
        return view.center();
    case AnimatedProperty::Bounds:
        return view.bounds();
    case AnimatedProperty::Transform:
        return view.transform();
    case AnimatedProperty::Alpha:
        return view.alpha();
    case AnimatedProperty::BackgroundColor:
        return view.backgroundColor();
    case AnimatedProperty::Other:
        break;
    }
    return 0.0f;
}

AnimatedValue presentedValue(View::Presentation const& p, AnimatedProperty property) {
    switch (property) {
    case AnimatedProperty::Center:
        return p.center;
    case AnimatedProperty::Bounds:
        return p.bounds;
    case AnimatedProperty::Transform:
        return p.transform;
    case AnimatedProperty::Alpha:
        return p.alpha;
    case AnimatedProperty::BackgroundColor:
        return p.backgroundColor;
    case AnimatedProperty::Other:
        break;
    }
    return 0.0f;
}

// A value holding another type leaves the field as it was. Keyframe values are taken over without
// a check against their property, so a mismatch can reach this point.
template<typename T> void assign(T& field, AnimatedValue const& value) {
    if (auto const* v = std::get_if<T>(&value))
        field = *v;
}

void applyValue(View::Presentation& p, AnimatedProperty property, AnimatedValue const& value) {
    switch (property) {
    case AnimatedProperty::Center:
        assign(p.center, value);
        break;
    case AnimatedProperty::Bounds:
        assign(p.bounds, value);
        break;
    case AnimatedProperty::Transform:
        assign(p.transform, value);
        break;
    case AnimatedProperty::Alpha:
        // Animations may carry values outside the range: an alpha of 1.4 is presented as 1.
        if (auto const* v = std::get_if<float>(&value))
            p.alpha = std::clamp(*v, 0.0f, 1.0f);
        break;
    case AnimatedProperty::BackgroundColor:
        assign(p.backgroundColor, value);
        break;
    case AnimatedProperty::Other:
        break;
    }
}

// EaseInOut shares the final return with any number outside the enum, which curveOf can produce by
// its cast.
TimingFunction timingOf(AnimationCurve curve) {
    switch (curve) {
    case AnimationCurve::EaseIn:
        return TimingFunction::easeIn();
    case AnimationCurve::EaseOut:
        return TimingFunction::easeOut();
    case AnimationCurve::Linear:
        return TimingFunction::linear();
    case AnimationCurve::EaseInOut:
        break;
    }
    return TimingFunction::easeInEaseOut();
}

}

// --- running animations ---

double Animator::Running::end() const {
    // A count of zero or less plays once. With begin 10, duration 0.5, autoreverse and a count of
    // 3, the length is 0.5 * 2 * 3 = 3 and the end is 13.
    double cycles = repeatCount > 0 ? repeatCount : 1;
    double length = duration * (autoreverses ? 2 : 1) * cycles;
    // An infinite repeat count gives an end that never comes, so such an animation goes only when
    // it is removed or replaced.
    return std::isfinite(length) ? begin + length : infinity;
}

// Gives the eased progress, or nothing when the animation has no say at this time. Before the
// begin, fillsBackwards holds the first value; without it a delayed block would show the new
// value, which the view already has, and then jump back.
std::optional<float> Animator::Running::progressAt(double now) const {
    if (now < begin)
        return fillsBackwards ? std::optional<float>(timing.valueAt(0)) : std::nullopt;
    // Also keeps a zero duration away from the division below, since its end equals its begin.
    if (now >= end())
        return std::nullopt;
    double local = now - begin;
    double cycle = duration * (autoreverses ? 2 : 1);
    // With begin 10, duration 2 and autoreverse, at time 13 the local time is 3 of a cycle of 4,
    // so the position is 1.5, which folds back to 0.5 on the return leg.
    double position = std::fmod(local, cycle) / duration;
    if (autoreverses && position > 1)
        position = 2 - position;
    return timing.valueAt(float(position));
}

// Finds the pair of values around the eased progress and blends them. Entries without values, such
// as transitions, give nothing.
std::optional<AnimatedValue> Animator::Running::valueAt(double now) const {
    if (values.empty())
        return std::nullopt;
    auto progress = progressAt(now);
    if (!progress)
        return std::nullopt;
    float p = *progress;
    std::size_t n = values.size();
    if (n == 1)
        return values.front();
    // Key times count only when there is one for each value and they never go down; otherwise the
    // values are spread evenly, three of them at 0, 0.5 and 1.
    bool timesUsable = keyTimes.size() == n && std::is_sorted(keyTimes.begin(), keyTimes.end());
    auto timeOf
        = [&](std::size_t i) { return timesUsable ? keyTimes[i] : float(i) / float(n - 1); };
    if (p <= timeOf(0))
        return values.front();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        float t0 = timeOf(i), t1 = timeOf(i + 1);
        // The last pair takes all progress that is left. With three evenly spread values and p =
        // 0.75, the first pair is passed over (t1 is 0.5) and the second gives local = (0.75 -
        // 0.5) / 0.5 = 0.5.
        if (p < t1 || i + 2 == n) {
            // Discrete values hold until the next key time instead of blending, so the last one
            // shows only once progress reaches its time.
            if (discrete)
                return p >= t1 ? values[i + 1] : values[i];
            float span = t1 - t0;
            // Two equal key times leave no span to divide by; 1 picks the later value.
            float local = span > 0 ? (p - t0) / span : 1;
            return interpolate(values[i], values[i + 1], local);
        }
    }
    return values.back();
}

// --- the animator ---

Animator& Animator::shared() {
    // The slot is never destroyed: views that die during the process's exit still
    // tell the animator.
    return base::SharedInstance<Animator>::get();
}

void Animator::reset() {
    base::SharedInstance<Animator>::reset();
}

// The timer is stopped first because it was also added to the run loop and its callback ticks the
// shared animator. Groups are dropped without a call to their stop or completion callbacks.
void Animator::tearDownShared(Animator& animator) {
    if (animator.timer_)
        animator.timer_->invalidate();
    animator.timer_ = nullptr;
    animator.blocks_.clear();
    animator.running_.clear();
    animator.groups_.clear();
}

// Begin times, end times and a block's start date are all on this monotonic scale, so changes to
// the wall clock don't move them.
double Animator::now() const {
    return foundation::Clock::current().monotonic();
}

// Blocks nest: settings and changes go to the newest one until it is committed, and then to the
// one around it.
void Animator::beginBlock(std::string animationID, void* context) {
    Block block;
    block.animationID = std::move(animationID);
    block.context = context;
    blocks_.push_back(std::move(block));
}

// Null when no block is open. Use the pointer at once: a commit removes the block, and opening
// another may move it.
Animator::Block* Animator::openBlock() {
    return blocks_.empty() ? nullptr : &blocks_.back();
}

// Turns the innermost block into a group and its running entries. A commit without a begin does
// nothing.
void Animator::commitBlock() {
    if (blocks_.empty())
        return;
    Block block = std::move(blocks_.back());
    blocks_.pop_back();

    double start = now();
    // The delay is added to the start date when there is one, and a negative delay counts as zero:
    // a date of 20 with delay 0.5 begins at 20.5.
    double begin = (block.startDate ? *block.startDate : start) + std::max(0.0, block.delay);
    auto group = base::make<Group>();
    group->order = nextOrder_++;
    group->animationID = block.animationID;
    group->context = block.context;
    group->delegate = block.delegate;
    group->willStart = std::move(block.willStart);
    group->didStop = std::move(block.didStop);
    group->completion = std::move(block.completion);
    group->beginTime = begin;
    groups_.push_back(group);

    // Without a duration no entry is made, so pending stays 0 and the delay or start date is
    // dropped below.
    if (block.duration > 0) {
        // Gives every entry of the block the same timing and group, so the block reports once,
        // after the last of them has gone.
        auto base = [&](View* view) {
            Running running;
            running.view = view;
            running.begin = begin;
            running.duration = block.duration;
            running.timing = block.timing;
            running.repeatCount = block.repeatCount;
            running.autoreverses = block.autoreverses;
            running.fillsBackwards = true;
            running.blocksInteraction = !block.allowsInteraction;
            running.group = group;
            return running;
        };
        for (auto const& change : block.changes) {
            Running running = base(change.view.get());
            running.key = keyOf(change.property);
            running.property = change.property;
            running.values = {change.from, change.to};
            startRunning(std::move(running));
        }
        // Animations being enabled is tested here, at commit, for the transition, but for property
        // changes at the moment each is made.
        if (block.transitionView && enabled_) {
            Running running = base(block.transitionView.get());
            running.key = "transition";
            running.transition = TransitionState {block.transitionKind, {}, 0};
            startRunning(std::move(running));
        }
    }
    // A block that animates nothing reports at the next turn of the loop.
    if (group->pending == 0)
        group->beginTime = start;
    schedule();
}

// Records a change for the innermost block. With no block, with animations disabled, or in a
// transition block that doesn't animate content, nothing is recorded and the change shows at once.
void Animator::propertyWillChange(View& view, AnimatedProperty property,
    AnimatedValue const& oldValue, AnimatedValue const& newValue) {
    Block* block = openBlock();
    if (!block || !enabled_ || !block->animatesProperties)
        return;
    // A second change to the same property keeps the first starting value and moves only the
    // target: alpha going 1, 0.5, 0 within one block animates from 1 to 0.
    for (auto& change : block->changes) {
        if (change.view.get() == &view && change.property == property) {
            change.to = newValue;
            return;
        }
    }
    AnimatedValue from = oldValue;
    // Starts from what is on screen, so a view caught halfway through an earlier animation carries
    // on from there without a jump.
    if (block->fromCurrentState)
        from = presentedValue(view.presentation(), property);
    block->changes.push_back({base::Ref<View>(&view), property, from, newValue});
}

// Adds an entry, first removing the one with the same key on the same view, whose group then
// reports as not finished. Entries with an empty key replace nothing. The caller must call
// schedule() afterwards.
void Animator::startRunning(Running running) {
    auto& list = running_[running.view];
    if (!running.key.empty()) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].key == running.key) {
                removeEarly(running.view, i);
                break;
            }
        }
    }
    running.group->pending += 1;
    // Looked up again because removeEarly erases a view's list when it becomes empty, which would
    // leave the reference taken above dangling.
    running_[running.view].push_back(std::move(running));
}

// Takes one unfinished entry off its group. A single loss marks the whole group as not finished,
// even while its other entries run on. No callback runs here: the next schedule() sees that
// nothing is pending and lets a tick report it.
void Animator::groupLost(Group& group) {
    group.finished = false;
    group.pending -= 1;
    if (group.pending == 0 && !group.started) {
        // Removed before it began: it reports without ever starting.
        group.started = true;
        group.beginTime = now();
    }
}

void Animator::removeEarly(View const* view, std::size_t index) {
    auto it = running_.find(view);
    if (it == running_.end() || index >= it->second.size())
        return;
    // Taken before the erase, which destroys the entry that refers to the group.
    base::Ref<Group> group = it->second[index].group;
    it->second.erase(it->second.begin() + std::ptrdiff_t(index));
    if (it->second.empty())
        running_.erase(it);
    groupLost(*group);
}

// Works on a copy, which the group keeps for the callbacks and for layerAnimation(). Each layer
// animation has a group of its own, so it reports by itself.
void Animator::addLayerAnimation(
    View& view, LayerAnimation const& animation, std::string const& key) {
    auto copy = animation.copy();
    double start = now();
    auto group = base::make<Group>();
    group->order = nextOrder_++;
    group->layerAnimation = copy;
    group->delegate = base::Ref<base::Object>(copy->delegate());
    // A begin time of zero or less means now.
    group->beginTime = copy->beginTime() > 0 ? copy->beginTime() : start;
    groups_.push_back(group);

    Running running;
    running.view = &view;
    running.key = key;
    running.begin = group->beginTime;
    // A duration that isn't above zero becomes a quarter of a second, so the division in
    // progressAt always has a positive duration.
    running.duration = copy->duration() > 0 ? copy->duration() : 0.25;
    running.timing = copy->timingFunction();
    running.repeatCount = copy->repeatCount();
    running.autoreverses = copy->autoreverses();
    running.group = group;
    // A missing end is taken from the view at the moment of adding: with alpha 0.8 and only a
    // target of 0, it runs from 0.8 to 0. The view's own value isn't changed, so 0.8 shows again
    // after the end.
    if (auto const* basic = dynamic_cast<BasicAnimation const*>(copy.get())) {
        running.property = propertyOf(basic->keyPath());
        if (running.property != AnimatedProperty::Other) {
            auto model = modelValue(view, running.property);
            running.values = {basic->fromValue().value_or(model), basic->toValue().value_or(model)};
        }
    } else if (auto const* keyframes = dynamic_cast<KeyframeAnimation const*>(copy.get())) {
        running.property = propertyOf(keyframes->keyPath());
        if (running.property != AnimatedProperty::Other)
            running.values = keyframes->values();
        running.keyTimes = keyframes->keyTimes();
        running.discrete
            = keyframes->calculationMode() == KeyframeAnimation::CalculationMode::Discrete;
    } else if (auto const* transition = dynamic_cast<Transition const*>(copy.get())) {
        // The progress is filled in by transition() when the state is asked for.
        TransitionState state;
        switch (transition->type()) {
        case Transition::Type::Fade:
            state.kind = TransitionState::Kind::Fade;
            break;
        case Transition::Type::MoveIn:
            state.kind = TransitionState::Kind::MoveIn;
            break;
        case Transition::Type::Push:
            state.kind = TransitionState::Kind::Push;
            break;
        case Transition::Type::Reveal:
            state.kind = TransitionState::Kind::Reveal;
            break;
        }
        state.subtype = transition->subtype();
        running.transition = state;
    }
    startRunning(std::move(running));
    schedule();
}

// Block animations can be removed this way too, by keys such as "opacity" or "transition". Only
// the first match goes.
void Animator::removeLayerAnimation(View& view, std::string const& key) {
    auto it = running_.find(&view);
    if (it == running_.end())
        return;
    for (std::size_t i = 0; i < it->second.size(); ++i) {
        if (it->second[i].key == key) {
            // The search must stop here, since the removal may have erased the list it walks.
            removeEarly(&view, i);
            schedule();
            return;
        }
    }
}

// Drops every entry of the view and tells each one's group. Groups that also animate other views
// go on for those, and the callbacks come from a later tick, not from this call.
void Animator::removeAllAnimations(View& view) {
    auto it = running_.find(&view);
    if (it == running_.end())
        return;
    auto list = std::move(it->second);
    running_.erase(it);
    for (auto& running : list)
        groupLost(*running.group);
    schedule();
}

// Entries are filed by the view's address, so they have to go before that address becomes invalid
// or is used for another view.
void Animator::viewWillDie(View& view) {
    if (running_.contains(&view))
        removeAllAnimations(view);
    for (auto& block : blocks_) {
        if (block.transitionView.get() == &view)
            block.transitionView = nullptr;
    }
}

// Also null for a key that belongs to a block animation, as its group carries no layer animation.
LayerAnimation const* Animator::layerAnimation(View const& view, std::string const& key) const {
    auto it = running_.find(&view);
    if (it == running_.end())
        return nullptr;
    for (auto const& running : it->second) {
        if (running.key == key)
            return running.group->layerAnimation.get();
    }
    return nullptr;
}

std::vector<std::string> Animator::animationKeys(View const& view) const {
    std::vector<std::string> keys;
    auto it = running_.find(&view);
    if (it != running_.end()) {
        for (auto const& running : it->second) {
            if (!running.key.empty())
                keys.push_back(running.key);
        }
    }
    return keys;
}

// Writes the current values over the presentation passed in and leaves the rest of its fields
// alone. Entries apply in the order they were added, so when two with different keys animate the
// same property, the later one wins.
void Animator::present(View const& view, View::Presentation& presentation) const {
    auto it = running_.find(&view);
    if (it == running_.end())
        return;
    double time = now();
    for (auto const& running : it->second) {
        if (running.property == AnimatedProperty::Other)
            continue;
        if (auto value = running.valueAt(time))
            applyValue(presentation, running.property, *value);
    }
}

// Gives the first transition that has progress now; one that is already over is passed by even if
// no tick has removed it yet.
std::optional<TransitionState> Animator::transition(View const& view) const {
    auto it = running_.find(&view);
    if (it == running_.end())
        return std::nullopt;
    double time = now();
    for (auto const& running : it->second) {
        if (!running.transition)
            continue;
        if (auto progress = running.progressAt(time)) {
            auto state = *running.transition;
            state.progress = *progress;
            return state;
        }
    }
    return std::nullopt;
}

// The begin isn't tested: a block with a delay of 2 and a duration of 1 blocks its views for all 3
// seconds from the commit. An entry past its end no longer blocks, even before a tick removes it.
bool Animator::blocksInteraction(View const& view) const {
    auto it = running_.find(&view);
    if (it == running_.end())
        return false;
    double time = now();
    return std::any_of(it->second.begin(), it->second.end(),
        [&](Running const& running) { return running.blocksInteraction && time < running.end(); });
}

std::size_t Animator::runningAnimationCount() const {
    std::size_t count = 0;
    for (auto const& [view, list] : running_)
        count += list.size();
    return count;
}

// Runs in a fixed order: mark starts, retire ended entries, take out finished groups, then call
// back. A group that begins and ends within one tick still gets its start callback before its stop
// callback.
void Animator::tick() {
    // The timer that fires now is spent: whatever is scheduled from here on needs a new one.
    timer_ = nullptr;
    double time = now();
    std::vector<base::Ref<Group>> starting;
    for (auto const& group : groups_) {
        if (!group->started && group->beginTime <= time) {
            group->started = true;
            starting.push_back(group);
        }
    }

    // Animations that reached their end, by end time and then by block order.
    struct Ended {
        // Copies of what identifies an entry rather than its index, since each removal shifts the
        // entries behind it.
        double end;
        std::uint64_t order;
        View const* view;
        std::string key;
    };
    std::vector<Ended> ended;
    for (auto const& [view, list] : running_) {
        for (auto const& running : list) {
            if (running.end() <= time)
                ended.push_back({running.end(), running.group->order, view, running.key});
        }
    }
    std::sort(ended.begin(), ended.end(), [](Ended const& a, Ended const& b) {
        return a.end != b.end ? a.end < b.end : a.order < b.order;
    });
    for (auto const& end : ended) {
        // An earlier round may have erased this view's list, so it is looked up each time.
        auto it = running_.find(end.view);
        if (it == running_.end())
            continue;
        auto& list = it->second;
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Several entries may share an empty key; the time test keeps one that is still
            // running from being removed in place of the ended one.
            if (list[i].key == end.key && list[i].end() <= time) {
                base::Ref<Group> group = list[i].group;
                list.erase(list.begin() + std::ptrdiff_t(i));
                // A natural end lowers the count without groupLost, which would mark the group as
                // not finished.
                group->pending -= 1;
                break;
            }
        }
        if (list.empty())
            running_.erase(it);
    }

    std::vector<base::Ref<Group>> done;
    // Finished groups leave the list before any callback runs, so nothing a callback does can make
    // them report twice. They report in the order they were added.
    std::erase_if(groups_, [&](base::Ref<Group> const& group) {
        if (group->started && group->pending <= 0) {
            done.push_back(group);
            return true;
        }
        return false;
    });

    // Callbacks last: they may start and remove animations.
    for (auto const& group : starting) {
        if (group->layerAnimation) {
            if (group->layerAnimation->didStart())
                group->layerAnimation->didStart()(*group->layerAnimation);
        } else if (group->willStart) {
            group->willStart(group->animationID, group->context);
        }
    }
    for (auto const& group : done) {
        if (group->layerAnimation) {
            if (group->layerAnimation->didStop())
                group->layerAnimation->didStop()(*group->layerAnimation, group->finished);
        } else {
            if (group->didStop)
                group->didStop(group->animationID, group->finished, group->context);
            if (group->completion)
                group->completion(group->finished);
        }
    }
    // A callback may already have set a timer through a commit or a removal; schedule() keeps it
    // if its date is still right.
    schedule();
}

// Sets the timer for the earliest start or end ahead, or for now when a group has nothing pending.
// At time 10, with one group beginning at 10.5 and an entry ending at 10.3, it waits 0.3 seconds.
// Even work due now goes through the timer, so callbacks don't run inside the call that commits or
// removes.
void Animator::schedule() {
    double due = infinity;
    for (auto const& group : groups_) {
        if (!group->started)
            due = std::min(due, group->beginTime);
        else if (group->pending <= 0)
            due = std::min(due, now());
    }
    for (auto const& [view, list] : running_) {
        for (auto const& running : list)
            due = std::min(due, running.end());
    }
    // Endless animations alone need no timer, as their values are computed on demand.
    if (!std::isfinite(due)) {
        if (timer_)
            timer_->invalidate();
        timer_ = nullptr;
        return;
    }
    if (timer_ && timer_->isValid() && timerDate_ == due)
        return;
    if (timer_)
        timer_->invalidate();
    timerDate_ = due;
    // A time already past gives a wait of zero rather than a negative one.
    timer_ = foundation::Timer::timer(
        std::max(0.0, due - now()), [](foundation::Timer&) { Animator::shared().tick(); }, false);
    foundation::RunLoop::main().addTimer(timer_);
}

// --- the views' animation operations ---

void View::beginAnimations(std::string animationID, void* context) {
    Animator::shared().beginBlock(std::move(animationID), context);
}

void View::commitAnimations() {
    Animator::shared().commitBlock();
}

// Like the other setters here, it changes only the innermost open block and does nothing when
// there is none.
void View::setAnimationDuration(double duration) {
    if (auto* block = Animator::shared().openBlock())
        block->duration = duration;
}

void View::setAnimationDelay(double delay) {
    if (auto* block = Animator::shared().openBlock())
        block->delay = delay;
}

void View::setAnimationStartDate(double monotonicTime) {
    if (auto* block = Animator::shared().openBlock())
        block->startDate = monotonicTime;
}

void View::setAnimationCurve(AnimationCurve curve) {
    if (auto* block = Animator::shared().openBlock())
        block->timing = timingOf(curve);
}

void View::setAnimationRepeatCount(float count) {
    if (auto* block = Animator::shared().openBlock())
        block->repeatCount = count;
}

void View::setAnimationRepeatAutoreverses(bool autoreverses) {
    if (auto* block = Animator::shared().openBlock())
        block->autoreverses = autoreverses;
}

void View::setAnimationBeginsFromCurrentState(bool fromCurrentState) {
    if (auto* block = Animator::shared().openBlock())
        block->fromCurrentState = fromCurrentState;
}

void View::setAnimationDelegate(base::Object* delegate) {
    if (auto* block = Animator::shared().openBlock())
        block->delegate = base::Ref<base::Object>(delegate);
}

void View::setAnimationWillStartSelector(WillStartSelector selector) {
    if (auto* block = Animator::shared().openBlock())
        block->willStart = std::move(selector);
}

void View::setAnimationDidStopSelector(DidStopSelector selector) {
    if (auto* block = Animator::shared().openBlock())
        block->didStop = std::move(selector);
}

namespace {

std::optional<TransitionState::Kind> kindOf(AnimationTransition transition) {
    switch (transition) {
    case AnimationTransition::FlipFromLeft:
        return TransitionState::Kind::FlipFromLeft;
    case AnimationTransition::FlipFromRight:
        return TransitionState::Kind::FlipFromRight;
    case AnimationTransition::CurlUp:
        return TransitionState::Kind::CurlUp;
    case AnimationTransition::CurlDown:
        return TransitionState::Kind::CurlDown;
    case AnimationTransition::None:
        break;
    }
    return std::nullopt;
}

// The transition sits in bits 20 to 23: options of 0x300000 shift down to 3, which is CurlUp. Zero
// and numbers above 5 mean no transition.
std::optional<TransitionState::Kind> kindOf(unsigned options) {
    switch ((options >> 20) & 0xF) {
    case 1:
        return TransitionState::Kind::FlipFromLeft;
    case 2:
        return TransitionState::Kind::FlipFromRight;
    case 3:
        return TransitionState::Kind::CurlUp;
    case 4:
        return TransitionState::Kind::CurlDown;
    case 5:
        return TransitionState::Kind::Fade;
    default:
        break;
    }
    return std::nullopt;
}

// The curve is the number in bits 16 and 17, so the order of AnimationCurve's enumerators has to
// agree with the option values.
AnimationCurve curveOf(unsigned options) {
    return AnimationCurve((options >> 16) & 0x3);
}

// Opens a block with the block form's settings.
Animator::Block& openBlockWithOptions(double duration, double delay, unsigned options) {
    auto& animator = Animator::shared();
    // Each block opened here needs a commitBlock() from the caller.
    animator.beginBlock({}, nullptr);
    auto& block = *animator.openBlock();
    block.duration = duration;
    block.delay = delay;
    block.timing = timingOf(curveOf(options));
    block.fromCurrentState = (options & AnimationOptions::BeginFromCurrentState) != 0;
    block.allowsInteraction = (options & AnimationOptions::AllowUserInteraction) != 0;
    block.autoreverses = (options & AnimationOptions::Autoreverse) != 0;
    // An endless repeat never ends by itself, so the block's completion comes only after its
    // entries are removed or replaced.
    if (options & AnimationOptions::Repeat)
        block.repeatCount = std::numeric_limits<float>::infinity();
    return block;
}

}

void View::setAnimationTransition(AnimationTransition transition, View* view, bool) {
    auto* block = Animator::shared().openBlock();
    if (!block)
        return;
    auto kind = kindOf(transition);
    // None or a null view clears a transition set earlier in the same block. The unnamed last
    // argument has no effect.
    block->transitionView = kind && view ? base::Ref<View>(view) : nullptr;
    if (kind)
        block->transitionKind = *kind;
}

// While disabled, blocks still commit and report their completion at the next turn of the loop,
// but without animating. Layer animations added directly don't look at this setting.
void View::setAnimationsEnabled(bool enabled) {
    Animator::shared().setEnabled(enabled);
}

bool View::areAnimationsEnabled() {
    return Animator::shared().isEnabled();
}

void View::animateWithDuration(double duration, double delay, unsigned options,
    Animations const& animations, Completion completion) {
    auto& block = openBlockWithOptions(duration, delay, options);
    // Settings go in before the animations run, because a block opened inside them may move this
    // one and leave the reference invalid.
    block.completion = std::move(completion);
    if (animations)
        animations();
    Animator::shared().commitBlock();
}

void View::animateWithDuration(
    double duration, Animations const& animations, Completion completion) {
    // With no options set, the animated views are blocked for interaction until the end.
    animateWithDuration(duration, 0, 0, animations, std::move(completion));
}

void View::transitionWithView(View* view, double duration, unsigned options,
    Animations const& animations, Completion completion) {
    auto& block = openBlockWithOptions(duration, 0, options);
    block.completion = std::move(completion);
    // Unless content is allowed to animate, property changes made in the animations apply at once
    // and only the transition is seen. Without a transition kind or a view, the completion still
    // comes.
    block.animatesProperties = (options & AnimationOptions::AllowAnimatedContent) != 0;
    if (auto kind = kindOf(options); kind && view) {
        block.transitionView = base::Ref<View>(view);
        block.transitionKind = *kind;
    }
    if (animations)
        animations();
    Animator::shared().commitBlock();
}

void View::transitionFromView(
    View* fromView, View* toView, double duration, unsigned options, Completion completion) {
    // The transition runs on the parent, within which the two views are exchanged. Without a
    // fromView or a parent there is no transition, but the completion still reports.
    View* container = fromView ? fromView->superview() : nullptr;
    // Holds both views through the exchange, as taking fromView out of its parent could release
    // the last reference to it.
    base::Ref<View> keepFrom(fromView);
    base::Ref<View> keepTo(toView);
    transitionWithView(
        container, duration, options,
        [&] {
            if (!fromView || !toView)
                return;
            if (options & AnimationOptions::ShowHideTransitionViews) {
                fromView->setHidden(true);
                toView->setHidden(false);
            } else if (container) {
                // The new view goes in first, because fromView marks its place among the siblings.
                container->insertSubviewAbove(keepTo, fromView);
                fromView->removeFromSuperview();
            }
        },
        std::move(completion));
}

}
