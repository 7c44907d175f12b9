// PDF image dictionaries and streams to RasterImages (see PDFImageDecoding.h).

#include "PDFImageDecoding.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ColorConversion.h"
#include "JPEG2000Decoding.h"
#include "JPEGMemoryCodec.h"
#include "PDFColorSpace.h"
#include "PDFImagePixels.h"

namespace {

// Turns a PDF image dictionary and its stream into a RasterImage. Decode reads the size, bits and
// stencil flag, resolves the colour space (given directly, through the page's ColorSpace
// resources, or from a JPEG or JPEG 2000 codestream whose components do not fit it) and copies the
// stream data up to a byte limit. The samples then take one of three routes: Indexed lookup,
// Separation/DeviceN tint transforms, or direct scaling through Decode and the space's component
// ranges. ImageInColorSpace then builds the image. Masks come last: a colour-key Mask works on the
// stored samples, an SMask or Mask stream is decoded again without masks, and JPEG 2000 alpha is
// the fallback.
QPDFObjectHandle Key(QPDFObjectHandle dictionary, const char* key, const char* abbreviation) {
    if (dictionary.hasKey(key)) return dictionary.getKey(key);
    if (abbreviation && dictionary.hasKey(abbreviation)) return dictionary.getKey(abbreviation);
    return QPDFObjectHandle::newNull();
}

// Sample i of a packed row (rows start on byte boundaries).
inline uint32_t SampleAt(const uint8_t* row, qint64 i, int bits) {
    // Samples are read most significant bit first: at 1 bit, sample 10 is in byte 1 with shift 7 −
    // 2 = 5. Any width other than 1, 2, 4 or 8 is read as a big-endian pair of bytes.
    switch (bits) {
    case 1: return (row[i >> 3] >> (7 - (i & 7))) & 1u;
    case 2: return (row[i >> 2] >> (6 - 2 * (i & 3))) & 3u;
    case 4: return (row[i >> 1] >> ((i & 1) ? 0 : 4)) & 15u;
    case 8: return row[i];
    default: return (uint32_t(row[2 * i]) << 8) | row[2 * i + 1];
    }
}

// Calls visit(pixelIndex, component, value) for every sample of a width × height image of c components.
template <typename Visit>
void ForEachSample(const QByteArray& data, int width, int height, int c, int bits, Visit visit) {
    // Rows are padded to whole bytes, so a row of width 3 with 1 component at 1 bit takes (3 + 7)
    // / 8 = 1 byte. The data must hold height × rowBytes bytes.
    const qint64 rowBytes = (qint64(width) * c * bits + 7) / 8;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = bytes + y * rowBytes;
        // The pixel index is y × width + i / c. With c = 3, i = 7 is component 1 of pixel 2 in the
        // row.
        for (qint64 i = 0; i < qint64(width) * c; ++i)
            visit(qint64(y) * width + i / c, int(i % c), SampleAt(row, i, bits));
    }
}

// A Decode pair for one component. When present is false, callers use their own scaling and ignore
// low and high.
struct DecodePair {
    bool present = false;
    double low = 0;
    double high = 1;
};

DecodePair PairFor(const std::optional<std::vector<double>>& decode, int component) {
    // Component c needs entries 2c and 2c + 1, so component 1 needs at least 4 numbers.
    if (!decode || decode->size() < size_t(2 * component + 2)) return {};
    return {true, (*decode)[size_t(2 * component)], (*decode)[size_t(2 * component + 1)]};
}

double ClampFinite(double value, double low, double high) {
    // NaN and infinities go to the lower bound.
    return std::isfinite(value) ? std::clamp(value, low, high) : low;
}

