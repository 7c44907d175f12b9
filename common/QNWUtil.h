#pragma once
// Shared utilities of the conversion engine, the extraction tools and the application.
//
// URLs are file URLs (QUrl::fromLocalFile); an empty QUrl stands for "no URL". None of the functions keeps
// state between calls and all may run on any thread. The unique-name functions test names and reserve
// nothing: callers that need distinct names make their calls one after the other.

#include <QLocale>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <cstddef>
#include <cstdint>
#include <string>

class PDFDocument;

// ---- Temporary and unique file URLs ---------------------------------------------------------------------

// A scratch file named by a fresh upper-case UUID directly in the temporary folder ($TMPDIR or /tmp).
// The file is not created. Empty only when no UUID could be made.
QUrl GetTemporaryFileURL();

// A scratch file, named by a UUID, inside a new private folder beside the destination (same file system, so
// the finished file can be renamed onto the destination). Falls back to the temporary folder when no such
// folder can be created. The caller removes the folder when done: use ScratchFile, which does.
QUrl GetTemporaryURLForVolume(const QUrl& destination);

// A file named prefix + UUID (+ "." + extension) in folderPath (an empty folderPath means the temporary
// folder). Null prefix or extension means none.
QUrl GetTemporaryURLInDirectory(const QString& folderPath, const QString& prefix, const QString& extension);
// prefix + "-" + UUID in the temporary folder.
QUrl GetTemporaryURLWithPrefix(const QString& prefix);

// The first free name of base[.ext], "base 1[.ext]", "base 2[.ext]", ... in folder. Any existing item (file
// or folder) makes a name taken. With replaceExisting, a taken name whose item is a regular file or a
// symbolic link is freed by removing it; folders are never removed and stay taken.
QUrl GetUniqueFileURLInDirectory(const QUrl& folder, const QString& baseName, const QString& extension,
                                 bool replaceExisting);
// As above with the source's file name without its last extension as the base name.
QUrl GetUniqueFileURLForSource(const QUrl& folder, const QUrl& source, const QString& extension,
                               bool replaceExisting);
// The first of "name", "name 1", ... in folder that is not an existing folder. With create, the folder is
// created (with intermediate folders); empty when that fails (for instance because a plain file has the name).
QUrl GetUniqueFolderURLInDirectory(const QUrl& folder, const QString& name, bool create);
QUrl GetUniqueFolderURLForSource(const QUrl& folder, const QUrl& source, bool create);
// The path of the named folder (default "QNWApplication") in the user's data folder, created when missing.
// Ends the process with a failure status when the user has no data folder at all.
QString GetApplicationSupportFolder(const QString& folderName = QString());

// ---- System, strings, notifications ----------------------------------------------------------------------

// Running system version minus the given one: the first non-zero difference of major, minor, patch.
int CompareSystemVersion(int major, int minor, int patch);

// Natural, case-insensitive and width-insensitive order for file names ("file 9" < "file 10"); names equal
// under those rules still get a definite order (by code points), so 0 means identical. Returns -1, 0 or +1.
// The order is the same in every locale: locale may be null and is not consulted.
int CompareStringsInFinderOrder(const QString& string, const QString& other, const QLocale* locale = nullptr);

// A desktop notification with the default sound. Never blocks; does nothing without a session bus.
void PostUserNotification(const QString& title, const QString& informativeText);

// URL equality: the same absolute URL, or two file URLs of the same path (relative URLs resolved).
namespace URLComparision {
bool isEqualToURL(const QUrl& url, const QUrl& other);
}

// ---- Whole-file routines on POSIX descriptors --------------------------------------------------------------
// Status codes: 0 success; errno when a file cannot be opened or positioned; 12 when no buffer can be had;
// 5 after a short or failed transfer; -1 when the status of the open source cannot be read.
// Files written get permission bits 0600.

int writeFile(const char* path, const void* bytes, size_t length);
// *outBuffer is allocated with malloc (the caller frees it); NULL and 0 on failure.
int readFile(const char* path, void** outBuffer, size_t* outLength);
// Copies in chunks of at most 20,000,000 bytes.
int copyFile(const char* sourcePath, const char* destinationPath);

// Moves source onto destination. The destination is replaced only once the new file is complete.
bool ReplaceFileAtURL(const QUrl& source, const QUrl& destination);
// 0 and the size in *outLength, or the error code of the opening (length left unchanged).
int GetFileSizeAtURL(const QUrl& url, uint64_t* outLength);
// Sum of the sizes of all files below folder, recursively, hidden files and folders skipped, symbolic
// links not followed.
uint64_t GetFolderSize(const QUrl& folder);

// ---- String conversions and size texts ------------------------------------------------------------------

std::string GetFileBaseNameString(const QUrl& url, bool* ok = nullptr);
std::string GetFilePathString(const QUrl& url, bool* ok = nullptr);
std::string GetUTF8StdString(const QString& string);
// Heap copies (free with free()); NULL when there is no text.
char* CopyFilePathCString(const QUrl& url);
char* CopyUTF8CString(const QString& string);
// "1023 B", "1.0 KB", "1.50 MB", "1.000 GB", "1.0000 TB" in steps of 1024 (Decimal: steps of 1000).
QString GetFileSizeString(double number);
QString GetFileSizeStringDecimal(double number);

// ---- PDF ------------------------------------------------------------------------------------------------

// A new document with the same pages drawn upright in boxes the size of their visible area (vectors kept).
// Empty on failure.
QByteArray CreateRedrawnPDFData(const PDFDocument& document);

// ---- User defaults --------------------------------------------------------------------------------------

void RemoveUserDefault(const QString& key);
void SetUserDefault(const QVariant& object, const QString& key);
QVariant GetUserDefault(const QString& key);

// ---- QNWDataHolder ----------------------------------------------------------------------------------------

// Carries a raw pointer where an object is expected. Neither owns nor frees the pointer.
class QNWDataHolder {
public:
    explicit QNWDataHolder(void* data = nullptr) : m_data(data) {}
    static QNWDataHolder dataHolderWithData(void* data) { return QNWDataHolder(data); }
    void* data() const { return m_data; }
    void setData(void* data) { m_data = data; }

private:
    void* m_data;
};
