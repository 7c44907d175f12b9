#include "SystemInfo.h"

SystemVersion RunningSystemVersion() {
    // The version gates in the engine distinguish releases of the old desktop system only; none of them
    // means anything on Linux (QOperatingSystemVersion reports Unknown -1.-1.-1 there), so report a level
    // above every gate.
    return SystemVersion{10, 15, 0};
}
