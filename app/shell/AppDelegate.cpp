// AppDelegate: construction of the window from its forms, the toolbar, start-up and shutdown, and the window
// variants of related products.
#include "AppDelegate.h"

#include "FileKinds.h"
#include "MacAppStoreRating.h"
#include "NumberField.h"
#include "PaletteIcon.h"

#include "ProgressHUDView.h"
#include "QNWValidatedViewToolbar.h"
#include "SegmentedControl.h"
#include "SourceListModel.h"
#include "SourcePathDelegate.h"
#include "ToolbarButton.h"
#include "VerticallyCenteredTextFieldCell.h"
#include "ui_AddAccessoryView.h"
#include "ui_AddPresetDialog.h"
#include "ui_MainWindow.h"
#include "ui_MergeAccessoryView.h"
#include "ui_PasswordSheet.h"
#include "ui_ProgressSheet.h"

#include "AlertControl.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QHeaderView>
#include <QIcon>
#include <QSplitter>
#include <QTableView>
#include <QThread>
#include <QToolButton>

namespace {

ToolbarButton* MakeToolButton(const char* name, QAction* action) {
    auto* button = new ToolbarButton;
    button->setObjectName(QLatin1String(name));
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    return button;
}

}  // namespace

// The window's icons live in this library's resources, which a static library must register itself.
static void InitAppResources() { Q_INIT_RESOURCE(app); }

AppDelegate::AppDelegate(QWidget* parent)
    : QMainWindow(parent),
      m_ui(std::make_unique<Ui::MainWindow>()),
      m_passwordUi(std::make_unique<Ui::PasswordSheet>()),
      m_progressUi(std::make_unique<Ui::ProgressSheet>()),
      m_addPresetUi(std::make_unique<Ui::AddPresetDialog>()),
      m_accessoryUi(std::make_unique<Ui::AddAccessoryView>()),
      m_mergeAccessoryUi(std::make_unique<Ui::MergeAccessoryView>()) {
    InitAppResources();
    m_ui->setupUi(this);
    setWindowTitle(QStringLiteral("Pagloom"));

    // The sheets and dialogs of the window, window-modal over it.
    m_passwordDialog = new QDialog(this);
    m_passwordUi->setupUi(m_passwordDialog);
    m_passwordDialog->setWindowModality(Qt::WindowModal);
    m_exportProgressSheet = new QDialog(this);
    m_progressUi->setupUi(m_exportProgressSheet);
    m_exportProgressSheet->setWindowModality(Qt::WindowModal);
    m_addPresetDialog = new QDialog(this);
    m_addPresetUi->setupUi(m_addPresetDialog);
    m_addPresetDialog->setWindowModality(Qt::WindowModal);
    m_maintainDirAccessoryView = new QWidget(this);
    m_accessoryUi->setupUi(m_maintainDirAccessoryView);
    m_maintainDirAccessoryView->hide();
    m_mergeFilesAccessoryView = new QWidget(this);
    m_mergeAccessoryUi->setupUi(m_mergeFilesAccessoryView);
    m_mergeFilesAccessoryView->hide();

    // Tabs carry the identifiers the window variants remove them by.
    for (int i = 0; i < m_ui->exportOptionTabViewOutlet->count(); ++i)
        m_ui->exportOptionTabViewOutlet->widget(i)->setProperty("identifier", QString::number(i));
    m_ui->orientationRadioButtonOutlet->setId(m_ui->portraitRadioButton, 0);
    m_ui->orientationRadioButtonOutlet->setId(m_ui->landscapeRadioButton, 1);
    m_ui->pageSizeOptionRadioOutlet->setId(m_ui->pageSizeFromImageRadio, 0);
    m_ui->pageSizeOptionRadioOutlet->setId(m_ui->pageSizeFitImageRadio, 1);
    m_ui->separatorMenuItem->setSeparator(true);

    buildToolbar();
    setToolbarImages();  // awakeFromNib step 1

    // The list and its table exist before anything reads them.
    m_listModel = new SourceListModel(this);
    QTableView* table = m_ui->imageListTable;
    table->setModel(m_listModel);
    table->setItemDelegate(new VerticallyCenteredTextFieldCell(table));
    // A long path shows the file's name and a shortened folder on one line; the tooltip has it all.
    table->setItemDelegateForColumn(SourceListModel::FilePathColumn, new SourcePathDelegate(table));
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(46);
    table->setIconSize(QSize(42, 42));
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(SourceListModel::FilePathColumn, QHeaderView::Stretch);
    header->resizeSection(SourceListModel::IndexColumn, 44);
    header->resizeSection(SourceListModel::IconColumn, 50);
    header->resizeSection(SourceListModel::AngleColumn, 60);
    header->resizeSection(SourceListModel::SizeColumn, 110);
    header->resizeSection(SourceListModel::KindColumn, 190);
    header->resizeSection(SourceListModel::PageCountColumn, 90);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    initSortDescriptor();

    // A taller window gives the list the extra height; the options keep theirs.
    m_ui->mainSplitter->setStretchFactor(0, 1);
    m_ui->mainSplitter->setStretchFactor(1, 0);
    // Number fields as wide as the numbers they hold, not as wide as the window.
    for (NumberField* field : findChildren<NumberField*>())
        field->setMaximumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("00000.000")) + 24);

    // The adding-files overlay covers the list while a batch runs.
    m_addSpinView = new ProgressHUDView(m_ui->listTableView);
    m_addSpinView->setObjectName(QStringLiteral("addSpinView"));
    m_addSpinView->setCoveredWidget(m_ui->listTableView);
    m_addSpinView->hide();

    initOptionsPanel();
    connectActions();
    connectOptionsActions();
    setupKeyboardAndAccessibility();
    // awakeFromNib step 2: no text font or attributes until the first rebuild.
    m_textFont.reset();
    m_textAttributesColor.reset();
    initFontPopUpControl();  // awakeFromNib step 3
    InitialiseUIControls();
    LoadPresetsIntoPopup();    // awakeFromNib step 6
    ReadGeneralPrefOptions();  // awakeFromNib step 7
    m_isConversionCancelled.store(false);
}

