// Page-size rows and user presets: the built-in sizes, the presets' order and values, and the preset dialog
// saving, replacing and removing presets in the preset file.
#include "PageSizes.h"
#include "Stepper.h"
#include "TestSupport.h"
#include "test_options_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QTimer>

namespace {

using testsupport::ReadFile;
using testsupport::RunTool;
using testsupport::WriteFile;

// Builds on OptionsWindowTest's window and config. Each helper drives the preset dialog through
// the window's own actions, or reads the preset file back, so the tests check both what is shown
// and what is stored.
class PresetsTest : public OptionsWindowTest {
protected:
    // The combobox is looked up by object name on every call, so the helpers work again after a
    // test resets and reopens the window.
    QComboBox* presetNames() const {
        return window->AddPresetDialogOutlet()->findChild<QComboBox*>(QStringLiteral("PresetNameComboboxOutlet"));
    }
    // Opens the preset dialog as the Presets button does and reports the name it offers; then cancels.
    QString offeredName() {
        QString offered;
        bool shown = false;
        // A zero-delay timer fires only once an event loop runs. AddPresetAction must therefore be
        // running the dialog modally for shown to become true. The lambda reads the offered name
        // from inside that loop and cancels, which is what lets AddPresetAction return.
        QTimer::singleShot(0, window.get(), [&] {
            shown = QApplication::activeModalWidget() == window->AddPresetDialogOutlet();
            offered = presetNames()->currentText();
            window->CancelPresetButtonAction();
        });
        window->AddPresetAction();
        EXPECT_TRUE(shown);
        EXPECT_FALSE(window->AddPresetDialogOutlet()->isVisible());
        return offered;
    }
    // SavePresetAction is called directly, without showing the dialog. Tests that check the dialog
    // stays open show it themselves first.
    void saveAs(const QString& name) {
        presetNames()->setEditText(name);
        window->SavePresetAction();
    }
    void removeNamed(const QString& name) {
        presetNames()->setEditText(name);
        window->RemovePresetAction();
    }
    QVariantMap presetFile() const { return ScopedConfigHome::read(ScopedConfigHome::presetPath()); }
    // A missing name or a missing PresetIndex both convert to 0 through the empty QVariant. A
    // result of 0 therefore proves the index only together with other checks.
    static qint64 indexOf(const QVariantMap& presets, const QString& name) {
        return presets.value(name).toMap().value(QStringLiteral("PresetIndex")).toLongLong();
    }
};

// Each row of texts is width, height, then the four margins, with the bottom margin last. That is
// why 74 compares the bottom stepper with texts.last().
TEST_F(PresetsTest, BuiltInRowsShowTheirSizeInMillimetresWhateverUnitWasShown) {
    struct Case {
        int row;
        QStringList texts;
    };
    const Case cases[] = {
        {2, {"297", "420", "27.2", "25.4", "27.2", "25.4"}},
        {3, {"210", "297", "27.2", "25.4", "27.2", "31.7"}},
        {6, {"105", "241", "27.2", "25.4", "27.2", "31.7"}},
        {14, {"216", "356", "27.2", "25.4", "27.2", "31.7"}},
        {15, {"216", "279", "27.2", "25.4", "27.2", "31.7"}},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // Inches are chosen again before every row, so each row has to switch the unit back to
        // millimetres itself.
        chooseUnit(SizeUnitInch);
        choosePageSizeRow(c.row);
        EXPECT_EQ(pageTexts(), c.texts);
        EXPECT_EQ(window->currentSizeFormatType(), SizeUnitMillimeter);
        EXPECT_EQ(ui()->inSizeTypePopupOutlet->currentData().toInt(), SizeUnitMillimeter);
        EXPECT_DOUBLE_EQ(ui()->bottomStepperOutlet->value(), c.texts.last().toDouble());
        EXPECT_EQ(ui()->PageSizePopupOutlet->currentIndex(), c.row);
    }
    // The whole table is counted, not only the rows above. This pins exactly four built-in sizes
    // to the 31.7 bottom margin; rows 3, 6, 14 and 15 above show it.
    int tallBottoms = 0;
    for (const BuiltInPageSize& size : BuiltInPageSizes()) tallBottoms += size.bottomMargin == 31.7;
    EXPECT_EQ(tallBottoms, 4);

    // The custom row and the separators change nothing.
    ui()->widthEditFieldOutlet->setText(QStringLiteral("1"));
    // The width was set to "1" by hand just before, so any row that applied sizes would overwrite
    // it.
    for (int row : {kCustomPageSizeRow, kFirstSeparatorRow, kSecondSeparatorRow}) {
        choosePageSizeRow(row);
        EXPECT_EQ(ui()->widthEditFieldOutlet->text(), QStringLiteral("1")) << row;
    }
    EXPECT_TRUE(ui()->PageSizePopupOutlet->itemText(kFirstSeparatorRow).isEmpty());
    // With no preset file, the popup ends just before the first preset row.
    EXPECT_EQ(ui()->PageSizePopupOutlet->count(), kFirstPresetRow);
}

TEST_F(PresetsTest, PresetsAreListedByTheirIndexWhateverTheFileHolds) {
    const QStringList six{"1", "2", "0", "0", "0", "0"};
    struct Case {
        const char* name;
        QVariantMap presets;
        QStringList rows;
    };
    // This is a full entry with only its index taken out, so it differs from a normal entry in
    // nothing else.
    QVariantMap withoutIndex = PresetEntry(QStringLiteral("Points"), six, 0);
    withoutIndex.remove(QStringLiteral("PresetIndex"));
    // QVariantMap keeps its keys sorted by name, so "Beta" before "Alpha" can only come from
    // PresetIndex.
    const Case cases[] = {
        {"index order, not name order",
         {{"Beta", PresetEntry("Points", six, 0)}, {"Alpha", PresetEntry("Points", six, 1)}},
         {"Beta", "Alpha"}},
        {"one entry whatever its index", {{"Solo", PresetEntry("Points", six, 5)}}, {"Solo"}},
        {"no index goes last, values that are no entry are skipped",
         {{"A", withoutIndex}, {"B", PresetEntry("Points", six, 1)}, {"C", PresetEntry("Points", six, 0)},
          {"D", QStringLiteral("not a preset")}},
         {"C", "B", "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes the file and then opens a new window, since the list is read when the
        // window opens.
        config.writePresets(c.presets);
        open();
        EXPECT_EQ(popupTitles(kFirstPresetRow), c.rows);
    }
}

TEST_F(PresetsTest, ApplyingAPresetShowsItsTextsInItsOwnUnit) {
    // Partial is the Letter entry without its Bottom key.
    QVariantMap partial = PresetEntry(QStringLiteral("Inches"), {"8.5", "11", "1", "1", "1", "1.25"}, 1);
    partial.remove(QStringLiteral("Bottom"));
    config.writePresets({{"Letter in", PresetEntry("Inches", {"8.5", "11", "1", "1", "1", "1.25"}, 0)},
                         {"Partial", partial},
                         {"Odd unit", PresetEntry("Furlongs", {"1", "1", "1", "1", "1", "1"}, 2)}});
    open();
    choosePageSizeRow(kFirstPresetRow);
    // The stored texts are shown as they are, not converted to the previously shown unit, and the
    // unit popup takes the preset's unit.
    EXPECT_EQ(pageTexts(), (QStringList{"8.5", "11", "1", "1", "1", "1.25"}));
    EXPECT_EQ(window->currentSizeFormatType(), SizeUnitInch);
    EXPECT_DOUBLE_EQ(ui()->widthStepperOutlet->value(), 8.5);
    EXPECT_EQ(ui()->PageSizePopupOutlet->currentIndex(), kFirstPresetRow);

    // A missing key leaves its pair; an unknown unit leaves every field (they would be in the wrong unit).
    choosePageSizeRow(kDefaultPageSizeRow);
    // The default row is chosen first, so Partial's missing Bottom shows as the 31.7 left there by
    // that row. The other five fields take Partial's inch values.
    choosePageSizeRow(kFirstPresetRow + 1);
    EXPECT_EQ(pageTexts(), (QStringList{"8.5", "11", "1", "1", "1", "31.7"}));
    // Odd unit holds all "1"s. Every field keeping Partial's texts and the unit staying inch show
    // that a preset with an unknown unit applies nothing.
    choosePageSizeRow(kFirstPresetRow + 2);
    EXPECT_EQ(pageTexts(), (QStringList{"8.5", "11", "1", "1", "1", "31.7"}));
    EXPECT_EQ(window->currentSizeFormatType(), SizeUnitInch);
}

// A preset stores its unit by a code name that no translation changes; files written before the code names
// hold the English titles, and both are read. Anything else names no unit.
TEST(PresetUnitNamesTest, CodeNamesAndOlderEnglishTitlesBothNameTheirUnit) {
    // Matching is exact: case, leading spaces and the empty string all fail to name a unit.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"in", SizeUnitInch},        {"Inches", SizeUnitInch},
        {"cm", SizeUnitCentimeter},  {"Centimeters", SizeUnitCentimeter},
        {"mm", SizeUnitMillimeter},  {"Millimeters", SizeUnitMillimeter},
        {"pt", SizeUnitPoint},       {"Points", SizeUnitPoint},
        {"inches", std::nullopt},    {"MM", std::nullopt},
        {" mm", std::nullopt},       {"", std::nullopt},
        {"Furlongs", std::nullopt},
    };
    for (const auto& [stored, unit] : cases)
        EXPECT_EQ(SizeUnitForStoredName(QString::fromUtf8(stored)), unit) << stored;
    // Every unit's stored name reads back as that same unit.
    for (const SizeUnitRow& row : SizeUnitRows())
        EXPECT_EQ(SizeUnitForStoredName(SizeUnitStoredName(row.code)), row.code) << row.storedName;
    // Code 0 is no unit and has no stored name.
    EXPECT_TRUE(SizeUnitStoredName(0).isEmpty());
}

TEST_F(PresetsTest, APresetStoredByUnitCodeAppliesInThatUnit) {
    config.writePresets({{"Code", PresetEntry("cm", {"21", "29.7", "2", "2", "2", "2"}, 0)},
                         {"Title", PresetEntry("Points", {"612", "792", "72", "72", "72", "72"}, 1)}});
    open();
    // Inches are shown first, so a switch to centimetres, and then to points, is visible.
    chooseUnit(SizeUnitInch);
    choosePageSizeRow(kFirstPresetRow);
    EXPECT_EQ(pageTexts(), (QStringList{"21", "29.7", "2", "2", "2", "2"}));
    EXPECT_EQ(window->currentSizeFormatType(), SizeUnitCentimeter);
    EXPECT_EQ(ui()->inSizeTypePopupOutlet->currentData().toInt(), SizeUnitCentimeter);
    choosePageSizeRow(kFirstPresetRow + 1);
    EXPECT_EQ(window->currentSizeFormatType(), SizeUnitPoint);
    EXPECT_EQ(ui()->inSizeTypePopupOutlet->currentData().toInt(), SizeUnitPoint);
}

TEST_F(PresetsTest, DialogOffersTheShownPresetOrTheFirstFreeName) {
    open();
    // With no presets the base name is offered as it is.
    EXPECT_EQ(offeredName(), QStringLiteral("Page Size Preset"));

    config.writePresets({{"Page Size Preset", PresetEntry("Millimeters", {"1", "1", "0", "0", "0", "0"}, 0)},
                         {"Page Size Preset 1", PresetEntry("Millimeters", {"2", "2", "0", "0", "0", "0"}, 1)}});
    open();
    // The shown row is a built-in one, so the first unused name is offered. "Page Size Preset" and
    // "Page Size Preset 1" exist, so the suffix is 2.
    EXPECT_EQ(offeredName(), QStringLiteral("Page Size Preset 2"));
    // Once a preset is shown, its own name is offered so that saving replaces it.
    choosePageSizeRow(kFirstPresetRow + 1);
    EXPECT_EQ(offeredName(), QStringLiteral("Page Size Preset 1"));
    QStringList items;
    // The combobox lists exactly the existing presets, in their index order.
    for (int i = 0; i < presetNames()->count(); ++i) items << presetNames()->itemText(i);
    EXPECT_EQ(items, (QStringList{"Page Size Preset", "Page Size Preset 1"}));
}

TEST_F(PresetsTest, SavingWritesAnEntryOfPropertyListTypesAndSelectsItsRow) {
    AlertRecorder alerts;
    open();
    chooseUnit(SizeUnitCentimeter);
    // Markup in a name is kept as plain text, in the file key and in the popup title alike.
    saveAs(QStringLiteral("My <b>size</b>"));
    EXPECT_TRUE(alerts.asked.isEmpty());
    EXPECT_EQ(popupTitles(kFirstPresetRow), QStringList{"My <b>size</b>"});
    EXPECT_EQ(ui()->PageSizePopupOutlet->currentIndex(), kFirstPresetRow);
    // The fields keep the centimetre texts produced by chooseUnit with two decimals. The saved
    // preset is selected without being applied again.
    EXPECT_EQ(pageTexts(), (QStringList{"21.00", "29.70", "2.72", "2.54", "2.72", "3.17"}));  // not re-applied

    // plistlib checks the written types: six size strings, an integer index of 0, the unit's code
    // name, and file mode 0600.
    const QString check = QStringLiteral(
        "import plistlib, os, stat, sys\n"
        "p = sys.argv[1]\n"
        "d = plistlib.load(open(p, 'rb'))\n"
        "e = d['My <b>size</b>']\n"
        "assert e['InputType'] == 'cm', e\n"
        "for k in ['Width', 'Height', 'Left', 'Top', 'Right', 'Bottom']: assert type(e[k]) is str, k\n"
        "assert e['Width'] == '21.00' and type(e['PresetIndex']) is int and e['PresetIndex'] == 0\n"
        "assert stat.S_IMODE(os.stat(p).st_mode) == 0o600\n");
    // The script gets the preset path as its argv[1].
    const testsupport::ToolResult result =
        RunTool(QStringLiteral("python3"), {QStringLiteral("-c"), check, ScopedConfigHome::presetPath()});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();

    // A second preset goes after it.
    saveAs(QStringLiteral("Second"));
    // A new preset takes the next index after the existing ones.
    EXPECT_EQ(indexOf(presetFile(), QStringLiteral("Second")), 1);
    EXPECT_EQ(ui()->PageSizePopupOutlet->currentIndex(), kFirstPresetRow + 1);
}

TEST_F(PresetsTest, SavingRefusesEmptyAndBuiltInNames) {
    AlertRecorder alerts;
    open();
    // The dialog is shown so that 233 can prove a refused save leaves it open.
    window->AddPresetDialogOutlet()->show();
    const QString builtIn = ui()->PageSizePopupOutlet->itemText(kDefaultPageSizeRow);
    // A null name and the default row's built-in title are the two refused names.
    for (const QString& name : {QString(), builtIn}) {
        alerts.asked.clear();
        saveAs(name);
        ASSERT_EQ(alerts.asked.size(), 1);
        const AlertRequest& alert = alerts.asked.first();
        EXPECT_TRUE(alert.applicationModal);
        // A refusal has a title only, with no message and no second button, so no choice is
        // offered.
        EXPECT_TRUE(alert.message.isEmpty());
        EXPECT_TRUE(alert.alternateButton.isNull());
        if (!name.isEmpty()) {
            EXPECT_TRUE(alert.title.contains(builtIn)) << alert.title.toStdString();
        }
        EXPECT_TRUE(window->AddPresetDialogOutlet()->isVisible());  // the dialog stays open
    }
    // Neither refusal created the preset file or added a popup row.
    EXPECT_FALSE(QFile::exists(ScopedConfigHome::presetPath()));
    EXPECT_EQ(ui()->PageSizePopupOutlet->count(), kFirstPresetRow);
}

TEST_F(PresetsTest, ReplacingAsksAndKeepsThePresetsPlace) {
    config.writePresets({{"First", PresetEntry("Millimeters", {"100", "100", "0", "0", "0", "0"}, 0)},
                         {"Second", PresetEntry("Millimeters", {"200", "200", "0", "0", "0", "0"}, 1)}});
    AlertRecorder alerts;
    open();
    choosePageSizeRow(kFirstPresetRow);
    // The width is changed so the file shows whether the save replaced the stored 100.
    ui()->widthEditFieldOutlet->setText(QStringLiteral("150"));
    window->AddPresetDialogOutlet()->show();

    // Answer 0 declines. The file keeps the old width and the dialog stays up for another name.
    alerts.answers = {0};  // No
    saveAs(QStringLiteral("First"));
    ASSERT_EQ(alerts.asked.size(), 1);
    EXPECT_TRUE(alerts.asked.first().title.contains(QStringLiteral("First")));
    // An alternate button makes the replace alert a two-way question, unlike the refusals.
    EXPECT_FALSE(alerts.asked.first().alternateButton.isEmpty());
    EXPECT_EQ(presetFile().value("First").toMap().value("Width").toString(), QStringLiteral("100"));
    EXPECT_TRUE(window->AddPresetDialogOutlet()->isVisible());

    // Answer 1 replaces. The entry keeps index 0 and its row, and the dialog closes.
    alerts.answers = {1};  // Replace
    saveAs(QStringLiteral("First"));
    const QVariantMap presets = presetFile();
    EXPECT_EQ(presets.value("First").toMap().value("Width").toString(), QStringLiteral("150"));
    EXPECT_EQ(indexOf(presets, QStringLiteral("First")), 0);
    EXPECT_EQ(popupTitles(kFirstPresetRow), (QStringList{"First", "Second"}));
    EXPECT_EQ(ui()->PageSizePopupOutlet->currentIndex(), kFirstPresetRow);
    EXPECT_FALSE(window->AddPresetDialogOutlet()->isVisible());
}

TEST_F(PresetsTest, RemovingRenumbersTheOthersAndKeepsTheirOrder) {
    config.writePresets({{"A", PresetEntry("Millimeters", {"1", "1", "0", "0", "0", "0"}, 0)},
                         {"B", PresetEntry("Millimeters", {"2", "2", "0", "0", "0", "0"}, 1)},
                         {"C", PresetEntry("Millimeters", {"3", "3", "0", "0", "0", "0"}, 2)}});
    AlertRecorder alerts;
    open();
    choosePageSizeRow(kFirstPresetRow);  // A, the one to be removed
    window->AddPresetDialogOutlet()->show();

    alerts.answers = {0};  // declined
    removeNamed(QStringLiteral("A"));
    EXPECT_EQ(presetFile().size(), 3);

    // Answer 1 confirms the removal.
    alerts.answers = {1};
    removeNamed(QStringLiteral("A"));
    const QVariantMap presets = presetFile();
    EXPECT_FALSE(presets.contains(QStringLiteral("A")));
    // The remaining entries are renumbered from 0 in their old order, so the indexes stay without
    // gaps.
    EXPECT_EQ(indexOf(presets, QStringLiteral("B")), 0);
    EXPECT_EQ(indexOf(presets, QStringLiteral("C")), 1);
    EXPECT_EQ(popupTitles(kFirstPresetRow), (QStringList{"B", "C"}));
    // The removed preset was shown: the popup falls back to the custom row, the fields keep their values.
    EXPECT_EQ(ui()->PageSizePopupOutlet->currentIndex(), kCustomPageSizeRow);
    EXPECT_EQ(ui()->widthEditFieldOutlet->text(), QStringLiteral("1"));
    // Unlike a replacing save, a removal leaves the dialog open.
    EXPECT_TRUE(window->AddPresetDialogOutlet()->isVisible());

    // A name that is not a preset only tells so.
    alerts.asked.clear();
    removeNamed(QStringLiteral("Nope"));
    ASSERT_EQ(alerts.asked.size(), 1);
    EXPECT_TRUE(alerts.asked.first().title.contains(QStringLiteral("Nope")));
    EXPECT_EQ(presetFile().size(), 2);
}

TEST_F(PresetsTest, APresetNamedLikeABuiltInSizeNeverTouchesTheBuiltInRow) {
    open();
    const QString a4 = ui()->PageSizePopupOutlet->itemText(kDefaultPageSizeRow);
    // The window is closed before writing, so the next open reads the file written after it.
    window.reset();
    config.writePresets({{a4, PresetEntry("Points", {"10", "10", "0", "0", "0", "0"}, 0)}});
    AlertRecorder alerts;
    open();
    EXPECT_EQ(popupTitles(kFirstPresetRow), QStringList{a4});
    removeNamed(a4);
    // Removing the same-named preset leaves the built-in title in its row and removes only the
    // preset row.
    EXPECT_EQ(ui()->PageSizePopupOutlet->itemText(kDefaultPageSizeRow), a4);
    EXPECT_EQ(ui()->PageSizePopupOutlet->count(), kFirstPresetRow);
    EXPECT_TRUE(presetFile().isEmpty());
}

TEST_F(PresetsTest, SavingOverADamagedFileKeepsItsBytesInABackup) {
    QDir().mkpath(config.folder());
    // The plist is cut short, so it cannot be read as presets.
    const QByteArray damaged("<?xml version=\"1.0\"?><plist><dict><key>Mine</key>");
    ASSERT_TRUE(WriteFile(ScopedConfigHome::presetPath(), damaged));
    AlertRecorder alerts;
    open();
    // An unreadable file yields no preset rows instead of stopping the window from opening.
    EXPECT_EQ(ui()->PageSizePopupOutlet->count(), kFirstPresetRow);
    saveAs(QStringLiteral("New"));
    // The unreadable bytes are kept unchanged beside the new file before it replaces them.
    EXPECT_EQ(ReadFile(ScopedConfigHome::presetPath() + QStringLiteral(".bak")), damaged);
    EXPECT_EQ(presetFile().keys(), QStringList{"New"});
    EXPECT_EQ(ui()->PageSizePopupOutlet->currentIndex(), kFirstPresetRow);
}

}  // namespace
