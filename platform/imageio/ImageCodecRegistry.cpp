// The registry of codecs: built once on first use, read-only afterwards (the reader switch for tests is
// the one mutable part and is guarded by a mutex).
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include "ImageCodec.h"
#include "ImageWriters.h"

namespace {

// Function-local statics are built on first use, so the test switch needs no global constructor.
// Every read and write of the set goes through this mutex.
QMutex& DisabledMutex() {
    static QMutex mutex;
    return mutex;
}

QSet<QString>& DisabledReaders() {
    static QSet<QString> names;
    return names;
}

// This locks once per query; codecFor calls it for every codec it considers.
bool ReaderDisabled(const QString& name) {
    QMutexLocker lock(&DisabledMutex());
    return DisabledReaders().contains(name);
}

}  // namespace

// Order matters because codecFor answers the first match: codecs appended earlier win when two
// sniffs accept the same bytes. Writers are attached last, onto entries that already exist.
ImageCodecRegistry::ImageCodecRegistry() {
    AppendCoreCodecs(m_codecs);
    AppendLibraryCodecs(m_codecs);
    AppendOwnCodecs(m_codecs);
    AppendExtraCodecs(m_codecs);
    AttachImageWriters(m_codecs);
}

const ImageCodecRegistry& ImageCodecRegistry::instance() {
    static const ImageCodecRegistry registry;  // initialised once, thread-safe
    return registry;
}

const ImageCodec* ImageCodecRegistry::codecFor(const ImageBytes& bytes) const {
    // The suffix is the text after the last dot, lower-cased: "x.TIF" gives "tif". A name without
    // a dot gives an empty extension, which skips both the container lookup and the extension
    // fallback.
    const QString extension = QFileInfo(bytes.fileName).suffix().toLower();
    if (bytes.data && bytes.size > 0) {
        // Sniffers see at most 64 bytes, and never more than the data holds.
        const qsizetype headLength = qMin<qsizetype>(bytes.size, 64);
        for (const ImageCodec& codec : m_codecs) {
            if (!codec.sniff || !codec.open || ReaderDisabled(codec.name)) continue;
            if (!codec.sniff(bytes.data, headLength)) continue;
            // A format carried inside this signature's container is known by its extension.
            if (!extension.isEmpty()) {
                // If the bytes match a container codec and the file's extension appears in another
                // codec's list, the file goes to that other codec. That codec must name this one
                // as containerCodec, be able to open and not be disabled. Otherwise the container
                // codec keeps the file.
                for (const ImageCodec& inner : m_codecs) {
                    if (inner.containerCodec == codec.name && inner.open && !ReaderDisabled(inner.name) &&
                        inner.extensions.contains(extension))
                        return &inner;
                }
            }
            return &codec;
        }
    }
    if (extension.isEmpty()) return nullptr;
    // Only codecs without a sniff are tried here. A file carrying a signature format's extension
    // but not its bytes is therefore never handed to that codec.
    for (const ImageCodec& codec : m_codecs) {
        if (codec.sniff || !codec.open || ReaderDisabled(codec.name)) continue;
        if (codec.extensions.contains(extension)) return &codec;
    }
    return nullptr;
}

// The first codec that has an encoder and exactly this identifier wins; disabled readers play no
// part.
const ImageCodec* ImageCodecRegistry::encoderFor(const QString& typeIdentifier) const {
    for (const ImageCodec& codec : m_codecs) {
        if (codec.createEncoder && codec.typeIdentifier == typeIdentifier) return &codec;
    }
    return nullptr;
}

// Disabled codecs are found too.
const ImageCodec* ImageCodecRegistry::byName(const QString& name) const {
    for (const ImageCodec& codec : m_codecs) {
        if (codec.name == name) return &codec;
    }
    return nullptr;
}

void ImageCodecRegistry::SetReaderDisabledForTesting(const QString& name, bool disabled) {
    QMutexLocker lock(&DisabledMutex());
    if (disabled)
        DisabledReaders().insert(name);
    else
        DisabledReaders().remove(name);
}
