/*
 * Carries out a change of program state with two nested counters that update() moves on a little
 * per call. The outer counter fades the screen in, has the old state released, loads and fades
 * out. While it loads, loadMainMenuData() or loadShopData() keeps its place in the phase and
 * sub-phase, so a long list is spread over many frames. Images go through preload() into
 * texturePool_, and character names go into the lists of GameGlobals. The last step writes
 * curProgramState, after which resetPhase() must run before another change can start.
 */
#include <game/shell/LoadingLayer.hpp>

#include <base/Log.hpp>
#include <engine/IntervalAction.hpp>
#include <engine/StaticFileCache.hpp>
#include <engine/TextureAtlas.hpp>
#include <engine/TextureMgr.hpp>
#include <foundation/Format.hpp>
#include <foundation/UserDefaults.hpp>
#include <game/interface/DynamicBG.hpp>
#include <game/salon/Shop.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/GraphicEngine.hpp>
#include <game/shell/MainLayer.hpp>
#include <game/shell/ShellServices.hpp>
#include <game/shell/SoundEngine.hpp>
#include <game/shell/Theme.hpp>
#include <game/shell/Utilities.hpp>

#include <algorithm>

namespace game {

namespace {

constexpr char const* memoryWarningMessage
    = "Memory Warning: Memory is low! You should restart your device.";

bool startsWith(std::string_view text, std::string_view prefix) {
    // substr() cuts the length to what is there, so a text shorter than the prefix compares
    // unequal instead of reading past its end: "po" does not start with "pony".
    return text.substr(0, prefix.size()) == prefix;
}

// The decimal text of the list's size: the key of the next entry of an indexed list.
void append(base::Dictionary& list, std::string const& value) {
    // An empty list gets key "0", the next entry "1". The keys stay unique only while entries are
    // not removed singly; the lists are emptied as a whole.
    list.setObject(std::to_string(list.size()), value);
}

base::Ref<base::Dictionary> freshList() {
    return base::Dictionary::create();
}

// The tablet background in the user's first preferred language when the bundle
// has it.
std::string tabletBackground() {
    auto languages
        = foundation::UserDefaults::standardUserDefaults().stringArrayForKey("AppleLanguages");
    // "en" goes straight to the plain picture. With "de" first, the bundle is asked for
    // "Title_Bg_iPad_de" of type jpg, and the plain picture is used if that is missing. Later
    // languages in the list are not tried.
    if (languages && !languages->empty() && languages->front() != "en") {
        auto localized = foundation::format("Title_Bg_iPad_%@", languages->front());
        if (engine::StaticFileCache::sharedCache().pathForResource(localized, "jpg"))
            return localized + ".jpg";
    }
    return "Title_Bg_iPad.jpg";
}

}

base::Ref<LoadingLayer> LoadingLayer::node() {
    return base::make<LoadingLayer>();
}

// Builds both kinds of screen from the same members: a tablet gets pLoading_Bg, a phone
// pDynamicBG, and the other one stays null. The rest of the class tells the devices apart by that
// null, not by asking again. The background is already on its way in here, which is why the first
// fadeIn() leaves it alone.
LoadingLayer::LoadingLayer() {
    resetPhase();
    bJustLaunch = true;
    bDailyBonusShown = false;
    auto& globals = GameGlobals::shared();
    // The lists must exist before a salon load, because loadShopData() writes to them without a
    // null check.
    globals.customerPool = freshList();
    globals.visitorPool = freshList();
    globals.petPool = freshList();
    globals.otherCharacterPool = freshList();

    if (Utilities::isiPad()) {
        pLoading_Bg = engine::Sprite::spriteWithFile(tabletBackground());
        pLoading_Bg->setPosition({512, 384});
        pLoading_Bg->setVisible(true);
        // 128 of 255 shows the picture at about half brightness; fadeIn() tints back to the same
        // value on later changes.
        pLoading_Bg->setColor({128, 128, 128});
        addChild(pLoading_Bg, 0);
        pLoading_BarBg = engine::Sprite::spriteWithFile("Loading_BarBg_iPad.png");
        pLoading_BarBg->setPosition({512, 33});
        pLoading_Bar = engine::Sprite::spriteWithFile("Loading_Bar_iPad.png");
        pLoading_Bar->setPosition({24, pLoading_BarBg->contentSize().height / 2});
    } else {
        pDynamicBG = DynamicBG::node();
        pDynamicBG->stopBubbles();
        pDynamicBG->hideAll();
        addChild(pDynamicBG, 0);
        pLoading_BarBg = engine::Sprite::spriteWithFile("Loading_BarBg.png");
        pLoading_BarBg->setPosition({240, 14});
        pLoading_Bar = engine::Sprite::spriteWithFile("Loading_Bar.png");
        pLoading_Bar->setPosition({4, pLoading_BarBg->contentSize().height / 2 + 1});
        pDynamicBG->fadeInDimmed();
    }
    addChild(pLoading_BarBg, 1);
    pLoading_BarBg->addChild(pLoading_Bar, 0);
    for (auto* sprite : {pLoading_BarBg.get(), pLoading_Bar.get()}) {
        sprite->setVisible(true);
        // Starts transparent, so that the fade-in of state 0 has something to bring up.
        sprite->setOpacity(0);
    }
    // Anchored at its left edge, the bar grows to the right when showProgress() changes its x
    // scale; with a centred anchor it would grow both ways.
    pLoading_Bar->setAnchorPoint({0, 0.5f});

    auto at = pLoading_BarBg->position();
    pLoadingMsg = GraphicEngine::createLabel(" ", at.x, at.y, this, 2, 12);
    pLoadingMsg->setVisible(true);
    pLoadingMsg->setColor({255, 255, 255});
    pLoadingMsg->setOpacity(0);

    pMemoryWarningText = engine::Label::labelWithString(memoryWarningMessage,
        engine::makeSize(480, 21), engine::TextAlignment::Left, "Helvetica", 14);
    pMemoryWarningText->setPosition({-240, 8});
    pMemoryWarningText->setColor({255, 255, 255});
    addChild(pMemoryWarningText, 20000);
    pMemoryWarningText->setVisible(false);
    pMemoryWarningText->setStrokeColor({253, 55, 90});
    pMemoryWarningText->setStroke(true);

    auto parameters = base::Dictionary::create();
    parameters->setObject("Theme Set", Theme::getThemeSetting());
    ShellServices::shared().logEvent("Theme Setting", parameters);
}

// Takes the nodes out of whatever parent they have now, which need not be this layer, and cleans
// up their running actions. The bar is a child of its frame, so it leaves first. The shared
// character lists end with this layer too: code that runs later finds null in GameGlobals.
LoadingLayer::~LoadingLayer() {
    for (engine::SceneNode* node : {static_cast<engine::SceneNode*>(pLoading_Bg.get()),
             static_cast<engine::SceneNode*>(pDynamicBG.get()),
             static_cast<engine::SceneNode*>(pLoadingMsg.get()),
             static_cast<engine::SceneNode*>(pMemoryWarningText.get())}) {
        if (node && node->parent())
            node->parent()->removeChild(node, engine::Cleanup::Yes);
    }
    if (pLoading_Bar && pLoading_Bar->parent())
        pLoading_Bar->parent()->removeChild(pLoading_Bar.get(), engine::Cleanup::Yes);
    if (pLoading_BarBg && pLoading_BarBg->parent())
        pLoading_BarBg->parent()->removeChild(pLoading_BarBg.get(), engine::Cleanup::Yes);
    texturePool_.clear();
    auto& globals = GameGlobals::shared();
    globals.customerPool = nullptr;
    globals.visitorPool = nullptr;
    globals.petPool = nullptr;
    globals.otherCharacterPool = nullptr;
}

// Clears the counters only. The texture pool and bJustLaunch survive, since both carry over from
// one change to the next.
void LoadingLayer::resetPhase() {
    curLoadingState_ = 0;
    nCurLoadingPhase = 0;
    nCurLoadingSubPhase = 0;
    nCurLoadingBar = 0;
    nMaxLoadingBar = 0;
}

// On a tablet "done" means that no action runs on the picture, so any action added to it delays
// the change. With neither background present the answer is true, and loading goes on.
bool LoadingLayer::titleBackgroundDone() const {
    if (pLoading_Bg)
        return pLoading_Bg->numberOfRunningActions() == 0;
    return !pDynamicBG || pDynamicBG->isTitleActionDone();
}

// Runs one step of the outer state. The next state is checked on every call, before anything else,
// so the choice of loader in state 2 and the assignment in state 3 see the main menu or the shop
// and nothing else.
void LoadingLayer::update() {
    auto& globals = GameGlobals::shared();
    if (globals.nextProgramState != ProgramStateMainMenu
        && globals.nextProgramState != ProgramStateShop) {
        base::logLine(foundation::format(
            "No state %d to load: loading the main menu", globals.nextProgramState));
        globals.nextProgramState = ProgramStateMainMenu;
    }

    switch (curLoadingState_) {
    case 0:
        fadeIn();
        curLoadingState_ = 1;
        break;
    case 1:
        if (titleBackgroundDone()) {
            // Cleared only after state 0 has run fadeIn(), which reads it to tell the first change
            // from the later ones.
            bJustLaunch = false;
            // The release empties the texture cache, so it has to come before the loader in state
            // 2 starts to fill it.
            if (globals.mainLayer)
                globals.mainLayer->releaseProgramState(globals.prevProgramState);
            curLoadingState_ = 2;
        }
        break;
    case 2: {
        bool menu = globals.nextProgramState == ProgramStateMainMenu;
        bool done = menu ? loadMainMenuData() : loadShopData();
        if (done && menu) {
            if (globals.mainLayer)
                globals.mainLayer->showBountixFeaturedApp();
            // The bonus is settled at most once per layer. Money of 0 leaves the flag unset, so
            // the next main-menu load tries again; a negative amount sets the flag without asking
            // for the bonus.
            if (!bDailyBonusShown && globals.money != 0) {
                if (globals.money > 0)
                    ShellServices::shared().checkDailyBonus();
                bDailyBonusShown = true;
            }
        }
        int percent = 0;
        if (done) {
            percent = 100;
            fadeOut();
            curLoadingState_ = 3;
        } else if (nMaxLoadingBar > 0) {
            // The count is shown before it is raised: with 8 entries, the fourth call that gets
            // here shows 3 / 8, cut from 37.5 to 37. Phases that load no entry raise the count
            // too, so it can pass the maximum, and the limit of 99 keeps 100 for the finished
            // loader.
            percent = int(float(nCurLoadingBar) / float(nMaxLoadingBar) * 100);
            ++nCurLoadingBar;
            percent = std::min(percent, 99);
        }
        showProgress(percent);
        break;
    }
    case 3:
        // A tablet waits until the picture has faded out. A phone has no pLoading_Bg and switches
        // on the first call in this state. The state stays at 3 afterwards, until resetPhase().
        if (!pLoading_Bg || pLoading_Bg->numberOfRunningActions() == 0)
            globals.curProgramState = globals.nextProgramState;
        break;
    default:
        break;
    }

    // Tested in each loading state, so the banner disappears once its move has ended, whatever the
    // loader is doing.
    if (pMemoryWarningText->visible() && pMemoryWarningText->numberOfRunningActions() == 0)
        pMemoryWarningText->setVisible(false);
}

void LoadingLayer::showProgress(int percent) {
    auto text = foundation::format("Loading %d%%", percent);
    // The same text renders the same picture; only a change is drawn anew.
    if (text != shownText_) {
        pLoadingMsg->setString(text);
        shownText_ = text;
    }
    pLoading_Bar->setScaleX(float(percent) * 0.01f);
}

// Puts the bar and the text back to empty before they become visible again, so the end of the last
// load does not show.
void LoadingLayer::fadeIn() {
    for (engine::SceneNode* node : {static_cast<engine::SceneNode*>(pLoading_BarBg.get()),
             static_cast<engine::SceneNode*>(pLoading_Bar.get()),
             static_cast<engine::SceneNode*>(pLoadingMsg.get())}) {
        node->runAction(engine::FadeIn::actionWithDuration(fadeDuration));
        node->setVisible(true);
    }
    pLoading_Bar->setScaleX(0);
    pLoadingMsg->setString("");
    // Must be cleared together with the label; otherwise a text equal to the last one shown would
    // be skipped and the label would stay blank.
    shownText_.clear();
    // On later changes the background has been faded out by fadeOut() and must be brought back.
    // State 1 waits for this fade before it releases the old state.
    if (!bJustLaunch) {
        if (pLoading_Bg) {
            pLoading_Bg->setOpacity(0);
            pLoading_Bg->runAction(engine::FadeTo::actionWithDuration(fadeDuration, 255));
            pLoading_Bg->runAction(engine::TintTo::actionWithDuration(fadeDuration, 128, 128, 128));
        } else if (pDynamicBG) {
            pDynamicBG->fadeInDimmed();
        }
    }
    // Lowers the music to half volume for the load; nothing in this class raises it again.
    SoundEngine::sharedManager()->fadeToVolumeMusicTrack(0.5f, fadeDuration);
}

void LoadingLayer::fadeOut() {
    for (engine::SceneNode* node : {static_cast<engine::SceneNode*>(pLoading_BarBg.get()),
             static_cast<engine::SceneNode*>(pLoading_Bar.get()),
             static_cast<engine::SceneNode*>(pLoadingMsg.get())}) {
        if (node->visible())
            node->runAction(engine::FadeOut::actionWithDuration(fadeDuration));
    }
    if (pLoading_Bg)
        pLoading_Bg->runAction(engine::FadeTo::actionWithDuration(fadeDuration, 0));
    else if (pDynamicBG)
        pDynamicBG->fadeOut();
}

// Null when the bundle has no such file. The loaders count a null list as zero entries, so a
// missing list shortens the load instead of stopping it.
base::Ref<base::Dictionary> LoadingLayer::bundleList(std::string const& name) const {
    auto& cache = engine::StaticFileCache::sharedCache();
    auto path = cache.pathForResource(name);
    if (!path)
        return nullptr;
    return cache.dictionaryWithContentsOfFile(*path);
}

void LoadingLayer::preload(
    std::string const& key, std::string const& file, char const* logFormat, Upload upload) {
    // A key that is already there is left as it is, even if the file or the upload mode differs.
    // Repeated calls are therefore cheap and write no log line.
    if (texturePool_.contains(key))
        return;
    auto& textures = engine::TextureMgr::sharedTextureMgr();
    auto atlas = engine::TextureAtlas::textureAtlasWithTexture(upload == Upload::OnFirstDraw
            ? textures.addImageUploadedOnFirstUse(file)
            : textures.addImage(file),
        atlasCapacity);
    // An image without an atlas leaves no entry behind, so a later call with the same key tries
    // again.
    if (!atlas)
        return;
    if (logFormat)
        base::logLine(foundation::format(logFormat, key));
    texturePool_[key] = atlas;
}

// Each call does one piece of work and returns false; true comes from the call after phase 3.
// Phase 0 measures, 1 reads sounds, 2 reads effect sheets and 3 builds the menu.
bool LoadingLayer::loadMainMenuData() {
    switch (nCurLoadingPhase) {
    case 0: {
        // Lets go of the character sheets of the last salon run. The name lists are emptied with
        // them, so that append() numbers from "0" again in the next salon load.
        texturePool_.clear();
        auto& globals = GameGlobals::shared();
        for (auto* list : {globals.customerPool.get(), globals.visitorPool.get(),
                 globals.petPool.get(), globals.otherCharacterPool.get()}) {
            if (list)
                list->removeAll();
        }
        nCurLoadingBar = nMaxLoadingBar = 0;
        for (char const* name : {"sfxList.plist", "vfxList.plist"}) {
            if (auto list = bundleList(name))
                nMaxLoadingBar += int(list->size());
        }
        ++nCurLoadingPhase;
        return false;
    }
    case 1: {
        auto list = bundleList("sfxList.plist");
        std::size_t count = list ? list->size() : 0;
        if (std::size_t(nCurLoadingSubPhase) < count) {
            auto const entry = list->entries()[std::size_t(nCurLoadingSubPhase)];
            if (auto const* file = entry.second.string())
                SoundEngine::sharedManager()->preloadSoundEffect(*file);
            ++nCurLoadingSubPhase;
        }
        // Tested after the entry is handled, so the last entry and the change of phase share a
        // call: with 3 entries, the third call raises the sub-phase to 3 and moves on. An empty
        // list costs one call.
        if (std::size_t(nCurLoadingSubPhase) >= count) {
            nCurLoadingSubPhase = 0;
            ++nCurLoadingPhase;
        }
        return false;
    }
    case 2: {
        auto list = bundleList("vfxList.plist");
        std::size_t count = list ? list->size() : 0;
        if (std::size_t(nCurLoadingSubPhase) < count) {
            auto name = list->entries()[std::size_t(nCurLoadingSubPhase)].first + ".png";
            preload(name, name, nullptr);
            ++nCurLoadingSubPhase;
        }
        if (std::size_t(nCurLoadingSubPhase) >= count) {
            nCurLoadingSubPhase = 0;
            ++nCurLoadingPhase;
        }
        return false;
    }
    case 3:
        if (auto& layer = GameGlobals::shared().mainLayer)
            layer->initProgramState(ProgramStateMainMenu);
        nCurLoadingSubPhase = 0;
        ++nCurLoadingPhase;
        return false;
    default:
        return true;
    }
}

// Phase 0 opens the list, phase 1 handles one character per call, and phase 2 builds the shop and
// waits for it. The list stays in characterList_ between calls, so every index refers to the same
// entries.
bool LoadingLayer::loadShopData() {
    auto& globals = GameGlobals::shared();
    switch (nCurLoadingPhase) {
    case 0:
        nCurLoadingBar = nMaxLoadingBar = 0;
        characterList_ = bundleList(Theme::getThemeFile("characterList.plist"));
        if (characterList_)
            nMaxLoadingBar += int(characterList_->size());
        ++nCurLoadingPhase;
        return false;
    case 1: {
        std::size_t count = characterList_ ? characterList_->size() : 0;
        if (std::size_t(nCurLoadingSubPhase) < count) {
            auto const [key, value] = characterList_->entries()[std::size_t(nCurLoadingSubPhase)];
            auto name = Theme::getThemeCharacter(key);
            auto file = name + ".png";
            auto path = engine::StaticFileCache::sharedCache().pathForResource(file).value_or(file);
            // Pony and special sheets are left to the salon, which loads them when
            // it needs them.
            if (!startsWith(name, "pony") && !startsWith(name, "MS"))
                preload(path, path, "Preloaded:%@", Upload::OnFirstDraw);

            bool pony = ShellServices::shared().isPonyModeActive();
            auto const* entry = value.dictionary();
            // An entry that is not a dictionary gets -1 and joins no list, although its sheet may
            // have been preloaded above.
            int type = entry ? entry->objectForKey("type").intValue() : -1;
            switch (type) {
            case 0:
                append(*globals.customerPool, key);
                break;
            case 1:
                // Equal means that the character fits the mode: "pony" keys in pony mode, all
                // other keys outside it.
                if (startsWith(key, "pony") == pony) {
                    append(*globals.petPool, key);
                    // Has an effect for sheets that the prefix test above left out, such as those
                    // of pets in pony mode. For the others the key is in the pool already and the
                    // call returns at once.
                    preload(path, path, "Preloaded:%@", Upload::OnFirstDraw);
                }
                break;
            case 2:
                append(*globals.otherCharacterPool, key);
                break;
            case 3:
                // Stored under its own name rather than a number, unlike the other three lists.
                globals.visitorPool->setObject(key, key.str());
                break;
            default:
                break;
            }
            ++nCurLoadingSubPhase;
        }
        if (std::size_t(nCurLoadingSubPhase) >= count) {
            nCurLoadingSubPhase = 0;
            ++nCurLoadingPhase;
            characterList_ = nullptr;
        }
        return false;
    }
    case 2:
        // Three sub-steps: create the shop, call its loading() once per frame until it returns
        // true, then leave the phase. If there is no shop the wait ends at once, as it could never
        // be answered.
        if (nCurLoadingSubPhase == 0) {
            if (globals.mainLayer)
                globals.mainLayer->initProgramState(ProgramStateShop);
            nCurLoadingSubPhase = 1;
        } else if (nCurLoadingSubPhase == 1) {
            // Held for the call, which may take long and run anything.
            auto shop = globals.shop;
            if (!shop || shop->loading())
                nCurLoadingSubPhase = 2;
        } else {
            nCurLoadingSubPhase = 0;
            ++nCurLoadingPhase;
        }
        return false;
    default:
        return true;
    }
}

void LoadingLayer::reloadPetsWithPonyMode(bool ponyMode) {
    auto& globals = GameGlobals::shared();
    auto list = bundleList("characterList.plist");
    // The names come from the pet list, so this has to run before the list is emptied.
    for (auto const& [index, name] : *globals.petPool) {
        if (auto const* key = name.string())
            texturePool_.erase(*key + ".png");
    }
    globals.petPool->removeAll();
    // Without the character list the pet list stays empty.
    if (!list)
        return;
    for (auto const& [key, value] : *list) {
        auto const* entry = value.dictionary();
        if (!entry || entry->objectForKey("type").intValue() != 1)
            continue;
        if (startsWith(key, "pony") != ponyMode)
            continue;
        auto file = key + ".png";
        preload(file, file, "reloaded:%@", Upload::OnFirstDraw);
        append(*globals.petPool, key);
    }
}

void LoadingLayer::showMemoryWarning() {
    // A second warning during the move is dropped, so the banner does not jump back to its start.
    if (pMemoryWarningText->numberOfRunningActions() > 0)
        return;
    pMemoryWarningText->setVisible(true);
    // Runs from x 720 to -240, which is 960 units in 10 seconds or 96 per second. Centred on its
    // position, the 480 wide label would begin with its left edge at 480 and end with its right
    // edge at 0.
    pMemoryWarningText->setPosition({720, 8});
    pMemoryWarningText->runAction(engine::MoveTo::actionWithDuration(10, {-240, 8}));
}

}
