// libFuzzer target: the web archive reader (binary or XML property lists of a page's resources, with
// nested subframe archives), and the look-up of every resource it found by its served and original URLs.
#include <cstddef>
#include <cstdint>

#include "WebArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<WebArchive> archive = ParseWebArchive(bytes);
    if (!archive) return 0;
    // A parsed archive always has a main resource with an absolute URL (its data may be empty: a blank page).
    if (!archive->mainResource.url.isValid() || archive->mainResource.url.isRelative()) __builtin_trap();
    for (const WebArchiveResource& resource : archive->resourcesByServedURL) {
        (void)resource.contentType();
        if (!archive->resourceForURL(WebArchiveServedURL(resource.url))) __builtin_trap();
    }
    (void)archive->resourceForURL(archive->mainResource.url);
    return 0;
}
