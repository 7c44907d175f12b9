// Colour-space arrays and names of PDF images read into PDFColorSpace values (see PDFColorSpace.h).
// Tint transforms and the Decode/Indexed sample mappings are in PDFColorSpaceSamples.cpp.

#include "PDFColorSpace.h"

#include <lcms2.h>

#include <algorithm>
#include <set>

#include <qpdf/QPDFObjGen.hh>

namespace {

std::string StripSlash(const std::string& name) {
    // qpdf names keep their leading slash, so "/DeviceRGB" becomes "DeviceRGB" and a bare name
    // passes through unchanged.
    return !name.empty() && name[0] == '/' ? name.substr(1) : name;
}

PDFColorSpaceRef MakeDevice(PDFColorSpace::Family family) {
    auto space = std::make_shared<PDFColorSpace>();
    space->family = family;
    // RGB has 3 components, CMYK 4, and every other family 1.
    space->componentCount = family == PDFColorSpace::Family::DeviceRGB    ? 3
                            : family == PDFColorSpace::Family::DeviceCMYK ? 4
                                                                          : 1;
    return space;
}

// Fills up to N entries from a number array; entries it does not give keep their defaults.
template <size_t N>
void FillSlots(QPDFObjectHandle dictionary, const char* key, std::array<double, N>& values) {
    if (!dictionary.hasKey(key)) return;
    QPDFObjectHandle array = dictionary.getKey(key);
    if (!array.isArray()) return;
    // Surplus entries are ignored. With /Gamma [2.2 /x 1.8], slots 0 and 2 are filled and slot 1
    // keeps its default.
    const int count = std::min(array.getArrayNItems(), int(N));
    for (int i = 0; i < count; ++i) {
        QPDFObjectHandle item = array.getArrayItem(i);
        if (item.isNumber()) values[size_t(i)] = item.getNumericValue();
    }
}

bool HasWhitePoint(QPDFObjectHandle parameters) {
    // Only the presence of an array is checked, not its length or contents.
    return parameters.isDictionary() && parameters.hasKey("/WhitePoint") &&
           parameters.getKey("/WhitePoint").isArray();
}

// Whether lcms2 reads profile as a gray, RGB or CMYK profile of n channels.
bool ProfileIsUsable(const QByteArray& profile, int n) {
    if (profile.isEmpty() || (n != 1 && n != 3 && n != 4)) return false;
    // A private lcms2 context is created and deleted on every path, so nothing lcms2 holds
    // outlives the call.
    cmsContext context = cmsCreateContext(nullptr, nullptr);
    if (!context) return false;
    bool usable = false;
    cmsHPROFILE handle = cmsOpenProfileFromMemTHR(context, profile.constData(), cmsUInt32Number(profile.size()));
    if (handle) {
        const cmsColorSpaceSignature signature = cmsGetColorSpace(handle);
        const bool model = (n == 1 && signature == cmsSigGrayData) || (n == 3 && signature == cmsSigRgbData) ||
                           (n == 4 && signature == cmsSigCmykData);
        // The profile's data colour space must match n exactly: a 3-channel RGB profile passes for
        // n = 3 but not for n = 4.
        usable = model && int(cmsChannelsOf(signature)) == n;
        cmsCloseProfile(handle);
    }
    cmsDeleteContext(context);
    return usable;
}

struct ArrayContext {
    int depth = 0;
    // depth counts nested arrays against kMaxColorSpaceDepth. insideIndexed refuses an Indexed
    // base found within another Indexed.
    std::set<QPDFObjGen> open;  // indirect arrays being read: one met again is a cycle
    bool insideIndexed = false;
};

PDFColorSpaceRef FromArray(QPDFObjectHandle array, PDFColorSpaceType* type, uint64_t* components,
                           ArrayContext& context);

// The base of Indexed or the alternate of Separation/DeviceN: an array read recursively, a device name, or
// DeviceGray for anything else. *baseType receives the recursive call's type.
PDFColorSpaceRef BaseSpace(QPDFObjectHandle element, PDFColorSpaceType* baseType, ArrayContext& context,
                           bool& refused) {
    refused = false;
    // A nested array that FromArray rejects is reported as refused, so callers can tell it apart
    // from a device name that does not resolve.
    if (element.isArray()) {
        uint64_t ignored = 0;
        PDFColorSpaceRef space = FromArray(element, baseType, &ignored, context);
        refused = !space;
        return space;
    }
    if (element.isName()) return CreateDeviceColorSpaceForName(element.getName());
    // Any element that is neither an array nor a name yields DeviceGray.
    return MakeDevice(PDFColorSpace::Family::DeviceGray);
}

PDFColorSpaceRef ICCBased(QPDFObjectHandle array, PDFColorSpaceType* type, uint64_t* components) {
    *type = kPDFColorSpaceICCBased;
    *components = 0;
    if (array.getArrayNItems() < 2) return nullptr;
    QPDFObjectHandle stream = array.getArrayItem(1);
    if (!stream.isStream()) return nullptr;
    QPDFObjectHandle dictionary = stream.getDict();
    PDFColorSpaceRef alternate;
    // An /Alternate is used only when it names a device space. Otherwise the alternate is derived
    // from /N below.
    if (dictionary.hasKey("/Alternate") && dictionary.getKey("/Alternate").isName())
        alternate = CreateDeviceColorSpaceForName(dictionary.getKey("/Alternate").getName());
    long long n = 0;
    if (dictionary.hasKey("/N") && dictionary.getKey("/N").isInteger()) n = dictionary.getKey("/N").getIntValue();
    std::shared_ptr<Buffer> data;
    try {
        // qpdf throws when a stream's filters cannot be decoded, and such a profile yields no
        // colour space.
        data = stream.getStreamData(qpdf_dl_generalized);
    } catch (const std::exception&) {
        return nullptr;  // not decodable to raw bytes
    }
    if (!alternate) {
        if (n == 4) alternate = MakeDevice(PDFColorSpace::Family::DeviceCMYK);
        else if (n == 3) alternate = MakeDevice(PDFColorSpace::Family::DeviceRGB);
        else if (n == 1) alternate = MakeDevice(PDFColorSpace::Family::DeviceGray);
    }
    QByteArray profile(reinterpret_cast<const char*>(data->getBuffer()), qsizetype(data->getSize()));
    PDFColorSpaceRef result = alternate;
    // N = 2 or a profile lcms2 rejects falls back to the alternate. That alternate is null when N
    // is outside 1, 3 or 4 and no /Alternate was given.
    if (n >= 1 && n <= 4 && ProfileIsUsable(profile, int(n))) {
        auto space = std::make_shared<PDFColorSpace>();
        space->family = PDFColorSpace::Family::ICCBased;
        space->componentCount = int(n);
        space->iccProfile = profile;
        space->base = alternate;
        // Each component defaults to the range 0..1. /Range then overrides at most 2N entries,
        // skipping non-numbers.
        space->range.assign(size_t(2 * n), 0.0);
        for (long long i = 0; i < n; ++i) space->range[size_t(2 * i + 1)] = 1.0;
        if (dictionary.hasKey("/Range") && dictionary.getKey("/Range").isArray()) {
            QPDFObjectHandle range = dictionary.getKey("/Range");
            const int count = std::min(range.getArrayNItems(), int(2 * n));
            for (int i = 0; i < count; ++i)
                if (range.getArrayItem(i).isNumber()) space->range[size_t(i)] = range.getArrayItem(i).getNumericValue();
        }
        result = space;
    }
    *components = result ? uint64_t(result->componentCount) : 0;
    return result;
}

PDFColorSpaceRef Indexed(QPDFObjectHandle array, PDFColorSpaceType* type, uint64_t* components,
                         ArrayContext& context) {
    *type = kPDFColorSpaceIndexed;
    *components = 1;
    // The type and count of 1 are reported even when the array is refused.
    if (context.insideIndexed || array.getArrayNItems() < 4) return nullptr;
    context.insideIndexed = true;
    PDFColorSpaceType baseType = kPDFColorSpaceNone;
    bool refused = false;
    PDFColorSpaceRef base = BaseSpace(array.getArrayItem(1), &baseType, context, refused);
    // The flag is cleared right after the base is read, so a later sibling Indexed is not refused.
    context.insideIndexed = false;
    if (!base || refused || base->family == PDFColorSpace::Family::Indexed) return nullptr;

    QPDFObjectHandle hival = array.getArrayItem(2);
    // A non-integer hival reads as 0, giving a one-entry table.
    const long long highest = hival.isInteger() ? hival.getIntValue() : 0;
    if (highest < 0 || highest > 255) return nullptr;

    QPDFObjectHandle lookupObject = array.getArrayItem(3);
    QByteArray lookup;
    if (lookupObject.isStream()) {
        try {
            std::shared_ptr<Buffer> data = lookupObject.getStreamData(qpdf_dl_generalized);
            lookup = QByteArray(reinterpret_cast<const char*>(data->getBuffer()), qsizetype(data->getSize()));
        } catch (const std::exception&) {
            return nullptr;
        }
    } else if (lookupObject.isString()) {
        const std::string bytes = lookupObject.getStringValue();
        lookup = QByteArray(bytes.data(), qsizetype(bytes.size()));
    } else {
        return nullptr;
    }
    // A Separation or DeviceN base turns into its alternate: the table is converted through the tint.
    if (baseType == kPDFColorSpaceSeparation || baseType == kPDFColorSpaceDeviceN) {
        QPDFObjectHandle baseArray = array.getArrayItem(1);
        const auto converted = baseType == kPDFColorSpaceSeparation ? ConvertSeparationSamples(baseArray, lookup)
                                                                    : ConvertDeviceNSamples(baseArray, lookup);
        if (!converted) return nullptr;
        lookup = *converted;
    }
    // The table needs (hival + 1) × base components bytes, so hival 255 with DeviceRGB needs 768.
    // A shorter table is refused and a longer one is cut to size. For a Separation or DeviceN
    // base, base already holds the alternate, so its count matches the converted table.
    const qsizetype needed = qsizetype(highest + 1) * base->componentCount;
    if (lookup.size() < needed) return nullptr;
    lookup.truncate(needed);

    auto space = std::make_shared<PDFColorSpace>();
    space->family = PDFColorSpace::Family::Indexed;
    space->componentCount = 1;
    space->base = base;
    space->highestIndex = int(highest);
    space->lookup = lookup;
    return space;
}

PDFColorSpaceRef Calibrated(const std::string& family, QPDFObjectHandle array, PDFColorSpaceType* type,
                            uint64_t* components) {
    // A missing parameters entry becomes null and fails HasWhitePoint, which makes the space fall
    // back to its device counterpart.
    QPDFObjectHandle parameters = array.getArrayNItems() >= 2 ? array.getArrayItem(1) : QPDFObjectHandle::newNull();
    const bool usable = HasWhitePoint(parameters);
    auto space = std::make_shared<PDFColorSpace>();
    if (family == "CalRGB") {
        *type = kPDFColorSpaceCalRGB;
        *components = 3;
        // Without a white point the returned space is DeviceRGB, while *type still reports CalRGB.
        if (!usable) return MakeDevice(PDFColorSpace::Family::DeviceRGB);
        space->family = PDFColorSpace::Family::CalRGB;
        space->componentCount = 3;
        FillSlots(parameters, "/Gamma", space->gamma);
        FillSlots(parameters, "/Matrix", space->matrix);
    } else if (family == "CalGray") {
        *type = kPDFColorSpaceCalGray;
        *components = 1;
        if (!usable) return MakeDevice(PDFColorSpace::Family::DeviceGray);
        space->family = PDFColorSpace::Family::CalGray;
        space->componentCount = 1;
        if (parameters.hasKey("/Gamma") && parameters.getKey("/Gamma").isNumber())
            space->gamma[0] = parameters.getKey("/Gamma").getNumericValue();
    } else {
        *type = kPDFColorSpaceLab;
        *components = 3;
        if (!usable) return MakeDevice(PDFColorSpace::Family::DeviceRGB);
        space->family = PDFColorSpace::Family::Lab;
        space->componentCount = 3;
        // Lab's a and b components default to -100..100, and /Range can override any of the four
        // bounds.
        std::array<double, 4> range{-100, 100, -100, 100};
        FillSlots(parameters, "/Range", range);
        space->range.assign(range.begin(), range.end());
    }
    FillSlots(parameters, "/WhitePoint", space->whitePoint);
    FillSlots(parameters, "/BlackPoint", space->blackPoint);
    return space;
}

PDFColorSpaceRef FromArray(QPDFObjectHandle array, PDFColorSpaceType* type, uint64_t* components,
                           ArrayContext& context) {
    if (!array.isArray() || array.getArrayNItems() < 1 || !array.getArrayItem(0).isName()) return nullptr;
    const std::string family = StripSlash(array.getArrayItem(0).getName());
    const QPDFObjGen id = array.getObjGen();
    // Only indirect arrays have an object id to record, so cycles are detected through them. A
    // refused array also reports the type None.
    if (context.depth >= kMaxColorSpaceDepth || (id.isIndirect() && context.open.count(id))) {
        *type = kPDFColorSpaceNone;
        return nullptr;
    }
    ++context.depth;
    // The id is held only while this array is being read, so the same array can appear again in a
    // sibling position.
    if (id.isIndirect()) context.open.insert(id);
    PDFColorSpaceRef result;
    if (family == "ICCBased") {
        result = ICCBased(array, type, components);
    } else if (family == "Indexed" || family == "I") {
        result = Indexed(array, type, components, context);
    } else if (family == "CalRGB" || family == "CalGray" || family == "Lab") {
        result = Calibrated(family, array, type, components);
    } else if (family == "Separation" || family == "DeviceN") {
        *type = family == "Separation" ? kPDFColorSpaceSeparation : kPDFColorSpaceDeviceN;
        PDFColorSpaceType ignored = kPDFColorSpaceNone;
        bool refused = false;
        // The alternate of Separation and DeviceN is the third element, and a missing one becomes
        // null, which yields DeviceGray.
        QPDFObjectHandle element = array.getArrayNItems() >= 3 ? array.getArrayItem(2) : QPDFObjectHandle::newNull();
        result = BaseSpace(element, &ignored, context, refused);
        // An alternate that is itself Indexed, Separation or DeviceN is not a PDF alternate.
        if (result && result->family == PDFColorSpace::Family::Indexed) result = nullptr;
        // ignored holds the type the nested FromArray reported for the alternate.
        if (ignored == kPDFColorSpaceSeparation || ignored == kPDFColorSpaceDeviceN) result = nullptr;
        *components = result ? uint64_t(result->componentCount) : 0;
    }
    // Any family not matched above, such as Pattern, returns null and leaves *type unchanged.
    if (id.isIndirect()) context.open.erase(id);
    --context.depth;
    return result;
}

}  // namespace

