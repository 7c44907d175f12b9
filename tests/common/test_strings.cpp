// Version test, Finder order, URL equality, string conversions and size texts.
#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "QNWUtil.h"

// The sign is positive below 10.15.0, zero at it and negative above, decided field by field. For
// example, 9.99.99 is below because the major number 9 < 10 decides before the larger minor and
// patch are looked at.
TEST(SystemVersion, ComparesFieldByFieldAgainstTheFixedLevel) {
    struct Case {
        int major, minor, patch;
        int sign;
    } cases[] = {
        {10, 8, 0, 1}, {10, 15, 0, 0}, {10, 15, 1, -1}, {10, 16, 0, -1}, {11, 0, 0, -1}, {9, 99, 99, 1},
    };
    for (const Case& c : cases) {
        const int result = CompareSystemVersion(c.major, c.minor, c.patch);
        // Only the sign is checked here, normalized to -1, 0 or 1, because the magnitude is pinned
        // only by the single exact case below.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.major << "." << c.minor << "." << c.patch;
    }
    // Beyond the sign, 10.13.0 must give exactly 2.
    EXPECT_EQ(CompareSystemVersion(10, 13, 0), 2);
}

// The cases check several rules: digit runs compare by value (9 < 10), case is ignored on a first
// pass, and a prefix sorts first. They also cover leading zeros, and 20- and 21-digit numbers too
// large for 64 bits.
TEST(FinderOrder, PairsTable) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"file 9", "file 10", -1},
        {"Page 2", "page 10", -1},
        {"page 10", "Page 2", 1},
        {"file", "file 1", -1},
        {"img007", "img7b", -1},
        {"a 100000000000000000000", "a 99999999999999999999", 1},
        {"x2y10", "x2y9", 1},
        {"same", "same", 0},
        {"alpha", "Beta", -1},
        // Full-width letters and digits sort with their plain forms.
        {"\xEF\xBC\xA6ile 9", "file 10", -1},
        {"file \xEF\xBC\x91\xEF\xBC\x92", "file 9", 1},
    };
    for (const Case& c : cases) {
        const QString a = QString::fromUtf8(c.a);
        const QString b = QString::fromUtf8(c.b);
        EXPECT_EQ(CompareStringsInFinderOrder(a, b), c.expected) << c.a << " vs " << c.b;
        // Each pair is also checked reversed, so the comparison must be antisymmetric.
        EXPECT_EQ(CompareStringsInFinderOrder(b, a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(FinderOrder, NamesEqualUnderTheRulesStillGetADefiniteOrder) {
    // Every pair is equal under the sorting rules, yet each must still get a nonzero,
    // antisymmetric result through a tie-break.
    const QString pairs[][2] = {{"abc", "ABC"}, {"file 1", "file 01"}, {"\xEF\xBD\x81", "a"}};
    for (const auto& pair : pairs) {
        const int forward = CompareStringsInFinderOrder(pair[0], pair[1]);
        EXPECT_NE(forward, 0) << pair[0].toStdString();
        EXPECT_EQ(CompareStringsInFinderOrder(pair[1], pair[0]), -forward);
    }
    // Sorting any permutation gives one order, with case variants next to each other.
    QStringList names = {"Scan 10", "scan 2", "Scan 2", "notes", "scan 1", "Notes", "scan 02"};
    const auto less = [](const QString& a, const QString& b) { return CompareStringsInFinderOrder(a, b) < 0; };
    // Sorting both the list and its reverse and getting the same result shows the order does not
    // depend on the input order.
    QStringList reversed(names.rbegin(), names.rend());
    std::sort(names.begin(), names.end(), less);
    std::sort(reversed.begin(), reversed.end(), less);
    EXPECT_EQ(names, reversed);
    // "Notes" precedes "notes", and the spellings of 2 stay together between "scan 1" and "Scan
    // 10".
    EXPECT_EQ(names, (QStringList{"Notes", "notes", "scan 1", "Scan 2", "scan 02", "scan 2", "Scan 10"}));
}

TEST(URLEquality, Table) {
    // The first case resolves a relative path against this directory before comparing.
    const QString cwd = QDir::currentPath();
    struct Case {
        QUrl a;
        QUrl b;
        bool equal;
    } cases[] = {
        {QUrl::fromLocalFile(cwd + "/docs/a.pdf"), QUrl::fromLocalFile("docs/a.pdf"), true},
        {QUrl::fromLocalFile("/x/y/../z.pdf"), QUrl::fromLocalFile("/x/z.pdf"), true},
        {QUrl::fromLocalFile("/x/z.pdf"), QUrl("http://host/x/z.pdf"), false},
        {QUrl::fromLocalFile("/x/z.pdf"), QUrl("/x/z.pdf"), false},
        {QUrl("http://host/a"), QUrl("http://host/a"), true},
        {QUrl::fromLocalFile("/x/a.pdf"), QUrl::fromLocalFile("/x/b.pdf"), false},
    };
    // A URL with no scheme is never equal to a file URL of the same path, and neither is an http
    // URL.
    for (const Case& c : cases)
        EXPECT_EQ(URLComparision::isEqualToURL(c.a, c.b), c.equal) << c.a.toString().toStdString() << " "
                                                                    << c.b.toString().toStdString();
}

TEST(StringConversions, UTF8AndHeapCopies) {
    const QString name = QString::fromUtf8("/tmp/r\xC3\xA9sum\xC3\xA9.final.pdf");
    bool ok = false;
    EXPECT_EQ(GetFilePathString(QUrl::fromLocalFile(name), &ok), "/tmp/r\xC3\xA9sum\xC3\xA9.final.pdf");
    EXPECT_TRUE(ok);
    // Only the last extension is removed, so ".final" stays in the base name.
    EXPECT_EQ(GetFileBaseNameString(QUrl::fromLocalFile(name)), "r\xC3\xA9sum\xC3\xA9.final");
    EXPECT_EQ(GetFilePathString(QUrl(), &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetUTF8StdString(QString()), "");

    // The copy is heap-allocated and released with std::free by the caller.
    char* copy = CopyFilePathCString(QUrl::fromLocalFile(name));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "/tmp/r\xC3\xA9sum\xC3\xA9.final.pdf");
    std::free(copy);
    EXPECT_EQ(CopyFilePathCString(QUrl()), nullptr);
    EXPECT_EQ(CopyUTF8CString(QString()), nullptr);
    // An empty string and a null string both give nullptr rather than a copy of "".
    EXPECT_EQ(CopyUTF8CString(QStringLiteral("")), nullptr);
}

// The binary column steps by 1024 and the decimal one by 1000, with one more decimal place per
// unit from KB to TB. For example, 1500000 / 1048576 is about 1.43 MB, and 1048575 stays at
// "1024.0 KB" because it is still below 1024 × 1024.
TEST(SizeTexts, BinaryAndDecimalSteps) {
    struct Case {
        double number;
        const char* binary;
        const char* decimal;
    } cases[] = {
        {0, "0 B", "0 B"},
        {999, "999 B", "999 B"},
        {1000, "1000 B", "1.0 KB"},
        {1023, "1023 B", "1.0 KB"},
        {1024, "1.0 KB", "1.0 KB"},
        {1536, "1.5 KB", "1.5 KB"},
        {1500000, "1.43 MB", "1.50 MB"},
        {1572864, "1.50 MB", "1.57 MB"},
        {1048575, "1024.0 KB", "1.05 MB"},
        {1610612736, "1.500 GB", "1.611 GB"},
        {1099511627776.0, "1.0000 TB", "1.0995 TB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetFileSizeString(c.number).toStdString(), c.binary) << c.number;
        EXPECT_EQ(GetFileSizeStringDecimal(c.number).toStdString(), c.decimal) << c.number;
    }
}

TEST(DataHolder, CarriesThePointerWithoutOwningIt) {
    int value = 5;
    // The pointer is to a stack variable, so the holder must never free it.
    QNWDataHolder holder = QNWDataHolder::dataHolderWithData(&value);
    EXPECT_EQ(holder.data(), &value);
    holder.setData(nullptr);
    EXPECT_EQ(holder.data(), nullptr);
}
