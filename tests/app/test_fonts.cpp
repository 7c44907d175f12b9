// The text font and colour controls: the family list, the face order, the size fallback, fonts that no
// longer exist, the font dialog's choice and the colour well.
#include "test_options_support.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QPushButton>
#include <QTimer>

namespace {

class FontsTest : public OptionsWindowTest {
protected:
    // ASSERT_GE only returns from this helper, so a missing family lets the calling test run on.
    // ChangeSelectedFont is called right after the index change so that the face popup is rebuilt
    // for the new family before faces() reads it.
    void chooseFamily(const QString& family) {
        const int row = ui()->fontPopUpButtonOutlet->findText(family);
        ASSERT_GE(row, 0) << family.toStdString();
        ui()->fontPopUpButtonOutlet->setCurrentIndex(row);
        window->ChangeSelectedFont();
    }
    // Reads the face popup's items in display order, so tests can compare orders and positions
    // rather than just membership.
    QStringList faces() const {
        QStringList names;
        for (int i = 0; i < ui()->fontStylePopupButtonOutlet->count(); ++i)
            names << ui()->fontStylePopupButtonOutlet->itemText(i);
        return names;
    }
    // The fixed-pitch family as font matching actually resolves it (through QFontInfo), which can
    // differ from the family name the system font asks for; the fallback tests compare against
    // this resolved name.
    static QString fixedPitchFamily() {
        return QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
    }
};

TEST_F(FontsTest, FamiliesAreListedInCaseInsensitiveOrder) {
    open();
    const QComboBox* families = ui()->fontPopUpButtonOutlet;
    // At least two rows are needed for the pairwise loop below to check anything; each
    // neighbouring pair must compare less or equal, ignoring case.
    ASSERT_GT(families->count(), 1);
    for (int row = 1; row < families->count(); ++row)
        EXPECT_LE(families->itemText(row - 1).compare(families->itemText(row), Qt::CaseInsensitive), 0)
            << families->itemText(row).toStdString();
    // Later tests choose DejaVu families by name, so their presence is checked here too.
    EXPECT_GE(families->findText(QStringLiteral("DejaVu Sans")), 0);
}

TEST_F(FontsTest, ChoosingAFamilySelectsItsRegularFaceFirst) {
    open();
    chooseFamily(QStringLiteral("DejaVu Sans"));
    ASSERT_FALSE(faces().isEmpty());
    // The font database lists an oblique face first; the regular one leads here.
    EXPECT_EQ(faces().first(), QStringLiteral("Book"));
    EXPECT_EQ(ui()->fontStylePopupButtonOutlet->currentIndex(), 0);
    // Past the leading regular face, an oblique face still comes before the bold one.
    EXPECT_LT(faces().indexOf(QStringLiteral("Oblique")), faces().indexOf(QStringLiteral("Bold")));
    const QFont font = window->GetTextFontFromControl();
    EXPECT_EQ(font.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(font.styleName(), QStringLiteral("Book"));
}

TEST_F(FontsTest, SizeFieldBelowOneBuildsTwelvePoints) {
    struct Case {
        const char* text;
        int points;
    };
    // "0", the empty text and "-3" all fall below one and give 12 points. "18abc" still gives 18,
    // and "13" passes through unchanged.
    const Case cases[] = {{"0", 12}, {"", 12}, {"-3", 12}, {"13", 13}, {"18abc", 18}};
    open();
    chooseFamily(QStringLiteral("DejaVu Serif"));
    for (const Case& c : cases) {
        ui()->fontSizeComboBoxOutlet->setEditText(QLatin1String(c.text));
        EXPECT_EQ(window->GetTextFontFromControl().pointSize(), c.points) << c.text;
        // Rebuilding from the controls also stores the font in the window, so textFont() reports
        // the same size.
        EXPECT_EQ(window->textFont()->pointSize(), c.points);
    }
}

TEST_F(FontsTest, AFaceThatNoLongerExistsBuildsTheFixedPitchFont) {
    open();
    chooseFamily(QStringLiteral("DejaVu Serif"));
    // A face the chosen family does not have, selected as if it were still installed.
    ui()->fontStylePopupButtonOutlet->addItem(QStringLiteral("Uninstalled"));
    ui()->fontStylePopupButtonOutlet->setCurrentIndex(ui()->fontStylePopupButtonOutlet->count() - 1);
    ui()->fontSizeComboBoxOutlet->setEditText(QStringLiteral("14"));
    const QFont font = window->GetTextFontFromControl();
    EXPECT_EQ(font.family(), fixedPitchFamily());
    // The fallback swaps only the family: the size typed in the field, 14, is kept.
    EXPECT_EQ(font.pointSize(), 14);
}

TEST_F(FontsTest, APickedFontShowsInTheControlsAndTheNextRebuildTakesIt) {
    open();
    QFont picked(QStringLiteral("DejaVu Serif"));
    picked.setStyleName(QStringLiteral("Bold Italic"));
    picked.setPointSizeF(10.5);
    window->changeFont(picked);
    EXPECT_EQ(ui()->fontPopUpButtonOutlet->currentText(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(ui()->fontStylePopupButtonOutlet->currentText(), QStringLiteral("Bold Italic"));
    // 10.5 points shows as "10" in the size field, and a rebuild from the controls then yields 10,
    // not 10.5.
    EXPECT_EQ(ui()->fontSizeComboBoxOutlet->currentText(), QStringLiteral("10"));
    const QFont rebuilt = window->GetTextFontFromControl();
    EXPECT_EQ(rebuilt.styleName(), QStringLiteral("Bold Italic"));
    EXPECT_EQ(rebuilt.pointSize(), 10);

    // A family that is not installed shows the fixed-pitch font rather than a mix of two families.
    QFont missing(QStringLiteral("No Such Family 42"));
    missing.setPointSize(20);
    window->setFontToControls(missing);
    EXPECT_EQ(ui()->fontPopUpButtonOutlet->currentText(), fixedPitchFamily());
    // The faces shown after the missing family are captured first, then compared with the faces of
    // choosing the fixed-pitch family directly.
    const QStringList shownFaces = faces();
    chooseFamily(fixedPitchFamily());
    EXPECT_EQ(shownFaces, faces());
}

TEST_F(FontsTest, FontDialogOpensOnTheCurrentChoiceAndReturnsThePick) {
    open();
    chooseFamily(QStringLiteral("DejaVu Sans"));
    ui()->fontSizeComboBoxOutlet->setEditText(QStringLiteral("16"));
    window->ShowFontPanel();
    // The dialog is found by its object name, so renaming "fontPanel" breaks this lookup.
    auto* dialog = window->findChild<QFontDialog*>(QStringLiteral("fontPanel"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->currentFont().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(dialog->currentFont().pointSize(), 16);
    QFont picked(QStringLiteral("DejaVu Sans Mono"));
    picked.setPointSize(9);
    dialog->setCurrentFont(picked);
    // Accepting the dialog is what pushes the picked family and size into the controls.
    dialog->accept();
    EXPECT_EQ(ui()->fontPopUpButtonOutlet->currentText(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(ui()->fontSizeComboBoxOutlet->currentText(), QStringLiteral("9"));
}

TEST_F(FontsTest, ColourWellFeedsTheAttributesAndAnEmptyWellMeansBlack) {
    open();
    ui()->textColorWellOutlet->click();
    // Clicking the colour well opens a colour dialog found by the object name "colorPanel".
    auto* dialog = window->findChild<QColorDialog*>(QStringLiteral("colorPanel"));
    ASSERT_NE(dialog, nullptr);
    dialog->setCurrentColor(QColor(200, 10, 20));
    dialog->accept();
    window->GetTextAttributesFromControl();
    EXPECT_EQ(window->textStringAttributes().color, QColor(200, 10, 20));
    // The attributes carry a font alongside the colour.
    ASSERT_TRUE(window->textStringAttributes().font.has_value());

    // An invalid QColor stands for an empty well; it becomes black in the attributes.
    window->setTextColorToControl(QColor());
    window->GetTextAttributesFromControl();
    EXPECT_EQ(window->textStringAttributes().color, QColor(Qt::black));
    // Closing the window writes the general preferences, so the saved text colour must also decode
    // to black.
    window->close();
    const QVariantMap prefs = ScopedConfigHome::read(ScopedConfigHome::generalPath());
    EXPECT_EQ(DecodeTextColor(prefs.value(QStringLiteral("TextFontColor")).toByteArray()), QColor(Qt::black));
}

}  // namespace
