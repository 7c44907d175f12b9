#pragma once
// OptionsController: the options panel of the window while the user edits it — the six page-setup fields
// with their steppers, the size unit and its conversion, the JPEG quality, the controls that follow a check
// box or a radio choice — the check of the panel before an export, and the part of the conversion record
// that the panel fills (lengths, image settings, write options, text font and colour).
//
// Owns: the values behind the controls that the controls cannot hold exactly (the unit of the page fields,
// the JPEG quality) and the text font controls (TextFontControls). The widgets belong to the window's form.
// Threads: main thread only.
// Lifetime: made by the window once its form is set up; destroyed before the window's widgets.

#include "ConversionOptions.h"

#include <QObject>

#include <memory>

namespace Ui {
class MainWindow;
}

class QWidget;
class TextFontControls;

class OptionsController : public QObject {
public:
    OptionsController(QWidget* window, Ui::MainWindow* ui);
    ~OptionsController() override;

    // Start-up: fills the popups and ranges of the panel and connects its controls.
    void initOptionsPanel();
    void connectOptionsActions();

    TextFontControls* fonts() const { return m_fonts.get(); }

    // The panel's actions, callable from code as the panel calls them.
    void controlTextDidChange(QObject* field);  // one of the six page fields was edited
    void StepperControlDidChange(QObject* sender);
    void ChangeSizeInTypePopup();
    // Points per unit of the unit the page fields are shown in (exact; -1 before a unit is known).
    double GetSizeTypeFactor() const;
    int currentSizeFormatType() const { return m_currentSizeFormatType; }
    // The unit the page fields are now shown in (a size row or preset was applied).
    void setCurrentSizeFormatType(int unit) { m_currentSizeFormatType = unit; }
    // Shows text in the page field pair (0..5: width, height, left, top, right, bottom) and its stepper.
    void setPageField(int pair, const QString& text);
    void ImageQualitySliderAction();
    double imageCompressionQuality() const { return m_imageCompressionQuality; }
    void setImageCompressionQuality(double quality);
    void changeImageSizeType();
    void EnableDisableImageCompressionType(bool enable);
    void ChangeOpenPasswordState();
    void ChangeRestrictPasswordState();
    void ChangeDownSampleCheckBox();
    // The tag of a tagged popup's selected row (0 when none): colour model 1..3.
    int selectedColorModel() const;

    // Checks the panel's values; shows the first failing rule's alert and answers false.
    bool ISExportOptionValid();
    // Fills the panel's part of a run's record: the page and image settings, and writeOptions and
    // textAttributes (which the record then points to; they must outlive the run).
    void fillConversionRecord(AllToPDFConversionOptions* options, PDFWriteOptions* writeOptions,
                              TextAttributes* textAttributes);

private:
    QWidget* m_window;
    Ui::MainWindow* m_ui;
    std::unique_ptr<TextFontControls> m_fonts;
    int m_currentSizeFormatType = 0;       // SizeUnit of the page fields; 0 until a size row was applied
    double m_imageCompressionQuality = 0;  // exact JPEG quality behind the slider
};
