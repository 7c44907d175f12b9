// TextFontControls: the text font and colour of plain-text documents — the family, face and size controls, the
// colour well, the font and colour dialogs, and the font and attributes built from them. Main thread.
//
// A family's members are its faces as the font database lists them, re-ordered so that the regular face
// comes first and the others follow by weight, then upright before slanted (the database's own order may
// start with an oblique face). A member's name, the stand-in for a PostScript name, is "<family>-<face>".
#include "TextFontControls.h"

#include "NumberText.h"
#include "ui_MainWindow.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

struct FontMember {
    QString postScriptName;
    QString faceName;
};

constexpr int kDefaultTextFontSize = 12;

bool IsRegularFace(const QString& face) {
    static const QStringList regular{QStringLiteral("Regular"), QStringLiteral("Book"), QStringLiteral("Roman"),
                                     QStringLiteral("Normal")};
    return regular.contains(face, Qt::CaseInsensitive);
}

QString MemberName(const QString& family, const QString& face) { return family + QLatin1Char('-') + face; }

QList<FontMember> AvailableMembersOfFontFamily(const QString& family) {
    const QStringList faces = QFontDatabase::styles(family);
    struct Ranked {
        int regular;
        int weight;
        bool italic;
        qsizetype position;
        QString face;
    };
    std::vector<Ranked> ranked;
    for (qsizetype i = 0; i < faces.size(); ++i) {
        const QString& face = faces.at(i);
        ranked.push_back({IsRegularFace(face) ? 0 : 1, QFontDatabase::weight(family, face),
                          QFontDatabase::italic(family, face), i, face});
    }
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        return std::tie(a.regular, a.weight, a.italic, a.position) < std::tie(b.regular, b.weight, b.italic, b.position);
    });
    QList<FontMember> members;
    for (const Ranked& face : ranked) members.append({MemberName(family, face.face), face.face});
    return members;
}

// The member name of a font: its family and its face (as set, else as the font resolves).
QString FontName(const QFont& font) {
    const QString face = font.styleName().isEmpty() ? QFontInfo(font).styleName() : font.styleName();
    return MemberName(font.family(), face);
}

QFont MakeFont(const QString& family, const QString& face, int pointSize) {
    QFont font(family);
    font.setStyleName(face);
    font.setPointSize(pointSize);
    return font;
}

}  // namespace

TextFontControls::TextFontControls(QWidget* window, Ui::MainWindow* ui) : m_window(window), m_ui(ui) {}

void TextFontControls::connectFontActions() {
    connect(m_ui->fontPopUpButtonOutlet, &QComboBox::activated, this, [this] { ChangeSelectedFont(); });
    connect(m_ui->showFontPanelButtonOutlet, &QPushButton::clicked, this, [this] { ShowFontPanel(); });
    connect(m_ui->textColorWellOutlet, &QPushButton::clicked, this, [this] { showTextColorPanel(); });
}

void TextFontControls::resetTextAttributes() {
    m_textFont.reset();
    m_textAttributesColor.reset();
}

