// The JPEG 2000 writer: a JP2 file made by OpenJPEG from 8 or 16-bit gray or RGB samples, with an alpha
// component marked as such (OpenJPEG writes the channel definition box). CMYK becomes RGB by the naive
// inverse. Lossless (reversible 5/3 wavelet) unless a LossyCompressionQuality below 1 is given; then the
// irreversible 9/7 wavelet at a compression ratio of 100^(1 − quality): quality 0.9 asks for about 1.6:1,
// 0.5 for 10:1 and 0 for 100:1. OpenJPEG 2.5.0 fails an assertion when asked to write an ICC profile and has
// no interface for the resolution box, so after encoding the header box is rewritten: the profile (of the
// written colour space) replaces the enumerated colour box, and `res ` with a display resolution (`resd`) is
// added. Codec and stream are per call.
#include <openjpeg.h>

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ImageProperties.h"
#include "ImageWriters.h"
#include "LibraryCodecSupport.h"

namespace imagewriters {
namespace {

void Quiet(const char*, void*) {}

// A growing byte array OpenJPEG writes into, seeking back to patch box lengths.
struct OutputStream {
    QByteArray bytes;
    qint64 pos = 0;
};

bool EnsureSize(OutputStream* s, qint64 size) {
    if (size > kMaxImageBytes) return false;
    if (size > s->bytes.size()) s->bytes.resize(qsizetype(size), '\0');
    return true;
}

OPJ_SIZE_T StreamWrite(void* buffer, OPJ_SIZE_T count, void* user) {
    auto* s = static_cast<OutputStream*>(user);
    if (!EnsureSize(s, s->pos + qint64(count))) return OPJ_SIZE_T(-1);
    std::memcpy(s->bytes.data() + s->pos, buffer, count);
    s->pos += qint64(count);
    return count;
}

OPJ_OFF_T StreamSkip(OPJ_OFF_T count, void* user) {
    auto* s = static_cast<OutputStream*>(user);
    if (s->pos + count < 0 || !EnsureSize(s, s->pos + count)) return -1;
    s->pos += count;
    return count;
}

OPJ_BOOL StreamSeek(OPJ_OFF_T position, void* user) {
    auto* s = static_cast<OutputStream*>(user);
    if (position < 0 || !EnsureSize(s, position)) return OPJ_FALSE;
    s->pos = position;
    return OPJ_TRUE;
}

// A resolution in dots per inch as numerator / 127 × 10^exponent grid points per metre (dpi / 0.0254 =
// dpi × 5000 / 127), the exponent as small as keeps the numerator within 16 bits.
void PutResolution(uchar* p, double dpi) {
    int exponent = 0;
    double numerator = dpi * 5000.0;
    while (numerator > 65535.0 && exponent < 127) numerator /= 10.0, ++exponent;
    while (numerator < 6553.5 && exponent > -128) numerator *= 10.0, --exponent;
    qToBigEndian<quint16>(quint16(std::clamp(std::lround(numerator), 1l, 65535l)), p);
    qToBigEndian<quint16>(127, p + 2);
    p[4] = uchar(qint8(exponent));
}

QByteArray Box(const char* type, const QByteArray& content) {
    QByteArray box(8, '\0');
    qToBigEndian<quint32>(quint32(8 + content.size()), reinterpret_cast<uchar*>(box.data()));
    std::memcpy(box.data() + 4, type, 4);
    return box + content;
}

// Rewrites the JP2 header box: the colour box with the ICC profile (method 2) in place of OpenJPEG's
// enumerated one when there is a profile, and a `res ` box holding `resd` at the end. The file is left
// unchanged when its header box is not where a JP2 file of ours has it.
void PatchHeaderBox(QByteArray* file, double dpiX, double dpiY, const QByteArray& profile) {
    qsizetype pos = 0;
    while (pos + 8 <= file->size()) {
        const auto* p = reinterpret_cast<const uchar*>(file->constData()) + pos;
        const quint32 length = qFromBigEndian<quint32>(p);
        if (length < 8 || pos + qsizetype(length) > file->size()) return;
        if (std::memcmp(p + 4, "jp2h", 4) != 0) {
            pos += qsizetype(length);
            continue;
        }
        QByteArray content;
        for (qsizetype at = 8; at + 8 <= qsizetype(length);) {
            const quint32 childLength = qFromBigEndian<quint32>(p + at);
            if (childLength < 8 || at + qsizetype(childLength) > qsizetype(length)) return;
            if (!profile.isEmpty() && std::memcmp(p + at + 4, "colr", 4) == 0)
                content += Box("colr", QByteArray("\x02\x00\x00", 3) + profile);
            else
                content += QByteArray(reinterpret_cast<const char*>(p + at), childLength);
            at += qsizetype(childLength);
        }
        uchar vertical[5], horizontal[5];
        PutResolution(vertical, dpiY);
        PutResolution(horizontal, dpiX);
        QByteArray record(reinterpret_cast<const char*>(vertical), 4);
        record += QByteArray(reinterpret_cast<const char*>(horizontal), 4);
        record += char(vertical[4]);
        record += char(horizontal[4]);
        content += Box("res ", Box("resd", record));
        file->replace(pos, qsizetype(length), Box("jp2h", content));
        return;
    }
}

struct Codec {
    opj_codec_t* codec = nullptr;
    opj_stream_t* stream = nullptr;
    opj_image_t* image = nullptr;
    ~Codec() {
        if (stream) opj_stream_destroy(stream);
        if (codec) opj_destroy_codec(codec);
        if (image) opj_image_destroy(image);
    }
};

}  // namespace

bool EncodeJPEG2000(const RasterImage& input, const QVariantMap& properties, QByteArray* out) {
    const std::optional<RasterImage> image = librarycodecs::StraightIntegerImage(input, true);
    if (!image) return false;
    const int colours = image->colorChannels();
    const int components = image->channels();
    const bool sixteen = image->sampleType == SampleType::UInt16;
    const int w = image->width, h = image->height;
    if (!RasterImage::SizeIsAllowed(w, h, 4 * components)) return false;

    std::vector<opj_image_cmptparm_t> parameters(static_cast<size_t>(components));
    for (opj_image_cmptparm_t& c : parameters) {
        std::memset(&c, 0, sizeof c);
        c.dx = c.dy = 1;
        c.w = OPJ_UINT32(w);
        c.h = OPJ_UINT32(h);
        c.prec = sixteen ? 16 : 8;
        c.sgnd = 0;
    }
    Codec state;
    state.image = opj_image_create(OPJ_UINT32(components), parameters.data(),
                                   colours == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB);
    if (!state.image) return false;
    state.image->x1 = OPJ_UINT32(w);
    state.image->y1 = OPJ_UINT32(h);
    if (image->alpha != AlphaMode::None) state.image->comps[colours].alpha = 1;
    for (int y = 0; y < h; ++y) {
        const uchar* row = image->row(y);
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < components; ++c) {
                const qsizetype i = qsizetype(x) * components + c;
                OPJ_INT32 v;
                if (sixteen) {
                    quint16 s;
                    std::memcpy(&s, row + i * 2, 2);
                    v = s;
                } else {
                    v = row[i];
                }
                state.image->comps[c].data[qsizetype(y) * w + x] = v;
            }
        }
    }
    QByteArray profile = librarycodecs::PropertyICCProfile(properties, input);
    if (input.model == PixelModel::CMYK) profile.clear();  // the samples are RGB now

    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    p.tcp_numlayers = 1;
    p.cp_disto_alloc = 1;
    bool ok = false;
    const double quality = properties.value(ImageProperty::LossyCompressionQuality).toDouble(&ok);
    if (ok && std::isfinite(quality) && quality < 1.0) {
        p.irreversible = 1;
        p.tcp_rates[0] = float(std::pow(100.0, 1.0 - std::clamp(quality, 0.0, 1.0)));
    } else {
        p.irreversible = 0;
        p.tcp_rates[0] = 0;  // lossless
    }
    p.tcp_mct = colours == 3 ? 1 : 0;
    // Every resolution level needs at least one pixel a side.
    int levels = 1;
    while (levels < 6 && (std::min(w, h) >> levels) >= 1) ++levels;
    p.numresolution = levels;

    state.codec = opj_create_compress(OPJ_CODEC_JP2);
    if (!state.codec) return false;
    opj_set_error_handler(state.codec, Quiet, nullptr);
    opj_set_warning_handler(state.codec, Quiet, nullptr);
    opj_set_info_handler(state.codec, Quiet, nullptr);
    if (!opj_setup_encoder(state.codec, &p, state.image)) return false;
    OutputStream memory;
    state.stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    if (!state.stream) return false;
    opj_stream_set_user_data(state.stream, &memory, nullptr);
    opj_stream_set_write_function(state.stream, StreamWrite);
    opj_stream_set_skip_function(state.stream, StreamSkip);
    opj_stream_set_seek_function(state.stream, StreamSeek);
    if (!opj_start_compress(state.codec, state.image, state.stream) || !opj_encode(state.codec, state.stream) ||
        !opj_end_compress(state.codec, state.stream))
        return false;
    memory.bytes.resize(qsizetype(memory.pos));
    PatchHeaderBox(&memory.bytes, librarycodecs::PropertyDPI(properties, ImageProperty::DPIWidth),
                   librarycodecs::PropertyDPI(properties, ImageProperty::DPIHeight), profile);
    *out = memory.bytes;
    return true;
}

}  // namespace imagewriters