// allowMasks is false when a mask is decoded, so a mask's own SMask or Mask is ignored and the
// recursion stops after one level. Bad or missing fields, unresolved spaces and undecodable data
// give none.
std::optional<RasterImage> Decode(const PDFImageDecodeSettings& settings, QPDFObjectHandle dictionary,
                                  QPDFObjectHandle stream, bool allowMasks) {
    if (!dictionary.isDictionary()) return std::nullopt;
    QPDFObjectHandle widthObject = Key(dictionary, "/Width", "/W");
    QPDFObjectHandle heightObject = Key(dictionary, "/Height", "/H");
    if (!widthObject.isInteger() || !heightObject.isInteger()) return std::nullopt;
    const long long declaredWidth = widthObject.getIntValue();
    const long long declaredHeight = heightObject.getIntValue();
    // The declared size is checked before it is narrowed to int below.
    if (!RasterImage::SizeIsAllowed(declaredWidth, declaredHeight, 1)) return std::nullopt;
    int width = int(declaredWidth);
    int height = int(declaredHeight);
    QPDFObjectHandle bitsObject = Key(dictionary, "/BitsPerComponent", "/BPC");
    // BitsPerComponent defaults to 8 when absent. The clamp keeps a huge value within int before
    // the check against 1, 2, 4, 8 and 16 below.
    int bits = bitsObject.isInteger() ? int(std::clamp<long long>(bitsObject.getIntValue(), 0, 64)) : 8;
    QPDFObjectHandle stencilObject = Key(dictionary, "/ImageMask", "/IM");
    const bool stencil = stencilObject.isBool() && stencilObject.getBoolValue();

    // Colour space.
    PDFColorSpaceRef space;
    PDFColorSpaceType type = kPDFColorSpaceNone;
    uint64_t components = 0;
    QPDFObjectHandle spaceArray = QPDFObjectHandle::newNull();
    QPDFObjectHandle spaceObject = Key(dictionary, "/ColorSpace", "/CS");
    const bool spaceGiven = !spaceObject.isNull();
    // An ImageMask is 1-bit gray whatever its ColorSpace or BitsPerComponent says.
    if (stencil) {
        bits = 1;
        space = CreateDeviceColorSpaceForName("DeviceGray");
    } else if (spaceObject.isArray()) {
        spaceArray = spaceObject;
        space = CreateColorSpaceFromArray(spaceArray, &type, &components);
    } else if (spaceObject.isName()) {
        space = CreateDeviceColorSpaceAndComponentsForName(spaceObject.getName(), &components);
        QPDFObjectHandle resources = settings.pageColorSpaces;
        // A name that is not a device name is looked up in the page's ColorSpace resources. A
        // resource that is itself a name can only resolve to a device space.
        if (!space && resources.isDictionary() && resources.hasKey(spaceObject.getName())) {
            QPDFObjectHandle named = resources.getKey(spaceObject.getName());
            if (named.isArray()) {
                spaceArray = named;
                space = CreateColorSpaceFromArray(spaceArray, &type, &components);
            } else if (named.isName()) {
                space = CreateDeviceColorSpaceForName(named.getName());
            }
        }
    }
    // This check comes after the stencil override, so an ImageMask with another BitsPerComponent
    // still decodes.
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return std::nullopt;

    // Samples per pixel as stored: one index or tint, a tint per DeviceN colorant, else the space's count.
    int stored = space ? space->componentCount : 1;
    // For Separation, the space returned is the alternate, so its component count is not the
    // number of stored samples.
    if (type == kPDFColorSpaceIndexed || type == kPDFColorSpaceSeparation) stored = 1;
    if (type == kPDFColorSpaceDeviceN && spaceArray.isArray() && spaceArray.getArrayNItems() >= 2 &&
        spaceArray.getArrayItem(1).isArray())
        stored = std::max(1, spaceArray.getArrayItem(1).getArrayNItems());
    if (stored > 32) return std::nullopt;

    // Width 10 with 1 component at 1 bit needs (10 + 7) / 8 = 2 bytes per row. The limit is the
    // larger of that total and 8 bytes per pixel, plus 1 MiB, capped at kMaxImageBytes.
    const qint64 expected = (qint64(width) * stored * bits + 7) / 8 * height;
    const qint64 limit = std::min<qint64>(kMaxImageBytes, std::max<qint64>(expected, qint64(width) * height * 8) +
                                                              (qint64(1) << 20));
    std::optional<PDFStreamData> data = CopyPDFStreamData(stream, limit);
    if (!data) return std::nullopt;

    QByteArray samples = data->bytes;
    QByteArray embeddedAlpha;  // from JPEG 2000 data
    // These spaces map samples through a lookup or tint transform, so decoded codestream samples
    // keep that route when their count matches.
    const bool keepsRoute = type == kPDFColorSpaceIndexed || type == kPDFColorSpaceSeparation ||
                            type == kPDFColorSpaceDeviceN;
    if (data->format == PDFStreamFormat::JPEG2000) {
        QByteArray decoded;
        int32_t decodedType = kPDFColorSpaceNone;
        uint64_t count = 0;
        QByteArray profile;
        if (DecodeJPEG2000Data(samples, &decoded, &decodedType, &count, &profile) != 0) return std::nullopt;
        // A decoder type of 1 means gray and 2 means RGB; any other type means 4 colour
        // components. One extra component is alpha.
        const int colour = decodedType == kPDFColorSpaceDeviceGray ? 1 : decodedType == kPDFColorSpaceDeviceRGB ? 3 : 4;
        if (count < uint64_t(colour) || count > uint64_t(colour) + 1) return std::nullopt;
        // A size that disagrees is still accepted when the number of whole pixels equals width ×
        // height.
        if (decoded.size() != qsizetype(count) * width * height) {
            // The codestream's own size wins over the dictionary's when they disagree.
            const qint64 pixels = decoded.size() / qint64(count);
            if (pixels != qint64(width) * height) return std::nullopt;
        }
        bits = 8;
        // With RGB plus alpha (count 4), bytes 4p to 4p + 2 of pixel p go to colourOnly and byte
        // 4p + 3 goes to embeddedAlpha.
        if (count == uint64_t(colour) + 1) {
            embeddedAlpha.resize(qsizetype(width) * height);
            QByteArray colourOnly(qsizetype(width) * height * colour, Qt::Uninitialized);
            for (qint64 p = 0; p < qint64(width) * height; ++p) {
                std::memcpy(colourOnly.data() + p * colour, decoded.constData() + p * qint64(count), size_t(colour));
                embeddedAlpha[qsizetype(p)] = decoded[qsizetype(p * qint64(count) + colour)];
            }
            decoded = colourOnly;
        }
        samples = decoded;
        // Otherwise the codestream's space replaces the declared one when that space is absent,
        // unresolved or has another count. The embedded ICC profile is used when its count fits,
        // else the decoded device type. The type is reset so the direct route is taken.
        if (keepsRoute && colour == stored) {
            // Indexed, Separation or DeviceN samples coded as JPEG 2000.
        } else if (!spaceGiven || !space || space->componentCount != colour || keepsRoute) {
            space = profile.isEmpty() ? nullptr : CreateColorSpaceFromICCProfile(profile);
            if (!space || space->componentCount != colour) space = CreateDeviceColorSpaceForType(decodedType);
            type = kPDFColorSpaceNone;
            stored = colour;
        }
    } else if (data->format == PDFStreamFormat::JPEG) {
        int count = 0;
        int jpegWidth = 0;
        int jpegHeight = 0;
        std::optional<QByteArray> decoded = DecodeJPEGStreamData(samples, &count, &jpegWidth, &jpegHeight);
        if (!decoded) return std::nullopt;
        samples = *decoded;
        // The JPEG's own dimensions replace the dictionary's.
        width = jpegWidth;
        height = jpegHeight;
        bits = 8;
        if (!(keepsRoute && count == stored) && (!space || space->componentCount != count || keepsRoute)) {
            // The JPEG's own components decide when the declared space does not fit them.
            space = CreateDeviceColorSpaceForType(count == 1 ? 1 : count == 3 ? 2 : 3);
            type = kPDFColorSpaceNone;
            stored = count;
        }
    } else {
        // Without a resolved space, 1-bit data or a dictionary without ColorSpace is read as gray.
        // A ColorSpace that was given but not resolved gives none.
        if (!space && (bits == 1 || !spaceGiven)) space = CreateDeviceColorSpaceForName("DeviceGray");
        if (!space) return std::nullopt;
        const qint64 needed = (qint64(width) * stored * bits + 7) / 8 * height;
        // Short data is padded with zero bytes so that ForEachSample stays inside the buffer.
        if (samples.size() < needed) samples.append(QByteArray(qsizetype(needed - samples.size()), '\0'));
    }
    if (!space) return std::nullopt;

    const qint64 pixelCount = qint64(width) * height;
    // Masks are applied only when the caller allows them and the output can carry alpha.
    const bool masking = allowMasks && settings.outputSupportsAlpha;
    QPDFObjectHandle softMask = dictionary.getKey("/SMask");
    QPDFObjectHandle mask = dictionary.getKey("/Mask");

    // A colour key works on the samples as stored, before any widening or lookup.
    QByteArray alpha;
    // A colour-key Mask counts only without an SMask stream. It needs a min/max pair per stored
    // component, compared with the raw sample values. A pixel with every component inside its
    // ranges becomes transparent (0); any other pixel is opaque (255).
    if (masking && !softMask.isStream() && mask.isArray() && mask.getArrayNItems() >= 2 * stored) {
        std::vector<double> ranges;
        for (int i = 0; i < 2 * stored; ++i)
            ranges.push_back(mask.getArrayItem(i).isNumber() ? mask.getArrayItem(i).getNumericValue() : 0.0);
        std::vector<uint8_t> inside(size_t(pixelCount), 1);
        ForEachSample(samples, width, height, stored, bits, [&](qint64 p, int c, uint32_t v) {
            if (v < ranges[size_t(2 * c)] || v > ranges[size_t(2 * c + 1)]) inside[size_t(p)] = 0;
        });
        alpha.resize(qsizetype(pixelCount));
        for (qint64 p = 0; p < pixelCount; ++p) alpha[qsizetype(p)] = inside[size_t(p)] ? char(0) : char(255);
    }

    std::optional<std::vector<double>> decode = ReadDecodeArray(dictionary);
    // When Decode is absent, the abbreviation D is read instead: up to 64 numbers, with
    // non-numbers read as 0.
    if (!decode && dictionary.hasKey("/D") && dictionary.getKey("/D").isArray()) {
        QPDFObjectHandle d = dictionary.getKey("/D");
        decode.emplace();
        for (int i = 0; i < std::min(d.getArrayNItems(), 64); ++i)
            decode->push_back(d.getArrayItem(i).isNumber() ? d.getArrayItem(i).getNumericValue() : 0.0);
    }
    // maxValue is 2^bits − 1, for example 15 for 4 bits.
    const double maxValue = double((1u << bits) - 1);

    QByteArray pixels;
    bool sixteenBit = false;
    if (type == kPDFColorSpaceIndexed && space->family == PDFColorSpace::Family::Indexed) {
        if (bits == 16) return std::nullopt;  // no 16-bit index exists
        QByteArray indexes(qsizetype(pixelCount), Qt::Uninitialized);
        const DecodePair pair = PairFor(decode, 0);
        ForEachSample(samples, width, height, 1, bits, [&](qint64 p, int, uint32_t v) {
            // With Decode [15 0], a 4-bit value v = 5 gives 15 + 5 × (−15) / 15 = 10 after
            // truncation. LookUpIndexes then caps indexes at the highest index.
            const double index = pair.present ? std::trunc(pair.low + v * (pair.high - pair.low) / maxValue) : v;
            indexes[qsizetype(p)] = char(uint8_t(ClampFinite(index, 0.0, 255.0)));
        });
        pixels = LookUpIndexes(*space, indexes);
        // After the lookup, the pixels are in the base space's components, so the base builds the
        // image.
        space = space->base;
    } else if (type == kPDFColorSpaceSeparation || type == kPDFColorSpaceDeviceN) {
        if (!spaceArray.isArray()) return std::nullopt;
        QByteArray tints(qsizetype(pixelCount * stored), Qt::Uninitialized);
        ForEachSample(samples, width, height, stored, bits, [&](qint64 p, int c, uint32_t v) {
            const DecodePair pair = PairFor(decode, c);
            // The tint is the Decode-mapped value or v / maxValue, rounded to a byte. At 2 bits, v
            // = 2 gives 2/3 × 255 = 170.
            const double tint = pair.present ? pair.low + v * (pair.high - pair.low) / maxValue : v / maxValue;
            tints[qsizetype(p * stored + c)] = char(uint8_t(ClampFinite(std::round(tint * 255.0), 0.0, 255.0)));
        });
        const std::optional<QByteArray> converted = type == kPDFColorSpaceSeparation
                                                        ? ConvertSeparationSamples(spaceArray, tints)
                                                        : ConvertDeviceNSamples(spaceArray, tints, settings.deadline);
        if (!converted) return std::nullopt;
        pixels = *converted;
    } else {
        // An Indexed space that did not come with the Indexed type has no index route and gives
        // none.
        if (space->family == PDFColorSpace::Family::Indexed) return std::nullopt;
        // 16-bit samples keep 16 bits per component; every other depth becomes 8 bits.
        sixteenBit = bits == 16;
        const double full = sixteenBit ? 65535.0 : 255.0;
        pixels.resize(qsizetype(pixelCount * stored * (sixteenBit ? 2 : 1)));
        auto* out8 = reinterpret_cast<uint8_t*>(pixels.data());
        auto* out16 = reinterpret_cast<quint16*>(pixels.data());
        std::vector<DecodePair> pairs;
        std::vector<std::pair<double, double>> ranges;
        for (int c = 0; c < stored; ++c) {
            pairs.push_back(PairFor(decode, c));
            ranges.push_back(space->componentRange(c));
        }
        ForEachSample(samples, width, height, stored, bits, [&](qint64 p, int c, uint32_t v) {
            // Without Decode, v scales to the full range: at 4 bits, v = 15 gives 255. With
            // Decode, the value lands in the component's range: for Lab a* in −100..100 with
            // Decode [−100 100], v = 255 gives d = 100 and then 255.
            double value = v * full / maxValue;
            if (pairs[size_t(c)].present) {
                const auto [low, high] = ranges[size_t(c)];
                const double d = pairs[size_t(c)].low + v * (pairs[size_t(c)].high - pairs[size_t(c)].low) / maxValue;
                value = high != low ? (d - low) / (high - low) * full : 0.0;
            }
            value = ClampFinite(std::round(value), 0.0, full);
            if (sixteenBit) out16[p * stored + c] = quint16(value);
            else out8[p * stored + c] = uint8_t(value);
        });
    }
    // The Indexed route replaced space with its base, which this checks.
    if (!space) return std::nullopt;
    std::optional<RasterImage> image = ImageInColorSpace(*space, width, height, pixels, sixteenBit);
    if (!image) return std::nullopt;

    if (masking) {
        // A soft mask wins over Mask; masks are decoded without masks of their own.
        QPDFObjectHandle maskStream = softMask.isStream() ? softMask : mask.isStream() ? mask : QPDFObjectHandle::newNull();
        if (maskStream.isStream()) {
            // The mask is decoded from its own dictionary without masks, then converted to 8-bit
            // gray, so each row is one byte per pixel.
            std::optional<RasterImage> maskImage = Decode(settings, maskStream.getDict(), maskStream, false);
            if (maskImage) maskImage = ConvertToDeviceGray(*maskImage, SampleType::UInt8);
            if (maskImage) {
                QByteArray plane(qsizetype(maskImage->width) * maskImage->height, Qt::Uninitialized);
                for (int y = 0; y < maskImage->height; ++y)
                    std::memcpy(plane.data() + qsizetype(y) * maskImage->width, maskImage->row(y),
                                size_t(maskImage->width));
                // A stencil mask hides where its (Decode-adjusted) bit is 1, which decodes to white here.
                if (!softMask.isStream())
                    for (char& byte : plane) byte = char(255 - uint8_t(byte));
                // ScalePlane fits the mask plane to the image's width × height.
                alpha = ScalePlane(plane, maskImage->width, maskImage->height, width, height);
            }
        } else if (alpha.isEmpty() && !embeddedAlpha.isEmpty()) {
            // JPEG 2000 alpha is used only when there is no mask stream and no colour key.
            alpha = embeddedAlpha;
        }
        if (!alpha.isEmpty()) {
            // An image that already carries alpha is returned as it is, without the mask.
            if (image->alpha != AlphaMode::None) return image;
            std::optional<RasterImage> withAlpha = AttachAlpha(*image, alpha);
            if (withAlpha) image = withAlpha;
        }
    }
    return image;
}

}  // namespace

