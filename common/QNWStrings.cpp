// Version test, Finder-order comparison, notifications, URL equality, string conversions, size texts and
// the user-defaults shortcuts.
#include <QFileInfo>
#include <cstdlib>
#include <cstring>

#include "PropertyList.h"
#include "QNWInternal.h"
#include "QNWUtil.h"
#include "SystemInfo.h"
#include "UserNotification.h"

int CompareSystemVersion(int major, int minor, int patch) {
    const SystemVersion running = RunningSystemVersion();
    if (running.major != major) return running.major - major;
    if (running.minor != minor) return running.minor - minor;
    return running.patch - patch;
}

// ---- Finder order -------------------------------------------------------------------------------------

namespace {

// Width-insensitive (compatibility forms such as full-width letters and digits become their plain
// counterparts) and case-insensitive.
QString FoldForOrdering(const QString& text) {
    return text.normalized(QString::NormalizationForm_KC).toCaseFolded();
}

// The value of a decimal digit, -1 for anything else (surrogate halves included).
int DigitValue(QChar c) { return c.isDigit() ? c.digitValue() : -1; }

// Compares two runs of digits by their value: leading zeros are ignored, then the longer run is larger,
// then the first differing digit decides.
int CompareDigitRuns(const QString& a, qsizetype aBegin, qsizetype aEnd, const QString& b, qsizetype bBegin,
                     qsizetype bEnd) {
    while (aBegin < aEnd && DigitValue(a.at(aBegin)) == 0) ++aBegin;
    while (bBegin < bEnd && DigitValue(b.at(bBegin)) == 0) ++bBegin;
    if (aEnd - aBegin != bEnd - bBegin) return aEnd - aBegin < bEnd - bBegin ? -1 : 1;
    for (; aBegin < aEnd; ++aBegin, ++bBegin) {
        const int da = DigitValue(a.at(aBegin));
        const int db = DigitValue(b.at(bBegin));
        if (da != db) return da < db ? -1 : 1;
    }
    return 0;
}

int NaturalCompare(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (DigitValue(a.at(i)) >= 0 && DigitValue(b.at(j)) >= 0) {
            qsizetype iEnd = i;
            qsizetype jEnd = j;
            while (iEnd < a.size() && DigitValue(a.at(iEnd)) >= 0) ++iEnd;
            while (jEnd < b.size() && DigitValue(b.at(jEnd)) >= 0) ++jEnd;
            if (const int order = CompareDigitRuns(a, i, iEnd, b, j, jEnd)) return order;
            i = iEnd;
            j = jEnd;
            continue;
        }
        // Code units compare as code points here: surrogates (0xD800-0xDFFF) sort below 0xE000-0xFFFF,
        // a difference that only matters between supplementary and private-use characters.
        const char16_t ca = a.at(i).unicode();
        const char16_t cb = b.at(j).unicode();
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace

int CompareStringsInFinderOrder(const QString& string, const QString& other, const QLocale* locale) {
    // The order is the same in every locale, so that sorted lists do not change with the user's settings.
    Q_UNUSED(locale);
    if (const int order = NaturalCompare(FoldForOrdering(string), FoldForOrdering(other))) return order;
    // Equal under the folding rules ("abc" and "ABC", "file 1" and "file 01"): the plain texts decide, so
    // the order is total and a sort is stable from run to run.
    const int tie = QString::compare(string, other, Qt::CaseSensitive);
    return tie < 0 ? -1 : (tie > 0 ? 1 : 0);
}

// ---- Notifications and URLs -----------------------------------------------------------------------------

void PostUserNotification(const QString& title, const QString& informativeText) {
    if (CompareSystemVersion(10, 8, 0) < 0) return;
    SendDesktopNotification(title, informativeText, QStringLiteral("message-new-instant"));
}

namespace URLComparision {

bool isEqualToURL(const QUrl& url, const QUrl& other) {
    if (url == other) return true;
    if (!url.isLocalFile() || !other.isLocalFile()) return false;
    // Relative paths are taken against the current folder, and "." and ".." segments are resolved.
    return QFileInfo(url.toLocalFile()).absoluteFilePath() == QFileInfo(other.toLocalFile()).absoluteFilePath();
}

}  // namespace URLComparision

// ---- String conversions ---------------------------------------------------------------------------------

std::string GetFileBaseNameString(const QUrl& url, bool* ok) {
    const QString base = qnw::DeletingPathExtension(qnw::LastPathComponent(qnw::URLPath(url)));
    if (ok != nullptr) *ok = !base.isEmpty();
    return base.toStdString();
}

std::string GetFilePathString(const QUrl& url, bool* ok) {
    const QString path = qnw::URLPath(url);
    if (ok != nullptr) *ok = !path.isEmpty();
    return path.toStdString();
}

std::string GetUTF8StdString(const QString& string) { return string.toStdString(); }

char* CopyFilePathCString(const QUrl& url) { return CopyUTF8CString(qnw::URLPath(url)); }

char* CopyUTF8CString(const QString& string) {
    if (string.isEmpty()) return nullptr;
    return strdup(string.toUtf8().constData());
}

// ---- Size texts -----------------------------------------------------------------------------------------

namespace {

// Single-precision steps, as the texts have always been computed; the value is widened only for printing.
QString SizeText(double number, float step) {
    float value = static_cast<float>(number);
    if (value < step) return QString::asprintf("%.0f B", double(value));
    value /= step;
    if (value < step) return QString::asprintf("%.1f KB", double(value));
    value /= step;
    if (value < step) return QString::asprintf("%.2f MB", double(value));
    value /= step;
    if (value < step) return QString::asprintf("%.3f GB", double(value));
    value /= step;
    return QString::asprintf("%.4f TB", double(value));
}

}  // namespace

QString GetFileSizeString(double number) { return SizeText(number, 1024.0f); }

QString GetFileSizeStringDecimal(double number) { return SizeText(number, 1000.0f); }

// ---- User defaults --------------------------------------------------------------------------------------

void RemoveUserDefault(const QString& key) { UserDefaultsRemoveValue(key); }

void SetUserDefault(const QVariant& object, const QString& key) { UserDefaultsSetValue(key, object); }

QVariant GetUserDefault(const QString& key) { return UserDefaultsValue(key); }
