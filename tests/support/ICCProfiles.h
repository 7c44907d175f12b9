#pragma once
// ICC profiles made with lcms2 for the tests. Header-only, so that only the test binaries that link lcms2
// include it.

#include <lcms2.h>

#include <QByteArray>

namespace testsupport {

// The profile as ICC bytes (empty when lcms2 cannot save it); the profile is closed.
inline QByteArray TakeICCProfileBytes(cmsHPROFILE profile) {
    QByteArray bytes;
    cmsUInt32Number size = 0;
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(qsizetype(size));
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
    }
    if (profile) cmsCloseProfile(profile);
    return bytes;
}

// lcms2's built-in sRGB profile as ICC bytes.
inline QByteArray SRGBProfile() { return TakeICCProfileBytes(cmsCreate_sRGBProfile()); }

}  // namespace testsupport
