// Rearranging the source list without a window: the moves, removal, the block move of a drop, the rotation
// steps and the header orderings, each as a table of lists given by their entries' names.
#include "SourceListOrdering.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// One entry per name; the name is the kind text, so lists read back as strings. A name with a trailing "'"
// is a second entry for the same file as the name before it (a duplicate the user added twice).
QList<SourceFileEntry> Entries(const QStringList& names) {
    QList<SourceFileEntry> entries;
    for (const QString& name : names) {
        SourceFileEntry entry;
        entry.kind = name;
        QString file = name;
        file.remove(QLatin1Char('\''));
        entry.filePath = QUrl::fromLocalFile(QStringLiteral("/in/") + file);
        entries.append(entry);
    }
    return entries;
}

QStringList Names(const QList<SourceFileEntry>& entries) {
    QStringList names;
    for (const SourceFileEntry& entry : entries) names << entry.kind;
    return names;
}

using Rearranger = std::function<ListRearrangement(const QList<SourceFileEntry>&, const QList<int>&)>;

struct MoveCase {
    const char* what;
    Rearranger rearrange;
    QStringList before;
    QList<int> selected;
    QStringList after;
    QList<int> selectedAfter;
};

}  // namespace

TEST(ListOrderingTest, MovesRearrangeBySelectedRowsAndSelectTheMovedEntries) {
    const Rearranger up = MoveRowsUp, down = MoveRowsDown, top = MoveRowsToTop, bottom = MoveRowsToBottom;
    const QStringList abcd = {"a", "b", "c", "d"};
    const MoveCase cases[] = {
        {"up, two runs", up, abcd, {1, 3}, {"b", "a", "d", "c"}, {0, 2}},
        {"up, one run of two", up, abcd, {2, 3}, {"a", "c", "d", "b"}, {1, 2}},
        {"up with row 0 selected does nothing", up, abcd, {0, 2}, abcd, {0, 2}},
        {"up with nothing selected", up, abcd, {}, abcd, {}},
        {"down, a run at the top", down, {"a", "b", "c"}, {0, 1}, {"c", "a", "b"}, {1, 2}},
        {"down, two runs", down, abcd, {0, 2}, {"b", "a", "d", "c"}, {1, 3}},
        {"down with the last row selected does nothing", down, abcd, {1, 3}, abcd, {1, 3}},
        {"top", top, abcd, {1, 2}, {"b", "c", "a", "d"}, {0, 1}},
        {"top keeps row order of an unsorted selection", top, abcd, {3, 1}, {"b", "d", "a", "c"}, {0, 1}},
        {"bottom", bottom, abcd, {1, 2}, {"a", "d", "b", "c"}, {2, 3}},
        {"top with nothing selected", top, abcd, {}, abcd, {}},
        {"rows out of range are ignored", bottom, abcd, {-1, 0, 7}, {"b", "c", "d", "a"}, {3}},
        // The same file listed twice: only the selected one of the two moves, and both stay.
        {"top, duplicate", top, {"a", "a'", "b"}, {1}, {"a'", "a", "b"}, {0}},
        {"bottom, duplicate", bottom, {"a", "a'", "b"}, {0}, {"a'", "b", "a"}, {2}},
        {"up, duplicate", up, {"a", "b", "a'"}, {2}, {"a", "a'", "b"}, {1}},
    };
    for (const MoveCase& c : cases) {
        const ListRearrangement result = c.rearrange(Entries(c.before), c.selected);
        EXPECT_EQ(Names(result.entries), c.after) << c.what;
        EXPECT_EQ(result.selection, c.selectedAfter) << c.what;
    }
}

