// AppDelegate: which commands are available. The menu items' actions are the single truth: toolbar buttons
// and segments share them, and the window's own buttons follow the same states.
#include "AppDelegate_p.h"

#include "ExportController.h"
#include "FileListController.h"
#include "HelpController.h"
#include "MacAppStoreRating.h"
#include "SegmentedControl.h"
#include "SourceListModel.h"
#include "ToolbarButton.h"
#include "ui_MainWindow.h"
#include "ui_ProgressSheet.h"

#include <QItemSelectionModel>

void AppDelegate::InitialiseUIControls() { ResetUIControls(); }

// The idle state: export, remove and move items follow only the list contents and the selection.
void AppDelegate::ResetUIControls() {
    SetEnabledDisabledExportItems(false, 0);
    SetEnabledDisabledMoveUpDownItems(false);
    SetEnabledDisabledRemoveOrRemoveAllItems(false);
}

// When not busy, export is available whenever the list has entries. When busy, the progress text
// and bar are cleared, and export is enabled only for status 5, whatever the list holds.
void AppDelegate::SetEnabledDisabledExportItems(bool busy, int status) {
    bool enabled = !d->list->listModel()->entries().isEmpty();
    if (busy) {
        d->exporter->progressUi()->conversionFileNumberStaticText->setText(QString());
        d->exporter->progressUi()->conversionProgressIndicator->setValue(0);
        enabled = status == 5;
    }
    d->ui->exportMenuItem->setEnabled(enabled);
    d->ui->exportAllMenuItem->setEnabled(enabled);
    d->ui->exportButton->setEnabled(enabled);
    d->ui->exportAllButton->setEnabled(enabled);
    d->exportToolbarItem1->setEnabled(enabled);
    d->exportAllToolbarItem1->setEnabled(enabled);
}

// All eight actions share one state: enabled only when not busy and the list is non-empty.
void AppDelegate::SetEnabledDisabledRemoveOrRemoveAllItems(bool busy) {
    const bool enabled = !busy && !d->list->listModel()->entries().isEmpty();
    for (QAction* action : {d->ui->removeMenuItem, d->ui->removeAllMenuItem, d->ui->rotateLeftMenuItem,
                            d->ui->rotateRightMenuItem, d->ui->selectAllMenuItem, d->removeToolbarItem1,
                            d->removeAllToolbarItem1, d->rotateToolbarItem1})
        action->setEnabled(enabled);
}

// Up needs at least two entries, a selection, and row 0 unselected; down needs the same with the
// last row. For example, with 3 entries and row 0 selected, up is off and down is on. The
// segmented item is enabled when either direction is.
void AppDelegate::SetEnabledDisabledMoveUpDownItems(bool busy) {
    const qsizetype count = d->list->listModel()->entries().size();
    QItemSelectionModel* selection = d->ui->imageListTable->selectionModel();
    const bool anySelected = selection && selection->hasSelection();
    bool upEnabled = false;
    bool downEnabled = false;
    if (!busy && count > 1 && anySelected) {
        upEnabled = !selection->isRowSelected(0, {});
        downEnabled = !selection->isRowSelected(int(count - 1), {});
    }
    d->ui->moveTopMenuItem->setEnabled(upEnabled);
    d->ui->moveUpMenuItem->setEnabled(upEnabled);
    d->ui->moveDownMenuItem->setEnabled(downEnabled);
    d->ui->moveBottomMenuItem->setEnabled(downEnabled);
    d->moveSegmentedToolbarItem1->setEnabled(upEnabled || downEnabled);
}

// Status 5 re-enables adding, removing and moving. Every other status keeps them disabled while
// export follows SetEnabledDisabledExportItems.
void AppDelegate::SetEnableDisableControlWhileConversion(int status) {
    SetEnabledDisabledExportItems(true, status);
    const bool finished = status == 5;
    SetEnabledDisabledRemoveOrRemoveAllItems(!finished);
    SetEnabledDisabledMoveUpDownItems(!finished);
    d->ui->addImageMenuItem->setEnabled(finished);
}

// --- menu validation -----------------------------------------------------------------------------------------

bool AppDelegate::validateMenuItem(const QAction* item) const {
    // Each known menu item mirrors the enabled state of a control it shares a command with.
    if (item == d->ui->addImageMenuItem) return d->addToolbarItem->isEnabled();
    if (item == d->ui->exportMenuItem || item == d->ui->exportAllMenuItem) return d->ui->exportButton->isEnabled();
    if (item == d->ui->selectAllMenuItem || item == d->ui->removeMenuItem || item == d->ui->removeAllMenuItem ||
        item == d->ui->rotateLeftMenuItem || item == d->ui->rotateRightMenuItem)
        return d->removeToolbarItem->isEnabled();
    if (item == d->ui->moveUpMenuItem || item == d->ui->moveTopMenuItem)
        return d->moveSegmentedToolbarItem->segmentButton(1)->isEnabled();
    if (item == d->ui->moveDownMenuItem || item == d->ui->moveBottomMenuItem)
        return d->moveSegmentedToolbarItem->segmentButton(2)->isEnabled();
    // The rating command is offered only where a store is configured.
    if (item == d->ui->ratingMenuItem) {
        const MacAppStoreRating* rating = d->help->rateApplicationObject();
        return rating && rating->hasStoreAddress();
    }
    // Any item not matched above is always enabled.
    return true;
}
