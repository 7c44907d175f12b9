/*
 * Reads a quarter turn from an entry and adds it to a PDF page's rotation, keeping the sum below
 * one full turn.
 */
#include "PageTurning.h"

#include "PDFPage.h"

int QuarterTurnFromEntry(const SourceEntryMap& entry) {
    const auto it = entry.constFind(kSourceAngleKey);
    if (it == entry.constEnd()) return 0;
    bool ok = false;
    const int angle = it->toInt(&ok);
    if (!ok || angle < -270 || angle > 270 || angle % 90 != 0) return 0;
    return angle;
}

void TurnPage(PDFPage& page, int angle) {
    if (angle == 0) return;
    int rotation = page.rotation() + angle;
    // One wrap is enough since both terms lie within -359..359: 270 + 180 = 450 becomes 90, and
    // -270 - 180 = -450 becomes -90.
    if (rotation >= 360) rotation -= 360;
    else if (rotation < -359) rotation += 360;
    page.setRotation(rotation);
}
