#include "AboutBox.h"

#include "AppCommandLine.h"
#include "PagloomVersion.h"
#include "TextFormatting.h"

#include <QMessageBox>
#include <QObject>

#include <poppler-version.h>
#include <qpdf/QPDF.hh>

QString AboutBoxText() {
    //% "Turns images, text documents, HTML pages and PDF files into PDF files."
    const QString purpose = qtTrId("AboutPurpose");
    //% "Licensed under the GNU General Public License, version 3 or later."
    const QString licence = qtTrId("AboutLicence");
    //% "Uses Qt %1, qpdf %2 and poppler %3."
    const QString libraries = FormatText(qtTrId("AboutLibraries"), {QString::fromLatin1(qVersion()),
                                                                    QString::fromStdString(QPDF::QPDFVersion()),
                                                                    Poppler::Version::string()});
    return QStringLiteral("<h3>%1</h3><p>%2</p><p>%3</p><p>%4</p>")
        .arg(AppVersionLine().toHtmlEscaped(), purpose.toHtmlEscaped(), licence.toHtmlEscaped(),
             libraries.toHtmlEscaped());
}

QMessageBox* ShowAboutBox(QWidget* parent) {
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("aboutBox"));
    //% "About Pagloom"
    box->setWindowTitle(qtTrId("AboutBoxTitle"));
    box->setIconPixmap(QIcon(QStringLiteral(":/icons/Pagloom.svg")).pixmap(64, 64));
    box->setTextFormat(Qt::RichText);
    box->setText(AboutBoxText());
    box->setStandardButtons(QMessageBox::Ok);
    box->open();
    return box;
}
