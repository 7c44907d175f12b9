// The preference files: what start-up takes back from the general file (and what it ignores), what closing
// the window writes (and quitting does not), and the files themselves — location, types, mode, damage.
#include "NumberField.h"
#include "PageSizes.h"
#include "TestSupport.h"
#include "test_options_support.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QSlider>

#include <functional>

namespace {

using testsupport::ReadFile;
using testsupport::RunTool;
using testsupport::WriteFile;

// Each test inherits its own configuration folder from the fixture, and open() builds the window
// only after the test has written its files, so start-up reads exactly what the test put there.
class PreferencesTest : public OptionsWindowTest {};

// Two presets in inches, written with PresetIndex 0 and 1. In the cases below, row 18 then carries
// the second one, "Small", whose width 2 shows in the field.
QVariantMap TwoPresets() {
    return {{"Big", PresetEntry("Inches", {"20", "30", "1", "1", "1", "1"}, 0)},
            {"Small", PresetEntry("Inches", {"2", "3", "0", "0", "0", "0"}, 1)}};
}

// Table-driven: each case writes a general file, and a presets file if it has one, then builds a
// fresh window and checks what start-up restored or left at its default.
TEST_F(PreferencesTest, StartUpTakesBackStoredValuesAndIgnoresOutOfRangeOnes) {
    // A case's name labels failures through SCOPED_TRACE, and an empty presets map means no
    // presets file is written at all.
    struct Case {
        const char* name;
        QVariantMap prefs;
        QVariantMap presets;
        std::function<void(Ui::MainWindow*, AppDelegate&)> check;
    };
    // Builds a check that only compares the popup's selected row, for the cases whose whole point
    // is which row start-up lands on.
    auto row = [](int expected) {
        return [expected](Ui::MainWindow* ui, AppDelegate&) {
            EXPECT_EQ(ui->PageSizePopupOutlet->currentIndex(), expected);
        };
    };
    // Rows 0, 1 and 16 are the custom row and separators, and 17 and above are user presets, so
    // each of these falls back to the default row. 4294967302 is 2^32 + 6, so cutting it to 32
    // bits would give row 6; the case expects the default row instead.
    const Case cases[] = {
        {"PresetIndex 0 (custom) falls back to A4", {{"PresetIndex", 0}}, {}, row(kDefaultPageSizeRow)},
        {"PresetIndex 1 (separator)", {{"PresetIndex", 1}}, {}, row(kDefaultPageSizeRow)},
        {"PresetIndex 16 (separator)", {{"PresetIndex", 16}}, {}, row(kDefaultPageSizeRow)},
        {"PresetIndex 17 without a preset", {{"PresetIndex", 17}}, {}, row(kDefaultPageSizeRow)},
        {"PresetIndex 99", {{"PresetIndex", 99}}, TwoPresets(), row(kDefaultPageSizeRow)},
        {"PresetIndex 2^32 + 6 is no small row", {{"PresetIndex", qint64(4294967302LL)}}, {}, row(kDefaultPageSizeRow)},
        {"PresetIndex 6", {{"PresetIndex", 6}}, {},
         [](Ui::MainWindow* ui, AppDelegate&) {
             // A built-in row restores more than the popup: its width also reaches the field.
             EXPECT_EQ(ui->PageSizePopupOutlet->currentIndex(), 6);
             EXPECT_EQ(ui->widthEditFieldOutlet->text(), QStringLiteral("105"));
         }},
        {"PresetIndex 18 with two presets applies the second", {{"PresetIndex", 18}}, TwoPresets(),
         [](Ui::MainWindow* ui, AppDelegate& delegate) {
             // The preset row applies the preset's own unit, so the unit popup switches to inches
             // along with the values.
             EXPECT_EQ(ui->PageSizePopupOutlet->currentIndex(), 18);
             EXPECT_EQ(ui->widthEditFieldOutlet->text(), QStringLiteral("2"));
             EXPECT_EQ(delegate.currentSizeFormatType(), SizeUnitInch);
         }},
        {"JPEGQuality 0 and ColorSpaceModel 0 are ignored", {{"JPEGQuality", 0.0}, {"ColorSpaceModel", 0}}, {},
         [](Ui::MainWindow* ui, AppDelegate& delegate) {
             // A quality of 0 is rejected, and the default 0.8 stays. The slider runs from 0 to
             // 1000, so 0.8 sits at 800.
             EXPECT_DOUBLE_EQ(delegate.imageCompressionQuality(), 0.8);
             EXPECT_EQ(ui->imageCompressionQuaitySliderOutlet->value(), 800);
             // Colour model 0 is rejected, and model 1 stays selected.
             EXPECT_EQ(delegate.selectedColorModel(), 1);
         }},
        {"JPEGQuality 1.5 and ColorSpaceModel 4 are ignored", {{"JPEGQuality", 1.5}, {"ColorSpaceModel", 4}}, {},
         [](Ui::MainWindow*, AppDelegate& delegate) {
             // 1.5 is above the accepted quality range, and model 4 is above the accepted models;
             // the later cases show that 1.0 and model 3 are taken.
             EXPECT_DOUBLE_EQ(delegate.imageCompressionQuality(), 0.8);
             EXPECT_EQ(delegate.selectedColorModel(), 1);
         }},
        {"JPEGQuality 1 is taken", {{"JPEGQuality", 1.0}}, {},
         [](Ui::MainWindow* ui, AppDelegate& delegate) {
             // The upper end is inclusive: 1.0 is taken and puts the slider at its top, 1000.
             EXPECT_DOUBLE_EQ(delegate.imageCompressionQuality(), 1.0);
             EXPECT_EQ(ui->imageCompressionQuaitySliderOutlet->value(), 1000);
         }},
        {"JPEGQuality 0.5704 is taken exactly", {{"JPEGQuality", 0.5704}, {"ColorSpaceModel", 3}}, {},
         [](Ui::MainWindow* ui, AppDelegate& delegate) {
             // The stored value is kept as is, not rounded to the slider's step of 0.001. The
             // label truncates 57.04 to 57%.
             EXPECT_DOUBLE_EQ(delegate.imageCompressionQuality(), 0.5704);
             EXPECT_EQ(ui->imageCompressionQuaityLabelOutlet->text(), QStringLiteral("JPEG Compression Quality (57%):"));
             EXPECT_EQ(delegate.selectedColorModel(), 3);
         }},
        {"owner password without user password", {{"OwnerPassword", "o1"}}, {},
         [](Ui::MainWindow* ui, AppDelegate&) {
             // An owner password alone turns on the restrict box and enables its field; the
             // open-password box and field stay off.
             EXPECT_TRUE(ui->restrictPasswordCheckBox->isChecked());
             EXPECT_EQ(ui->restrictPasswordTextField->text(), QStringLiteral("o1"));
             EXPECT_TRUE(ui->restrictPasswordTextField->isEnabled());
             EXPECT_FALSE(ui->openPasswordCheckBox->isChecked());
             EXPECT_FALSE(ui->openPasswordTextField->isEnabled());
         }},
        {"orientation 5, image size option 7 and values of the wrong kind change nothing",
         {{"PageSetupOrientationOption", 5}, {"ImagePageSizeOption", 7}, {"MergeFlag", QVariantMap{{"x", 1}}},
          {"UserPassword", 12}, {"Title", true}, {"TextFont", QByteArray("garbage")},
          {"TextFontColor", QByteArray("{\"r\": 2}")}},
         {},
         [](Ui::MainWindow* ui, AppDelegate& delegate) {
             // Orientation 5 and image size option 7 are out of range and leave the default
             // buttons, 0 and 1. Each value of the wrong kind (a map, a number, a bool, unparsable
             // font or colour data) is skipped as if the key were absent.
             EXPECT_EQ(ui->orientationRadioButtonOutlet->checkedId(), 0);
             EXPECT_EQ(ui->pageSizeOptionRadioOutlet->checkedId(), 1);
             EXPECT_FALSE(ui->mergeFilesToSinglePDF->isChecked());
             EXPECT_FALSE(ui->openPasswordCheckBox->isChecked());
             EXPECT_TRUE(ui->mTitleEditFieldOutlet->text().isEmpty());
             // Font data that does not decode falls back to the fixed-pitch font at size 12.
             EXPECT_EQ(delegate.GetTextFontFromControl().family(), AppDelegate::UserFixedPitchFont(12).family());
             EXPECT_EQ(delegate.textColorWellColor(), QColor(Qt::black));
         }},
        {"every other key", {{"MergeFlag", true}, {"PageSetupOrientationOption", 1}, {"ImagePageSizeOption", 0},
                             {"PageSetupCenterAlignHorizontally", false}, {"DownSampleState", 1},
                             {"DownSampleValue", 240}, {"OverrideRichText", true}, {"Title", "T"},
                             {"Author", "A"}, {"Subject", "S"}, {"Keywords", "K"}, {"UserPassword", "u1"},
                             {"AllowsPrinting", false}, {"AllowsCopying", 0.0}},
         {},
         [](Ui::MainWindow* ui, AppDelegate&) {
             // Every key here is taken. Image size option 0 disables the centring boxes while
             // keeping their states: the stored false for horizontal, and checked for vertical.
             EXPECT_TRUE(ui->mergeFilesToSinglePDF->isChecked());
             EXPECT_EQ(ui->orientationRadioButtonOutlet->checkedId(), 1);
             EXPECT_EQ(ui->pageSizeOptionRadioOutlet->checkedId(), 0);
             EXPECT_FALSE(ui->centerAlignHorizontallyCheckButton->isEnabled());
             EXPECT_FALSE(ui->centerAlignHorizontallyCheckButton->isChecked());
             EXPECT_TRUE(ui->centerAlignVerticallyCheckButton->isChecked());
             EXPECT_TRUE(ui->downsampleImageCheckBoxOutlet->isChecked());
             EXPECT_TRUE(ui->downsampleImageComboBoxOutlet->isEnabled());
             EXPECT_EQ(ui->downsampleImageComboBoxOutlet->currentText(), QStringLiteral("240"));
             EXPECT_TRUE(ui->overrideRichTextCheckBox->isChecked());
             EXPECT_EQ(ui->mKeywordsEditFieldOutlet->text(), QStringLiteral("K"));
             EXPECT_TRUE(ui->openPasswordCheckBox->isChecked());
             EXPECT_EQ(ui->openPasswordTextField->text(), QStringLiteral("u1"));
             EXPECT_FALSE(ui->restrictPasswordCheckBox->isChecked());
             // AllowsCopying was stored as the real 0.0 and still reads as false. Both permission
             // boxes stay disabled because the restrict box is off.
             EXPECT_FALSE(ui->allowPrintingCheckBox->isChecked());
             EXPECT_FALSE(ui->allowCopyingCheckBox->isChecked());
             EXPECT_FALSE(ui->allowCopyingCheckBox->isEnabled());
         }},
    };
    // Each case's ScopedConfigHome overrides the fixture's folder for that iteration only, so
    // files from one case never reach the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedConfigHome home;
        home.writeGeneral(c.prefs);
        if (!c.presets.isEmpty()) home.writePresets(c.presets);
        // The window is built after the files exist, because start-up is when they are read.
        AppDelegate delegate;
        c.check(delegate.ui(), delegate);
    }
}

