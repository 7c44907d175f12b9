#pragma once
// What the image layer reports about an embedded ICC profile (lcms2, a context per call; any thread).

#include <QByteArray>
#include <QString>
#include <QVariantMap>

// The profile's description (its 'desc' tag, English where there is a choice), trimmed; empty when the bytes
// are no readable profile.
QString ICCProfileDescription(const QByteArray& profile);

// Adds ICCProfile and, when the profile has a description, ProfileName to a property map; nothing when
// profile is empty.
void AddICCProfileProperties(QVariantMap& properties, const QByteArray& profile);
