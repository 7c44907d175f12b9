#pragma once
// What the fuzz targets that read documents or images share. Include it in the one file of a target: it
// defines the target's LLVMFuzzerInitialize, which makes the GUI application that Qt's fonts and images need
// (offscreen, for the life of the process). FuzzInputFile gives the readers that open a path a scratch file.

#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <QTemporaryFile>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    return 0;
}

// The input written to the process's scratch file (replacing the previous one); empty when it cannot be.
inline QString FuzzInputFile(const QByteArray& bytes) {
    static QTemporaryFile scratch;
    static const bool opened = scratch.open();
    if (!opened || !scratch.resize(0) || !scratch.seek(0) || scratch.write(bytes) != bytes.size() ||
        !scratch.flush())
        return QString();
    return scratch.fileName();
}

// Tries the input as a package read from a file and as the flat form of the same format read from bytes.
template <typename PackageReader, typename FlatReader>
int FuzzPackageAndFlat(const uint8_t* data, size_t size, PackageReader readPackage, FlatReader readFlat) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = FuzzInputFile(bytes);
    if (path.isEmpty()) return 0;
    QString error;
    (void)readPackage(path, &error);
    (void)readFlat(bytes, &error);
    return 0;
}
