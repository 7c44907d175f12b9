/*
 * Builds the printer's page scripts and the console messages they answer with, by putting the page
 * key (and, for preparation, the printable width) in place of placeholders in fixed script text.
 * Each message function must stay in step with the text its script logs.
 */
#include "WebPrintScripts.h"

namespace {

// The key is a hexadecimal string made by the printer; it needs no escaping inside a JavaScript string.
QString WithKey(QString script, const QString& key) { return script.replace(QStringLiteral("@KEY@"), key); }

}  // namespace

// Must equal the string the preparation script logs (key + ' prepared'), or the printer never
// requests the print.
QString PrintPreparedMessage(const QString& key) { return key + QStringLiteral(" prepared"); }

// Must equal the string the hold script logs (key + ' printing').
QString PrintStartedMessage(const QString& key) { return key + QStringLiteral(" printing"); }

QString PrintHoldScript(const QString& key) {
    // The listener is added in the capture phase on window, so it runs before the page's listeners
    // and, by stopping immediate propagation, keeps trusted events from them.
    return WithKey(QStringLiteral(R"JS((() => {
  const key = '@KEY@';
  addEventListener('beforeprint', (event) => {
    if (!event.isTrusted) return;
    event.stopImmediatePropagation();
    if (window === window.top) console.log(key + ' printing');
  }, true);
})();)JS"),
                   key);
}

QString PrintPreparationScript(const QString& key, double printableWidthPx) {
    // Worked zoom: printable 600 px and content 800 px give zoom 0.75; content up to 601 px counts
    // as fitting.
    QString script = QStringLiteral(R"JS((() => {
  const key = '@KEY@';
  const printableWidth = @WIDTH@;
  try {
    // The page's "beforeprint" handlers, in the main frame and in every frame this one may reach.
    const announce = (view) => {
      try { view.dispatchEvent(new Event('beforeprint')); } catch (e) {}
      let count = 0;
      try { count = view.frames.length; } catch (e) {}
      for (let i = 0; i < count; ++i) {
        try { announce(view.frames[i]); } catch (e) {}
      }
    };
    announce(window);

    // The content's width when laid out at the printable width; wider content is scaled down to fit.
    const root = document.documentElement;
    if (root && root.style) {
      const style = root.getAttribute('style');
      root.style.setProperty('width', printableWidth + 'px', 'important');
      const contentWidth = root.scrollWidth;
      if (style === null) root.removeAttribute('style'); else root.setAttribute('style', style);
      if (contentWidth > printableWidth + 1) {
        const sheet = new CSSStyleSheet();
        sheet.replaceSync('@media print { :root { zoom: ' + (printableWidth / contentWidth) + ' !important; } }');
        document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
      }
    }
  } finally {
    // The answer waits for the timers that the handlers set without delay (and theirs) to run first, so that
    // work the handlers deferred runs before the print is asked for, not while the renderer holds it.
    setTimeout(() => setTimeout(() => console.log(key + ' prepared'), 0), 0);
  }
})();)JS");
    // Three decimals, e.g. 451.28 pt at 96/72 gives "601.707".
    script.replace(QStringLiteral("@WIDTH@"), QString::number(printableWidthPx, 'f', 3));
    return WithKey(std::move(script), key);
}
