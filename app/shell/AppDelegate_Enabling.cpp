// AppDelegate: which commands are available. The menu items' actions are the single truth: toolbar buttons
// and segments share them, and the window's own buttons follow the same states.
#include "AppDelegate.h"

#include "SourceListModel.h"
#include "ui_MainWindow.h"
#include "ui_ProgressSheet.h"

#include <QItemSelectionModel>

void AppDelegate::InitialiseUIControls() { ResetUIControls(); }

void AppDelegate::ResetUIControls() {
    SetEnabledDisabledExportItems(false, 0);
    SetEnabledDisabledMoveUpDownItems(false);
    SetEnabledDisabledRemoveOrRemoveAllItems(false);
}

void AppDelegate::SetEnabledDisabledExportItems(bool busy, int status) {
    bool enabled = !m_listModel->entries().isEmpty();
    if (busy) {
        m_progressUi->conversionFileNumberStaticText->setText(QString());
        m_progressUi->conversionProgressIndicator->setValue(0);
        enabled = status == 5;
    }
    m_ui->exportMenuItem->setEnabled(enabled);
    m_ui->exportAllMenuItem->setEnabled(enabled);
    m_ui->exportButton->setEnabled(enabled);
    m_ui->exportAllButton->setEnabled(enabled);
    m_exportToolbarItem1->setEnabled(enabled);
    m_exportAllToolbarItem1->setEnabled(enabled);
}

void AppDelegate::SetEnabledDisabledRemoveOrRemoveAllItems(bool busy) {
    const bool enabled = !busy && !m_listModel->entries().isEmpty();
    for (QAction* action : {m_ui->removeMenuItem, m_ui->removeAllMenuItem, m_ui->rotateLeftMenuItem,
                            m_ui->rotateRightMenuItem, m_ui->selectAllMenuItem, m_removeToolbarItem1,
                            m_removeAllToolbarItem1, m_rotateToolbarItem1})
        action->setEnabled(enabled);
}

void AppDelegate::SetEnabledDisabledMoveUpDownItems(bool busy) {
    const qsizetype count = m_listModel->entries().size();
    QItemSelectionModel* selection = m_ui->imageListTable->selectionModel();
    const bool anySelected = selection && selection->hasSelection();
    bool upEnabled = false;
    bool downEnabled = false;
    if (!busy && count > 1 && anySelected) {
        upEnabled = !selection->isRowSelected(0, {});
        downEnabled = !selection->isRowSelected(int(count - 1), {});
    }
    m_ui->moveTopMenuItem->setEnabled(upEnabled);
    m_ui->moveUpMenuItem->setEnabled(upEnabled);
    m_ui->moveDownMenuItem->setEnabled(downEnabled);
    m_ui->moveBottomMenuItem->setEnabled(downEnabled);
    m_moveSegmentedToolbarItem1->setEnabled(upEnabled || downEnabled);
}
