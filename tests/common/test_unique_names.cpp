// Temporary, scratch and unique file names.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "QNWInternal.h"
#include "QNWUtil.h"
#include "TestSupport.h"

namespace {

// Only uppercase hex in the 8-4-4-4-12 grouping matches, so a generated name with a lowercase or
// braced UUID fails.
const QRegularExpression kUUID(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));

QString Name(const QUrl& url) { return QFileInfo(url.toLocalFile()).fileName(); }
// absolutePath drops any trailing slash, so folders compare equal however they were written.
QString Folder(const QUrl& url) { return QFileInfo(url.toLocalFile()).absolutePath(); }

// Each test gets a fresh QTemporaryDir, removed with its contents afterwards. A failed ASSERT_TRUE
// inside touch or mkdir returns from that helper only, and the test body goes on.
class UniqueNames : public ::testing::Test {
protected:
    void touch(const QString& name) { ASSERT_TRUE(testsupport::WriteFile(path(name), "x")); }
    void mkdir(const QString& name) { ASSERT_TRUE(QDir().mkpath(path(name))); }
    // Relative names resolve inside the test's folder; folder() gives that folder as the URL the
    // Get...InDirectory calls take.
    QString path(const QString& name) const { return dir.filePath(name); }
    QUrl folder() const { return QUrl::fromLocalFile(dir.path()); }
    QTemporaryDir dir;
};

}  // namespace

TEST(TemporaryNames, UUIDNamesInTheTemporaryFolder) {
    // Normalised so that it compares equal to what Folder returns.
    const QString temp = QDir(QDir::tempPath()).absolutePath();
    const QUrl a = GetTemporaryFileURL();
    const QUrl b = GetTemporaryFileURL();
    EXPECT_TRUE(a.isLocalFile());
    EXPECT_NE(a, b);
    EXPECT_TRUE(kUUID.match(Name(a)).hasMatch()) << Name(a).toStdString();
    EXPECT_EQ(Folder(a), temp);
    // Only a name is produced: no file exists at the path yet.
    EXPECT_FALSE(QFileInfo::exists(a.toLocalFile()));

    // With an empty folder and prefix the name is a UUID followed by ".tiff"; chopped(5) removes
    // the five characters ".tiff" before matching.
    const QString tiff = Name(GetTemporaryURLInDirectory(QString(), QString(), QStringLiteral("tiff")));
    EXPECT_TRUE(tiff.endsWith(QStringLiteral(".tiff")));
    EXPECT_TRUE(kUUID.match(tiff.chopped(5)).hasMatch()) << tiff.toStdString();

    const QUrl scan = GetTemporaryURLInDirectory(QStringLiteral("/some/folder/"), QStringLiteral("scan"),
                                                 QStringLiteral("tiff"));
    EXPECT_EQ(Folder(scan), QStringLiteral("/some/folder"));
    EXPECT_TRUE(Name(scan).startsWith(QStringLiteral("scan")));
    // mid(4) skips "scan" and chopped(5) drops ".tiff", so here the UUID follows the prefix
    // directly. GetTemporaryURLWithPrefix below adds a hyphen, which mid(5) skips.
    EXPECT_TRUE(kUUID.match(Name(scan).mid(4).chopped(5)).hasMatch()) << Name(scan).toStdString();

    const QUrl prefixed = GetTemporaryURLWithPrefix(QStringLiteral("scan"));
    EXPECT_EQ(Folder(prefixed), temp);
    EXPECT_TRUE(Name(prefixed).startsWith(QStringLiteral("scan-")));
    EXPECT_TRUE(kUUID.match(Name(prefixed).mid(5)).hasMatch());
}

