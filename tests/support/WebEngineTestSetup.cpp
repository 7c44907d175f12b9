// Linked into the test binaries that drive the web engine (CMakeLists adds it to each): what must be in
// place before the shared test main makes the application object.

#include <QByteArray>
#include <unistd.h>

#include "WebEngineSetup.h"

#if defined(__SANITIZE_ADDRESS__)
// QtWebEngine 6.4 frees some of its own objects with a sized delete of the wrong size when a page is
// destroyed; that is the library's, not ours, and would abort every web test under AddressSanitizer.
// Only this check is turned off, and only for these test binaries (ASAN_OPTIONS still overrides it).
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

namespace {

// OpenGL context sharing must be asked for before the application object exists: a static initialiser of
// the binary runs first. The web module itself is loaded by the first converter or printer.
[[maybe_unused]] const bool kWebEnginePrepared = [] {
    PrepareWebEngineBeforeApplication();
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}();

}  // namespace
