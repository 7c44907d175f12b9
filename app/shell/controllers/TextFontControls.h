#pragma once
// TextFontControls: the text font and colour of plain-text documents on the options panel — the family, face
// and size controls, the colour well, the font and colour dialogs, and the font and attributes rebuilt from
// them for an export and for the preference file.
//
// Owns: the well's colour and what the last rebuild made (font and colour). The widgets belong to the
// window's form; the dialogs are children of the window and delete themselves when closed.
// Threads: main thread only.
// Lifetime: owned by the OptionsController.

#include "ConversionOptions.h"

#include <QColor>
#include <QFont>
#include <QObject>

#include <optional>

namespace Ui {
class MainWindow;
}

class QWidget;

class TextFontControls : public QObject {
public:
    TextFontControls(QWidget* window, Ui::MainWindow* ui);

    // Start-up: the font families into their popup, and the controls connected.
    void initFontPopUpControl();
    void connectFontActions();

    void ChangeSelectedFont();
    // Rebuilds the text font from the font controls (the fixed-pitch font when they name no existing face).
    QFont GetTextFontFromControl();
    // Rebuilds the font and the attributes (font and colour, black when the well has none).
    void GetTextAttributesFromControl();
    void ShowFontPanel();
    void changeFont(const QFont& font);  // a font picked in the font dialog
    void setFontToControls(const QFont& font);
    void setFontSizeToControl(const QFont& font);
    void setTextColorToControl(const QColor& color);  // an invalid colour empties the well
    // The well's colour; invalid when it has none.
    QColor textColorWellColor() const { return m_textColorWellColor; }
    // What the last rebuild made; unset before the first one.
    std::optional<QFont> textFont() const { return m_textFont; }
    TextAttributes textStringAttributes() const;
    // Forgets what the last rebuild made.
    void resetTextAttributes();
    // The user's fixed-pitch font at a size, resolved to a real family and face.
    static QFont UserFixedPitchFont(int pointSize);

private:
    void showTextColorPanel();

    QWidget* m_window;
    Ui::MainWindow* m_ui;
    std::optional<QFont> m_textFont;
    std::optional<QColor> m_textAttributesColor;
    QColor m_textColorWellColor;  // invalid: the well has no colour
};
