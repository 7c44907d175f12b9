// ImageRenderJob: drawing the representations. Not built yet: until the drawing members land, no
// representation is drawn and rendering answers false.
#include "ImageRenderJob.h"

bool RenderRepresentations(ImageRenderJob*, ResizeSpec*, double, double) {
    return false;
}
