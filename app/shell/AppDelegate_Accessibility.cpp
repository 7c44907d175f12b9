// AppDelegate: the window for keyboard and screen-reader users — Tab leaves the file list and moves through
// the options to the export buttons; every field is named by its label; controls that show only an icon
// (the colour well, the steppers, the toolbar's buttons and segments) have names of their own. Main thread.
#include "AppDelegate_p.h"

#include "SegmentedControl.h"
#include "SourceListView.h"
#include "Stepper.h"
#include "TextFormatting.h"
#include "ToolbarButton.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QSlider>
#include <QTabWidget>

namespace {

// An action's or label's text as a name: no mnemonic, no trailing ellipsis or colon.
QString PlainName(QString text) {
    text.remove(QLatin1Char('&'));
    for (const QString& tail : {QStringLiteral("…"), QStringLiteral("..."), QStringLiteral(":")})
        if (text.endsWith(tail)) text.chop(tail.size());
    return text.trimmed();
}

}  // namespace

void AppDelegate::Private::setupKeyboardAndAccessibility(QMainWindow* window) {
    Ui::MainWindow& form = *ui;
    // Tab and Ctrl+Tab move on to the options instead of cycling through the list's cells; the arrow keys
    // still move within the list.
    form.imageListTable->setTabKeyNavigation(false);
    //% "Files to convert"
    form.imageListTable->setAccessibleName(qtTrId("FileListName"));

    // Each field is named by the label in front of it (its buddy), as a screen reader announces it.
    const std::pair<QLabel*, QWidget*> buddies[] = {
        {form.pageSizeLabel, form.PageSizePopupOutlet},
        {form.inSizeTypeLabel, form.inSizeTypePopupOutlet},
        {form.widthLabel, form.widthEditFieldOutlet},
        {form.heightLabel, form.heightEditFieldOutlet},
        {form.leftLabel, form.leftEditFieldOutlet},
        {form.topLabel, form.topEditFieldOutlet},
        {form.rightLabel, form.rightEditFieldOutlet},
        {form.bottomLabel, form.bottomEditFieldOutlet},
        {form.imageCompressionQuaityLabelOutlet, form.imageCompressionQuaitySliderOutlet},
        {form.colorModelTitleLabel, form.colorModelPopUpOutlet},
        {form.fontFamilyTitleLabel, form.fontPopUpButtonOutlet},
        {form.textColorTitleLabel, form.textColorWellOutlet},
        {form.mTitleLabel, form.mTitleEditFieldOutlet},
        {form.mAuthorLabel, form.mAuthorEditFieldOutlet},
        {form.mSubjectLabel, form.mSubjectEditFieldOutlet},
        {form.mKeywordsLabel, form.mKeywordsEditFieldOutlet},
        {form.openPasswordLabel, form.openPasswordTextField},
        {form.restrictPasswordLabel, form.restrictPasswordTextField},
    };
    for (const auto& [label, field] : buddies) {
        label->setBuddy(field);
        field->setAccessibleName(PlainName(label->text()));
    }
    //% "Text color"
    form.textColorWellOutlet->setAccessibleName(qtTrId("TextColorWellName"));
    //% "Font style"
    form.fontStylePopupButtonOutlet->setAccessibleName(qtTrId("FontStyleName"));
    //% "Font size"
    form.fontSizeComboBoxOutlet->setAccessibleName(qtTrId("FontSizeName"));
    //% "Downsampling resolution"
    form.downsampleImageComboBoxOutlet->setAccessibleName(qtTrId("DownsampleResolutionName"));
    // The quality label carries the current percentage, which the slider reads out as its value.
    //% "JPEG compression quality"
    form.imageCompressionQuaitySliderOutlet->setAccessibleName(qtTrId("ImageQualitySliderName"));

    // The steppers are the mouse's way to change a field that the keyboard types into: they are named for
    // their field and left out of the Tab order, which goes from field to field.
    const std::pair<Stepper*, QLabel*> steppers[] = {
        {form.widthStepperOutlet, form.widthLabel}, {form.heightStepperOutlet, form.heightLabel},
        {form.leftStepperOutlet, form.leftLabel},   {form.topStepperOutlet, form.topLabel},
        {form.rightStepperOutlet, form.rightLabel}, {form.bottomStepperOutlet, form.bottomLabel},
    };
    for (const auto& [stepper, label] : steppers) {
        //% "Change %1"
        stepper->setAccessibleName(FormatText(qtTrId("StepperName"), {PlainName(label->text())}));
        stepper->setFocusPolicy(Qt::NoFocus);
        for (QWidget* child : stepper->findChildren<QWidget*>()) child->setFocusPolicy(Qt::NoFocus);
    }

    // Toolbar buttons and segments: named by their commands, whether or not their text is shown.
    for (ToolbarButton* button : window->findChildren<ToolbarButton*>())
        if (button->defaultAction() != nullptr) button->setAccessibleName(PlainName(button->defaultAction()->text()));
    for (SegmentedControl* control : {moveSegmentedToolbarItem, rotateToolbarItem})
        for (int segment = 0; segment < control->segmentCount(); ++segment)
            if (QAction* action = control->segmentAction(segment))
                control->segmentButton(segment)->setAccessibleName(PlainName(action->text()));

    // Tab order: the list, the options (the tab bar, then the shown page's controls), the merge box and the
    // export buttons.
    QWidget::setTabOrder(form.imageListTable, form.exportOptionTabViewOutlet);
    QWidget::setTabOrder(form.mergeFilesToSinglePDF, form.exportButton);
    QWidget::setTabOrder(form.exportButton, form.exportAllButton);
}
