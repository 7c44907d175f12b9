// ImageRenderJob: the re-encoding road of JPEG representations. A JPEG placed 1:1 on its canvas (or at exactly
// 1/2, 1/4 or 1/8 of its size, which libjpeg decodes directly) with nothing turned, mirrored, stamped,
// sharpened or colour-converted needs no canvas: its data are re-encoded in one pass with the encoder
// properties any emitted image gets (requantized in the DCT domain when the picture keeps its size and colour
// model, else decoded and encoded a band of rows at a time; see TranscodeJPEG). What comes out is what the
// drawing road makes of the same representation: the same pixel size, colour model, profile, resolution,
// orientation tag and quality.
#include <QLatin1String>
#include <algorithm>

#include "CodecJPEG.h"
#include "GraphicsUtilities.h"
#include "ImageProperties.h"
#include "ImageRenderJobBudget.h"
#include "ImageRenderJobRender.h"
#include "JPEGLibrary.h"
#include "SourceImageRep.h"

namespace {

// The denominator (1, 2, 4 or 8) at which libjpeg's decode of a width × height picture is exactly
// cw × ch pixels; 0 when none is.
int ExactReduction(int width, int height, std::uint32_t cw, std::uint32_t ch) {
    for (const int denominator : {1, 2, 4, 8}) {
        if (JPEGScaledSide(width, denominator) == int(cw) && JPEGScaledSide(height, denominator) == int(ch))
            return denominator;
    }
    return 0;
}

// The colour model a JPEG frame decodes to, from its header properties.
PixelModel FrameModel(const QVariantMap& properties) {
    const QString model = properties.value(ImageProperty::ColorModel).toString();
    return model == QLatin1String("Gray") ? PixelModel::Gray
           : model == QLatin1String("RGB") ? PixelModel::RGB
                                           : PixelModel::CMYK;
}

// The memory a transcode holds at most: libjpeg's working buffers, the coefficients (all of them for
// progressive data, what JPEGInfo says for requantized data), and the output. Encoded from pixels, the
// output is rarely above half a byte per pixel (counted at one); requantized, it is about the size of the
// data, unless the asked quality is far finer than the source's (counted at twice the data, within the same
// bound).
std::int64_t TranscodingBytes(const ImageBytes& bytes, int denominator, PixelModel model, std::uint32_t cw,
                              std::uint32_t ch) {
    const std::optional<JPEGInfo> info = ReadJPEGInfo(bytes.data, size_t(bytes.size), nullptr);
    const bool requantized = info && TranscodeRequantizes(*info, denominator, model == PixelModel::Gray ? 1 : 3);
    const std::int64_t coefficients = requantized ? info->requantizingBytes
                                      : info && info->progressive ? info->coefficientBytes
                                                                  : 0;
    const std::int64_t pixels = std::int64_t(cw) * ch;
    const std::int64_t output = requantized ? std::min(pixels, 2 * std::int64_t(bytes.size)) : pixels;
    return (std::int64_t(1) << 20) + coefficients + output;
}

}  // namespace

std::optional<bool> TranscodeRepresentation(ImageRenderJob* job, const ImageRep& rep, std::uint32_t cw,
                                            std::uint32_t ch, bool sharpen, const QRectF& rect) {
    if (!job || !FastRoadsEnabled() || job->keepCGImageOnly || sharpen || job->hasTextStamp ||
        job->hasImageStamp)
        return std::nullopt;
    const auto* frame = dynamic_cast<const SourceImageRep*>(&rep);
    // Frames stored turned are decoded whole and turned; only upright ones stream.
    if (!frame || !frame->isJPEG() || frame->storedOrientation() != 1) return std::nullopt;
    if (!OrientationTransform(cw, ch, job->flipFlags, job->rotation).isIdentity()) return std::nullopt;
    if (rect != QRectF(0, 0, cw, ch)) return std::nullopt;
    const int denominator = ExactReduction(frame->pixelsWide(), frame->pixelsHigh(), cw, ch);
    if (denominator == 0) return std::nullopt;

    const QVariantMap properties = frame->source()->frameInfo(frame->frameIndex()).properties;
    const PixelModel model = FrameModel(properties);
    const QByteArray profile = properties.value(ImageProperty::ICCProfile).toByteArray();
    const OutputPlan plan = PlanOutput(job, model, SampleType::UInt8, false);
    if (job->GetOutputTypeIdentifier() != QLatin1String("public.jpeg")) return std::nullopt;
    // A grey source drawn in RGB is grey in three channels, and colour drawn in device grey is its Rec. 601
    // luma: libjpeg's decoder gives both (the luma is the Y of YCbCr data).
    const bool untaggedDevice = !plan.keep && profile.isEmpty() && model != PixelModel::CMYK;
    const bool changesModel = untaggedDevice && plan.model != model && plan.model != PixelModel::CMYK;
    if (!changesModel && !PlanKeepsPixels(plan, model, SampleType::UInt8, false, !profile.isEmpty()))
        return std::nullopt;

    SettleOutputDPI(job, cw, ch);
    const std::shared_ptr<const ImageBytes> bytes = frame->source()->bytes();
    if (!bytes) return std::nullopt;
    const PixelMemoryGrant grant(job->pixelBudget, TranscodingBytes(*bytes, denominator, plan.model, cw, ch),
                                 job->pixelBudgetOrder);
    QByteArray data;
    if (!TranscodeJPEGImage(*bytes, denominator, plan.model, plan.keep ? profile : QByteArray(),
                            job->CreateEncoderProperties(), &data))
        return std::nullopt;
    return HandOnEncodedData(job, true, data);
}
