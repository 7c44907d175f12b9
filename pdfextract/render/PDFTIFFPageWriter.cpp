/*
 * Writes rendered pages into one TIFF file, one directory per page, using libtiff client
 * procedures over a descriptor that this file opens itself. Open creates the file and a libtiff
 * handle, BigTIFF on request. WriteTIFFPage is called once per page with that handle: it tags the
 * page, writes LZW-compressed rows and ends the page's directory. Close flushes, then reopens the
 * same descriptor for update so the page totals can be corrected when pages were left out, and
 * reports the first write error through FailWrite.
 */
#include "PDFTIFFPageWriter.h"

#include <tiffio.h>

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Failure.h"

namespace {

// Installed once as libtiff's warning handler in Open, so warnings are dropped; only the warning
// handler is replaced.
void IgnoreTIFFMessage(const char*, const char*, va_list) {}

// libtiff's file procedures over our descriptor, keeping the first write error's number: libtiff itself
// reports a failed write only as a message.
struct TIFFOutput {
    int fd = -1;
    // The errno of the first failed write, 0 while none has failed; once it is set, every later
    // write fails at once.
    int error = 0;
};

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
    const ssize_t n = ::read(static_cast<TIFFOutput*>(handle)->fd, buffer, size_t(size));
    return tmsize_t(n);
}

// Loops because write may take only part of the bytes. EINTR is retried, and a zero-byte write is
// recorded as ENOSPC, so error is never left 0 after a failure.
tmsize_t WriteProc(thandle_t handle, void* buffer, tmsize_t size) {
    auto* output = static_cast<TIFFOutput*>(handle);
    if (output->error != 0) return -1;
    const char* bytes = static_cast<const char*>(buffer);
    tmsize_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(output->fd, bytes + done, size_t(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            output->error = n < 0 ? errno : ENOSPC;
            return -1;
        }
        done += n;
    }
    return done;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    return toff_t(::lseek(static_cast<TIFFOutput*>(handle)->fd, off_t(offset), whence));
}

// Leaves the descriptor open, because Close reopens it for CorrectPageCount and closes it itself,
// as the destructor does.
int CloseProc(thandle_t) { return 0; }

toff_t SizeProc(thandle_t handle) {
    struct stat status;
    return fstat(static_cast<TIFFOutput*>(handle)->fd, &status) == 0 ? toff_t(status.st_size) : 0;
}

// Answering 0 refuses mapping, so libtiff reads through ReadProc.
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

}  // namespace

struct MultiPageTIFFFile::Output : TIFFOutput {};

MultiPageTIFFFile::MultiPageTIFFFile() = default;

MultiPageTIFFFile::~MultiPageTIFFFile() {
    if (m_tiff) TIFFClose(m_tiff);
    if (m_output && m_output->fd >= 0) ::close(m_output->fd);
}

bool MultiPageTIFFFile::Open(const QString& path, bool bigTIFF) {
    static std::once_flag once;
    std::call_once(once, [] { TIFFSetWarningHandler(IgnoreTIFFMessage); });
    // A second Open on an open file fails without touching the file.
    if (m_tiff) return false;
    m_path = path;
    m_output = std::make_unique<Output>();
    // Opened read-write rather than write-only, because CorrectPageCount reads the directories
    // back through this descriptor.
    m_output->fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_output->fd < 0) return FailWrite(path, errno);
    m_tiff = TIFFClientOpen("page file", bigTIFF ? "w8" : "w", m_output.get(), ReadProc, WriteProc, SeekProc,
                            CloseProc, SizeProc, MapProc, UnmapProc);
    return m_tiff != nullptr;
}

