// AppDelegate: construction of the window from its forms and controllers, the toolbar, start-up and
// shutdown, and the window variants of related products.
#include "AppDelegate_p.h"

#include "AddFilesController.h"
#include "AlertControl.h"
#include "ExportController.h"
#include "FileKinds.h"
#include "FileListController.h"
#include "HelpController.h"
#include "MacAppStoreRating.h"
#include "NumberField.h"
#include "OptionsController.h"
#include "PaletteIcon.h"
#include "PasswordSheetController.h"
#include "PreferencesController.h"
#include "PresetsController.h"
#include "QNWValidatedViewToolbar.h"
#include "SegmentedControl.h"
#include "SourceListModel.h"
#include "TextFontControls.h"
#include "ToolbarButton.h"
#include "ui_MainWindow.h"
#include "ui_ProgressSheet.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QIcon>
#include <QSplitter>
#include <QTableView>

namespace {

ToolbarButton* MakeToolButton(const char* name, QAction* action) {
    auto* button = new ToolbarButton;
    button->setObjectName(QLatin1String(name));
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    return button;
}

}  // namespace

AppDelegate::Private::Private() : ui(std::make_unique<Ui::MainWindow>()) {}

AppDelegate::Private::~Private() = default;

// The window's icons live in this library's resources, which a static library must register itself.
static void InitAppResources() { Q_INIT_RESOURCE(app); }

AppDelegate::AppDelegate(QWidget* parent) : QMainWindow(parent), d(std::make_unique<Private>()) {
    InitAppResources();
    Ui::MainWindow* ui = d->ui.get();
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Pagloom"));

    // The controllers, each with the sheets and dialogs it owns (window-modal children of the window).
    auto resetCommands = [this] { ResetUIControls(); };
    d->options = std::make_unique<OptionsController>(this, ui);
    d->presets = std::make_unique<PresetsController>(this, ui, d->options.get());
    d->preferences = std::make_unique<PreferencesController>(this, ui, d->options.get(), d->presets.get());
    d->list = std::make_unique<FileListController>(this, ui, resetCommands);
    d->adding = std::make_unique<AddFilesController>(this, ui, d->list.get(), &d->quitting, resetCommands);
    d->exporter = std::make_unique<ExportController>(this, ui, d->options.get(), d->list.get(), &d->quitting);
    d->help = std::make_unique<HelpController>(this, ui);

    // Tabs carry the identifiers the window variants remove them by.
    for (int i = 0; i < ui->exportOptionTabViewOutlet->count(); ++i)
        ui->exportOptionTabViewOutlet->widget(i)->setProperty("identifier", QString::number(i));
    ui->orientationRadioButtonOutlet->setId(ui->portraitRadioButton, 0);
    ui->orientationRadioButtonOutlet->setId(ui->landscapeRadioButton, 1);
    ui->pageSizeOptionRadioOutlet->setId(ui->pageSizeFromImageRadio, 0);
    ui->pageSizeOptionRadioOutlet->setId(ui->pageSizeFitImageRadio, 1);
    ui->separatorMenuItem->setSeparator(true);

    d->buildToolbar();
    d->setToolbarImages(palette());  // awakeFromNib step 1

    // The list and its table exist before anything reads them.
    d->list->initTable();

    // A taller window gives the list the extra height; the options keep theirs.
    ui->mainSplitter->setStretchFactor(0, 1);
    ui->mainSplitter->setStretchFactor(1, 0);
    // Number fields as wide as the numbers they hold, not as wide as the window.
    for (NumberField* field : findChildren<NumberField*>())
        field->setMaximumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("00000.000")) + 24);

    d->options->initOptionsPanel();
    connect(ui->addImageMenuItem, &QAction::triggered, this, [this] { AddFilesOrFolder(); });
    connect(ui->closeWindowMenuItem, &QAction::triggered, this, [this] { close(); });
    connect(ui->hideMenuItemOutlet, &QAction::triggered, this, [this] { showMinimized(); });
    // Quit ends the program the way closing its one window does, the options kept for the next start.
    connect(ui->quitMenuItemOutlet, &QAction::triggered, this, [this] { close(); });
    connect(ui->imageListTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { SetEnabledDisabledMoveUpDownItems(!d->ui->addImageMenuItem->isEnabled()); });
    d->exporter->connectExportActions();
    d->help->setupHelpActions(d->ratingToolbarItemMain);
    d->list->connectListCommands();
    d->adding->connectAddActions();
    d->options->connectOptionsActions();
    d->presets->connectPresetActions();
    d->options->fonts()->connectFontActions();
    d->setupKeyboardAndAccessibility(this);
    // awakeFromNib step 2: no text font or attributes until the first rebuild.
    d->options->fonts()->resetTextAttributes();
    d->options->fonts()->initFontPopUpControl();  // awakeFromNib step 3
    InitialiseUIControls();
    d->presets->LoadPresetsIntoPopup();          // awakeFromNib step 6
    d->preferences->ReadGeneralPrefOptions();    // awakeFromNib step 7
    d->exporter->setIsConversionCancelled(false);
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
    d->help->rateApplicationObject()->applicationLaunched();
}