// With no files at all, the window starts on the defaults; the folder is created, but no general
// file is written until the window closes.
TEST_F(PreferencesTest, WithoutFilesStartUpShowsTheDefaultsAndCreatesTheFolder) {
    // Precondition from ScopedConfigHome: the folder does not exist yet.
    ASSERT_FALSE(QFileInfo::exists(config.folder()));
    open();
    EXPECT_EQ(ui()->PageSizePopupOutlet->currentIndex(), kDefaultPageSizeRow);
    EXPECT_EQ(pageTexts(), (QStringList{"210", "297", "27.2", "25.4", "27.2", "31.7"}));
    EXPECT_EQ(window->currentSizeFormatType(), SizeUnitMillimeter);
    EXPECT_FALSE(ui()->openPasswordCheckBox->isChecked());
    EXPECT_FALSE(ui()->restrictPasswordCheckBox->isChecked());
    EXPECT_FALSE(ui()->downsampleImageComboBoxOutlet->isEnabled());
    const QFont font = window->GetTextFontFromControl();
    // The system fixed font is compared through QFontInfo, i.e. the family actually resolved,
    // since the requested family name may not be what the font system picks.
    EXPECT_EQ(font.family(), QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family());
    EXPECT_EQ(font.pointSize(), 12);
    EXPECT_EQ(window->textColorWellColor(), QColor(Qt::black));
    EXPECT_TRUE(QFileInfo(config.folder()).isDir());
    EXPECT_FALSE(QFile::exists(ScopedConfigHome::generalPath()));
}

