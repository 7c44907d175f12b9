// Our own codecs and the formats read through Qt's image handlers, in sniffing order. PICT and FlashPix
// have no reader: no entry here, so the layer answers "not an image file of a known type" for them.
#include "ImageCodec.h"
#include "OwnCodecSupport.h"

void AppendOwnCodecs(std::vector<ImageCodec>& codecs) {
    codecs.push_back(owncodecs::MakeBMPCodec());
    codecs.push_back(owncodecs::MakePSDCodec());
    codecs.push_back(owncodecs::MakeSGICodec());
    codecs.push_back(owncodecs::MakeQuickTimeImageCodec());
    owncodecs::AppendQtCodecs(codecs);
    // Formats without a signature, chosen by extension.
    codecs.push_back(owncodecs::MakeTGACodec());
    codecs.push_back(owncodecs::MakeMacPaintCodec());
    codecs.push_back(owncodecs::MakeFaxCodec());
}
