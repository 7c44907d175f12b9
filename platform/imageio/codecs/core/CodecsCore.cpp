// Registers the core group: JPEG.
#include "CodecJPEG.h"

void AppendCoreCodecs(std::vector<ImageCodec>& codecs) {
    codecs.push_back(MakeJPEGCodec());
}