QFont TextFontControls::UserFixedPitchFont(int pointSize) {
    // The system's fixed-pitch font may be an alias ("monospace"); the family it resolves to is the one the
    // controls can show and the file can keep.
    const QFontInfo resolved(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QFont font(resolved.family());
    if (!resolved.styleName().isEmpty()) font.setStyleName(resolved.styleName());
    font.setPointSize(pointSize > 0 ? pointSize : kDefaultTextFontSize);
    return font;
}

void TextFontControls::initFontPopUpControl() {
    QStringList families;
    for (const QString& family : QFontDatabase::families())
        if (!QFontDatabase::isPrivateFamily(family)) families << family;
    std::stable_sort(families.begin(), families.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    m_ui->fontPopUpButtonOutlet->addItems(families);
}

void TextFontControls::ChangeSelectedFont() {
    QComboBox* faces = m_ui->fontStylePopupButtonOutlet;
    faces->clear();
    const QList<FontMember> members = AvailableMembersOfFontFamily(m_ui->fontPopUpButtonOutlet->currentText());
    if (members.isEmpty()) return;
    for (const FontMember& member : members) faces->addItem(member.faceName);
    faces->setCurrentIndex(0);
}

QFont TextFontControls::GetTextFontFromControl() {
    const QString family = m_ui->fontPopUpButtonOutlet->currentText();
    const QString face = m_ui->fontStylePopupButtonOutlet->currentText();
    bool found = false;
    for (const FontMember& member : AvailableMembersOfFontFamily(family)) {
        if (member.faceName == face) {
            found = true;
            break;
        }
    }
    int size = NumberText::intValue(m_ui->fontSizeComboBoxOutlet->currentText());
    if (size < 1) size = kDefaultTextFontSize;
    // A family or face that is no longer installed gives the fixed-pitch font.
    m_textFont = found ? MakeFont(family, face, size) : UserFixedPitchFont(size);
    return *m_textFont;
}

void TextFontControls::GetTextAttributesFromControl() {
    GetTextFontFromControl();
    m_textAttributesColor = m_textColorWellColor.isValid() ? m_textColorWellColor : QColor(Qt::black);
}

TextAttributes TextFontControls::textStringAttributes() const {
    TextAttributes attributes;
    attributes.font = m_textFont;
    attributes.color = m_textAttributesColor;
    return attributes;
}

void TextFontControls::ShowFontPanel() {
    // End the editing in progress, so a size being typed counts.
    if (QWidget* editing = m_window->focusWidget()) editing->clearFocus();
    GetTextAttributesFromControl();
    auto* dialog = new QFontDialog(*m_textFont, m_window);
    dialog->setObjectName(QStringLiteral("fontPanel"));
    dialog->setOption(QFontDialog::DontUseNativeDialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFontDialog::fontSelected, this, [this](const QFont& font) { changeFont(font); });
    dialog->open();
}

void TextFontControls::changeFont(const QFont& font) {
    // Only the controls change; the next rebuild takes the font from them.
    if (font.family().isEmpty()) return;
    setFontToControls(font);
    setFontSizeToControl(font);
}

void TextFontControls::setFontToControls(const QFont& font) {
    if (font.family().isEmpty()) return;
    QComboBox* families = m_ui->fontPopUpButtonOutlet;
    QFont shown = font;
    int row = families->findText(shown.family());
    if (row < 0) {
        // A family that is not installed would leave the family row on another family than the faces
        // listed: show the fixed-pitch font instead.
        shown = UserFixedPitchFont(kDefaultTextFontSize);
        row = families->findText(shown.family());
        if (row < 0) return;
    }
    families->setCurrentIndex(row);

    QComboBox* faces = m_ui->fontStylePopupButtonOutlet;
    faces->clear();
    const QString wanted = FontName(shown);
    QString match;
    for (const FontMember& member : AvailableMembersOfFontFamily(families->itemText(row))) {
        faces->addItem(member.faceName);
        if (match.isNull() && member.postScriptName == wanted) match = member.faceName;
    }
    const int face = match.isNull() ? -1 : faces->findText(match);
    faces->setCurrentIndex(face >= 0 ? face : 0);
}

void TextFontControls::setFontSizeToControl(const QFont& font) {
    const double pointSize = font.pointSizeF();
    if (!(pointSize >= 1) || pointSize > 1e6) return;  // no point size (a pixel-sized font) or below 1
    const int size = static_cast<int>(std::trunc(pointSize));
    QComboBox* sizes = m_ui->fontSizeComboBoxOutlet;
    if (size == NumberText::intValue(sizes->currentText())) return;
    const int row = sizes->findText(NumberText::integerText(size));
    if (row >= 0)
        sizes->setCurrentIndex(row);
    else
        sizes->setEditText(NumberText::integerText(size));
}

void TextFontControls::setTextColorToControl(const QColor& color) {
    m_textColorWellColor = color;
    QPushButton* well = m_ui->textColorWellOutlet;
    QPixmap swatch(28, 12);
    swatch.fill(Qt::transparent);
    if (color.isValid()) {
        QPainter painter(&swatch);
        painter.fillRect(swatch.rect(), color);
        painter.setPen(well->palette().color(QPalette::Mid));
        painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    }
    well->setIcon(QIcon(swatch));
    well->setIconSize(swatch.size());
    well->setToolTip(color.isValid() ? color.name(QColor::HexArgb) : QString());
}

void TextFontControls::showTextColorPanel() {
    auto* dialog = new QColorDialog(m_textColorWellColor.isValid() ? m_textColorWellColor : QColor(Qt::black), m_window);
    dialog->setObjectName(QStringLiteral("colorPanel"));
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    dialog->setOption(QColorDialog::ShowAlphaChannel);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor& color) { setTextColorToControl(color); });
    dialog->open();
}
