/*
 * Gives the current program state its live objects and feeds them frames, touches and key presses.
 * During a change the loading screen calls releaseProgramState() for the old state, then
 * initProgramState() for the new one. update() and route() choose their target by curProgramState
 * in GameGlobals, not by which objects exist. The shop, the menu and the text field are kept in
 * GameGlobals, where other code can replace or drop them, so they are tested before use.
 */
#include <game/shell/MainLayer.hpp>

#include <base/Log.hpp>
#include <engine/Director.hpp>
#include <engine/EAGLView.hpp>
#include <engine/TextureMgr.hpp>
#include <foundation/Clock.hpp>
#include <foundation/Dates.hpp>
#include <foundation/Random.hpp>
#include <game/interface/Interface.hpp>
#include <game/interface/MainMenu.hpp>
#include <game/salon/Shop.hpp>
#include <game/shell/GameGlobals.hpp>
#include <game/shell/RootViewController.hpp>
#include <game/shell/ShellServices.hpp>
#include <ui/Window.hpp>

namespace game {

base::Ref<MainLayer> MainLayer::node() {
    return base::make<MainLayer>();
}

MainLayer::MainLayer() {
    setIsTouchEnabled(true);
    setIsAccelerometerEnabled(false);
    pRootViewController_ = nullptr;

    // The salon draws from random(); each run starts it from the time.
    auto now = foundation::Clock::current().wallTime() + foundation::unixEpochToReferenceDate;
    // The cast goes through long long because a double outside the range of unsigned must not be
    // converted to it directly; the second cast then simply keeps the low bits. Fractions are cut
    // off, so two starts within the same second draw the same sequence.
    foundation::AdditiveRandom::shared().seed(static_cast<unsigned>(static_cast<long long>(now)));

    auto& globals = GameGlobals::shared();
    globals.interface = ShellServices::shared().makeInterface(this);
    interface_ = globals.interface;
    globals.shop = nullptr;
    globals.mainMenu = nullptr;

    // Zero size and far outside the screen: the field is there to receive keyboard input, not to
    // be seen.
    auto field = ui::TextField::create(graphics::makeRect(1000, -1000, 0, 0));
    field->setReturnKeyType(ui::ReturnKeyType::Done);
    field->setKeyboardType(ui::KeyboardType::EmailAddress);
    field->setAutocorrectionType(ui::TextAutocorrectionType::No);
    field->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    field->setDelegate(this);
    field->setText("");
    // Without a view or window the field is still created and stored in GameGlobals, but belongs
    // to no window.
    if (auto* view = engine::Director::sharedDirector().openGLView()) {
        if (auto* window = view->window())
            window->addSubview(field);
    }
    globals.hiddenTextField = field;
}

MainLayer::~MainLayer() {
    pRootViewController_ = nullptr;
    auto& globals = GameGlobals::shared();
    // Cleared only if it is still this layer's own; another layer may have put its interface there
    // by now. The delegate test on the text field below serves the same purpose.
    if (globals.interface == interface_)
        globals.interface = nullptr;
    interface_ = nullptr;
    globals.shop = nullptr;
    if (auto field = globals.hiddenTextField; field && field->delegate() == this) {
        // The field can outlive this layer through other references, so it must not keep the
        // layer's address as its delegate.
        field->setDelegate(nullptr);
        field->removeFromSuperview();
        globals.hiddenTextField = nullptr;
    }
}

// Changes this layer's reference and leaves the one in GameGlobals alone. If the two differ at the
// end, the destructor does not clear the shared one.
void MainLayer::setInterface(Interface* interface) {
    interface_ = base::Ref<Interface>(interface);
}

void MainLayer::update() {
    auto& globals = GameGlobals::shared();
    if (interface_)
        interface_->update();
    if (globals.curProgramState == ProgramStateShop) {
        if (globals.shop)
            globals.shop->update();
    } else if (globals.curProgramState == ProgramStateMainMenu) {
        if (globals.mainMenu)
            globals.mainMenu->update();
    }
}

// Sets up the interface for the state first, then creates the state's object. An object that
// already exists is kept and not started again, so a repeated call affects only the interface.
void MainLayer::initProgramState(int state) {
    auto& globals = GameGlobals::shared();
    if (interface_)
        interface_->initInterface(state);
    if (state == ProgramStateShop) {
        if (!globals.shop)
            globals.shop = ShellServices::shared().makeShop(this);
    } else if (state == ProgramStateMainMenu) {
        if (!globals.mainMenu) {
            auto menu = ShellServices::shared().makeMainMenu();
            // Stored before start(), so that code run by start() already finds the menu in
            // GameGlobals.
            globals.mainMenu = menu;
            // The first menu after launch opens on the title screen.
            menu->start(globals.prevProgramState == ProgramStateNone ? MainMenu::TitleEntering
                                                                     : MainMenu::MenuEntering);
        }
    }
}

void MainLayer::releaseProgramState(int state) {
    auto& globals = GameGlobals::shared();
    if (state == ProgramStateShop) {
        base::logLine("Releasing State SHOP");
        // The local reference keeps the shop alive through cleanup(), even if that call clears the
        // shared one.
        if (auto shop = globals.shop) {
            shop->cleanup();
            globals.shop = nullptr;
        }
    } else if (state == ProgramStateMainMenu) {
        base::logLine("Releasing State MAINMENU");
        globals.mainMenu = nullptr;
    }
    if (interface_)
        interface_->removeInterface(state);
    // Runs for any state, including ProgramStateNone on the first change after launch.
    engine::TextureMgr::sharedTextureMgr().removeAllTextures();
}

// Returns true as soon as one handler has taken the touches. The handlers are member function
// pointers, so the order of interface before shop is written down once for all phases.
template<typename InterfaceHandler, typename ShopHandler>
bool MainLayer::route(ui::TouchSet& touches, ui::Event* event, InterfaceHandler interfaceHandler,
    ShopHandler shopHandler) {
    if (interface_ && (interface_.get()->*interfaceHandler)(touches, event))
        return true;
    // The state is read after the interface has had its turn, so a change of state made by its
    // handler already counts here.
    auto& globals = GameGlobals::shared();
    if (globals.curProgramState == ProgramStateShop && globals.shop) {
        // Held for the call: the shop may end the salon state while it handles them.
        auto shop = globals.shop;
        return (shop.get()->*shopHandler)(touches, event);
    }
    return false;
}

bool MainLayer::ccTouchesBegan(ui::TouchSet& touches, ui::Event* event) {
    return route(touches, event, &Interface::handleTouchesBegan, &Shop::handleTouchesBegan);
}

bool MainLayer::ccTouchesMoved(ui::TouchSet& touches, ui::Event* event) {
    return route(touches, event, &Interface::handleTouchesMoved, &Shop::handleTouchesMoved);
}

bool MainLayer::ccTouchesCancelled(ui::TouchSet& touches, ui::Event* event) {
    return route(touches, event, &Interface::handleTouchesCancelled, &Shop::handleTouchesCancelled);
}

bool MainLayer::ccTouchesEnded(ui::TouchSet& touches, ui::Event* event) {
    if (route(touches, event, &Interface::handleTouchesEnded, &Shop::handleTouchesEnded))
        return true;
    // The tap count is taken from one touch of the set, and an empty set ends here. A count of 2
    // offers the same touches again as a double tap; so does a count of 3.
    auto* touch = touches.anyObject();
    if (!touch || touch->tapCount() <= 1)
        return false;
    return route(touches, event, &Interface::handleDoubleTap, &Shop::handleDoubleTap);
}

bool MainLayer::shouldChangeCharactersInRange(
    ui::TextField& field, ui::TextRange range, std::string const& replacement) {
    if (GameGlobals::shared().curProgramState != ProgramStateMainMenu || !interface_)
        return false;
    return interface_->handleChangeTextField(field, range, replacement);
}

bool MainLayer::textFieldShouldReturn(ui::TextField& field) {
    if (GameGlobals::shared().curProgramState == ProgramStateMainMenu && interface_
        && interface_->handleEndTextField(field))
        field.resignFirstResponder();
    // The answer is false even when the input was accepted: giving up the first responder role
    // above is what closes the keyboard. If the interface refuses, the field stays active.
    return false;
}

void MainLayer::textFieldDidEndEditing(ui::TextField& field) {
    // The end of editing may itself come from resignFirstResponder() in textFieldShouldReturn();
    // the test avoids giving up the role twice.
    if (field.isFirstResponder())
        field.resignFirstResponder();
}

// The controller behind this and the following methods is a plain pointer that the layer does not
// own. Whoever set it must set it to null before the controller goes away.
void MainLayer::showInAppPurchase() {
    if (pRootViewController_)
        pRootViewController_->showInAppPurchase();
}

void MainLayer::showBountixOffers() {
    if (pRootViewController_)
        pRootViewController_->showBountixOffers();
}

void MainLayer::showBountixFeaturedApp() {
    if (pRootViewController_)
        pRootViewController_->showBountixFeaturedApp();
}

void MainLayer::showAchievements() {
    if (pRootViewController_)
        pRootViewController_->showAchievements();
}

void MainLayer::showWebPage(std::string const& address) {
    if (pRootViewController_)
        pRootViewController_->showWebPage(address);
}

void MainLayer::showDownloadPage() {
    if (pRootViewController_)
        pRootViewController_->showDownloadPage();
}

}
