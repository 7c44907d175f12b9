#pragma once
// PDF colour spaces of images: the colour-space names and arrays of an image dictionary (or of a page's
// ColorSpace resources) read into a value that the image decoding can use, the Decode arrays, and the
// reshaping of samples for Indexed, Separation and DeviceN spaces (lookup tables and tint transforms).
//
// A colour space is an immutable PDFColorSpace held by shared pointer; a null pointer means "no colour
// space". Device spaces pass their samples through; ICCBased keeps its profile bytes (checked with lcms2:
// a profile lcms2 cannot read, or whose channel count is not N, gives the alternate instead); CalGray,
// CalRGB and Lab keep their parameters for the conversion to sRGB (PDFImagePixels.cpp).
//
// Hostile input: colour-space arrays nest at most kMaxColorSpaceDepth deep, an array met again inside
// itself (an Indexed space that is its own base) gives no colour space, Indexed may not be the base of
// Indexed, highest indexes outside 0..255 and lookup tables shorter than (hival + 1) × base components give
// no colour space. Tint outputs are mapped through the alternate's ranges and clamped to 0..255.
//
// All functions are free functions without state: any thread, one call at a time per object handle's QPDF.
// qpdf exceptions from damaged files are caught here and give "none".

#include <QByteArray>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

class PageDeadline;

// Colour-space family code, shared with the JPEG 2000 decoder (1 to 3 come only from it; 9 is unused).
using PDFColorSpaceType = int32_t;
constexpr PDFColorSpaceType kPDFColorSpaceNone = 0;
constexpr PDFColorSpaceType kPDFColorSpaceDeviceGray = 1;
constexpr PDFColorSpaceType kPDFColorSpaceDeviceRGB = 2;
constexpr PDFColorSpaceType kPDFColorSpaceDeviceCMYK = 3;
constexpr PDFColorSpaceType kPDFColorSpaceCalGray = 4;
constexpr PDFColorSpaceType kPDFColorSpaceCalRGB = 5;
constexpr PDFColorSpaceType kPDFColorSpaceLab = 6;
constexpr PDFColorSpaceType kPDFColorSpaceICCBased = 7;
constexpr PDFColorSpaceType kPDFColorSpaceIndexed = 8;
constexpr PDFColorSpaceType kPDFColorSpaceSeparation = 10;
constexpr PDFColorSpaceType kPDFColorSpaceDeviceN = 11;

constexpr int kMaxColorSpaceDepth = 4;

struct PDFColorSpace {
    enum class Family { DeviceGray, DeviceRGB, DeviceCMYK, CalGray, CalRGB, Lab, ICCBased, Indexed };

    Family family = Family::DeviceGray;
    int componentCount = 1;
    // CalGray, CalRGB, Lab.
    std::array<double, 3> whitePoint{0, 0, 1};
    std::array<double, 3> blackPoint{0, 0, 0};
    std::array<double, 3> gamma{1, 1, 1};  // CalGray uses gamma[0]
    std::array<double, 9> matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Lab: amin amax bmin bmax; ICCBased: 2 × N.
    std::vector<double> range;
    // ICCBased: the profile bytes.
    QByteArray iccProfile;
    // Indexed: the base space, the highest index and (hival + 1) × base components table bytes.
    std::shared_ptr<const PDFColorSpace> base;
    int highestIndex = 0;
    QByteArray lookup;

    // The value range [low, high] of component i (device and Cal spaces 0..1, Lab L 0..100 and its a*/b*
    // range, ICCBased its Range). Samples are stored as bytes 0..255 over this range.
    std::pair<double, double> componentRange(int i) const;
};

using PDFColorSpaceRef = std::shared_ptr<const PDFColorSpace>;

// Names with or without the leading slash. "DeviceRGB"/"RGB", "DeviceCMYK"/"CMYK", "DeviceGray"/"G";
// others give none.
PDFColorSpaceRef CreateDeviceColorSpaceForName(const std::string& name);
// The same, also setting *components to 3, 4 or 1 (left unchanged for other names).
PDFColorSpaceRef CreateDeviceColorSpaceAndComponentsForName(const std::string& name, uint64_t* components);
// 1 DeviceGray, 2 DeviceRGB, 3 DeviceCMYK, none otherwise.
PDFColorSpaceRef CreateDeviceColorSpaceForType(PDFColorSpaceType type);
// An ICCBased space for profile bytes that lcms2 can read as a gray, RGB or CMYK profile; none otherwise.
PDFColorSpaceRef CreateColorSpaceFromICCProfile(const QByteArray& profile);

// A colour-space array. *type and *components are set by family (left unset when element 0 is not a name):
// ICCBased 7 (its space's count, 0 when none), Indexed 8 (1), CalRGB 5 (3), CalGray 4 (1), Lab 6 (3),
// Separation 10 and DeviceN 11 (the alternate's count; the result is the alternate space).
PDFColorSpaceRef CreateColorSpaceFromArray(QPDFObjectHandle array, PDFColorSpaceType* type, uint64_t* components);

// Tint transforms of a Separation or DeviceN array (element 3) applied to tint bytes (0..255 = tint 0..1):
// Separation one byte per sample, DeviceN one byte per colorant per pixel (a trailing partial pixel is
// ignored). Each sample gives n bytes, n the function's output count, mapped through the ranges of the
// alternate space (made from element 2) and clamped. None for a DeviceN array with an empty names array
// or an array that is not Separation/DeviceN; an empty buffer when the function has no outputs. DeviceN
// evaluates its function per pixel: with a deadline, it gives up (None) once the deadline has passed.
std::optional<QByteArray> ConvertSeparationSamples(QPDFObjectHandle spaceArray, const QByteArray& samples);
std::optional<QByteArray> ConvertDeviceNSamples(QPDFObjectHandle spaceArray, const QByteArray& samples,
                                                const PageDeadline* deadline = nullptr);

// The numbers of dict's "Decode" array; none when the key is absent or not an array.
std::optional<std::vector<double>> ReadDecodeArray(QPDFObjectHandle dictionary);

// Decode mapping of 8-bit samples in the Decode array's own units: the byte k uses whole pair k mod P,
// out = s × (Dmax − Dmin) / (2^b − 1) + Dmin, truncated and clamped to 0..255. None without a whole pair.
// (Index units for Indexed samples.)
std::optional<QByteArray> ApplyDecodeArray(const QByteArray& samples, int declaredBitsPerComponent,
                                           const std::vector<double>& decode);

// Indexed expansion of 8-bit samples that were widened from b bits (0/255 for 1 bit, × 85 for 2, × 17 for 4,
// as they are for 8): each index picks its table entry (the last entry above the highest index). None for
// a space that is not Indexed or has no table, or for another b.
std::optional<QByteArray> ExpandIndexedSamples(const PDFColorSpace& space, int declaredBitsPerComponent,
                                               const QByteArray& samples);
// The same for samples that are already indexes (one byte each).
QByteArray LookUpIndexes(const PDFColorSpace& space, const QByteArray& indexes);
