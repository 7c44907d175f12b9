/*
 * Implements the list rearrangements as functions that read a list passed by const reference and
 * return a new one. Most pass the row set through NormalizedRows first. They then either split the
 * list with Partition into chosen and other entries and join the two parts, or shift the runs of
 * consecutive rows found by Runs. Sorting chooses a three-way comparison for the key and hands it
 * to std::stable_sort.
 */
#include "SourceListOrdering.h"

#include "FileKindTitles.h"
#include "QNWUtil.h"

#include <algorithm>
#include <functional>

namespace {

// Consecutive rows grouped into runs (first row, length); rows must be sorted and unique.
QList<std::pair<int, int>> Runs(const QList<int>& rows) {
    // A row that continues the last run lengthens it: {1, 2, 3, 7} gives (1, 3) and (7, 1).
    QList<std::pair<int, int>> runs;
    for (int row : rows) {
        if (!runs.isEmpty() && runs.last().first + runs.last().second == row)
            ++runs.last().second;
        else
            runs.append({row, 1});
    }
    return runs;
}

QList<int> Range(int first, int count) {
    QList<int> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) rows.append(first + i);
    return rows;
}

// Splits the list into the entries at the rows (in row order) and the others (in list order).
void Partition(const QList<SourceFileEntry>& entries, const QList<int>& rows, QList<SourceFileEntry>* chosen,
               QList<SourceFileEntry>* others) {
    // One pass with a cursor into rows, which relies on rows being sorted, unique and in range: A
    // B C D E with rows {1, 3} gives chosen B D and others A C E.
    qsizetype next = 0;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (next < rows.size() && rows.at(next) == i) {
            chosen->append(entries.at(i));
            ++next;
        } else {
            others->append(entries.at(i));
        }
    }
}

double SizeValue(const SourceFileEntry& entry, bool byWidth) {
    const std::optional<float>& value = byWidth ? entry.width : entry.height;
    // A missing dimension counts as 0, so such entries sort with the smallest sizes.
    return value ? double(*value) : 0.0;
}

