// The description of an ICC profile through lcms2, with a context per call.
#include "ICCProfileInfo.h"

#include <lcms2.h>
#include <vector>

#include "ImageProperties.h"

QString ICCProfileDescription(const QByteArray& profile) {
    // Anything shorter than the 128-byte ICC header is refused before lcms2 parses it.
    if (profile.size() < 128) return {};
    // A private lcms2 context for each call keeps lcms2's state out of any other thread. It is
    // deleted on every path once it exists, whether or not the profile opens.
    cmsContext context = cmsCreateContext(nullptr, nullptr);
    if (!context) return {};
    QString description;
    cmsHPROFILE handle =
        cmsOpenProfileFromMemTHR(context, profile.constData(), cmsUInt32Number(profile.size()));
    if (handle) {
        // With a null buffer, this first call only reports the description's size in bytes. The 1
        // MiB cap bounds the buffer allocated next.
        const cmsUInt32Number length = cmsGetProfileInfo(handle, cmsInfoDescription, "en", "US", nullptr, 0);
        if (length > 0 && length < 1u << 20) {
            // The buffer holds length bytes rounded down to wchar_t units, plus one zeroed unit,
            // so the text stays NUL-terminated for fromWCharArray.
            std::vector<wchar_t> text(length / sizeof(wchar_t) + 1, L'\0');
            cmsGetProfileInfo(handle, cmsInfoDescription, "en", "US", text.data(), length);
            description = QString::fromWCharArray(text.data()).trimmed();
        }
        cmsCloseProfile(handle);
    }
    cmsDeleteContext(context);
    return description;
}

void AddICCProfileProperties(QVariantMap& properties, const QByteArray& profile) {
    if (profile.isEmpty()) return;
    properties.insert(ImageProperty::ICCProfile, profile);
    const QString description = ICCProfileDescription(profile);
    if (!description.isEmpty()) properties.insert(ImageProperty::ProfileName, description);
}