AppDelegate::~AppDelegate() {
    releaseWorkers();
}

void AppDelegate::applicationDidFinishLaunching() {
    // The four file-kind tables, in their order. They are immutable and also built on first use from any
    // thread, so a batch started at launch never classifies against missing tables.
    DocumentKindsByUTI();
    DocumentKindsByExtension();
    ImageKindsByUTI();
    ImageKindsByExtension();
    // The store lookup starts once the window is up.
    m_rateApplicationObject->applicationLaunched();
}

const QList<SourceFileEntry>& AppDelegate::imageArray() const { return m_listModel->entries(); }

void AppDelegate::buildToolbar() {
    QNWValidatedViewToolbar* toolbar = m_ui->mainToolbar;
    toolbar->setIconSize(QSize(24, 24));
    m_addToolbarItem = MakeToolButton("addToolbarItem", m_ui->addImageMenuItem);
    m_removeToolbarItem = MakeToolButton("removeToolbarItem", m_ui->removeMenuItem);
    m_removeAllToolbarItem = MakeToolButton("removeAllToolbarItem", m_ui->removeAllMenuItem);
    m_moveSegmentedToolbarItem = new SegmentedControl;
    m_moveSegmentedToolbarItem->setObjectName(QStringLiteral("moveSegmentedToolbarItem"));
    m_moveSegmentedToolbarItem->setSegmentCount(4);
    m_moveSegmentedToolbarItem->setSegmentAction(0, m_ui->moveTopMenuItem);
    m_moveSegmentedToolbarItem->setSegmentAction(1, m_ui->moveUpMenuItem);
    m_moveSegmentedToolbarItem->setSegmentAction(2, m_ui->moveDownMenuItem);
    m_moveSegmentedToolbarItem->setSegmentAction(3, m_ui->moveBottomMenuItem);
    m_rotateToolbarItem = new SegmentedControl;
    m_rotateToolbarItem->setObjectName(QStringLiteral("rotateToolbarItem"));
    m_rotateToolbarItem->setSegmentCount(2);
    m_rotateToolbarItem->setSegmentAction(0, m_ui->rotateLeftMenuItem);
    m_rotateToolbarItem->setSegmentAction(1, m_ui->rotateRightMenuItem);
    m_exportToolbarItem = MakeToolButton("exportToolbarItem", m_ui->exportMenuItem);
    m_exportAllToolbarItem = MakeToolButton("exportAllToolbarItem", m_ui->exportAllMenuItem);
    m_ratingToolbarItem = MakeToolButton("ratingToolbarItem", m_ui->ratingMenuItem);
    m_helpToolbarItem = MakeToolButton("helpToolbarItem", m_ui->helpMenuItemOutlet);

    auto hold = [toolbar](QWidget* control, const char* name) {
        QAction* item = toolbar->addControlItem(control);
        item->setObjectName(QLatin1String(name));
        return item;
    };
    hold(m_addToolbarItem, "addToolbarItem1");
    m_removeToolbarItem1 = hold(m_removeToolbarItem, "removeToolbarItem1");
    m_removeAllToolbarItem1 = hold(m_removeAllToolbarItem, "removeAllToolbarItem1");
    toolbar->addSeparator();
    m_moveSegmentedToolbarItem1 = hold(m_moveSegmentedToolbarItem, "moveSegmentedToolbarItem1");
    m_rotateToolbarItem1 = hold(m_rotateToolbarItem, "rotateToolbarItem1");
    toolbar->addSeparator();
    m_exportToolbarItem1 = hold(m_exportToolbarItem, "exportToolbarItem1");
    m_exportAllToolbarItem1 = hold(m_exportAllToolbarItem, "exportAllToolbarItem1");
    auto* spring = new QWidget;
    spring->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spring);
    m_ratingToolbarItemMain = hold(m_ratingToolbarItem, "ratingToolbarItemMain");
    m_helpToolbarItemMain = hold(m_helpToolbarItem, "helpToolbarItemMain");
}