std::pair<double, double> PDFColorSpace::componentRange(int i) const {
    if (family == Family::Lab) {
        // L always runs 0..100. a and b (i = 1, 2) read the pairs at range[0] and range[2].
        if (i == 0) return {0.0, 100.0};
        const size_t k = size_t(2 * (i - 1));
        if (k + 1 < range.size()) return {range[k], range[k + 1]};
    }
    // Other families, and indices without a stored pair, get the range 0..1.
    if (family == Family::ICCBased && size_t(2 * i + 1) < range.size())
        return {range[size_t(2 * i)], range[size_t(2 * i + 1)]};
    return {0.0, 1.0};
}

PDFColorSpaceRef CreateDeviceColorSpaceForName(const std::string& name) {
    const std::string n = StripSlash(name);
    // The abbreviations RGB, CMYK and G are accepted alongside the full names. Any other name
    // yields null.
    if (n == "DeviceRGB" || n == "RGB") return MakeDevice(PDFColorSpace::Family::DeviceRGB);
    if (n == "DeviceCMYK" || n == "CMYK") return MakeDevice(PDFColorSpace::Family::DeviceCMYK);
    if (n == "DeviceGray" || n == "G") return MakeDevice(PDFColorSpace::Family::DeviceGray);
    return nullptr;
}