// Closing writes the general file, which is then checked by Python's plistlib: integer keys must
// be ints and flags must be bools, not reals.
TEST_F(PreferencesTest, ClosingWritesEveryOptionWithPropertyListTypesReadableElsewhere) {
    open();
    ui()->mergeFilesToSinglePDF->setChecked(true);
    window->setImageCompressionQuality(0.57);
    ui()->mTitleEditFieldOutlet->setText(QStringLiteral("Report"));
    // Text typed into the disabled open-password field must not be saved; the script asserts that
    // UserPassword is absent.
    ui()->openPasswordTextField->setText(QStringLiteral("typed but off"));  // the box stays off
    ui()->restrictPasswordCheckBox->setChecked(true);
    ui()->restrictPasswordTextField->setText(QStringLiteral("owner"));
    window->close();

    // Besides the values, the script checks that font and colour are stored as JSON bytes and that
    // the file's mode is 0600. PresetIndex 3 is the default row the window started on.
    const QString check = QStringLiteral(
        "import plistlib, os, stat, sys, json\n"
        "p = sys.argv[1]\n"
        "d = plistlib.load(open(p, 'rb'))\n"
        "assert d['PresetIndex'] == 3 and d['MergeFlag'] is True and d['JPEGQuality'] == 0.57, d\n"
        "for k in ['ColorSpaceModel', 'ImagePageSizeOption', 'DownSampleState', 'DownSampleValue',\n"
        "          'PageSetupOrientationOption', 'PresetIndex']: assert type(d[k]) is int, k\n"
        "for k in ['PageSetupCenterAlignHorizontally', 'PageSetupCenterAlignVertically', 'OverrideRichText',\n"
        "          'AllowsPrinting', 'AllowsCopying', 'MergeFlag']: assert type(d[k]) is bool, k\n"
        "assert d['Title'] == 'Report' and d['Author'] == '' and type(d['TextFont']) is bytes\n"
        "assert json.loads(d['TextFont'])['pointSize'] == 12\n"
        "assert json.loads(d['TextFontColor']) == {'r': 0, 'g': 0, 'b': 0, 'a': 1}\n"
        "assert 'UserPassword' not in d and d['OwnerPassword'] == 'owner'\n"
        "assert stat.S_IMODE(os.stat(p).st_mode) == 0o600\n");
    // The script gets the file path as argv[1]. A failed assert makes a nonzero exit, and its
    // message arrives in result.err.
    const testsupport::ToolResult result =
        RunTool(QStringLiteral("python3"), {QStringLiteral("-c"), check, ScopedConfigHome::generalPath()});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();

    // The next start shows what was written.
    open();
    // open() replaces the window, so this is a fresh start-up reading the file that was just
    // written. The open-password box stays off because its password was never stored.
    EXPECT_TRUE(ui()->mergeFilesToSinglePDF->isChecked());
    EXPECT_DOUBLE_EQ(window->imageCompressionQuality(), 0.57);
    EXPECT_FALSE(ui()->openPasswordCheckBox->isChecked());
    EXPECT_TRUE(ui()->restrictPasswordCheckBox->isChecked());
    EXPECT_EQ(ui()->restrictPasswordTextField->text(), QStringLiteral("owner"));
}