void AppDelegate::setToolbarImages() {
    // The images sit on the toolbar's controls and the window's export buttons; the menu items sharing their
    // actions stay text-only. A missing resource leaves its control without an image.
    // They are drawn in the palette's colours, and drawn again when the palette changes (a dark theme).
    const QPalette colours = palette();
    auto image = [&colours](const char* resource) {
        return PaletteIcon(QStringLiteral(":/icons/") + QLatin1String(resource), colours);
    };
    m_addToolbarItem->setImage(image("Add.svg"));
    m_removeToolbarItem->setImage(image("Remove.svg"));
    m_removeAllToolbarItem->setImage(image("RemoveAll.svg"));
    m_moveSegmentedToolbarItem->setImage(image("First.svg"), 0);
    m_moveSegmentedToolbarItem->setImage(image("Previous.svg"), 1);
    m_moveSegmentedToolbarItem->setImage(image("Next.svg"), 2);
    m_moveSegmentedToolbarItem->setImage(image("Last.svg"), 3);
    m_exportToolbarItem->setImage(image("Convert.svg"));
    m_ui->exportButton->setIcon(image("Convert.svg"));
    m_exportAllToolbarItem->setImage(image("ConvertAll.svg"));
    m_ui->exportAllButton->setIcon(image("ConvertAll.svg"));
    m_rotateToolbarItem->setImage(image("RotateLeft.svg"), 0);
    m_rotateToolbarItem->setImage(image("RotateRight.svg"), 1);
    m_ratingToolbarItem->setImage(image("Rating.svg"));
    m_helpToolbarItem->setImage(image("Help.svg"));
}

