#pragma once
// The scripts that the web printer runs in its pages before printing. Part of the web module, internal to its
// printer (WebPrinter.h). They run in the printer's own script world, apart from the page's scripts (which
// cannot see or replace them), and report back through console messages that carry the page's secret key.
//
// Why: the web engine (Qt 6.4) aborts the process when a page is torn down, or its renderer ended, while the
// renderer has taken a print request but not yet answered it; and the renderer runs the page's "beforeprint"
// handlers in exactly that span. So the printer runs those handlers itself first, from the preparation
// script, where a handler that never returns holds no print request open; the engine's own "beforeprint"
// event during the print then reaches no handler of the page (the hold script stops it). Pure functions;
// any thread.

#include <QString>

// Installed at document creation in every frame of a page: stops the engine's own (trusted) "beforeprint"
// events before any handler of the page sees them, and in the main frame reports that the renderer has
// begun printing (PrintStartedMessage). The page's own untrusted "beforeprint" events pass.
QString PrintHoldScript(const QString& key);

// Run in the main frame once the page has loaded, before the print is asked for: dispatches "beforeprint"
// to the page's handlers (in the main frame and every frame of its origin), then measures the content's
// width at the printable width (CSS pixels) and, when it is wider, scales the printed page down to fit with
// a print style sheet of the printer's own; content that fits stays at 100 %. Reports PrintPreparedMessage
// when done (also when the page threw), after the timers that the handlers set without delay have run.
QString PrintPreparationScript(const QString& key, double printableWidthPx);

// The console messages of the scripts above.
QString PrintPreparedMessage(const QString& key);
QString PrintStartedMessage(const QString& key);

// CSS pixels per point: the web engine lays out printed pages at 96 pixels per inch.
inline constexpr double kCSSPixelsPerPoint = 96.0 / 72.0;
