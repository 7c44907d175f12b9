/*
 * Leaves the codec list it is given unchanged and adds no codecs.
 */
#include "ImageCodec.h"

void AppendExtraCodecs(std::vector<ImageCodec>& codecs) {
    (void)codecs;
}