void AppDelegate::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) && m_addToolbarItem)
        setToolbarImages();
}

void AppDelegate::connectActions() {
    connect(m_ui->addImageMenuItem, &QAction::triggered, this, [this] { AddFilesOrFolder(); });
    connect(m_ui->closeWindowMenuItem, &QAction::triggered, this, [this] { close(); });
    connect(m_ui->hideMenuItemOutlet, &QAction::triggered, this, [this] { showMinimized(); });
    // Quit ends the program the way closing its one window does, the options kept for the next start.
    connect(m_ui->quitMenuItemOutlet, &QAction::triggered, this, [this] { close(); });
    connect(m_ui->imageListTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { SetEnabledDisabledMoveUpDownItems(!m_ui->addImageMenuItem->isEnabled()); });
    connect(m_passwordUi->passwordOkayButtonOutlet, &QPushButton::clicked, this,
            [this] { PasswordButtonAction(m_passwordUi->passwordOkayButtonOutlet); });
    connect(m_passwordUi->passwordSkipButtonOutlet, &QPushButton::clicked, this,
            [this] { PasswordButtonAction(m_passwordUi->passwordSkipButtonOutlet); });
    connect(m_passwordUi->passwordCancelButtonOutlet, &QPushButton::clicked, this,
            [this] { PasswordButtonAction(m_passwordUi->passwordCancelButtonOutlet); });
    connect(m_passwordDialog, &QDialog::finished, this, [this] { passwordSheetDidEnd(); });
    connectExportActions();
    connectListCommands();
}

void AppDelegate::closeEvent(QCloseEvent* event) {
    // Release every worker first: a batch blocked in the password sheet or a hand-over answers Cancel, so
    // nothing is left waiting on a window that goes away.
    releaseWorkers();
    // Closing the window keeps the options for the next run; quitting from the menu does not.
    WriteGeneralPrefOptions();
    // Closing the one window ends the program (the application quits when its last window closes).
    event->accept();
}

void AppDelegate::releaseWorkers() {
    m_quitting.store(true);
    if (m_passwordDialog && m_passwordDialog->isVisible())
        PasswordButtonAction(m_passwordUi->passwordCancelButtonOutlet);
    CancelAllOpenAlerts();
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(m_workersLock);
        workers.swap(m_workers);
    }
    // A worker may be waiting for the main thread (a hand-over or the sheet): keep serving events while
    // waiting for it, never a plain join.
    for (std::thread& worker : workers) {
        while (m_runningBatches.load() > 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (m_passwordDialog->isVisible()) PasswordButtonAction(m_passwordUi->passwordCancelButtonOutlet);
            QThread::msleep(2);
        }
        if (worker.joinable()) worker.join();
    }
    releaseExportThread();
}

// --- window variants of related products --------------------------------------------------------------

namespace {

void RemoveTabWithIdentifier(QTabWidget* tabs, const QString& identifier) {
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->widget(i)->property("identifier").toString() == identifier) {
            tabs->removeTab(i);
            return;
        }
    }
}

}  // namespace

