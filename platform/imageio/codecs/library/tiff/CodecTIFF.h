#pragma once
// The TIFF codec entry of the image layer (see ImageCodec.h for the contract: no state between calls,
// decoders and encoders used by one thread at a time, no exception or C-library jump escapes).

#include "ImageCodec.h"

ImageCodec MakeTIFFCodec();
