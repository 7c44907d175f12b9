/*
 * Builds the file dialogs an export opens: a save panel for a single PDF and a folder panel for
 * several outputs. Both share one base setup from MakePanel, and two string helpers turn a source
 * file's name into a proposed output name and an output path.
 */
#include "ExportSavePanel.h"

#include <QFileDialog>

namespace {

QString ExportTitle() {
    //% "Export to PDF"
    return qtTrId("Export");
}

QFileDialog* MakePanel(QWidget* parent) {
    auto* panel = new QFileDialog(parent);
    panel->setObjectName(QStringLiteral("exportPanel"));
    panel->setOption(QFileDialog::DontUseNativeDialog, true);
    // The panel deletes itself once closed, so a caller must not use the pointer after that.
    panel->setAttribute(Qt::WA_DeleteOnClose, true);
    panel->setWindowModality(Qt::WindowModal);
    panel->setLabelText(QFileDialog::Accept, ExportTitle());
    return panel;
}

}  // namespace

// Strips only the last extension: "scan.tiff" gives "scan", "a.b.c" gives "a.b", ".hidden" stays
// whole.
QString ProposedPDFName(const QUrl& source) {
    const QString name = source.fileName();
    if (name.isEmpty()) return QString();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot only at the start makes a hidden name, not an extension.
    if (dot <= 0) return name;
    return name.left(dot);
}

QString WithPDFExtension(const QString& path) {
    // The check ignores case, so "Out.PDF" is kept as it is and "out" becomes "out.pdf".
    if (path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) return path;
    return path + QLatin1String(".pdf");
}

QFileDialog* MakeExportSavePanel(QWidget* parent, const QString& proposedName) {
    QFileDialog* panel = MakePanel(parent);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    // The panel asks nothing when the chosen file already exists.
    panel->setOption(QFileDialog::DontConfirmOverwrite, true);
    panel->setNameFilter(QStringLiteral("PDF (*.pdf)"));
    if (!proposedName.isEmpty()) panel->selectFile(proposedName);
    return panel;
}

QFileDialog* MakeExportFolderPanel(QWidget* parent) {
    QFileDialog* panel = MakePanel(parent);
    panel->setWindowTitle(ExportTitle());
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly, true);
    return panel;
}
