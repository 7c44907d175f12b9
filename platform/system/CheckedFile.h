#pragma once
// Writing a file so that no failed write passes unnoticed: every byte written, the flush and the close are
// checked, the first error number is kept, and a file that was not completed never stays under its name.
//
// Two ways of writing:
// - Replace: the bytes go to a new hidden file beside the path (".pagloom-<pid>-XXXXXX", the same file
//   system), renamed over the path by commit(). An existing file stays as it was until then, and a reader
//   that still holds the old file open keeps reading the old content.
// - Create / Overwrite: the bytes go straight to the path (created exclusively, or truncated). Meant for
//   files inside a private scratch folder; a failed write removes what was written.
//
// Errors are not thrown: write() answers false from the first failure on and ignores later bytes, so a
// library that cannot be stopped (qpdf's writer, an encoder's callback) can keep calling it. commit() answers
// false when anything failed and records the reason with FailWrite against reportPath (default: the path).
// The destructor removes the file when commit() was not reached or failed. One owner, one thread.

#include <QByteArray>
#include <QString>
#include <cstddef>

class CheckedFile {
public:
    enum class Mode { Replace, Create, Overwrite };

    explicit CheckedFile(const QString& path, Mode mode = Mode::Replace, const QString& reportPath = QString());
    ~CheckedFile();
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;

    // Permission bits of a new file (before the umask); 0666 unless set before open().
    void setCreationMode(unsigned mode) { m_creationMode = mode; }
    // Opens the file; false (and the reason recorded) when it cannot be created.
    bool open();
    // Appends bytes; false once any write has failed (the bytes are then dropped).
    bool write(const void* bytes, size_t length);
    bool write(const QByteArray& bytes) { return write(bytes.constData(), size_t(bytes.size())); }
    // Closes (and in Replace mode renames into place). False, with the reason recorded, when a write, the
    // close or the rename failed; the path then holds no new file.
    bool commit();
    // Drops what was written.
    void cancel();

    bool failed() const { return m_error != 0; }
    // The errno of the first failure, 0 while all went well.
    int error() const { return m_error; }
    // The descriptor written to, -1 when not open.
    int descriptor() const { return m_fd; }
    const QString& path() const { return m_path; }

private:
    bool fail(int error);

    QString m_path;
    QString m_reportPath;
    Mode m_mode;
    QByteArray m_writtenPath;  // the file the bytes go to (the hidden file in Replace mode)
    unsigned m_creationMode = 0666;
    int m_fd = -1;
    int m_error = 0;
    bool m_committed = false;
};

// Writes bytes as the whole content of path (Replace mode). False with the reason recorded on failure.
bool WriteWholeFile(const QString& path, const QByteArray& bytes, CheckedFile::Mode mode = CheckedFile::Mode::Replace,
                    const QString& reportPath = QString());