std::optional<RasterImage> DecodePDFImage(const PDFImageDecodeSettings& settings, QPDFObjectHandle dictionary,
                                          QPDFObjectHandle stream) {
    try {
        // qpdf and other std::exceptions thrown by damaged objects give none.
        return Decode(settings, dictionary, stream, true);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QByteArray> DecodeJPEGStreamData(const QByteArray& jpeg, int* components, int* width, int* height) {
    if (jpeg.isEmpty()) return std::nullopt;
    int code = 0;
    uint8_t* samples = nullptr;
    uint64_t size = 0;
    uint32_t w = 0;
    uint32_t h = 0;
    double dpiX = 0;
    double dpiY = 0;
    // DecodeJPEGData allocates samples. They are copied out and then released with std::free, even
    // when the size does not match.
    if (DecodeJPEGData(reinterpret_cast<const uint8_t*>(jpeg.constData()), size_t(jpeg.size()), &code, &samples, &size,
                       &w, &h, &dpiX, &dpiY) != 0)
        return std::nullopt;
    // Code 1 gives 1 component, code 2 gives 3 and any other code gives 4.
    const int count = code == 1 ? 1 : code == 2 ? 3 : 4;
    std::optional<QByteArray> result;
    // The result needs exactly w × h × count bytes; otherwise the output pointers are left
    // untouched and the result is none.
    if (samples && size == uint64_t(w) * h * uint64_t(count)) {
        result = QByteArray(reinterpret_cast<const char*>(samples), qsizetype(size));
        if (components) *components = count;
        if (width) *width = int(w);
        if (height) *height = int(h);
    }
    std::free(samples);
    return result;
}

std::optional<QByteArray> UnpackSamplesTo8Bit(const QByteArray& data, int bitsPerComponent,
                                              const std::vector<double>* decode, qint64 samplesPerRow, qint64 rows) {
    if (bitsPerComponent != 1 && bitsPerComponent != 2 && bitsPerComponent != 4 && bitsPerComponent != 8 &&
        bitsPerComponent != 16)
        return std::nullopt;
    // A sample count above four times kMaxImagePixels gives none.
    if (samplesPerRow <= 0 || rows <= 0 || samplesPerRow * rows > kMaxImagePixels * 4) return std::nullopt;
    const qint64 rowBytes = (samplesPerRow * bitsPerComponent + 7) / 8;
    QByteArray padded = data;
    if (padded.size() < rowBytes * rows) padded.append(QByteArray(qsizetype(rowBytes * rows - padded.size()), '\0'));
    // Only a 1-bit Decode of exactly [1 0] is applied here, as an inversion; other Decode arrays
    // do not change the bytes.
    const bool inverted = bitsPerComponent == 1 && decode && decode->size() >= 2 && (*decode)[0] == 1.0 &&
                          (*decode)[1] == 0.0;
    QByteArray out(qsizetype(samplesPerRow * rows), Qt::Uninitialized);
    const auto* bytes = reinterpret_cast<const uint8_t*>(padded.constData());
    for (qint64 y = 0; y < rows; ++y) {
        const uint8_t* row = bytes + y * rowBytes;
        for (qint64 i = 0; i < samplesPerRow; ++i) {
            const uint32_t v = SampleAt(row, i, bitsPerComponent);
            uint8_t value = 0;
            switch (bitsPerComponent) {
            // 2-bit values × 85 and 4-bit values × 17 take the maximum to 255 (3 × 85 and 15 ×
            // 17). 16-bit samples keep their high byte.
            case 1: value = (v != 0) != inverted ? 255 : 0; break;
            case 2: value = uint8_t(v * 85); break;
            case 4: value = uint8_t(v * 17); break;
            case 8: value = uint8_t(v); break;
            default: value = uint8_t(v >> 8); break;
            }
            out[qsizetype(y * samplesPerRow + i)] = char(value);
        }
    }
    return out;
}
