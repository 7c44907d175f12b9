// Registers the extra group: JPEG 2000, OpenEXR, camera raw and HEIF/AVIF.
#include "CodecsExtra.h"

void AppendExtraCodecs(std::vector<ImageCodec>& codecs) {
    codecs.push_back(MakeJPEG2000Codec());
    codecs.push_back(MakeEXRCodec());
    codecs.push_back(MakeRawCodec());
    codecs.push_back(MakeHEIFCodec());
    codecs.push_back(MakeAVIFCodec());
}
