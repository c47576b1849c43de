/*
 * Holds one remembered request for a salon day in a function-local static and turns it into game
 * globals when it is applied. request() only records, so it can run before the globals are ready.
 * applyRequest() consumes the record and calls start(), which sets up the day, names the shop as
 * the next program state and seeds both random generators.
 */
#include <game/salon/SalonDayStart.hpp>

#include <foundation/Random.hpp>
#include <game/shell/DataConrtoller.hpp>
#include <game/shell/DataManager.hpp>
#include <game/shell/GameGlobals.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

namespace game {

namespace {

struct Request {
    bool pending {false};
    std::optional<int> level;
};

Request& pendingRequest() {
    static Request request;
    return request;
}

}

void SalonDayStart::request(std::optional<int> level) {
    pendingRequest() = {true, level};
}

void SalonDayStart::applyRequest() {
    auto& request = pendingRequest();
    if (!request.pending)
        return;
    // Cleared before starting, so a second call finds nothing pending and returns.
    request.pending = false;
    start(request.level);
}

bool SalonDayStart::parseArgument(char const* argument, std::optional<int>& level) {
    std::string_view text(argument ? argument : "");
    constexpr std::string_view flag = "--salon-day";
    if (text == flag) {
        level.reset();
        return true;
    }
    if (text.substr(0, flag.size() + 1) != "--salon-day=")
        return false;
    auto digits = text.substr(flag.size() + 1);
    int value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The rest must be one whole number from 1 to 99: "7" passes, while "", "7x" and "100" return
    // false and leave level untouched.
    if (error != std::errc() || end != digits.data() + digits.size() || value < 1 || value > 99)
        return false;
    level = value;
    return true;
}

void SalonDayStart::start(std::optional<int> level) {
    auto& globals = GameGlobals::shared();
    {
        DataManager::Batch batch;
        if (level) {
            globals.shopLevel = *level;
            globals.money = 5000;
            // Grows with the level, so level 3 starts at 150.
            globals.satisfaction = 50.0f * float(*level);
            globals.shopTime = 0;
            DataConrtoller::saveShopLevel();
            DataConrtoller::saveMoney();
            DataConrtoller::saveSatisfaction();
            DataConrtoller::saveShopTime();
            DataConrtoller::saveShopState(ShopStateWorkingHours);
        }
        globals.day = std::max(globals.day, 2);
        DataConrtoller::saveDay();
    }
    globals.nextProgramState = ProgramStateShop;
    foundation::AdditiveRandom::shared().seed(1);
    foundation::Rand48::shared().seed(1);
}

}