// Sets the total in every directory's PageNumber to pages, where the directories state another one (they
// were written expecting pages that were then left out). libtiff rewrites each changed directory at the end
// of the file; the image data stay where they are.
bool MultiPageTIFFFile::CorrectPageCount(int pages) {
    if (::lseek(m_output->fd, 0, SEEK_SET) != 0) return false;
    TIFF* tiff = TIFFClientOpen("page file", "r+", m_output.get(), ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                                MapProc, UnmapProc);
    if (!tiff) return false;
    // A directory count other than pages leaves ok false, so the loop below is skipped and false
    // is answered.
    bool ok = TIFFNumberOfDirectories(tiff) == tdir_t(pages);
    // Every directory was written stating one total: the first tells whether any needs changing.
    uint16_t first = 0, stated = 0;
    if (ok && TIFFGetField(tiff, TIFFTAG_PAGENUMBER, &first, &stated) == 1 && stated == uint16_t(pages)) {
        TIFFClose(tiff);
        return true;
    }
    // For example, with 5 pages expected and 2 left out, the 3 directories state (i, 5) and become
    // (0, 3), (1, 3) and (2, 3). Directories that already state the total are skipped.
    for (int i = 0; ok && i < pages; ++i) {
        uint16_t index = 0, total = 0;
        ok = TIFFSetDirectory(tiff, tdir_t(i)) == 1;
        if (!ok || (TIFFGetField(tiff, TIFFTAG_PAGENUMBER, &index, &total) == 1 && total == uint16_t(pages))) continue;
        ok = TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(i), uint16_t(pages)) == 1 && TIFFRewriteDirectory(tiff) == 1;
    }
    TIFFClose(tiff);
    return ok;
}

bool MultiPageTIFFFile::Close(int pages) {
    if (!m_tiff) return false;
    // TIFFClose goes through CloseProc, which keeps the descriptor, so it can still be reopened
    // below.
    bool ok = TIFFFlush(m_tiff) == 1;
    TIFFClose(m_tiff);
    m_tiff = nullptr;
    if (ok && m_output->error == 0 && pages > 0) ok = CorrectPageCount(pages);
    int error = m_output->error;
    // A close error counts only when no write error came first, and EINTR from close is not taken
    // as a failure.
    if (::close(m_output->fd) != 0 && error == 0 && errno != EINTR) error = errno;
    m_output->fd = -1;
    if (error != 0) return FailWrite(m_path, error);
    return ok;
}

bool WriteTIFFPage(TIFF* tiff, const RasterImage& pixels, double horizontalDPI, double verticalDPI, int pageIndex,
                   int pageCount) {
    if (!tiff || pixels.isNull() || pixels.sampleType != SampleType::UInt8 || pixels.alpha != AlphaMode::None)
        return false;
    // PageNumber holds 16-bit values, which is why the limit is 0xFFFF pages; the index must also
    // lie in [0, pageCount).
    if (pageIndex < 0 || pageCount > 0xFFFF || pageIndex >= pageCount) return false;
    const int samples = pixels.colorChannels();
    // Any model other than grey or RGB is written as separated samples.
    const uint16_t photometric = pixels.model == PixelModel::Gray  ? PHOTOMETRIC_MINISBLACK
                                 : pixels.model == PixelModel::RGB ? PHOTOMETRIC_RGB
                                                                   : PHOTOMETRIC_SEPARATED;
    const bool tagged =
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(pixels.width)) &&
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(pixels.height)) &&
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8)) &&
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples)) &&
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG)) &&
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric) &&
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT)) &&
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(horizontalDPI)) &&
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(verticalDPI)) &&
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH)) &&
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_LZW)) &&
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE)) &&
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(pageIndex), uint16_t(pageCount));
    if (!tagged) return false;
    // libtiff may change the row it is given (predictors), so each row goes through a copy of its own.
    const size_t rowBytes = size_t(pixels.width) * size_t(samples);
    std::vector<uint8_t> row(rowBytes);
    for (int y = 0; y < pixels.height; ++y) {
        std::memcpy(row.data(), pixels.row(y), rowBytes);
        if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) != 1) return false;
    }
    // Ends this page's directory, so the next WriteTIFFPage call starts a new one.
    return TIFFWriteDirectory(tiff) == 1;
}
