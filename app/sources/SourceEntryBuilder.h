#pragma once
// Turning one candidate file into a SourceFileEntry: classification, the image's size, and for PDFs the
// password decision with the questions it takes.
//
// Threads: runs on the add-files worker. Opening images and PDFs and trying passwords happen there; the
// only user interface is the PasswordAsker, which the window implements by showing its password sheet on
// the main thread and blocking the worker until the sheet is answered (it never runs an event loop on the
// worker). Tests pass scripted askers.
//
// The batch's password state belongs to the worker of the running batch: the window clears it at the
// start and at the end of every batch and reads m_CancelPasswordProtectFile after each file to stop.

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "FileKinds.h"
#include "SourceFileEntry.h"

class PDFDocument;

// The password sheet's flags and remembered password for one add-files batch.
struct PasswordBatchState {
    bool m_skipCurrentPasswordProtectFile = false;  // Skip was pressed (kept with apply-to-all: skip the rest)
    bool m_CancelPasswordProtectFile = false;       // Cancel was pressed: the batch ends after this file
    bool m_applyAllPasswordProtectFile = false;     // the apply-to-all box was on when the sheet last closed
    std::optional<QString> m_applyToAllPassword;    // remembered for the rest of the batch
    bool m_wrongPasswordGiven = false;              // while asking again: the last password given was wrong

    void clear() { *this = PasswordBatchState(); }
};

// One answer of the password sheet: the button pressed, the text in the password field, and whether the
// apply-to-all box was on.
struct PasswordSheetAnswer {
    enum Button { OK, Skip, Cancel };
    Button button = Cancel;
    QString text;
    bool applyAll = false;
};

// Asks for the password of the file named fileName (its last path component) and blocks until answered.
// fieldText is what the password field shows when the sheet opens: empty the first time for a file, the
// text typed last time when a wrong password is asked again.
using PasswordAsker = std::function<PasswordSheetAnswer(const QString& fileName, const QString& fieldText)>;

// The password that unlocks an opened, encrypted document with printing allowed, asking as often as it
// takes; none when the user pressed Skip or Cancel (or there is no asker). A remembered apply-to-all
// password is tried first without asking. The pressed buttons and the box are recorded in state: Skip
// with the box on stays set so that the batch's later encrypted files are skipped without asking; Cancel
// stays set; a password accepted with the box on is remembered for the batch.
std::optional<QString> UnlockPasswordProtectedFile(PDFDocument& document, PasswordBatchState& state,
                                                   const PasswordAsker& asker);

// Why a candidate file was not listed.
struct SourceFileRefusal {
    enum Kind {
        None,         // listed
        UserChoice,   // a protected PDF whose password sheet was answered with Skip or Cancel
        Unsupported,  // no kind Pagloom converts (also FIFOs, devices and empty files of no known kind)
        Problem,      // of a kind Pagloom converts (or named as such), but missing, unreadable or damaged
    };
    Kind kind = None;
    QString reason;  // a short phrase for Unsupported and Problem: "no such file", "not a PDF document", ...
};

// The entry for one candidate file, or none when it is not listed: missing or unreadable, not classified,
// an image that does not open, a file that is no PDF, or a PDF whose password was not given; refusal (when
// given) then says why. No icon is set.
// Images: "Angle" 0 and the first representation's size in points. PDFs: "Password" (empty when none was
// needed), "Page Count", "Angle" 0, and the unrotated crop box size of the first page when there is one.
// Documents and HTML files: type, kind and URL only.
std::optional<SourceFileEntry> MakeSourceFileEntry(const QUrl& url, PasswordBatchState& state,
                                                   const PasswordAsker& asker,
                                                   const SourceClassifier& classifier = SourceClassifier(),
                                                   SourceFileRefusal* refusal = nullptr);
