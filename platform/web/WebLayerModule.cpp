// The web module's entry point (WebLayer.h): the only symbol the module exports.
#include <QtGlobal>

#include "WebLayer.h"
#include "WebPrinter.h"

extern "C" Q_DECL_EXPORT WebPrinterInterface* PAGLOOM_WEB_LAYER_ENTRY() { return new WebPrinter(); }
