#pragma once

#include <base/Forward.hpp>
#include <base/Object.hpp>
#include <base/Ref.hpp>
#include <ui/MoviePlayerController.hpp>

#include <string>

namespace ads::meridian {

// The player of the video ad whose movie was cached last, made and prepared as its download
// ends or, for the cached movie the client will show next (cached on an earlier launch, shown
// there or not), as the client starts (the movie opened and its
// first picture decoded, after which the player keeps that picture and parks, a decoding process
// waiting with it, loaded and not handed the movie), waiting for the ad's show, which shows that
// picture at once and plays on from it.
// The show comes in another ad view than the one that cached the movie: the banner mediation makes
// a new view at each refresh and lets the old one go. So the player waits with the client rather
// than with a view, and the view that shows the movie takes it. One at a time: a movie prepared
// after it ends it, and so does a take for another movie and the client's end. Main thread only.
class MERPreparedVideo final : public base::Object {
public:
    static MERPreparedVideo& shared();

    // Makes and prepares the player of the movie at url, over bounds (the window the ad will
    // show in, so that its first picture comes at the size it shows at), unless it has it
    // already.
    void prepare(std::string const& url, graphics::Rect bounds);
    // The player prepared for url, which is the caller's from now on; null when there is none
    // for it (one for another movie is ended).
    base::Ref<ui::MoviePlayerController> take(std::string const& url);
    // The player waiting for url, which stays here; null when there is none.
    ui::MoviePlayerController* waiting(std::string const& url) const;
    // Ends the player waiting, if any.
    void drop();

private:
    friend base::Factory;
    friend base::SharedInstance<MERPreparedVideo>;
    MERPreparedVideo() = default;
    static void tearDownShared(MERPreparedVideo& prepared) { prepared.drop(); }

    base::Ref<ui::MoviePlayerController> player_;
};

}
