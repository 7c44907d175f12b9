#pragma once
// Reading a page dictionary's boxes and rotation the way viewers do (private to platform/pdfkit).
// The functions walk /Parent for inherited values with a bound and a cycle check, so hostile page trees
// cannot hang them; qpdf exceptions are passed on to the caller.

#include <qpdf/QPDFObjectHandle.hh>

#include <QRectF>

// The page's own or inherited value of an inheritable key; a null handle when there is none.
QPDFObjectHandle InheritedPageAttribute(QPDFObjectHandle page, const std::string& key);

// The media box, normalised; US Letter when the page has no usable one (as viewers assume).
QRectF PageMediaBox(QPDFObjectHandle page);
// The crop box clipped to the media box; the media box when it is missing, unusable or outside.
QRectF PageCropBox(QPDFObjectHandle page);
// The rotation in 0, 90, 180 or 270; 0 when /Rotate is missing or no multiple of 90.
int PageRotation(QPDFObjectHandle page);
