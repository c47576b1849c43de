/*
 * Keeps at most one prepared player, matched by its content URL: prepare() fills the slot,
 * waiting() looks without emptying it, and take() and drop() empty it.
 */
#include <ads/meridian/MERPreparedVideo.hpp>

#include <base/SharedInstance.hpp>

#include <utility>

namespace ads::meridian {

MERPreparedVideo& MERPreparedVideo::shared() {
    return base::SharedInstance<MERPreparedVideo>::get();
}

void MERPreparedVideo::prepare(std::string const& url, graphics::Rect bounds) {
    if (waiting(url))
        return;
    // The old player is stopped before the slot is filled again, so two never wait together.
    drop();
    player_ = ui::MoviePlayerController::create(url);
    // It plays only when the ad is shown.
    player_->setShouldAutoplay(false);
    // An empty rect leaves the view at the frame it was created with.
    if (bounds.size.width > 0 && bounds.size.height > 0)
        player_->view()->setFrame(bounds);
    player_->prepareToPlay();
}

base::Ref<ui::MoviePlayerController> MERPreparedVideo::take(std::string const& url) {
    if (!waiting(url)) {
        drop();
        return nullptr;
    }
    return std::exchange(player_, nullptr);
}

ui::MoviePlayerController* MERPreparedVideo::waiting(std::string const& url) const {
    return player_ && player_->contentURL() == url ? player_.get() : nullptr;
}

void MERPreparedVideo::drop() {
    // The slot is emptied before stop(), so code that stop() may reach finds nothing waiting.
    if (auto player = std::exchange(player_, nullptr))
        player->stop();
}

}