// The quit action hides the window and writes the same file that closing does.
TEST_F(PreferencesTest, QuittingFromTheMenuKeepsTheOptionsAsClosingDoes) {
    open();
    ui()->mTitleEditFieldOutlet->setText(QStringLiteral("Kept on quit"));
    ui()->mergeFilesToSinglePDF->setChecked(true);
    ui()->quitMenuItemOutlet->trigger();
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(QFile::exists(ScopedConfigHome::generalPath()));

    open();
    EXPECT_EQ(ui()->mTitleEditFieldOutlet->text(), QStringLiteral("Kept on quit"));
    EXPECT_TRUE(ui()->mergeFilesToSinglePDF->isChecked());
}

// The file begins like a binary property list but does not parse. Start-up treats it as absent and
// shows the defaults. On close, the damaged bytes are kept byte for byte as .bak before the new
// file replaces them.
TEST_F(PreferencesTest, ADamagedGeneralFileMeansDefaultsAndIsKeptWhenReplaced) {
    QDir().mkpath(config.folder());
    const QByteArray damaged("bplist00 this is not a property list");
    ASSERT_TRUE(WriteFile(ScopedConfigHome::generalPath(), damaged));
    open();
    EXPECT_EQ(ui()->PageSizePopupOutlet->currentIndex(), kDefaultPageSizeRow);
    window->close();
    EXPECT_EQ(ReadFile(ScopedConfigHome::generalPath() + QStringLiteral(".bak")), damaged);
    EXPECT_EQ(ScopedConfigHome::read(ScopedConfigHome::generalPath()).value("PresetIndex").toInt(), 3);
}