int Compare3(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

// E.g. {3, -1, 3, 0, 9} with count 5 gives {0, 3}.
QList<int> NormalizedRows(const QList<int>& rows, qsizetype count) {
    QList<int> result;
    for (int row : rows)
        if (row >= 0 && row < count) result.append(row);
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

ListRearrangement MoveRowsToTop(const QList<SourceFileEntry>& entries, const QList<int>& rows) {
    const QList<int> selected = NormalizedRows(rows, entries.size());
    // With nothing selected, the list comes back unchanged with an empty selection.
    if (selected.isEmpty()) return {entries, {}};
    ListRearrangement result;
    QList<SourceFileEntry> others;
    Partition(entries, selected, &result.entries, &others);
    result.entries.append(others);
    // A B C D E with rows {3, 1} becomes B D A C E, selecting rows 0 and 1.
    result.selection = Range(0, int(selected.size()));
    return result;
}

ListRearrangement MoveRowsToBottom(const QList<SourceFileEntry>& entries, const QList<int>& rows) {
    const QList<int> selected = NormalizedRows(rows, entries.size());
    if (selected.isEmpty()) return {entries, {}};
    ListRearrangement result;
    QList<SourceFileEntry> chosen;
    Partition(entries, selected, &chosen, &result.entries);
    result.entries.append(chosen);
    // The same input becomes A C E B D; the block starts at 5 - 2 = 3.
    result.selection = Range(int(entries.size() - selected.size()), int(selected.size()));
    return result;
}

ListRearrangement MoveRowsUp(const QList<SourceFileEntry>& entries, const QList<int>& rows) {
    const QList<int> selected = NormalizedRows(rows, entries.size());
    // Returning the normalized rows keeps the selection where it was when nothing can move.
    if (selected.isEmpty() || selected.first() == 0) return {entries, selected};
    ListRearrangement result{entries, {}};
    // Top down: the entry above a run goes directly after it; a run never reaches the rows of a later run.
    for (const auto& [start, length] : Runs(selected)) {
        // A B C D E with rows {1, 2, 4}: run (1, 2) takes A and inserts it at 2, giving B C A D E;
        // run (4, 1) takes D and inserts it at 4, giving B C A E D; the selection is 0, 1, 3.
        SourceFileEntry above = result.entries.takeAt(start - 1);
        result.entries.insert(start + length - 1, std::move(above));
    }
    for (int row : selected) result.selection.append(row - 1);
    return result;
}

ListRearrangement MoveRowsDown(const QList<SourceFileEntry>& entries, const QList<int>& rows) {
    const QList<int> selected = NormalizedRows(rows, entries.size());
    if (selected.isEmpty() || selected.last() == entries.size() - 1) return {entries, selected};
    ListRearrangement result{entries, {}};
    // Also top down: the take and the insert both happen before the next run's start, so later
    // runs keep their rows; A B C D E with rows {0, 1, 3} becomes C A B E D, selecting 1, 2, 4.
    for (const auto& [start, length] : Runs(selected)) {
        SourceFileEntry below = result.entries.takeAt(start + length);
        result.entries.insert(start, std::move(below));
    }
    for (int row : selected) result.selection.append(row + 1);
    return result;
}

ListRearrangement RemoveRows(const QList<SourceFileEntry>& entries, const QList<int>& rows) {
    const QList<int> selected = NormalizedRows(rows, entries.size());
    ListRearrangement result;
    QList<SourceFileEntry> removed;
    // The removed entries are dropped, and the selection stays empty.
    Partition(entries, selected, &removed, &result.entries);
    return result;
}

ListRearrangement MoveEntriesToRow(const QList<SourceFileEntry>& entries, const QList<quint64>& ids, qint64 row) {
    // A negative row means the top, and any row beyond count means the end.
    const qint64 target = std::clamp<qint64>(row, 0, entries.size());
    QList<int> positions;
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (ids.contains(entries.at(i).entryId)) positions.append(int(i));
    if (positions.isEmpty()) return {entries, {}};
    ListRearrangement result;
    QList<SourceFileEntry> block;
    Partition(entries, positions, &block, &result.entries);
    // The block lands where the entry at the target row was, counted after the block's own rows left.
    const qint64 above = std::count_if(positions.begin(), positions.end(), [target](int p) { return p < target; });
    // E.g. A B C D E with B and D moved to row 4: two block rows lie above 4, so the block goes in
    // at 2 of A C E, giving A C B D E.
    const int at = int(target - above);
    for (qsizetype i = 0; i < block.size(); ++i) result.entries.insert(at + i, block.at(i));
    result.selection = Range(at, int(block.size()));
    return result;
}

int RotatedLeft(int angle) {
    // From 0 the steps are -90, -180, -270, then -360 falls below -270 and wraps to 0.
    const int turned = angle - 90;
    return (turned < -270 || turned > 359) ? 0 : turned;
}

int RotatedRight(int angle) {
    // From 270, 360 is above 270 and wraps to 0; a start below -449 gives a sum below -359, also
    // 0.
    const int turned = angle + 90;
    return (turned > 270 || turned < -359) ? 0 : turned;
}

int CompareAsPaths(const QString& path, const QString& other) {
    auto split = [](const QString& text) {
        // "/a/b.pdf" splits into "/a" and "b.pdf"; a text without a slash is compared by its name
        // alone.
        const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
        if (slash < 0) return std::pair<QString, QString>(QString(), text);
        return std::pair<QString, QString>(text.left(slash), text.mid(slash + 1));
    };
    const auto [folder, name] = split(path);
    const auto [otherFolder, otherName] = split(other);
    // Folders decide first, so the files of one folder stay together and only then are ordered by
    // name.
    const int byFolder = CompareStringsInFinderOrder(folder, otherFolder, nullptr);
    if (byFolder != 0) return byFolder;
    return CompareStringsInFinderOrder(name, otherName, nullptr);
}

bool SortEntriesByKey(QList<SourceFileEntry>& entries, const QString& key, bool ascending, bool byWidth) {
    // Each key picks a three-way comparison; the sort below turns it into a less-than for either
    // direction.
    std::function<int(const SourceFileEntry&, const SourceFileEntry&)> compare;
    if (key == QLatin1String("FilePath")) {
        compare = [](const SourceFileEntry& a, const SourceFileEntry& b) {
            return CompareAsPaths(a.filePath.toLocalFile(), b.filePath.toLocalFile());
        };
    } else if (key == QLatin1String("Kind")) {
        // By the kinds as the list shows them, in the user's language.
        compare = [](const SourceFileEntry& a, const SourceFileEntry& b) {
            // Kind titles go through the same path comparison, so file-manager order applies to
            // them too.
            return CompareAsPaths(FileKindTitle(a.kind), FileKindTitle(b.kind));
        };
    } else if (key == QLatin1String("Size")) {
        compare = [byWidth](const SourceFileEntry& a, const SourceFileEntry& b) {
            return Compare3(SizeValue(a, byWidth), SizeValue(b, byWidth));
        };
    } else if (key == QLatin1String("Angle")) {
        compare = [](const SourceFileEntry& a, const SourceFileEntry& b) {
            return Compare3(a.angle.value_or(0), b.angle.value_or(0));
        };
    } else if (key == QLatin1String("Page Count")) {
        compare = [](const SourceFileEntry& a, const SourceFileEntry& b) {
            return Compare3(a.pageCount.value_or(0), b.pageCount.value_or(0));
        };
    } else {
        // An unknown key leaves the list exactly as it came.
        return false;
    }
    std::stable_sort(entries.begin(), entries.end(), [&](const SourceFileEntry& a, const SourceFileEntry& b) {
        const int order = compare(a, b);
        // Descending uses order > 0 instead of reversing the list, so entries that compare equal
        // keep their list order in both directions.
        return ascending ? order < 0 : order > 0;
    });
    return true;
}
