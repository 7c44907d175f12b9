#pragma once
// The destination panels of an export: a save panel for one PDF file and a folder panel for one PDF per
// entry, both non-native QFileDialogs made window-modal on the main window and shown with open().
//
// The save panel does not add the ".pdf" extension itself when the typed name already has one ("report.final"
// counts as having one), and its own overwrite question would only cover the name as typed. So the panel
// asks no overwrite question; the caller adds the extension with WithPDFExtension and asks its own replace
// question for the final name.
//
// Main thread only. The dialogs are owned by their parent and delete themselves when closed.

#include <QString>
#include <QUrl>

class QFileDialog;
class QWidget;

// The name proposed for the output of a source file: its file name without the last extension
// ("report.final.txt" -> "report.final"). A name that starts with a dot and has no other dot is kept whole
// (".hidden"); an empty URL gives an empty name.
QString ProposedPDFName(const QUrl& source);

// The path with ".pdf" appended unless it already ends with ".pdf" (in any letter case).
QString WithPDFExtension(const QString& path);

// A save panel with "PDF (*.pdf)" as its only filter, the accept button titled with the "Export" text and
// the proposed name in its name field (left empty when the name is empty).
QFileDialog* MakeExportSavePanel(QWidget* parent, const QString& proposedName);

// A folder chooser titled and accepting with the "Export" text; it offers to create new folders.
QFileDialog* MakeExportFolderPanel(QWidget* parent);