void AppDelegate::Private::buildToolbar() {
    QNWValidatedViewToolbar* toolbar = ui->mainToolbar;
    toolbar->setIconSize(QSize(24, 24));
    addToolbarItem = MakeToolButton("addToolbarItem", ui->addImageMenuItem);
    removeToolbarItem = MakeToolButton("removeToolbarItem", ui->removeMenuItem);
    removeAllToolbarItem = MakeToolButton("removeAllToolbarItem", ui->removeAllMenuItem);
    moveSegmentedToolbarItem = new SegmentedControl;
    moveSegmentedToolbarItem->setObjectName(QStringLiteral("moveSegmentedToolbarItem"));
    moveSegmentedToolbarItem->setSegmentCount(4);
    moveSegmentedToolbarItem->setSegmentAction(0, ui->moveTopMenuItem);
    moveSegmentedToolbarItem->setSegmentAction(1, ui->moveUpMenuItem);
    moveSegmentedToolbarItem->setSegmentAction(2, ui->moveDownMenuItem);
    moveSegmentedToolbarItem->setSegmentAction(3, ui->moveBottomMenuItem);
    rotateToolbarItem = new SegmentedControl;
    rotateToolbarItem->setObjectName(QStringLiteral("rotateToolbarItem"));
    rotateToolbarItem->setSegmentCount(2);
    rotateToolbarItem->setSegmentAction(0, ui->rotateLeftMenuItem);
    rotateToolbarItem->setSegmentAction(1, ui->rotateRightMenuItem);
    exportToolbarItem = MakeToolButton("exportToolbarItem", ui->exportMenuItem);
    exportAllToolbarItem = MakeToolButton("exportAllToolbarItem", ui->exportAllMenuItem);
    ratingToolbarItem = MakeToolButton("ratingToolbarItem", ui->ratingMenuItem);
    helpToolbarItem = MakeToolButton("helpToolbarItem", ui->helpMenuItemOutlet);

    auto hold = [toolbar](QWidget* control, const char* name) {
        QAction* item = toolbar->addControlItem(control);
        item->setObjectName(QLatin1String(name));
        return item;
    };
    hold(addToolbarItem, "addToolbarItem1");
    removeToolbarItem1 = hold(removeToolbarItem, "removeToolbarItem1");
    removeAllToolbarItem1 = hold(removeAllToolbarItem, "removeAllToolbarItem1");
    toolbar->addSeparator();
    moveSegmentedToolbarItem1 = hold(moveSegmentedToolbarItem, "moveSegmentedToolbarItem1");
    rotateToolbarItem1 = hold(rotateToolbarItem, "rotateToolbarItem1");
    toolbar->addSeparator();
    exportToolbarItem1 = hold(exportToolbarItem, "exportToolbarItem1");
    exportAllToolbarItem1 = hold(exportAllToolbarItem, "exportAllToolbarItem1");
    auto* spring = new QWidget;
    spring->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spring);
    ratingToolbarItemMain = hold(ratingToolbarItem, "ratingToolbarItemMain");
    helpToolbarItemMain = hold(helpToolbarItem, "helpToolbarItemMain");
}

void AppDelegate::Private::setToolbarImages(const QPalette& colours) {
    // The images sit on the toolbar's controls and the window's export buttons; the menu items sharing their
    // actions stay text-only. A missing resource leaves its control without an image.
    // They are drawn in the palette's colours, and drawn again when the palette changes (a dark theme).
    auto image = [&colours](const char* resource) {
        return PaletteIcon(QStringLiteral(":/icons/") + QLatin1String(resource), colours);
    };
    addToolbarItem->setImage(image("Add.svg"));
    removeToolbarItem->setImage(image("Remove.svg"));
    removeAllToolbarItem->setImage(image("RemoveAll.svg"));
    moveSegmentedToolbarItem->setImage(image("First.svg"), 0);
    moveSegmentedToolbarItem->setImage(image("Previous.svg"), 1);
    moveSegmentedToolbarItem->setImage(image("Next.svg"), 2);
    moveSegmentedToolbarItem->setImage(image("Last.svg"), 3);
    exportToolbarItem->setImage(image("Convert.svg"));
    ui->exportButton->setIcon(image("Convert.svg"));
    exportAllToolbarItem->setImage(image("ConvertAll.svg"));
    ui->exportAllButton->setIcon(image("ConvertAll.svg"));
    rotateToolbarItem->setImage(image("RotateLeft.svg"), 0);
    rotateToolbarItem->setImage(image("RotateRight.svg"), 1);
    ratingToolbarItem->setImage(image("Rating.svg"));
    helpToolbarItem->setImage(image("Help.svg"));
}

