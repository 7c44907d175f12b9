// The folder walk of an add-files batch over a generated tree with hidden items, a package, links and a FIFO.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "SourceWalker.h"
#include "TestSupport.h"

namespace {

// Each test builds the tree in a fresh temporary folder. Links and the FIFO are made after the
// regular files, so the link targets already exist.
class SourceWalkTest : public ::testing::Test {
protected:
    // t/{a.png, b9.png, b10.png, C.png, .hidden.png, .hiddendir/h.png, sub/{b.png, deeper/d.png, z.png},
    //    x.rtfd/TXT.rtf, link-to-a.png -> a.png, link-to-sub -> sub, fifo}
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* name : {"t/a.png", "t/b9.png", "t/b10.png", "t/C.png", "t/.hidden.png", "t/.hiddendir/h.png",
                                 "t/sub/b.png", "t/sub/deeper/d.png", "t/sub/z.png", "t/x.rtfd/TXT.rtf", "loose.txt"}) {
            const QString file = path(QString::fromLatin1(name));
            ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
            ASSERT_TRUE(testsupport::WriteFile(file, "x"));
        }
        ASSERT_TRUE(QFile::link(path("t/a.png"), path("t/link-to-a.png")));
        ASSERT_TRUE(QFile::link(path("t/sub"), path("t/link-to-sub")));
        // The walk does not skip the FIFO; it offers it like a file, as the expectations below
        // show.
        ASSERT_EQ(::mkfifo(QFile::encodeName(path("t/fifo")).constData(), 0600), 0);
    }

    QString path(const QString& relative) const { return dir.filePath(relative); }
    QUrl url(const QString& relative) const { return QUrl::fromLocalFile(path(relative)); }

    // The offered URLs as paths relative to the scratch folder (the URL itself for other URLs).
    QStringList walk(const QList<QUrl>& urls, bool recursive, const std::function<bool()>& cancelled = {}) {
        QStringList offered;
        WalkSourceURLs(
            urls, recursive,
            [&](const QUrl& item) {
                offered.append(item.isLocalFile() ? QDir(dir.path()).relativeFilePath(item.toLocalFile())
                                                  : item.toString());
            },
            cancelled);
        return offered;
    }

    QTemporaryDir dir;
};

// The order compares digit runs as numbers (b9 before b10) and ignores case (C after b10). Hidden
// files, the package and subfolders are left out, while the link to a file is offered.
TEST_F(SourceWalkTest, FirstLevelOnlyWithoutRecursion) {
    EXPECT_EQ(walk({url("t")}, false),
              (QStringList{"t/a.png", "t/b9.png", "t/b10.png", "t/C.png", "t/fifo", "t/link-to-a.png"}));
}

TEST_F(SourceWalkTest, RecursionEntersSubfoldersInPlaceButNoPackagesLinksOrHiddenFolders) {
    // sub's files come where "sub" sorts, and deeper/d.png comes between b.png and z.png. x.rtfd,
    // link-to-sub and .hiddendir are not entered.
    EXPECT_EQ(walk({url("t")}, true), (QStringList{"t/a.png", "t/b9.png", "t/b10.png", "t/C.png", "t/fifo",
                                                   "t/link-to-a.png", "t/sub/b.png", "t/sub/deeper/d.png",
                                                   "t/sub/z.png"}));
}

// Given URLs keep their order. A missing file, a web URL and a hidden file named directly are
// offered as given. A package or a linked folder named at the top level is walked, one level deep
// here.
TEST_F(SourceWalkTest, TopLevelPackagesAndLinksAreWalkedAndOtherItemsOfferedInOrder) {
    const QUrl web(QStringLiteral("https://example.org/a.png"));
    EXPECT_EQ(walk({url("loose.txt"), url("t/x.rtfd"), url("missing.png"), web, url("t/link-to-sub"),
                    url("t/.hidden.png")},
                   false),
              (QStringList{"loose.txt", "t/x.rtfd/TXT.rtf", "missing.png", web.toString(), "t/link-to-sub/b.png",
                           "t/link-to-sub/z.png", "t/.hidden.png"}));
    // A trailing slash names the same folder.
    EXPECT_EQ(walk({QUrl::fromLocalFile(path("t/sub") + "/")}, false), (QStringList{"t/sub/b.png", "t/sub/z.png"}));
}

TEST_F(SourceWalkTest, CancelEndsTheWalkAfterTheCurrentItem) {
    int offered = 0;
    int asked = 0;
    QStringList seen;
    WalkSourceURLs(
        {url("t"), url("loose.txt")}, true, [&](const QUrl& item) {
            ++offered;
            seen.append(item.fileName());
        },
        [&] {
            ++asked;
            return offered == 2;
        });
    EXPECT_EQ(seen, (QStringList{"a.png", "b9.png"}));
    EXPECT_EQ(asked, 2);

    // Between top-level URLs.
    EXPECT_EQ(walk({url("loose.txt"), url("t")}, true, [] { return true; }), QStringList{"loose.txt"});
}

}  // namespace
