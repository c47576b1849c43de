/*
 * Plays the game service locally: it keeps players with their achievements and best scores in a
 * property list and answers requests from it. A request is logged in requests_, takes its scripted
 * failure, if any, at once, and does the rest in work that answerLater() puts on the main run
 * loop. That work checks the sign-in state, changes the current player's record, saves the whole
 * store and then calls the completion. Records hang off players_ by player id, and playerRecord()
 * and playerSection() lead to the current one. The queries read the same records directly, without
 * a delay.
 */
#include <services/GameKit.hpp>

#include <base/SharedInstance.hpp>
#include <foundation/Bundle.hpp>
#include <foundation/Format.hpp>
#include <foundation/NotificationCenter.hpp>
#include <foundation/PropertyList.hpp>
#include <foundation/RunLoop.hpp>
#include <foundation/Sandbox.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

namespace services {

namespace {

// The classes the service's framework brings.
constexpr std::array<std::string_view, 6> classNames {"GKLocalPlayer", "GKAchievement", "GKScore",
    "GKLeaderboardViewController", "GKAchievementViewController", "GKPlayer"};

// The account a device signs in when it has none yet.
constexpr char const* firstPlayerID = "G:1000000001";

GKError makeError(GKErrorCode code, std::string text) {
    return GKError {code, std::move(text)};
}

}

GameKit& GameKit::shared() {
    return base::SharedInstance<GameKit>::get();
}

void GameKit::reset() {
    base::SharedInstance<GameKit>::reset();
}

bool GameKit::classExists(std::string_view name) {
    // A script can take the service away, and then none of its classes exist.
    if (!shared().script().present)
        return false;
    return std::find(classNames.begin(), classNames.end(), name) != classNames.end();
}

std::string GameKit::storePath() {
    return foundation::Sandbox::libraryPath() + "/GameKit/GameKit.plist";
}

// Takes what an earlier run kept; anything of the wrong kind in the file is left out,
// so a damaged file costs its damaged entries only.
GameKit::GameKit()
    : players_(base::Dictionary::create()) {
    // Both title tables are optional; without one, titleFor() falls back to the identifier.
    if (auto path
        = foundation::Bundle::mainBundle().pathForResource("GameKitLeaderboards", "plist"))
        leaderboardTitles_ = foundation::PropertyList::dictionaryWithContentsOfFile(*path);
    if (auto path
        = foundation::Bundle::mainBundle().pathForResource("GameKitAchievements", "plist"))
        achievementTitles_ = foundation::PropertyList::dictionaryWithContentsOfFile(*path);
    // Without a stored file the service starts with no player and no records. A stored player id
    // is taken back below, but that does not sign the player in: authenticated_ is not touched
    // here.
    auto stored = foundation::PropertyList::dictionaryWithContentsOfFile(storePath());
    if (!stored)
        return;
    if (auto const* player = stored->objectForKey("Player").string())
        playerID_ = *player;
    auto players = stored->objectForKey("Players").dictionaryRef();
    if (!players)
        return;
    // Each record is rebuilt rather than taken over, so only checked values reach players_.
    for (auto const& [id, record] : *players) {
        auto entry = record.dictionaryRef();
        if (!entry)
            continue;
        auto kept = base::Dictionary::create();
        auto achievements = base::Dictionary::create();
        if (auto list = entry->objectForKey("Achievements").dictionaryRef()) {
            for (auto const& [achievement, percent] : *list) {
                // NaN stands for "not a number" here, so one finite check drops text, NaN and
                // infinities alike. What remains is clamped: 140 becomes 100 and -5 becomes 0.
                double value = percent.isNumber() ? percent.doubleValue() : NAN;
                if (std::isfinite(value))
                    achievements->setObject(achievement, std::clamp(value, 0.0, 100.0));
            }
        }
        auto scores = base::Dictionary::create();
        if (auto list = entry->objectForKey("Scores").dictionaryRef()) {
            for (auto const& [category, score] : *list) {
                // Only whole numbers count as scores; a stored 12.5 is dropped, not rounded.
                if (score.kind() == base::Value::Kind::Integer)
                    scores->setObject(category, score.longLongValue());
            }
        }
        // Both sections are set even when empty, because playerSection() does not create a missing
        // section and the report methods use its result unchecked.
        kept->setObject("Achievements", achievements);
        kept->setObject("Scores", scores);
        players_->setObject(id, kept);
    }
    if (!playerID_.empty()) {
        foundation::log("Game service: player %@ kept with %d achievements and %d scores",
            playerID_, achievements().size(), this->scores().size());
    }
}

// The work passed in captures a bare this, so self holds the object until the work has run, even
// if reset() drops the shared instance meanwhile. A negative scripted delay counts as 0.
void GameKit::answerLater(std::function<void()> work) {
    base::Ref<GameKit> self(this);
    foundation::RunLoop::main().performAfterDelay(
        nullptr, [self, work = std::move(work)] { work(); }, std::max(0.0, script_.delay));
}

void GameKit::postChange() {
    foundation::NotificationCenter::defaultCenter().postNotification(
        GKPlayerAuthenticationDidChangeNotificationName);
}

void GameKit::authenticate(Completion completion) {
    requests_.push_back("authenticate");
    // The refusal is decided and used up at the call, not at the answer. With one refusal scripted
    // and two calls in a row, the first is refused and the second succeeds, however long the
    // delay.
    bool refuse = script_.refuseAuthentications > 0;
    if (refuse)
        --script_.refuseAuthentications;
    answerLater([this, refuse, completion = std::move(completion)] {
        if (refuse) {
            GKError error
                = makeError(GKErrorCode::Cancelled, "The requested operation has been cancelled.");
            if (completion)
                completion(&error);
            return;
        }
        // Signing in again as the same player changes nothing, so no notification goes out, though
        // the completion is still called.
        bool changed = !authenticated_;
        authenticated_ = true;
        if (playerID_.empty()) {
            playerID_ = firstPlayerID;
            changed = true;
        }
        // The state is saved first, observers hear of it next, and the completion runs last, so
        // both find the new player in place.
        save();
        if (changed)
            postChange();
        if (completion)
            completion(nullptr);
    });
}

// An empty id signs the player out and also forgets who it was, so the saved file has no "Player".
// The notification is posted even when the id is the same as before.
void GameKit::changePlayer(std::string id) {
    answerLater([this, id = std::move(id)] {
        playerID_ = id;
        authenticated_ = !playerID_.empty();
        save();
        postChange();
    });
}

// Keeps playerID_, so the next sign-in brings back the same player and the queries still read that
// player's records. Nothing that is stored changes, hence no save.
void GameKit::logout() {
    answerLater([this] {
        authenticated_ = false;
        postChange();
    });
}

// Null when no player is known, whatever make says. The method is const, but with make it adds a
// record to the shared players_ dictionary. The result is that stored record itself, not a copy,
// so changes to it are what save() writes.
base::Ref<base::Dictionary> GameKit::playerRecord(bool make) const {
    if (playerID_.empty())
        return nullptr;
    auto record = players_->objectForKey(playerID_).dictionaryRef();
    if (!record && make) {
        record = base::Dictionary::create();
        record->setObject("Achievements", base::Dictionary::create());
        record->setObject("Scores", base::Dictionary::create());
        players_->setObject(playerID_, record);
    }
    return record;
}

// make creates a missing record, which comes with both sections; it does not add a single missing
// section to an existing record.
base::Ref<base::Dictionary> GameKit::playerSection(std::string_view key, bool make) const {
    auto record = playerRecord(make);
    return record ? record->objectForKey(key).dictionaryRef() : nullptr;
}

// Writes all players, not just the current one, so the records of the others survive a change of
// player.
void GameKit::save() const {
    auto root = base::Dictionary::create();
    if (!playerID_.empty())
        root->setObject("Player", playerID_);
    root->setObject("Players", players_);
    std::error_code ignored;
    // Passing an error code keeps a file-system failure here from throwing.
    std::filesystem::create_directories(std::filesystem::path(storePath()).parent_path(), ignored);
    foundation::PropertyList::writeToFile(base::Value(root), storePath());
}

void GameKit::reportAchievement(std::string identifier, double percent, Completion completion) {
    requests_.push_back(foundation::format("achievement %@ %g", identifier, percent));
    // A scripted failure is used up even if the answer turns out to be "not signed in", which is
    // tested first.
    bool fail = script_.failAchievementReports > 0;
    if (fail)
        --script_.failAchievementReports;
    answerLater([this, fail, identifier = std::move(identifier), percent,
                    completion = std::move(completion)] {
        std::optional<GKError> error;
        // The sign-in state is read when the answer is due, so a logout that runs in between makes
        // the report fail.
        if (!authenticated_)
            error = makeError(GKErrorCode::NotAuthenticated, "The player is not signed in.");
        else if (fail)
            error
                = makeError(GKErrorCode::CommunicationsFailure, "The server could not be reached.");
        else if (identifier.empty() || !std::isfinite(percent))
            error = makeError(GKErrorCode::InvalidParameter, "The achievement is not valid.");
        if (!error) {
            // The section exists here: authenticated_ is set to true only together with a player
            // id that is not empty, and make supplies the record.
            auto section = playerSection("Achievements", true);
            double kept = section->objectForKey(identifier).doubleValue();
            // Progress does not go down: with 60 stored, a report of 40 keeps 60, and a report of
            // 250 stores 100. Clamping relies on the finite check above, as NaN has no place in a
            // range.
            section->setObject(identifier, std::max(kept, std::clamp(percent, 0.0, 100.0)));
            save();
        }
        if (completion)
            completion(error ? &*error : nullptr);
    });
}

void GameKit::loadAchievements(AchievementsCompletion completion) {
    requests_.push_back("load achievements");
    // Counted before the completion is looked at, so a load without a completion still uses up a
    // scripted failure.
    bool fail = script_.failLoads > 0;
    if (fail)
        --script_.failLoads;
    answerLater([this, fail, completion = std::move(completion)] {
        if (!completion)
            return;
        if (!authenticated_ || fail) {
            // Here the scripted failure wins over a missing sign-in, the reverse of the order in
            // the report methods.
            GKError error = fail
                ? makeError(GKErrorCode::CommunicationsFailure, "The server could not be reached.")
                : makeError(GKErrorCode::NotAuthenticated, "The player is not signed in.");
            completion(std::nullopt, &error);
            return;
        }
        // A player without achievements gets an empty list; null is kept for failures.
        completion(achievements(), nullptr);
    });
}

void GameKit::resetAchievements(Completion completion) {
    requests_.push_back("reset achievements");
    bool fail = script_.failResets > 0;
    if (fail)
        --script_.failResets;
    answerLater([this, fail, completion = std::move(completion)] {
        std::optional<GKError> error;
        if (!authenticated_)
            error = makeError(GKErrorCode::NotAuthenticated, "The player is not signed in.");
        else if (fail)
            error
                = makeError(GKErrorCode::CommunicationsFailure, "The server could not be reached.");
        if (!error) {
            // Asks for the section without make, since a player without a record has nothing to
            // clear. Scores are left alone.
            if (auto section = playerSection("Achievements", false))
                section->removeAll();
            save();
        }
        if (completion)
            completion(error ? &*error : nullptr);
    });
}

void GameKit::reportScore(std::string category, std::int64_t value, Completion completion) {
    requests_.push_back(foundation::format("score %@ %lld", category, value));
    bool fail = script_.failScoreReports > 0;
    if (fail)
        --script_.failScoreReports;
    answerLater(
        [this, fail, category = std::move(category), value, completion = std::move(completion)] {
            std::optional<GKError> error;
            if (!authenticated_)
                error = makeError(GKErrorCode::NotAuthenticated, "The player is not signed in.");
            else if (fail)
                error = makeError(
                    GKErrorCode::CommunicationsFailure, "The server could not be reached.");
            else if (category.empty())
                error = makeError(GKErrorCode::InvalidParameter, "The leaderboard is not valid.");
            if (!error) {
                auto section = playerSection("Scores", true);
                // find() tells a missing score from a stored 0. A first score of -5 is therefore
                // kept, where a comparison with a default of 0 would lose it. After that only a
                // higher value replaces the best: 300 stays when 200 is reported.
                auto const* best = section->find(category);
                if (!best || best->longLongValue() < value)
                    section->setObject(category, value);
                save();
            }
            if (completion)
                completion(error ? &*error : nullptr);
        });
}

// An unknown achievement and one without progress both give 0, and a signed-out player's progress
// can still be read.
double GameKit::achievementPercent(std::string_view identifier) const {
    auto section = playerSection("Achievements", false);
    return section ? section->objectForKey(identifier).doubleValue() : 0;
}

// Null means that no score was reported yet, which differs from a best score of 0.
std::optional<std::int64_t> GameKit::bestScore(std::string_view category) const {
    auto section = playerSection("Scores", false);
    auto const* best = section ? section->find(category) : nullptr;
    if (!best)
        return std::nullopt;
    return best->longLongValue();
}

// Returns copies, so a caller can keep the list while later reports change the record.
std::vector<std::pair<std::string, double>> GameKit::achievements() const {
    std::vector<std::pair<std::string, double>> list;
    if (auto section = playerSection("Achievements", false)) {
        for (auto const& [identifier, percent] : *section)
            list.emplace_back(identifier, percent.doubleValue());
    }
    return list;
}

std::vector<std::pair<std::string, std::int64_t>> GameKit::scores() const {
    std::vector<std::pair<std::string, std::int64_t>> list;
    if (auto section = playerSection("Scores", false)) {
        for (auto const& [category, best] : *section)
            list.emplace_back(category, best.longLongValue());
    }
    return list;
}

namespace {

// The text `titles` holds for `identifier`; the identifier itself when there is no such
// table, no entry, or the entry is empty or not text.
std::string titleFor(base::Ref<base::Dictionary> const& titles, std::string_view identifier) {
    if (titles) {
        if (auto const* title = titles->objectForKey(identifier).string(); title && !title->empty())
            return *title;
    }
    return std::string(identifier);
}

}

std::string GameKit::leaderboardTitle(std::string_view category) const {
    return titleFor(leaderboardTitles_, category);
}

std::string GameKit::achievementTitle(std::string_view identifier) const {
    return titleFor(achievementTitles_, identifier);
}

}