PDFColorSpaceRef CreateDeviceColorSpaceAndComponentsForName(const std::string& name, uint64_t* components) {
    PDFColorSpaceRef space = CreateDeviceColorSpaceForName(name);
    // The count is written only when a space was made and components is not null.
    if (space && components) *components = uint64_t(space->componentCount);
    return space;
}

PDFColorSpaceRef CreateDeviceColorSpaceForType(PDFColorSpaceType type) {
    switch (type) {
    case kPDFColorSpaceDeviceGray: return MakeDevice(PDFColorSpace::Family::DeviceGray);
    case kPDFColorSpaceDeviceRGB: return MakeDevice(PDFColorSpace::Family::DeviceRGB);
    case kPDFColorSpaceDeviceCMYK: return MakeDevice(PDFColorSpace::Family::DeviceCMYK);
    // Only the three device types are made here.
    default: return nullptr;
    }
}

PDFColorSpaceRef CreateColorSpaceFromICCProfile(const QByteArray& profile) {
    // The channel counts are tried in the order 1, 3, 4, and the first one lcms2 accepts decides
    // the space, with its base chosen by that count.
    for (int n : {1, 3, 4}) {
        if (!ProfileIsUsable(profile, n)) continue;
        auto space = std::make_shared<PDFColorSpace>();
        space->family = PDFColorSpace::Family::ICCBased;
        space->componentCount = n;
        space->iccProfile = profile;
        space->base = CreateDeviceColorSpaceForType(n == 1 ? 1 : n == 3 ? 2 : 3);
        space->range.assign(size_t(2 * n), 0.0);
        for (int i = 0; i < n; ++i) space->range[size_t(2 * i + 1)] = 1.0;
        return space;
    }
    return nullptr;
}

