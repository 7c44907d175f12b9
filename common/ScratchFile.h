#pragma once
// A scratch file beside a destination, for writing a file completely before it takes the destination's
// place.
//
// The constructor asks GetTemporaryURLForVolume for a scratch URL inside a new private folder on the
// destination's file system. moveOnto() renames the scratch file over the destination (copying first when
// the scratch file ended up on another file system), so an existing destination is replaced only by a
// complete file. The destructor removes the scratch file if it is still there and the private folder, on
// every path. Failures are recorded (Failure.h) against the destination, never the scratch name the user
// has not seen. Not thread-safe; one owner.

#include <QUrl>

class ScratchFile {
public:
    explicit ScratchFile(const QUrl& destination);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Empty when no scratch name could be made.
    QUrl url() const { return m_url; }
    bool isNull() const { return m_url.isEmpty(); }

    // Writes bytes as the whole scratch file, every byte, the flush and the close checked. False with the
    // reason recorded ("disk full while writing DESTINATION"); the scratch file is then gone.
    bool write(const QByteArray& bytes);
    // Renames the scratch file onto destination. False when it fails (reason recorded); the destination is
    // then unchanged.
    bool moveOnto(const QUrl& destination);
    // write() then moveOnto() the destination given to the constructor.
    bool writeAndMoveIntoPlace(const QByteArray& bytes);
    // A lower layer that wrote the scratch file itself recorded its failure against the scratch path: this
    // makes the current reason name the destination instead.
    void blameDestination() const;

private:
    QUrl m_url;
    QUrl m_destination;
    QString m_privateFolder;  // the folder created for this scratch file, or empty
};
