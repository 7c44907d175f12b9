// Property lists over libplist, and the user-defaults store.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QPointF>
#include <QTemporaryDir>
#include <limits>
#include <sys/stat.h>

#include "PropertyList.h"
#include "TestSupport.h"

namespace {

// Serializes to XML and parses the result back. A refused value serializes to an empty QByteArray,
// which the reader also refuses, so a failure on either side gives an invalid QVariant. The
// equality check then fails instead of dereferencing an empty optional.
QVariant RoundTrip(const QVariant& value) {
    const std::optional<QVariant> back = ParsePropertyList(SerializePropertyListXML(value));
    return back ? *back : QVariant();
}

}  // namespace

// Expected values use the reader's own types, qint64 for integers and double for reals, so one
// EXPECT_EQ covers every kind at once. That includes characters XML must escape, non-ASCII text up
// to four UTF-8 bytes, tab and newline, bytes containing a zero, the qint64 minimum and empty
// containers.
TEST(PropertyList, ValuesRoundTripThroughXML) {
    // Both dates are whole seconds in UTC, so a writer that keeps only seconds still compares
    // equal; the second lies far earlier than the first.
    const QDateTime date(QDate(2024, 2, 29), QTime(13, 45, 10), Qt::UTC);
    const QDateTime old(QDate(1950, 6, 1), QTime(0, 0, 1), Qt::UTC);
    const QVariantMap map{
        {"string", QString::fromUtf8("a<b>&c \xC3\xA9\xE2\x82\xAC \xF0\x9F\x98\x80\ttab\nline")},
        {"empty string", QString("")},
        {"negative", qint64(-5)},
        {"large", qint64(1) << 40},
        {"min", std::numeric_limits<qint64>::min()},
        {"real", 0.57},
        {"true", true},
        {"false", false},
        {"data", QByteArray("\x00\x01\xFF", 3)},
        {"date", date},
        {"before 2001", old},
        {"array", QVariantList{qint64(1), QString("two"), QVariantList{}}},
        {"nested", QVariantMap{{"inner", QVariantMap{}}}},
    };
    EXPECT_EQ(RoundTrip(map), QVariant(map));
}

// Writing widens Qt types the reader never returns. For example, int -7 and uint 7 both come back
// as qint64, and the QStringList as a QVariantList of QString. The float 0.5f returns as the
// double 0.5, which compares equal because 0.5 is exact in float.
TEST(PropertyList, WritingAcceptsOtherIntegerAndListTypes) {
    const QVariantMap written{{"int", int(-7)}, {"uint", uint(7)}, {"float", 0.5f},
                              {"strings", QStringList{"a", "b"}}};
    const QVariantMap expected{{"int", qint64(-7)}, {"uint", qint64(7)}, {"float", 0.5},
                               {"strings", QVariantList{QString("a"), QString("b")}}};
    EXPECT_EQ(RoundTrip(written), QVariant(expected));
}

// Each value must make the serializer return an empty QByteArray, which is how it refuses. The
// cases are control characters or NUL in a string or key, an unsigned value above qint64's range,
// a type with no property list form, a date too far ahead, and such a type nested in a list.
TEST(PropertyList, RefusesWhatXMLCannotCarry) {
    const QVariant refused[] = {
        QVariant(QString::fromUtf8("bell\x07")),
        QVariant(QVariantMap{{QString::fromUtf8("key\x01"), 1}}),
        QVariant(QVariantMap{{"nul", QString(QChar(0))}}),
        QVariant(std::numeric_limits<quint64>::max()),
        QVariant(QPointF(1, 2)),
        QVariant(QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC)),
        QVariant(QVariantList{QVariant(QPointF(1, 2))}),
    };
    // The type name in the failure message tells which entry was wrongly accepted.
    for (const QVariant& value : refused) EXPECT_TRUE(SerializePropertyListXML(value).isEmpty()) << value.typeName();

    // Wrapping an empty list 300 times yields 301 nested lists; refusing it shows the writer has a
    // nesting limit at or below that depth.
    QVariant deep = QVariantList{};
    for (int i = 0; i < 300; ++i) deep = QVariantList{deep};
    EXPECT_TRUE(SerializePropertyListXML(deep).isEmpty());
}

