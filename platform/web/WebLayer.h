#pragma once
// The web module: the part of the web layer that uses QtWebEngine (the printer, its request policy and the
// web archive scheme handler), built as a shared module (pagloom-web.so) and loaded on first use, so that a
// process that converts no HTML never loads QtWebEngine and the Qml, Quick and Network libraries it pulls in.
//
// Where the module is looked for, in order: only the file named by the environment variable
// PAGLOOM_WEB_MODULE when it is set; else beside the executable, then in the program's library folder
// relative to the executable (the installed layout), then, in a developer build (PAGLOOM_DEV_BUILD) and only
// for a program that runs from inside its build folder, where that build put it.
//
// Threads: LoadWebLayer() and CreateWebPrinter() on the main thread (the printer's thread). The module is
// loaded at most once per process and never unloaded.

#include <memory>

class WebPrinterInterface;

// Loads the module once; true when it is loaded and answers the current interface. A missing or unusable
// module is reported once on stderr (the paths tried and the loader's reason) and answers false from then on.
bool LoadWebLayer();

// A new printer from the module, loading the module first; null when it cannot be loaded.
std::unique_ptr<WebPrinterInterface> CreateWebPrinter();

// Pages left hanging: a printer that left a page undeleted (WebPrinterInterface::leftPagesHanging()) is
// noted by its owner; the web engine aborts the process when it is torn down at exit with such a page, so
// the program ends with EndProcessAfterWebLayer(exitCode) as its last step: when a page was noted, it
// flushes stdout and stderr and ends the process at once with exitCode (no exit handlers, no destructors);
// otherwise it answers exitCode for main() to return. Any thread.
void NoteWebPageLeftHanging();
int EndProcessAfterWebLayer(int exitCode);

// The module's one entry point, with C linkage: makes a printer that the caller owns. The version in the
// name changes whenever WebPrinterInterface does, so a stale module is refused rather than misused.
#define PAGLOOM_WEB_LAYER_ENTRY PagloomWebLayerCreatePrinterV2
#define PAGLOOM_WEB_LAYER_ENTRY_NAME "PagloomWebLayerCreatePrinterV2"
using WebLayerCreatePrinterFunction = WebPrinterInterface* (*)();
