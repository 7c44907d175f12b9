#pragma once
// The About box of Help > About: the program's version and licence and the versions of the libraries that
// do its work (Qt, qpdf, poppler), as they run, not as they were built against. Main thread.

#include <QString>

class QMessageBox;
class QWidget;

// The box's text (rich text).
QString AboutBoxText();
// Opens the box window-modal over parent without waiting; it deletes itself when closed.
QMessageBox* ShowAboutBox(QWidget* parent);