void AppDelegate::SetupTessalyApplicationControls() {
    //% "About Tessaly"
    m_ui->aboutMenuItemOutlet->setText(qtTrId("TessalyAboutMenuTitle"));
    //% "Hide Tessaly"
    m_ui->hideMenuItemOutlet->setText(qtTrId("TessalyHideMenuTitle"));
    //% "Quit Tessaly"
    m_ui->quitMenuItemOutlet->setText(qtTrId("TessalyQuitMenuTitle"));
    //% "Tessaly Help"
    m_ui->helpMenuItemOutlet->setText(qtTrId("TessalyHelpMenuTitle"));
    //% "Tessaly"
    setWindowTitle(qtTrId("TessalyMenuTitle"));
    //% "Merge"
    const QString merge = qtTrId("MergeTitle");
    //% "Merge All"
    const QString mergeAll = qtTrId("MergeAllTitle");
    m_exportToolbarItem1->setText(merge);
    m_ui->exportButton->setText(merge);
    m_ui->exportMenuItem->setText(merge);
    m_exportAllToolbarItem1->setText(mergeAll);
    m_ui->exportAllButton->setText(mergeAll);
    m_ui->exportAllMenuItem->setText(mergeAll);
    // The kind column gives way to the page count.
    m_ui->imageListTable->setColumnHidden(SourceListModel::KindColumn, true);
    m_ui->imageListTable->setColumnHidden(SourceListModel::PageCountColumn, false);
    m_ui->mergeFilesToSinglePDF->hide();
    m_progressUi->progressCancelOutlet->hide();
    for (QWidget* widget : {static_cast<QWidget*>(m_progressUi->conversionProgressIndicator),
                            static_cast<QWidget*>(m_progressUi->conversionFileNumberStaticText)})
        widget->setMinimumWidth(widget->sizeHint().width() + 92);
    for (const char* identifier : {"1", "2", "3"})
        RemoveTabWithIdentifier(m_ui->exportOptionTabViewOutlet, QLatin1String(identifier));
}

void AppDelegate::SetupOrvinetApplicationControls() {
    //% "About Orvinet"
    m_ui->aboutMenuItemOutlet->setText(qtTrId("OrvinetAboutMenuTitle"));
    //% "Hide Orvinet"
    m_ui->hideMenuItemOutlet->setText(qtTrId("OrvinetHideMenuTitle"));
    //% "Quit Orvinet"
    m_ui->quitMenuItemOutlet->setText(qtTrId("OrvinetQuitMenuTitle"));
    //% "Orvinet Help"
    m_ui->helpMenuItemOutlet->setText(qtTrId("OrvinetHelpMenuTitle"));
    //% "Orvinet"
    setWindowTitle(qtTrId("OrvinetMenuTitle"));
    m_ui->toolMenu->menuAction()->setVisible(false);
    QHeaderView* header = m_ui->imageListTable->horizontalHeader();
    const int freed = header->sectionSize(SourceListModel::AngleColumn) + header->sectionSize(SourceListModel::SizeColumn);
    m_ui->imageListTable->setColumnHidden(SourceListModel::AngleColumn, true);
    m_ui->imageListTable->setColumnHidden(SourceListModel::SizeColumn, true);
    header->resizeSection(SourceListModel::FilePathColumn, header->sectionSize(SourceListModel::FilePathColumn) + freed);
    QList<QAction*> items = m_ui->mainToolbar->actions();
    for (int index : {9, 8})
        if (index < items.size()) m_ui->mainToolbar->removeAction(items.at(index));
    RemoveTabWithIdentifier(m_ui->exportOptionTabViewOutlet, QStringLiteral("2"));
}

void AppDelegate::SetupApplicationControls() {
    //% "About Pictavo"
    m_ui->aboutMenuItemOutlet->setText(qtTrId("PictavoAboutMenuTitle"));
    //% "Hide Pictavo"
    m_ui->hideMenuItemOutlet->setText(qtTrId("PictavoHideMenuTitle"));
    //% "Quit Pictavo"
    m_ui->quitMenuItemOutlet->setText(qtTrId("PictavoQuitMenuTitle"));
    //% "Pictavo"
    setWindowTitle(qtTrId("PictavoMenuTitle"));
    //% "Pictavo Help"
    m_ui->helpMenuItemOutlet->setText(qtTrId("PictavoHelpMenuTitle"));
    //% "Plain Text"
    const QString plainText = qtTrId("PlainTextOptionsTitle");
    QTabWidget* tabs = m_ui->exportOptionTabViewOutlet;
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabText(i) == plainText) {
            tabs->removeTab(i);
            break;
        }
    }
}
