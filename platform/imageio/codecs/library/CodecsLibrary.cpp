// The codecs built on well-kept C libraries: PNG (libpng), TIFF (libtiff, also class-F fax files), GIF
// (giflib) and WebP (libwebp).
#include "CodecGIF.h"
#include "CodecPNG.h"
#include "CodecTIFF.h"
#include "CodecWebP.h"
#include "ImageCodec.h"

void AppendLibraryCodecs(std::vector<ImageCodec>& codecs) {
    codecs.push_back(MakePNGCodec());
    codecs.push_back(MakeTIFFCodec());
    codecs.push_back(MakeGIFCodec());
    codecs.push_back(MakeWebPCodec());
}