void AppDelegate::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) && d && d->addToolbarItem)
        d->setToolbarImages(palette());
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
    d->quitting.store(true);
    d->adding->passwordSheet()->cancelShownSheet();
    CancelAllOpenAlerts();
    d->adding->releaseBatches();
    d->exporter->releaseExportThread();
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
    d->ui->aboutMenuItemOutlet->setText(qtTrId("TessalyAboutMenuTitle"));
    //% "Hide Tessaly"
    d->ui->hideMenuItemOutlet->setText(qtTrId("TessalyHideMenuTitle"));
    //% "Quit Tessaly"
    d->ui->quitMenuItemOutlet->setText(qtTrId("TessalyQuitMenuTitle"));
    //% "Tessaly Help"
    d->ui->helpMenuItemOutlet->setText(qtTrId("TessalyHelpMenuTitle"));
    //% "Tessaly"
    setWindowTitle(qtTrId("TessalyMenuTitle"));
    //% "Merge"
    const QString merge = qtTrId("MergeTitle");
    //% "Merge All"
    const QString mergeAll = qtTrId("MergeAllTitle");
    d->exportToolbarItem1->setText(merge);
    d->ui->exportButton->setText(merge);
    d->ui->exportMenuItem->setText(merge);
    d->exportAllToolbarItem1->setText(mergeAll);
    d->ui->exportAllButton->setText(mergeAll);
    d->ui->exportAllMenuItem->setText(mergeAll);
    // The kind column gives way to the page count.
    d->ui->imageListTable->setColumnHidden(SourceListModel::KindColumn, true);
    d->ui->imageListTable->setColumnHidden(SourceListModel::PageCountColumn, false);
    d->ui->mergeFilesToSinglePDF->hide();
    d->exporter->progressUi()->progressCancelOutlet->hide();
    for (QWidget* widget : {static_cast<QWidget*>(d->exporter->progressUi()->conversionProgressIndicator),
                            static_cast<QWidget*>(d->exporter->progressUi()->conversionFileNumberStaticText)})
        widget->setMinimumWidth(widget->sizeHint().width() + 92);
    for (const char* identifier : {"1", "2", "3"})
        RemoveTabWithIdentifier(d->ui->exportOptionTabViewOutlet, QLatin1String(identifier));
}

void AppDelegate::SetupOrvinetApplicationControls() {
    //% "About Orvinet"
    d->ui->aboutMenuItemOutlet->setText(qtTrId("OrvinetAboutMenuTitle"));
    //% "Hide Orvinet"
    d->ui->hideMenuItemOutlet->setText(qtTrId("OrvinetHideMenuTitle"));
    //% "Quit Orvinet"
    d->ui->quitMenuItemOutlet->setText(qtTrId("OrvinetQuitMenuTitle"));
    //% "Orvinet Help"
    d->ui->helpMenuItemOutlet->setText(qtTrId("OrvinetHelpMenuTitle"));
    //% "Orvinet"
    setWindowTitle(qtTrId("OrvinetMenuTitle"));
    d->ui->toolMenu->menuAction()->setVisible(false);
    QHeaderView* header = d->ui->imageListTable->horizontalHeader();
    const int freed = header->sectionSize(SourceListModel::AngleColumn) + header->sectionSize(SourceListModel::SizeColumn);
    d->ui->imageListTable->setColumnHidden(SourceListModel::AngleColumn, true);
    d->ui->imageListTable->setColumnHidden(SourceListModel::SizeColumn, true);
    header->resizeSection(SourceListModel::FilePathColumn, header->sectionSize(SourceListModel::FilePathColumn) + freed);
    QList<QAction*> items = d->ui->mainToolbar->actions();
    for (int index : {9, 8})
        if (index < items.size()) d->ui->mainToolbar->removeAction(items.at(index));
    RemoveTabWithIdentifier(d->ui->exportOptionTabViewOutlet, QStringLiteral("2"));
}

void AppDelegate::SetupApplicationControls() {
    //% "About Pictavo"
    d->ui->aboutMenuItemOutlet->setText(qtTrId("PictavoAboutMenuTitle"));
    //% "Hide Pictavo"
    d->ui->hideMenuItemOutlet->setText(qtTrId("PictavoHideMenuTitle"));
    //% "Quit Pictavo"
    d->ui->quitMenuItemOutlet->setText(qtTrId("PictavoQuitMenuTitle"));
    //% "Pictavo"
    setWindowTitle(qtTrId("PictavoMenuTitle"));
    //% "Pictavo Help"
    d->ui->helpMenuItemOutlet->setText(qtTrId("PictavoHelpMenuTitle"));
    //% "Plain Text"
    const QString plainText = qtTrId("PlainTextOptionsTitle");
    QTabWidget* tabs = d->ui->exportOptionTabViewOutlet;
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabText(i) == plainText) {
            tabs->removeTab(i);
            break;
        }
    }
}
