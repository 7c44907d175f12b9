#pragma once
// The platform level that version tests compare against.
//
// The engine's version gates were written for a desktop system whose versions run 10.x; this platform
// always reports the fixed level 10.15.0, so every gate takes its modern branch.

struct SystemVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
};

SystemVersion RunningSystemVersion();
