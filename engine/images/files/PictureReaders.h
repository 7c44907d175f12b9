#pragma once
// Picture readers of the WebP encoding front end: a PNG, JPEG or TIFF file loaded into a libwebp
// WebPPicture, with its EXIF, ICC profile and XMP collected into an ImageMetadata record on request.
//
// The pixels are decoded by the image layer (platform/imageio: libpng, libjpeg-turbo, libtiff behind size
// limits) and handed to libwebp as 8-bit RGB or RGBA with straight alpha. Free functions on the caller's
// thread without shared state; a failure records its reason (Fail). Images wider or taller than WebP
// can hold (16383 pixels) are refused before decoding.
//
// Each reader answers 1 on success and 0 on failure. On success the picture's width and height are set and
// its pixel memory allocated by the import (the caller releases it with WebPPictureFree). On failure the
// metadata record is freed and the picture holds no new memory.

#include <cstdio>

#include <webp/encode.h>

#include "ImageMetadata.h"

// Reads a PNG from file (read from its current position to the end). With keepAlpha, images with an alpha
// channel or a tRNS chunk give RGBA; otherwise alpha is dropped. 16-bit samples are cut to 8 bits, gray and
// palette images become RGB. Sets use_argb. metadata may be null.
int LoadPNGPicture(FILE* file, WebPPicture* picture, int keepAlpha, ImageMetadata* metadata);

// Reads a JPEG from file as RGB (gray becomes RGB; CMYK and YCCK files fail). metadata may be null.
int LoadJPEGPicture(FILE* file, WebPPicture* picture, ImageMetadata* metadata);

// Reads the first directory of the TIFF file at path (a warning names the directories left out), upright as
// its Orientation tag says, as RGBA with keepAlpha (straight alpha) or RGBX without. Sets use_argb. The
// metadata are the ICC profile (tag 34675) and the XMP packet (tag 700); EXIF is not taken from TIFF files
// (a warning says so when there is an EXIF directory). metadata may be null.
int LoadTIFFPicture(const char* path, WebPPicture* picture, int keepAlpha, ImageMetadata* metadata);