PDFColorSpaceRef CreateColorSpaceFromArray(QPDFObjectHandle array, PDFColorSpaceType* type, uint64_t* components) {
    PDFColorSpaceType localType = kPDFColorSpaceNone;
    uint64_t localComponents = 0;
    ArrayContext context;
    try {
        // Local outs let callers pass null for type or components, and each call starts with a
        // fresh depth and cycle set.
        PDFColorSpaceRef result = FromArray(array, type ? type : &localType,
                                            components ? components : &localComponents, context);
        return result;
    } catch (const std::exception&) {
        // Exceptions from qpdf while reading objects give null instead of propagating.
        return nullptr;
    }
}

std::optional<std::vector<double>> ReadDecodeArray(QPDFObjectHandle dictionary) {
    try {
        if (!dictionary.isDictionary() || !dictionary.hasKey("/Decode")) return std::nullopt;
        QPDFObjectHandle array = dictionary.getKey("/Decode");
        if (!array.isArray()) return std::nullopt;
        std::vector<double> numbers;
        // At most 64 entries are read, and non-numbers become 0. A missing or non-array /Decode
        // gives nullopt, while an empty array gives an empty vector.
        const int count = std::min(array.getArrayNItems(), 64);
        for (int i = 0; i < count; ++i) {
            QPDFObjectHandle item = array.getArrayItem(i);
            numbers.push_back(item.isNumber() ? item.getNumericValue() : 0.0);
        }
        return numbers;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