// A binary property list written by another tool is read like an XML one. Its integers come back
// as qint64.
TEST_F(PreferencesTest, BinaryFilesAreReadLikeXMLFiles) {
    QDir().mkpath(config.folder());
    const QString script = QStringLiteral(
        "import plistlib, sys\n"
        "plistlib.dump({'MergeFlag': True, 'PresetIndex': 6}, open(sys.argv[1], 'wb'), fmt=plistlib.FMT_BINARY)\n");
    ASSERT_EQ(RunTool(QStringLiteral("python3"), {QStringLiteral("-c"), script, ScopedConfigHome::generalPath()}).exitCode, 0);
    QVariantMap read;
    ASSERT_TRUE(ReadPreferencePlist(&read, QLatin1String(kGeneralPrefFileFormat)));
    EXPECT_EQ(read, (QVariantMap{{"MergeFlag", true}, {"PresetIndex", qint64(6)}}));
    open();
    EXPECT_TRUE(ui()->mergeFilesToSinglePDF->isChecked());
    EXPECT_EQ(ui()->PageSizePopupOutlet->currentIndex(), 6);
}

// A missing file and a malformed one are told apart. In both cases the out-map keeps its previous
// contents.
TEST_F(PreferencesTest, ReadingTellsMissingFromDamagedAndLeavesTheOutParameterAlone) {
    const QVariantMap untouched{{"kept", 1}};
    QVariantMap out = untouched;
    EXPECT_EQ(ReadPreferenceFile(QLatin1String(kPresetPrefFileFormat), &out), PreferenceFileState::Missing);
    EXPECT_FALSE(ReadPreferencePlist(&out, QLatin1String(kPresetPrefFileFormat)));
    EXPECT_EQ(out, untouched);
    // A root that is an array rather than a dictionary counts as malformed.
    ASSERT_TRUE(WriteFile(ScopedConfigHome::presetPath(), QByteArray("<plist><array/></plist>")));
    EXPECT_EQ(ReadPreferenceFile(QLatin1String(kPresetPrefFileFormat), &out), PreferenceFileState::Malformed);
    EXPECT_EQ(out, untouched);
    // Writing over the malformed file first saves it as .bak.
    ASSERT_TRUE(WritePreferencePlist({{"a", QStringLiteral("b")}}, QLatin1String(kPresetPrefFileFormat)));
    EXPECT_EQ(ReadFile(ScopedConfigHome::presetPath() + QStringLiteral(".bak")),
              QByteArray("<plist><array/></plist>"));
    EXPECT_EQ(ReadPreferenceFile(QLatin1String(kPresetPrefFileFormat), &out), PreferenceFileState::Read);
    EXPECT_EQ(out, (QVariantMap{{"a", QStringLiteral("b")}}));
    // 0x0077 covers the group and other permission bits, so both the file and the folder must be
    // readable by the owner only.
    EXPECT_EQ(QFileInfo(ScopedConfigHome::presetPath()).permissions().toInt() & 0x0077, 0);
    EXPECT_EQ(QFile::permissions(config.folder()).toInt() & 0x0077, 0);
}

