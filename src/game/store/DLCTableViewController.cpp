/*
 * Fills the table of the shop from two lists: the entries the server kit stored and the entries
 * named in the unpacked file on disk. Loading the view queues a list call; its notifications lead
 * to takeStoredList, which rebuilds the stored and joined lists, and then to a table reload. The
 * reload asks for the row count and the rows, and each row gets one or two entries whose buttons
 * DLCRowRules chooses. The unpacked list must be read before a slot is drawn, because drawSlot
 * dereferences it without a check.
 */
#include <game/store/DLCTableViewController.hpp>

#include <game/shell/Utilities.hpp>
#include <game/store/DLCRowRules.hpp>
#include <game/store/DLCTableViewCell.hpp>
#include <game/store/DLCViewController.hpp>

#include <engine/StaticFileCache.hpp>
#include <foundation/NotificationCenter.hpp>
#include <serverkit/FetchArchive.hpp>
#include <serverkit/ListDLC.hpp>
#include <serverkit/QBYConnect.hpp>
#include <ui/Color.hpp>
#include <ui/TableView.hpp>

namespace game {

base::Ref<DLCTableViewController> DLCTableViewController::create(ui::TableViewStyle style) {
    return base::make<DLCTableViewController>(style);
}

DLCTableViewController::DLCTableViewController(ui::TableViewStyle style)
    : TableViewController(style) {
}

DLCTableViewController::~DLCTableViewController() {
    // The observers' closures capture this object, so they must be removed before it is gone.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void DLCTableViewController::setParentVC(DLCViewController* controller) {
    ParentVC = controller;
}

void DLCTableViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    readUnpackedList();
    auto call = serverkit::ListDLC::apicall();
    // The observers below filter on this call, so notifications of another list call do not reach
    // the handlers.
    listCall_ = call;
    // Observed before the call is queued: a call that cannot be sent fails at once.
    if (Utilities::haveInternetConnection()) {
        auto& center = foundation::NotificationCenter::defaultCenter();
        center.addObserver(
            this, serverkit::QBYNotifications::ListDLC,
            [this](
                foundation::Notification const& notification) { listDLCDidFinish(notification); },
            call.get());
        center.addObserver(
            this, serverkit::QBYNotifications::ListDLCFail,
            [this](foundation::Notification const& notification) { listDLCDidFail(notification); },
            call.get());
    } else {
        // Online, combinedlist_ stays as it was until an answer comes; on a first load it is null,
        // and rowCount is told that no list is known.
        takeStoredList();
    }
    serverkit::QBYConnect::sharedManager().callAPIMethod(call);
    if (auto* table = tableView()) {
        // Rows are 10 taller than the plate: a plate of 90 gives rows of 100.
        table->setRowHeight(DLCTableViewCell::cellsize().height + 10);
        table->setBackgroundColor(ui::Color::clearColor());
        table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    }
}

void DLCTableViewController::viewDidUnload() {
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    // Only the unpacked list is dropped. combinedlist_ survives, so a view loaded again has its
    // earlier rows until the new call answers.
    unpacklist_ = nullptr;
    TableViewController::viewDidUnload();
}

void DLCTableViewController::readUnpackedList() {
    auto list = base::Array::create();
    if (auto path = Utilities::getPathForSavedData(serverkit::FetchArchive::UnpackedFileName)) {
        if (auto unpacked = engine::StaticFileCache::sharedCache().arrayWithContentsOfFile(*path)) {
            // Copied into a new array, so adding to or removing from unpacklist_ leaves the array
            // handed out by the file cache alone.
            for (auto const& entry : *unpacked)
                list->add(entry);
        }
    }
    unpacklist_ = list;
}

void DLCTableViewController::takeStoredList() {
    auto stored
        = serverkit::QBYConnect::sharedManager().objectForKey(serverkit::QBYKeys::ListDLCDataStore);
    dlclist_ = stored.arrayRef();
    if (!dlclist_)
        dlclist_ = base::Array::create();
    // The joined list is built from the stored value itself, not from dlclist_, so setDlclist has
    // no effect on the rows.
    combinedlist_ = DLCRowRules::listedEntries(stored);
}

