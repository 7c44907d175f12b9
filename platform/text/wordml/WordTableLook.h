#pragma once
// Which conditional formats of a WordprocessingML table style (w:tblStylePr: the header row, the first
// column, banded rows...) reach a cell, as the table's w:tblLook switches them on. Threads: no shared state.

#include <QString>
#include <QStringList>

#include "XmlTree.h"

namespace textread::wordml {

// The parts of a table style a table uses (w:tblLook). Without the element, Word's own default for a new
// table: header row, first column and banded rows.
struct TableLook {
    bool firstRow = true;
    bool lastRow = false;
    bool firstColumn = true;
    bool lastColumn = false;
    bool rowBands = true;
    bool columnBands = false;
};

// From w:tblLook: the attribute spelling (w:firstRow="1" ... w:noHBand="0") or the older hex mask (w:val="04A0").
TableLook ReadTableLook(const XmlNode* tblLook);

struct TableShape {
    int rows = 1;
    int columns = 1;
    int rowBandSize = 1;  // w:tblStyleRowBandSize
    int columnBandSize = 1;
};

// The w:tblStylePr types that reach the cell at (row, column), lowest priority first ("wholeTable" first,
// corner cells last); a later format overrides what an earlier one sets.
QStringList ConditionalFormatsForCell(const TableLook& look, const TableShape& shape, int row, int column);

}  // namespace textread::wordml
