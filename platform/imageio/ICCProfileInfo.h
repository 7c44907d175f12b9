#pragma once
// What the image layer reports about an embedded ICC profile (lcms2; any thread).

#include <QByteArray>
#include <QString>

// The profile's description (its 'desc' tag, English where there is a choice); empty when the bytes are
// no readable profile.
QString ICCProfileDescription(const QByteArray& profile);