// The scratch name is a UUID inside a hidden ".pagloom-" folder made next to the destination; the
// mask check requires that folder to have no group-read, other-read or other-write bits.
TEST(TemporaryNames, VolumeScratchIsInAPrivateFolderBesideTheDestination) {
    QTemporaryDir dir;
    const QUrl destination = QUrl::fromLocalFile(dir.filePath(QStringLiteral("out.pdf")));
    const QUrl scratch = GetTemporaryURLForVolume(destination);
    const QFileInfo privateFolder(Folder(scratch));
    EXPECT_TRUE(kUUID.match(Name(scratch)).hasMatch());
    EXPECT_TRUE(privateFolder.fileName().startsWith(QStringLiteral(".pagloom-")));
    EXPECT_EQ(privateFolder.absolutePath(), QDir(dir.path()).absolutePath());
    EXPECT_TRUE(privateFolder.isDir());
    EXPECT_EQ(privateFolder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());

    // No folder can be made where the destination's folder is missing: the temporary folder serves.
    const QUrl fallback =
        GetTemporaryURLForVolume(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing/out.pdf"))));
    EXPECT_EQ(Folder(fallback), QDir(QDir::tempPath()).absolutePath());
    EXPECT_TRUE(kUUID.match(Name(fallback)).hasMatch());
}

// "report.pdf" and "report 1.pdf" are taken, so the answer is "report 2.pdf". A folder and a
// dangling link take a name just as a file does, and an empty or null extension both give a name
// with no dot.
TEST_F(UniqueNames, CountsPastTakenNames) {
    touch(QStringLiteral("report.pdf"));
    touch(QStringLiteral("report 1.pdf"));
    mkdir(QStringLiteral("notes.pdf"));  // a folder takes a name like a file
    touch(QStringLiteral("plain"));
    // "nowhere" is never created, so the link is dangling.
    QFile::link(path(QStringLiteral("nowhere")), path(QStringLiteral("dangling.pdf")));

    struct Case {
        const char* base;
        const char* extension;
        const char* expected;
    } cases[] = {
        {"report", "pdf", "report 2.pdf"}, {"fresh", "pdf", "fresh.pdf"},
        {"notes", "pdf", "notes 1.pdf"},   {"plain", "", "plain 1"},
        {"plain", nullptr, "plain 1"},     {"dangling", "pdf", "dangling 1.pdf"},
    };
    for (const Case& c : cases) {
        const QUrl url = GetUniqueFileURLInDirectory(folder(), QString::fromUtf8(c.base),
                                                     c.extension ? QString::fromUtf8(c.extension) : QString(), false);
        EXPECT_EQ(url, QUrl::fromLocalFile(path(QString::fromUtf8(c.expected)))) << c.base;
    }
    // Nothing was created or removed.
    EXPECT_EQ(testsupport::ListFolder(dir.path()).size(), 5);
}

// Only the last extension goes: "report.final.docx" gives "report.final", which takes " 1" because
// report.final.pdf exists. ".bashrc" is kept whole, and a trailing dot is dropped.
TEST_F(UniqueNames, SourceBaseNameDropsOnlyTheLastExtension) {
    touch(QStringLiteral("report.final.pdf"));
    struct Case {
        const char* source;
        const char* expected;
    } cases[] = {
        {"/in/report.final.docx", "report.final 1.pdf"},
        {"/in/.bashrc", ".bashrc.pdf"},
        {"/in/name.", "name.pdf"},
        {"/in/plain", "plain.pdf"},
        {"/in/archive.tar.gz", "archive.tar.pdf"},
    };
    for (const Case& c : cases) {
        const QUrl source = QUrl::fromLocalFile(QString::fromUtf8(c.source));
        EXPECT_EQ(GetUniqueFileURLForSource(folder(), source, QStringLiteral("pdf"), false),
                  QUrl::fromLocalFile(path(QString::fromUtf8(c.expected))))
            << c.source;
    }
    bool ok = false;
    EXPECT_EQ(GetFileBaseNameString(QUrl::fromLocalFile(QStringLiteral("/in/report.final.docx")), &ok),
              "report.final");
    EXPECT_TRUE(ok);
    // An empty URL gives an empty string and sets ok to false.
    EXPECT_EQ(GetFileBaseNameString(QUrl(), &ok), "");
    EXPECT_FALSE(ok);
}

// With the last argument true, a file in the way is deleted and its name returned, a link is
// deleted without touching its target, and a folder is kept while the next name is freed.
TEST_F(UniqueNames, ReplaceModeFreesFilesAndLinksButNeverFolders) {
    touch(QStringLiteral("report.pdf"));
    const QUrl replaced = GetUniqueFileURLInDirectory(folder(), QStringLiteral("report"), QStringLiteral("pdf"), true);
    EXPECT_EQ(replaced, QUrl::fromLocalFile(path(QStringLiteral("report.pdf"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("report.pdf"))));

    // A link is removed itself; what it points at stays.
    touch(QStringLiteral("target.txt"));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("target.txt")), path(QStringLiteral("link.pdf"))));
    EXPECT_EQ(GetUniqueFileURLInDirectory(folder(), QStringLiteral("link"), QStringLiteral("pdf"), true),
              QUrl::fromLocalFile(path(QStringLiteral("link.pdf"))));
    EXPECT_FALSE(QFileInfo(path(QStringLiteral("link.pdf"))).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("target.txt"))));

    // A folder in the way, with the user's work inside, stays; the next free name is used.
    mkdir(QStringLiteral("work.pdf"));
    touch(QStringLiteral("work.pdf/chapter.txt"));
    touch(QStringLiteral("work 1.pdf"));
    EXPECT_EQ(GetUniqueFileURLInDirectory(folder(), QStringLiteral("work"), QStringLiteral("pdf"), true),
              QUrl::fromLocalFile(path(QStringLiteral("work 1.pdf"))));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("work.pdf/chapter.txt"))));
    // "work 1.pdf" was deleted to free the name.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("work 1.pdf"))));
}

