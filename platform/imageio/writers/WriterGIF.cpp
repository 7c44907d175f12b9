// The GIF writer: one image, 8-bit indexed, written by giflib (GIF89a). Colours come from our own quantizer:
// images with at most 256 colours (255 with transparency) keep their colours exactly; others get a median-cut
// palette over a 5-bit-per-channel histogram, each pixel mapped to the nearest entry. Both are deterministic:
// the same image gives the same bytes. Straight alpha below 128 becomes one transparent index (graphics
// control extension); above it the pixel is opaque. GIF holds no resolution and no orientation.
#include <gif_lib.h>

#include <QHash>
#include <algorithm>
#include <array>
#include <vector>

#include "ImageWriters.h"

namespace imagewriters {
namespace {

// GIF stores each side in 16 bits.
constexpr int kGIFMaxSide = 65535;
// One bucket per combination of 5-bit red, green and blue: 32 × 32 × 32.
constexpr int kHistogramSize = 1 << 15;

// A 24-bit exact colour key with red highest, so sorting keys sorts colours by red, then green,
// then blue.
quint32 RGBKey(const uchar* p) { return (quint32(p[0]) << 16) | (quint32(p[1]) << 8) | p[2]; }
// Example: (255, 128, 0) gives 31 << 10 | 16 << 5 | 0 = 32256.
int HistogramKey(const uchar* p) { return ((p[0] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[2] >> 3); }

// The sums keep the full 8-bit values, so a palette entry is the mean of real pixel colours, not
// the centre of a 5-bit cell.
struct Bucket {
    qint64 count = 0;
    qint64 sum[3] = {0, 0, 0};
};

struct Box {
    std::vector<int> keys;  // histogram keys in this box
};

// Axis 0 is red, 1 green and 2 blue, matching HistogramKey's layout.
int Channel(int key, int axis) { return (key >> (10 - 5 * axis)) & 31; }

// The axis with the widest spread in a box, and that spread.
std::pair<int, int> WidestAxis(const Box& box) {
    int best = 0, bestRange = -1;
    for (int axis = 0; axis < 3; ++axis) {
        int lo = 31, hi = 0;
        for (int key : box.keys) {
            lo = std::min(lo, Channel(key, axis));
            hi = std::max(hi, Channel(key, axis));
        }
        // The comparison is strict, so on equal spread the lower axis wins.
        if (hi - lo > bestRange) bestRange = hi - lo, best = axis;
    }
    return {best, bestRange};
}

// Median cut: splits the box with the widest spread at the median of its population, until there are
// `colours` boxes or nothing left to split; each box's colour is the mean of its pixels.
std::vector<std::array<uchar, 3>> MedianCut(const std::vector<Bucket>& histogram, int colours) {
    std::vector<Box> boxes(1);
    for (int key = 0; key < kHistogramSize; ++key)
        if (histogram[size_t(key)].count > 0) boxes[0].keys.push_back(key);
    // Each round picks the box with at least two keys and the widest spread, with earlier boxes
    // winning ties. Distinct keys always differ on some axis, so such a box has a spread of at
    // least 1.
    while (int(boxes.size()) < colours) {
        int pick = -1, pickRange = 0, pickAxis = 0;
        for (int i = 0; i < int(boxes.size()); ++i) {
            if (boxes[size_t(i)].keys.size() < 2) continue;
            const auto [axis, range] = WidestAxis(boxes[size_t(i)]);
            if (range > pickRange) pick = i, pickRange = range, pickAxis = axis;
        }
        if (pick < 0) break;
        Box& box = boxes[size_t(pick)];
        // Ties are broken by the key itself, so the order, and with it the palette, is the same on
        // every run.
        std::sort(box.keys.begin(), box.keys.end(), [&](int a, int b) {
            const int ca = Channel(a, pickAxis), cb = Channel(b, pickAxis);
            return ca != cb ? ca < cb : a < b;
        });
        qint64 total = 0;
        for (int key : box.keys) total += histogram[size_t(key)].count;
        qint64 running = 0;
        // cut ends between 1 and keys.size() - 1, so both halves keep a key. Example: counts 5, 1,
        // 1 (total 7): after the first key running is 5, 10 >= 7, so cut = 1.
        size_t cut = 1;
        for (size_t i = 0; i + 1 < box.keys.size(); ++i) {
            running += histogram[size_t(box.keys[i])].count;
            cut = i + 1;
            if (running * 2 >= total) break;
        }
        Box upper;
        upper.keys.assign(box.keys.begin() + qsizetype(cut), box.keys.end());
        box.keys.resize(cut);
        boxes.push_back(std::move(upper));
    }
    std::vector<std::array<uchar, 3>> palette;
    for (const Box& box : boxes) {
        qint64 count = 0, sum[3] = {0, 0, 0};
        for (int key : box.keys) {
            const Bucket& b = histogram[size_t(key)];
            count += b.count;
            for (int c = 0; c < 3; ++c) sum[c] += b.sum[c];
        }
        // Only a box with no keys, as when no pixel is opaque, has count zero; the palette can end
        // up with fewer entries than colours.
        if (count == 0) continue;
        // The rounded mean of each channel.
        palette.push_back({uchar((sum[0] + count / 2) / count), uchar((sum[1] + count / 2) / count),
                           uchar((sum[2] + count / 2) / count)});
    }
    return palette;
}

// Squared RGB distance; on a tie the lower index wins.
int Nearest(const std::vector<std::array<uchar, 3>>& palette, int r, int g, int b) {
    int best = 0, bestDistance = INT_MAX;
    for (int i = 0; i < int(palette.size()); ++i) {
        const auto& c = palette[size_t(i)];
        const int d = (c[0] - r) * (c[0] - r) + (c[1] - g) * (c[1] - g) + (c[2] - b) * (c[2] - b);
        if (d < bestDistance) bestDistance = d, best = i;
    }
    return best;
}

struct Indexed {
    std::vector<std::array<uchar, 3>> palette;
    int transparentIndex = -1;
    QByteArray indices;  // width × height
};

// The first pass collects distinct opaque colours and stops once there are more than maxExact. If
// they fit they become the palette exactly; otherwise a median-cut palette is built. Transparent
// pixels never enter the palette and take the index one past its last entry. Both paths answer
// true.
bool Quantize(const QImage& rgba, bool useAlpha, Indexed* out) {
    const int w = rgba.width(), h = rgba.height();
    const auto transparent = [&](const uchar* p) { return useAlpha && p[3] < 128; };
    bool anyTransparent = false;
    // One index is kept free for transparency whenever alpha is used, even if no pixel turns out
    // transparent.
    const int maxExact = 256 - (useAlpha ? 1 : 0);
    QHash<quint32, int> exact;
    bool fits = true;
    for (int y = 0; y < h && fits; ++y) {
        const uchar* p = rgba.constScanLine(y);
        for (int x = 0; x < w; ++x, p += 4) {
            if (transparent(p)) {
                anyTransparent = true;
                continue;
            }
            exact.insert(RGBKey(p), 0);
            if (exact.size() > maxExact) {
                fits = false;
                break;
            }
        }
    }
    out->indices = QByteArray(qsizetype(w) * h, '\0');
    uchar* index = reinterpret_cast<uchar*>(out->indices.data());
    if (fits) {
        QList<quint32> colours = exact.keys();
        std::sort(colours.begin(), colours.end());  // hash order differs between runs
        for (int i = 0; i < int(colours.size()); ++i) {
            exact[colours[i]] = i;
            const quint32 c = colours[i];
            out->palette.push_back({uchar(c >> 16), uchar(c >> 8), uchar(c)});
        }
        // The transparent index follows the colours, e.g. 40 colours give index 40.
        out->transparentIndex = anyTransparent ? int(out->palette.size()) : -1;
        for (int y = 0; y < h; ++y) {
            const uchar* p = rgba.constScanLine(y);
            for (int x = 0; x < w; ++x, p += 4)
                *index++ = uchar(transparent(p) ? out->transparentIndex : exact.value(RGBKey(p)));
        }
        return true;
    }
    std::vector<Bucket> histogram(kHistogramSize);
    for (int y = 0; y < h; ++y) {
        const uchar* p = rgba.constScanLine(y);
        for (int x = 0; x < w; ++x, p += 4) {
            if (transparent(p)) continue;
            Bucket& b = histogram[size_t(HistogramKey(p))];
            ++b.count;
            for (int c = 0; c < 3; ++c) b.sum[c] += p[c];
        }
    }
    out->palette = MedianCut(histogram, maxExact);
    out->transparentIndex = anyTransparent ? int(out->palette.size()) : -1;
    // A cache per 5-bit cell: every pixel of a cell gets the entry nearest the first pixel seen in
    // it, so the palette is searched once per cell, not once per pixel.
    std::vector<int> lookup(kHistogramSize, -1);
    for (int y = 0; y < h; ++y) {
        const uchar* p = rgba.constScanLine(y);
        for (int x = 0; x < w; ++x, p += 4) {
            if (transparent(p)) {
                *index++ = uchar(out->transparentIndex);
                continue;
            }
            int& entry = lookup[size_t(HistogramKey(p))];
            if (entry < 0) entry = Nearest(out->palette, p[0], p[1], p[2]);
            *index++ = uchar(entry);
        }
    }
    return true;
}

// giflib's output callback: UserData is the QByteArray given to EGifOpen, and answering the full
// length reports every byte written.
int WriteToArray(GifFileType* gif, const GifByteType* data, int length) {
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

bool WriteGIF(const Indexed& indexed, int w, int h, QByteArray* out) {
    // The colour map size is the smallest power of two, at least 2, that holds the colours plus
    // the transparent index: 200 colours with transparency give 256, 3 colours give 4. Unused
    // entries stay black.
    int used = int(indexed.palette.size()) + (indexed.transparentIndex >= 0 ? 1 : 0);
    int mapSize = 2;
    while (mapSize < used) mapSize *= 2;
    std::vector<GifColorType> colours(size_t(mapSize), GifColorType{0, 0, 0});
    for (size_t i = 0; i < indexed.palette.size(); ++i)
        colours[i] = GifColorType{indexed.palette[i][0], indexed.palette[i][1], indexed.palette[i][2]};
    ColorMapObject* map = GifMakeMapObject(mapSize, colours.data());
    if (!map) return false;
    int error = 0;
    GifFileType* gif = EGifOpen(out, WriteToArray, &error);
    if (!gif) {
        GifFreeMapObject(map);
        return false;
    }
    // true asks for GIF89a, which the graphics control extension needs.
    EGifSetGifVersion(gif, true);
    // 8 bits of colour resolution and background index 0.
    bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);  // the screen descriptor holds its own copy
    if (ok && indexed.transparentIndex >= 0) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.TransparentColor = indexed.transparentIndex;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_OK;
    }
    // The image covers the whole screen, is not interlaced and has no local map.
    ok = ok && EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
    const auto* rows = reinterpret_cast<const GifByteType*>(indexed.indices.constData());
    for (int y = 0; ok && y < h; ++y)
        ok = EGifPutLine(gif, const_cast<GifByteType*>(rows + qsizetype(y) * w), w) == GIF_OK;
    // The file is closed even after a failed write, so giflib frees it; success needs both the
    // writes and the close.
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

}  // namespace

bool EncodeGIF(const RasterImage& image, const QVariantMap&, QByteArray* out) {
    // Sides are checked before any conversion work.
    if (image.width > kGIFMaxSide || image.height > kGIFMaxSide) return false;
    const QImage rgba = StraightRGBA8(image);
    if (rgba.isNull()) return false;
    Indexed indexed;
    if (!Quantize(rgba, image.alpha != AlphaMode::None, &indexed)) return false;
    // Cleared because WriteToArray only appends.
    out->clear();
    return WriteGIF(indexed, rgba.width(), rgba.height(), out);
}

}  // namespace imagewriters