void DLCTableViewController::listDLCDidFinish(foundation::Notification const&) {
    takeStoredList();
    if (auto* table = tableView())
        table->reloadData();
}

// A list that cannot be had leaves the screen as it is offline (the list kept from an
// earlier run, or the row that says there is nothing to download), and the player is
// told why with the usual alert for a missing connection.
void DLCTableViewController::listDLCDidFail(foundation::Notification const&) {
    // Removed by name, so a later failure does not reach this handler until viewDidLoad observes
    // again.
    foundation::NotificationCenter::defaultCenter().removeObserver(
        this, serverkit::QBYNotifications::ListDLCFail);
    if (!combinedlist_)
        takeStoredList();
    if (auto* table = tableView())
        table->reloadData();
    Utilities::showInternetConnectionAlert();
}

void DLCTableViewController::archivesDownloadReady() {
    takeStoredList();
    if (auto* table = tableView())
        table->reloadData();
}

int DLCTableViewController::numberOfRowsInSection(ui::TableView&, int) {
    return int(DLCRowRules::rowCount(
        combinedlist_ != nullptr, combinedlist_ ? combinedlist_->size() : 0, Utilities::isiPad()));
}

bool DLCTableViewController::Check_downloaded(base::Dictionary const& entry) {
    // Replaces unpacklist_ as a side effect, even a list given through setUnpacklist.
    readUnpackedList();
    return DLCRowRules::isDownloaded(entry, *unpacklist_);
}

bool DLCTableViewController::Check_updateAvailable(base::Dictionary const& entry) {
    readUnpackedList();
    return DLCRowRules::isUpdateAvailable(entry, *unpacklist_);
}

base::Ref<ui::TableViewCell> DLCTableViewController::cellForRowAtIndexPath(
    ui::TableView& tableView, ui::IndexPath indexPath) {
    base::Ref<DLCTableViewCell> cell;
    if (auto reused = tableView.dequeueReusableCellWithIdentifier(cellIdentifier))
        cell = base::Ref<DLCTableViewCell>(dynamic_cast<DLCTableViewCell*>(reused.get()));
    if (!cell) {
        cell = DLCTableViewCell::create(ui::TableViewCellStyle::Default, cellIdentifier);
        // Both controllers are handed over only when a row is made, so a row made before
        // setParentVC would keep a null screen through every reuse.
        cell->setParentTableViewController(this);
        cell->setparentVC(ParentVC.get());
    }
    auto entryAt = [this](std::size_t index) -> base::Ref<base::Dictionary> {
        if (!combinedlist_ || index >= combinedlist_->size())
            return nullptr;
        return combinedlist_->at(index).dictionaryRef();
    };
    if (!combinedlist_ || combinedlist_->empty()) {
        cell->setCelldata(nullptr);
        cell->setCelldata2(nullptr);
        cell->drawEmptyCell(1);
        cell->cleanupAssets(2);
        return cell;
    }
    auto row = std::size_t(std::max(indexPath.row, 0));
    bool pad = Utilities::isiPad();
    // On the tablet, row 3 takes entries 6 and 7. With 7 entries in the list, index 7 is past the
    // end, so entryAt gives null and slot 2 is cleaned.
    auto first = entryAt(pad ? 2 * row : row);
    auto second = pad ? entryAt(2 * row + 1) : nullptr;
    // drawCell receives only a kind and a slot, so the row must hold its entries before it draws.
    cell->setCelldata(first);
    cell->setCelldata2(second);
    // Read once per row and before either drawSlot, so both slots are judged against the same
    // list.
    readUnpackedList();
    if (first)
        drawSlot(*cell, *first, 1);
    else
        cell->cleanupAssets(1);
    // A reused row's second half would otherwise keep the entry it showed before.
    if (second)
        drawSlot(*cell, *second, 2);
    else
        cell->cleanupAssets(2);
    return cell;
}

void DLCTableViewController::drawSlot(
    DLCTableViewCell& cell, base::Dictionary const& entry, int slot) {
    cell.drawCell(DLCRowRules::cellFor(entry, *unpacklist_), slot);
}

}