TEST(ListOrderingTest, RemovingGoesByRowSoADuplicateStays) {
    const QList<SourceFileEntry> entries = Entries({"a", "a'", "b", "c", "d"});
    EXPECT_EQ(Names(RemoveRows(entries, {1}).entries), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(Names(RemoveRows(entries, {4, 3, 3}).entries), QStringList({"a", "a'", "b"}));
    EXPECT_EQ(Names(RemoveRows(entries, {}).entries), Names(entries));
    EXPECT_TRUE(RemoveRows(entries, {0, 1, 2, 3, 4}).entries.isEmpty());
}

TEST(ListOrderingTest, DroppedEntriesMoveAsOneBlockFoundById) {
    struct Case {
        const char* what;
        QStringList before;
        QList<int> dragged;  // rows of the entries dragged
        qint64 row;          // drop between rows: in front of this row
        QStringList after;
        QList<int> selectedAfter;
    } cases[] = {
        {"down past the block", {"a", "b", "c", "d", "e"}, {0, 1}, 4, {"c", "d", "a", "b", "e"}, {2, 3}},
        {"to the top", {"a", "b", "c", "d"}, {3}, 0, {"d", "a", "b", "c"}, {0}},
        {"to the end", {"a", "b", "c", "d"}, {0, 2}, 4, {"b", "d", "a", "c"}, {2, 3}},
        {"onto its own place", {"a", "b", "c"}, {1}, 1, {"a", "b", "c"}, {1}},
        {"scattered rows around the target", {"a", "b", "c", "d", "e"}, {0, 4}, 2, {"b", "a", "e", "c", "d"}, {1, 2}},
        {"past the end is the end", {"a", "b", "c"}, {0}, 9, {"b", "c", "a"}, {2}},
        // Value lookup would find "a" twice; ids move exactly the dragged duplicate.
        {"duplicate", {"a", "a'", "b"}, {1}, 3, {"a", "b", "a'"}, {2}},
    };
    for (const Case& c : cases) {
        const QList<SourceFileEntry> entries = Entries(c.before);
        QList<quint64> ids;
        for (int row : c.dragged) ids.append(entries.at(row).entryId);
        const ListRearrangement result = MoveEntriesToRow(entries, ids, c.row);
        EXPECT_EQ(Names(result.entries), c.after) << c.what;
        EXPECT_EQ(result.selection, c.selectedAfter) << c.what;
        EXPECT_EQ(result.entries.size(), entries.size()) << c.what;
    }
    // Dragged entries that left the list meanwhile are skipped; none left means no change.
    const QList<SourceFileEntry> entries = Entries({"a", "b"});
    SourceFileEntry gone;
    const ListRearrangement nothing = MoveEntriesToRow(entries, {gone.entryId}, 0);
    EXPECT_EQ(Names(nothing.entries), QStringList({"a", "b"}));
    EXPECT_TRUE(nothing.selection.isEmpty());
}

TEST(ListOrderingTest, RotationCyclesInQuarterTurns) {
    QList<int> left{0};
    for (int i = 0; i < 4; ++i) left.append(RotatedLeft(left.last()));
    EXPECT_EQ(left, QList<int>({0, -90, -180, -270, 0}));
    QList<int> right{0};
    for (int i = 0; i < 4; ++i) right.append(RotatedRight(right.last()));
    EXPECT_EQ(right, QList<int>({0, 90, 180, 270, 0}));
    EXPECT_EQ(RotatedLeft(RotatedRight(0)), 0);
    EXPECT_EQ(RotatedRight(-90), 0);
    EXPECT_EQ(RotatedLeft(90), 0);
    // Angles outside the cycle fall back to 0 at the next step.
    EXPECT_EQ(RotatedLeft(-300), 0);
    EXPECT_EQ(RotatedRight(300), 0);
    EXPECT_EQ(RotatedRight(-500), 0);
}

TEST(ListOrderingTest, PathsCompareFolderFirstThenNameInFileManagerOrder) {
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"/x/Page 2.png", "/x/page 10.png", -1},  // numbers by value, case aside
        {"/x/file9", "/x/file10", -1},
        {"/a/z.png", "/b/a.png", -1},             // the folder decides before the name
        {"/x/sub/a.png", "/x/b.png", 1},          // "/x/sub" after "/x"
        {"Zebra image", "C/C++ header", -1},      // no "/" means an empty folder part, first of all
        {"C/C++ header", "C/C++ source", -1},
        {"/x/a.png", "/x/a.png", 0},
    };
    for (const auto& c : cases) {
        const int order = CompareAsPaths(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
        EXPECT_EQ((order > 0) - (order < 0), c.sign) << c.a << " vs " << c.b;
        const int reverse = CompareAsPaths(QString::fromUtf8(c.b), QString::fromUtf8(c.a));
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign) << c.b << " vs " << c.a;
    }
}

TEST(ListOrderingTest, SortingByEachKey) {
    auto entry = [](const char* path, const char* kind, std::optional<int> angle, std::optional<float> width,
                    std::optional<float> height, std::optional<int> pages) {
        SourceFileEntry e;
        e.filePath = QUrl::fromLocalFile(QString::fromUtf8(path));
        e.kind = QString::fromUtf8(kind);
        e.angle = angle;
        e.width = width;
        e.height = height;
        e.pageCount = pages;
        return e;
    };
    const QList<SourceFileEntry> list = {
        entry("/in/page 10.png", "PNG image", 90, 300, 100, std::nullopt),
        entry("/in/Page 2.png", "PNG image", -90, 100, 200, std::nullopt),
        entry("/in/header.h", "C/C++ header", std::nullopt, std::nullopt, std::nullopt, std::nullopt),
        entry("/in/book.pdf", "PDF document", 0, 200, 50, 5),
    };
    auto sorted = [&](const char* key, bool ascending, bool byWidth) {
        QList<SourceFileEntry> copy = list;
        EXPECT_TRUE(SortEntriesByKey(copy, QLatin1String(key), ascending, byWidth)) << key;
        QStringList names;
        for (const SourceFileEntry& e : copy) names << e.filePath.fileName();
        return names;
    };
    EXPECT_EQ(sorted("FilePath", true, true), QStringList({"book.pdf", "header.h", "Page 2.png", "page 10.png"}));
    EXPECT_EQ(sorted("FilePath", false, true), QStringList({"page 10.png", "Page 2.png", "header.h", "book.pdf"}));
    // Equal kinds keep their list order; "C/C++ header" has the folder part "C" and follows the others.
    EXPECT_EQ(sorted("Kind", true, true), QStringList({"book.pdf", "page 10.png", "Page 2.png", "header.h"}));
    EXPECT_EQ(sorted("Size", true, true), QStringList({"header.h", "Page 2.png", "book.pdf", "page 10.png"}));
    EXPECT_EQ(sorted("Size", false, true), QStringList({"page 10.png", "book.pdf", "Page 2.png", "header.h"}));
    EXPECT_EQ(sorted("Size", true, false), QStringList({"header.h", "book.pdf", "page 10.png", "Page 2.png"}));
    // A missing angle counts as 0 and ties with the PDF's 0, keeping list order.
    EXPECT_EQ(sorted("Angle", true, true), QStringList({"Page 2.png", "header.h", "book.pdf", "page 10.png"}));
    EXPECT_EQ(sorted("Page Count", false, true), QStringList({"book.pdf", "page 10.png", "Page 2.png", "header.h"}));

    QList<SourceFileEntry> copy = list;
    EXPECT_FALSE(SortEntriesByKey(copy, QStringLiteral("Icon"), true, true));
    EXPECT_FALSE(SortEntriesByKey(copy, QString(), true, true));
    for (qsizetype i = 0; i < list.size(); ++i) EXPECT_EQ(copy.at(i).entryId, list.at(i).entryId);
}
