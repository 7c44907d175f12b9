#pragma once
// Rearranging the source list: the moves of the list commands, the block move of a row drag, removal by
// row, the rotation steps and the orderings of the column headers.
//
// Pure functions over a copy of the list. Rows are list positions (0 = first); row sets may come unsorted,
// with duplicates or out-of-range values, which are dropped. Entries are always addressed by row or by
// entry id, never compared by value: the same file may be listed twice and both entries must survive.
// Any thread (the shell calls them on the main thread, where the list lives).

#include "SourceFileEntry.h"

#include <QList>
#include <QString>

// A rearranged list and the rows to select afterwards (ascending).
struct ListRearrangement {
    QList<SourceFileEntry> entries;
    QList<int> selection;
};

// Sorted, unique rows that lie in 0..count-1.
QList<int> NormalizedRows(const QList<int>& rows, qsizetype count);

// The selected entries in row order, then the others in list order: the selection is rows 0..k-1.
ListRearrangement MoveRowsToTop(const QList<SourceFileEntry>& entries, const QList<int>& rows);
// The others in list order, then the selected entries in row order: the selection is the last k rows.
ListRearrangement MoveRowsToBottom(const QList<SourceFileEntry>& entries, const QList<int>& rows);
// Each run of consecutive selected rows moves up one row; the entry above a run goes just below it.
// Unchanged (and the selection kept) when no row is selected or row 0 is.
ListRearrangement MoveRowsUp(const QList<SourceFileEntry>& entries, const QList<int>& rows);
// Each run moves down one row; the entry below a run goes just above it. Unchanged when no row is selected
// or the last row is.
ListRearrangement MoveRowsDown(const QList<SourceFileEntry>& entries, const QList<int>& rows);
// The list without the given rows; the selection is left empty.
ListRearrangement RemoveRows(const QList<SourceFileEntry>& entries, const QList<int>& rows);
// The entries with the given ids, taken out in their list order and put back as one block in front of the
// entry that was at row (row = count: at the end). Ids no longer listed are skipped. The selection is the
// block. With no listed id the list is unchanged and the selection empty.
ListRearrangement MoveEntriesToRow(const QList<SourceFileEntry>& entries, const QList<quint64>& ids, qint64 row);

// One rotation step of an angle in degrees: left subtracts 90 and gives 0 below -270 (or above 359);
// right adds 90 and gives 0 above 270 (or below -359). So both cycle through -270..270 in steps of 90.
int RotatedLeft(int angle);
int RotatedRight(int angle);

// Two slash-separated texts compared as paths: the parts before the last "/" first (empty without a "/"),
// then the last components, each in file-manager order. Negative, 0 or positive.
int CompareAsPaths(const QString& path, const QString& other);

// Sorts the list by a column identifier: "FilePath" and "Kind" as paths, "Size" by width (byWidth) or
// height, "Angle" and "Page Count" by their integer; a missing number counts as 0. The sort is stable, so
// entries that compare equal keep their order. Answers false and leaves the list alone for any other key.
bool SortEntriesByKey(QList<SourceFileEntry>& entries, const QString& key, bool ascending, bool byWidth);
