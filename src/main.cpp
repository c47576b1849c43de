// The process entry.

#include <game/salon/SalonDayStart.hpp>
#include <game/shell/MoviePlayer.hpp>
#include <game/shell/ProcessEntry.hpp>
#include <ui/ApplicationRunner.hpp>
#include <ui/WebView.hpp>

#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Scripted runs: "--salon-day[=LEVEL]" starts straight in a salon day; "--intro" plays
    // the intro movie first.
    ui::ApplicationRunner::setProgramOptionsUsage(
        std::string(game::SalonDayStart::usage) + game::IntroMovieRequest::usage);
    // Pages are drawn and run by the browser engine wherever there is a display for it.
    ui::WebView::useBrowserEngine(true);
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        std::optional<int> level;
        if (i > 0 && game::SalonDayStart::parseArgument(argv[i], level))
            game::SalonDayStart::request(level);
        else if (i > 0 && game::IntroMovieRequest::parseArgument(argv[i]))
            continue;
        else
            arguments.push_back(argv[i]);
    }
    return game::ProcessEntry::main(int(arguments.size()), arguments.data());
}