TEST(PropertyList, ReadsBinaryListsAndRejectsGarbage) {
    // A binary list written by Python's plistlib, an independent writer.
    const testsupport::ToolResult binary = testsupport::RunTool(
        QStringLiteral("python3"),
        {QStringLiteral("-c"), QStringLiteral("import plistlib,sys; sys.stdout.buffer.write(plistlib.dumps("
                                              "{'n': -3, 'names': ['x', 'y'], 'ok': True}, fmt=plistlib.FMT_BINARY))")});
    // Any nonzero exit skips, since then no binary list was produced to read.
    if (binary.exitCode != 0) GTEST_SKIP() << "python3 not available";
    const std::optional<QVariant> parsed = ParsePropertyList(binary.out);
    ASSERT_TRUE(parsed);
    // Python's integer comes back as qint64 and its list of str as a QVariantList of QString, the
    // same types the XML path yields.
    EXPECT_EQ(*parsed, QVariant(QVariantMap{{"n", qint64(-3)}, {"names", QVariantList{QString("x"), QString("y")}},
                                            {"ok", true}}));

    // Empty input, plain text, XML whose dict is never closed, and a binary header followed by
    // 0xFF filler must each give nullopt rather than a partial value.
    EXPECT_FALSE(ParsePropertyList(QByteArray()));
    EXPECT_FALSE(ParsePropertyList("not a property list"));
    EXPECT_FALSE(ParsePropertyList("<?xml version=\"1.0\"?><plist><dict><key>a</key>"));
    EXPECT_FALSE(ParsePropertyList(QByteArray("bplist00") + QByteArray(40, '\xff')));

    // A NUL inside a binary list's string or key is refused, not a reason to end the process.
    const QByteArray nulInString("bplist00\xd1\x01\x02\x51\x6b\x53\x61\x00\x62\x08\x0b\x0d\x00\x00\x00\x00\x00\x00"
                                 "\x01\x01\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                                 "\x00\x00\x00\x00\x00\x00\x11",
                                 52);
    // Only nullopt is required here; the process must survive the call.
    EXPECT_FALSE(ParsePropertyList(nulInString));
    QByteArray nulInKey = nulInString;
    nulInKey[11] = '\x53';  // the key "k" becomes "k\0a" (three ASCII bytes)
    nulInKey[12] = 'k';
    nulInKey[13] = '\0';
    nulInKey[14] = 'a';
    EXPECT_FALSE(ParsePropertyList(nulInKey));
    // NUL written as XML character references, once in a key and once in a string. The reader may
    // refuse or accept, but if it accepts, the top level must still be a map.
    for (const char* xml : {"<plist><dict><key>a&#0;b</key><string>x</string></dict></plist>",
                            "<plist><dict><key>k</key><string>a&#x0;b</string></dict></plist>"}) {
        const std::optional<QVariant> outcome = ParsePropertyList(xml);  // refused or read: no abort
        if (outcome) {
            EXPECT_EQ(outcome->typeId(), QMetaType::QVariantMap) << xml;
        }
    }
}

// An independent reader must read our writer's output. The title mixes an ampersand, angle
// brackets and a non-ASCII letter, so escaping and UTF-8 are both checked, with a negative integer
// beside them.
TEST(PropertyList, OurXMLReadsBackInPython) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("check.plist"));
    ASSERT_TRUE(WritePropertyListFile(path, QVariantMap{{"Title", QString::fromUtf8("Caf\xC3\xA9 & <b>")},
                                                        {"Count", qint64(-2)}}));
    const testsupport::ToolResult read = testsupport::RunTool(
        QStringLiteral("python3"), {QStringLiteral("-c"),
                                    QStringLiteral("import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb'));"
                                                   "sys.stdout.buffer.write((d['Title']+'|'+str(d['Count'])).encode())"),
                                    path});
    // Only -1 skips. Any other nonzero exit means Python could not read the file, which fails the
    // next check with Python's stderr shown.
    if (read.exitCode == -1) GTEST_SKIP() << "python3 not available";
    EXPECT_EQ(read.exitCode, 0) << read.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(read.out), QString::fromUtf8("Caf\xC3\xA9 & <b>|-2"));
}