// The typed readers convert between kinds and saturate. 2.9 truncates to 2, true reads as 1, and
// text is no integer. 1e30 clamps to the qint64 maximum, and 5000000000 clamps to the qint32
// maximum.
TEST_F(PreferencesTest, TypedReadersTreatOtherKindsAsMissingAndSaturate) {
    const QVariantMap map{{"int", qint64(7)}, {"real", 2.9}, {"bool", true}, {"text", "x"},
                          {"huge", 1e30}, {"big", qint64(5000000000LL)}, {"dict", QVariantMap{}}};
    EXPECT_EQ(PrefInteger(map, "real"), 2);
    EXPECT_EQ(PrefInteger(map, "bool"), 1);
    EXPECT_EQ(PrefInteger(map, "text"), std::nullopt);
    EXPECT_EQ(PrefInteger(map, "huge"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(PrefInt32(map, "big"), std::numeric_limits<qint32>::max());
    // Numbers read as bools, but a dictionary does not. Integers read as reals, but never as
    // strings; a missing key gives nullopt.
    EXPECT_EQ(PrefBool(map, "int"), true);
    EXPECT_EQ(PrefBool(map, "dict"), std::nullopt);
    EXPECT_EQ(PrefReal(map, "int"), 7.0);
    EXPECT_EQ(PrefString(map, "int"), std::nullopt);
    EXPECT_EQ(PrefString(map, "missing"), std::nullopt);
}

// Font data keeps the family, style name and fractional point size, and colour data keeps float
// channels including alpha.
TEST_F(PreferencesTest, FontAndColourDataRoundTripAndRefuseNonsense) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleName(QStringLiteral("Bold"));
    font.setPointSizeF(10.5);
    const std::optional<QFont> back = DecodeTextFont(EncodeTextFont(font));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(back->styleName(), QStringLiteral("Bold"));
    EXPECT_DOUBLE_EQ(back->pointSizeF(), 10.5);
    const QColor color = QColor::fromRgbF(0.25f, 0.5f, 1.0f, 0.75f);
    EXPECT_EQ(DecodeTextColor(EncodeTextColor(color)), color);
    // Each font string is refused: empty, not JSON, not an object, an empty family, a size of 0 or
    // 1e9, or no size at all.
    for (const char* bad : {"", "garbage", "[]", "{\"family\": \"\", \"pointSize\": 12}",
                            "{\"family\": \"X\", \"pointSize\": 0}", "{\"family\": \"X\", \"pointSize\": 1e9}",
                            "{\"family\": \"X\"}"})
        EXPECT_FALSE(DecodeTextFont(QByteArray(bad)).has_value()) << bad;
    // Each colour is refused: missing channels, a channel above 1, or a channel given as a string.
    for (const char* bad : {"{}", "{\"r\": 0, \"g\": 0, \"b\": 1.5}", "{\"r\": \"0\", \"g\": 0, \"b\": 0}"})
        EXPECT_FALSE(DecodeTextColor(QByteArray(bad)).has_value()) << bad;
}

}  // namespace