TEST_F(UniqueNames, FolderNames) {
    touch(QStringLiteral("Output"));
    // With false the path is returned even though a file named Output is there; with true nothing
    // can be made there, and the URL comes back empty.
    EXPECT_EQ(GetUniqueFolderURLInDirectory(folder(), QStringLiteral("Output"), false),
              QUrl::fromLocalFile(path(QStringLiteral("Output"))));
    EXPECT_TRUE(GetUniqueFolderURLInDirectory(folder(), QStringLiteral("Output"), true).isEmpty());

    mkdir(QStringLiteral("Pages"));
    mkdir(QStringLiteral("Pages 1"));
    const QUrl created = GetUniqueFolderURLInDirectory(folder(), QStringLiteral("Pages"), true);
    // "Pages" and "Pages 1" exist, so "Pages 2" is chosen and created.
    EXPECT_EQ(created, QUrl::fromLocalFile(path(QStringLiteral("Pages 2"))));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("Pages 2"))).isDir());

    // Missing parents a/b are made too, and the folder is named after the source with its
    // extension dropped: "scan.tiff" gives "scan".
    const QUrl nested = GetUniqueFolderURLForSource(QUrl::fromLocalFile(path(QStringLiteral("a/b"))),
                                                    QUrl::fromLocalFile(QStringLiteral("/in/scan.tiff")), true);
    EXPECT_EQ(nested, QUrl::fromLocalFile(path(QStringLiteral("a/b/scan"))));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("a/b/scan"))).isDir());
}

TEST_F(UniqueNames, ApplicationSupportFolderIsCreatedInTheDataFolder) {
    // Kept so the variable can be restored below; EXPECT failures do not end the test, so the
    // restore always runs.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(path(QStringLiteral("data"))));
    // With no argument the folder is named QNWApplication; an argument replaces that name, as
    // "Tool" shows.
    EXPECT_EQ(GetApplicationSupportFolder(), path(QStringLiteral("data/QNWApplication")));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("data/QNWApplication"))).isDir());
    EXPECT_EQ(GetApplicationSupportFolder(QStringLiteral("Tool")), path(QStringLiteral("data/Tool")));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("data/Tool"))).isDir());
    // A variable that was unset before is unset again rather than left empty, so later tests see
    // the environment as it was.
    if (saved.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);
}

TEST(PathHelpers, Components) {
    // A trailing slash is ignored, and a name without a slash comes back whole.
    EXPECT_EQ(qnw::LastPathComponent(QStringLiteral("/a/b/")), QStringLiteral("b"));
    EXPECT_EQ(qnw::LastPathComponent(QStringLiteral("b.txt")), QStringLiteral("b.txt"));
    // Exactly one separator joins the parts, whether or not the first ends in a slash.
    EXPECT_EQ(qnw::JoinPath(QStringLiteral("/a/"), QStringLiteral("b")), QStringLiteral("/a/b"));
    EXPECT_EQ(qnw::JoinPath(QStringLiteral("/a"), QStringLiteral("b")), QStringLiteral("/a/b"));
}
