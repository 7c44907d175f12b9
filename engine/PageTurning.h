#pragma once
// Turning PDF pages by an entry's "Angle".

#include "ConversionOptions.h"

class PDFPage;

// The turn that an entry's angle asks for, or 0 for none. Only quarter turns within -270..270 are applied
// (a PDF page can only be turned by multiples of 90 degrees); any other angle turns nothing.
int QuarterTurnFromEntry(const SourceEntryMap& entry);

// Adds the angle to the page's rotation.
void TurnPage(PDFPage& page, int angle);
