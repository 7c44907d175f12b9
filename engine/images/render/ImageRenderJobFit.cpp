// The fit of a representation into a resize target: the canvas size and where the source lands on it.
//
// Whole sizes drop their fraction; rounded sizes use nearbyint (halves to even). Every size is checked
// before it is made whole, so negative, huge or non-finite requests end in "nothing to draw" rather than in
// an undefined conversion or an allocation without bound.
#include <cmath>

#include "ImageRenderJob.h"

namespace {

bool Finite(double value) { return std::isfinite(value); }

// A canvas side or drawn size the layer could hold.
bool UsableSide(double value) { return Finite(value) && value >= 1.0 && value <= double(kMaxImagePixels); }

std::optional<FitResult> Make(double cw, double ch, double x, double y, double w, double h) {
    if (!UsableSide(cw) || !UsableSide(ch) || !UsableSide(w) || !UsableSide(h)) return std::nullopt;
    const double pixels = std::trunc(cw) * std::trunc(ch);
    if (pixels > double(kMaxImagePixels) || pixels * 4.0 > double(kMaxImageBytes)) return std::nullopt;
    FitResult fit;
    fit.canvasWidth = std::uint32_t(cw);
    fit.canvasHeight = std::uint32_t(ch);
    fit.x = x;
    fit.y = y;
    fit.width = w;
    fit.height = h;
    return fit;
}

std::optional<FitResult> FitFree(const ResizeSpec& spec, double pw, double ph, double W, double H) {
    if (spec.fitMode == FitModeCrop) {
        const double cw = std::trunc(std::min(pw, W));
        const double ch = std::trunc(std::min(ph, H));
        return Make(cw, ch, -std::nearbyint((pw - cw) * 0.5), -std::nearbyint((ph - ch) * 0.5), pw, ph);
    }
    if (!spec.allowEnlarge && (W > pw || H > ph)) return Make(pw, ph, 0, 0, pw, ph);
    const double cw = std::trunc(W);
    const double ch = std::trunc(H);
    return Make(cw, ch, 0, 0, cw, ch);
}

double AspectScale(const ResizeSpec& spec, double pw, double ph, double W, double H) {
    switch (spec.fitMode) {
    case FitModeInside: return std::nearbyint(ph * W / pw) > H ? H / ph : W / pw;
    case FitModeFill:
    case FitModeFillCrop: return std::nearbyint(ph * W / pw) < H ? H / ph : W / pw;
    default:
        if (H == 0 && W > 0) return W / pw;
        if (W == 0 && H > 0) return H / ph;
        return 0;
    }
}

std::optional<FitResult> FitKeepingAspect(const ResizeSpec& spec, double pw, double ph, double W, double H) {
    const double s = AspectScale(spec, pw, ph, W, H);
    const double ow = std::nearbyint(pw * s);
    const double oh = std::nearbyint(s * ph);
    if (!spec.allowEnlarge && (ow > pw || oh > ph)) return Make(pw, ph, 0, 0, pw, ph);
    if (spec.fitMode != FitModeFillCrop) return Make(ow, oh, 0, 0, ow, oh);
    double cw = ow, ch = oh, x = 0, y = 0;
    if (ow > W) {
        cw = std::trunc(W);
        x = -std::nearbyint((ow - W) * 0.5);
    }
    if (oh > H) {
        ch = std::trunc(H);
        y = -std::nearbyint((oh - H) * 0.5);
    }
    return Make(cw, ch, x, y, ow, oh);
}

}  // namespace

std::optional<FitResult> FitRepresentation(const ResizeSpec& spec, double pw, double ph, double W, double H) {
    if (!UsableSide(pw) || !UsableSide(ph)) return std::nullopt;
    if (!Finite(W) || !Finite(H) || W < 0 || H < 0) return std::nullopt;
    return spec.keepAspectRatio ? FitKeepingAspect(spec, pw, ph, W, H) : FitFree(spec, pw, ph, W, H);
}