// The existing file starts with mode 0604 and the content "old"; an unserializable value must fail
// without touching it.
TEST(PropertyList, FilesAreWrittenPrivatelyAndFailuresKeepTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.plist"));
    ASSERT_TRUE(testsupport::WriteFile(path, "old"));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    EXPECT_FALSE(WritePropertyListFile(path, QVariant(QPointF(1, 2))));
    EXPECT_EQ(testsupport::ReadFile(path), QByteArray("old"));

    // A successful write leaves mode 0600 even though the old file was readable by others, so the
    // old mode is not carried over.
    ASSERT_TRUE(WritePropertyListFile(path, QVariantMap{{"Password", QString("secret")}}));
    struct stat status;
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &status), 0);
    // Masking with 0777 keeps only the permission bits and drops the file-type bits.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadPropertyListFile(path), QVariant(QVariantMap{{"Password", QString("secret")}}));
    // Only the target remains in the folder, so the write leaves no other file behind.
    EXPECT_EQ(testsupport::ListFolder(dir.path()), QStringList{QStringLiteral("prefs.plist")});

    EXPECT_FALSE(ReadPropertyListFile(dir.filePath(QStringLiteral("missing.plist"))));
    const QString huge = dir.filePath(QStringLiteral("huge.plist"));
    // One byte over kMaxPropertyListFileSize is enough for the read to refuse, whatever the
    // content.
    ASSERT_TRUE(testsupport::WriteFile(huge, QByteArray(kMaxPropertyListFileSize + 1, ' ')));
    EXPECT_FALSE(ReadPropertyListFile(huge));
}

// The store's file lies under XDG_CONFIG_HOME, so pointing that into a temporary folder keeps real
// settings untouched. The old value is put back at the end, and the test has no ASSERT that could
// skip the restore.
TEST(UserDefaults, SetGetRemoveWriteThrough) {
    QTemporaryDir dir;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    const QString file = dir.filePath(QStringLiteral("config/org.pagloom.Pagloom.plist"));

    // A key that was never set reads back as an invalid QVariant.
    EXPECT_FALSE(UserDefaultsValue(QStringLiteral("Quality")).isValid());
    UserDefaultsSetValue(QStringLiteral("Quality"), 0.8);
    UserDefaultsSetValue(QStringLiteral("Names"), QStringList{"a"});
    EXPECT_EQ(UserDefaultsValue(QStringLiteral("Quality")), QVariant(0.8));
    // Written through at once.
    EXPECT_EQ(ReadPropertyListFile(file),
              QVariant(QVariantMap{{"Quality", 0.8}, {"Names", QVariantList{QString("a")}}}));

    // A value that cannot be serialized is dropped: the key stays absent and the keys set earlier
    // survive.
    UserDefaultsSetValue(QStringLiteral("Bad"), QVariant(QPointF(1, 2)));
    EXPECT_FALSE(UserDefaultsValue(QStringLiteral("Bad")).isValid());
    EXPECT_EQ(UserDefaultsValue(QStringLiteral("Quality")), QVariant(0.8));

    UserDefaultsRemoveValue(QStringLiteral("Quality"));
    EXPECT_FALSE(UserDefaultsValue(QStringLiteral("Quality")).isValid());
    // Setting an invalid QVariant removes the key just as UserDefaultsRemoveValue does. With both
    // keys gone, the file holds an empty dict rather than disappearing.
    UserDefaultsSetValue(QStringLiteral("Names"), QVariant());
    EXPECT_EQ(ReadPropertyListFile(file), QVariant(QVariantMap{}));

    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}
