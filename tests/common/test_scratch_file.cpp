// ScratchFile: written beside the destination, renamed over it, and never left behind.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <stdexcept>
#include <sys/stat.h>

#include "QNWUtil.h"
#include "ScratchFile.h"
#include "TestSupport.h"

namespace {

// Each test starts with out.pdf holding "old contents", so it can tell whether the destination was
// replaced or kept.
class ScratchFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(testsupport::WriteFile(destinationPath(), "old contents"));
    }
    QString destinationPath() const { return dir.filePath(QStringLiteral("out.pdf")); }
    QUrl destination() const { return QUrl::fromLocalFile(destinationPath()); }
    // Only the user's file may be in the folder: no scratch file, no private folder.
    void expectOnlyDestination() const {
        // The comparison depends on ListFolder also listing hidden entries, since the private
        // folders start with a dot. The test further down expects such names in its output.
        EXPECT_EQ(testsupport::ListFolder(dir.path()), QStringList{QStringLiteral("out.pdf")});
    }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(ScratchFiles, SuccessReplacesTheDestinationAndLeavesNothing) {
    // Captured outside the inner scope so its removal can be checked after the ScratchFile
    // destructor has run.
    QString privateFolder;
    {
        ScratchFile scratch(destination());
        ASSERT_FALSE(scratch.isNull());
        privateFolder = QFileInfo(scratch.url().toLocalFile()).absolutePath();
        // The scratch file lives in a private folder directly inside the destination's folder.
        // That places it on the same file system, so moving it onto the destination can be a
        // rename.
        EXPECT_EQ(QFileInfo(privateFolder).absolutePath(), QDir(dir.path()).absolutePath());
        ASSERT_TRUE(testsupport::WriteFile(scratch.url().toLocalFile(), "new contents"));
        EXPECT_TRUE(scratch.moveOnto(destination()));
        EXPECT_EQ(testsupport::ReadFile(destinationPath()), QByteArray("new contents"));
    }
    // After a successful move, the destructor removes the private folder too.
    EXPECT_FALSE(QFileInfo::exists(privateFolder));
    expectOnlyDestination();
}

TEST_F(ScratchFiles, FailedWriteLeavesTheDestinationUntouched) {
    {
        ScratchFile scratch(destination());
        ASSERT_FALSE(scratch.isNull());
        // The writer gave up halfway, leaving a partial file and a stray file of its own in the folder.
        ASSERT_TRUE(testsupport::WriteFile(scratch.url().toLocalFile(), "partial"));
        // The stray ".tmp" file sits inside the private folder. The destructor must remove the
        // whole folder, not only the scratch file.
        ASSERT_TRUE(testsupport::WriteFile(scratch.url().toLocalFile() + QStringLiteral(".tmp"), "x"));
    }
    EXPECT_EQ(testsupport::ReadFile(destinationPath()), QByteArray("old contents"));
    expectOnlyDestination();
}

TEST_F(ScratchFiles, MoveWithoutAFileFailsAndKeepsTheDestination) {
    {
        ScratchFile scratch(destination());
        // Nothing has been written at the scratch URL yet, so there is no file to move.
        EXPECT_FALSE(scratch.moveOnto(destination()));
        // A destination that is a folder cannot be replaced by a file.
        ASSERT_TRUE(testsupport::WriteFile(scratch.url().toLocalFile(), "new"));
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        // After this failed move, the destructor still cleans up. The folder created here stays,
        // and out.pdf keeps its old contents.
        EXPECT_FALSE(scratch.moveOnto(QUrl::fromLocalFile(dir.filePath(QStringLiteral("folder")))));
    }
    EXPECT_EQ(testsupport::ReadFile(destinationPath()), QByteArray("old contents"));
    EXPECT_EQ(testsupport::ListFolder(dir.path()), (QStringList{QStringLiteral("folder"), QStringLiteral("out.pdf")}));
}

TEST_F(ScratchFiles, ExceptionUnwindsCleanly) {
    // The destructor runs during stack unwinding, so cleanup must not depend on reaching moveOnto.
    EXPECT_THROW(
        {
            ScratchFile scratch(destination());
            testsupport::WriteFile(scratch.url().toLocalFile(), "new");
            throw std::runtime_error("writer failed");
        },
        std::runtime_error);
    EXPECT_EQ(testsupport::ReadFile(destinationPath()), QByteArray("old contents"));
    expectOnlyDestination();
}

TEST_F(ScratchFiles, FallbackInAnotherFileSystemIsCopiedIntoPlace) {
    // A missing destination folder forces the temporary folder; pointing that at another file system makes
    // the final rename cross devices.
    QTemporaryDir otherVolume(QStringLiteral("/dev/shm/scratch-test-XXXXXX"));
    // The test is skipped when /dev/shm is unusable or shares a device with `dir`, because then
    // the final move would not cross devices.
    struct stat a, b;
    if (!otherVolume.isValid() || stat("/dev/shm", &a) != 0 || stat(QFile::encodeName(dir.path()), &b) != 0 ||
        a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system";
    const QByteArray savedTmp = qgetenv("TMPDIR");
    // TMPDIR is changed only for the scope below and restored afterwards, so other tests see the
    // original value.
    qputenv("TMPDIR", QFile::encodeName(otherVolume.path()));
    {
        ScratchFile scratch(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing/out.pdf"))));
        ASSERT_FALSE(scratch.isNull());
        EXPECT_TRUE(scratch.url().toLocalFile().startsWith(otherVolume.path()));
        ASSERT_TRUE(testsupport::WriteFile(scratch.url().toLocalFile(), "across devices"));
        QFile::setPermissions(scratch.url().toLocalFile(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        EXPECT_TRUE(scratch.moveOnto(destination()));
    }
    if (savedTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmp);
    EXPECT_EQ(testsupport::ReadFile(destinationPath()), QByteArray("across devices"));
    struct stat copied;
    ASSERT_EQ(stat(QFile::encodeName(destinationPath()).constData(), &copied), 0);
    EXPECT_EQ(copied.st_mode & 0777, 0640u);  // the scratch file's own permissions travel with it
    expectOnlyDestination();
    // The fallback private folder on the other volume must be removed as well, not only the one
    // beside the destination.
    EXPECT_TRUE(testsupport::ListFolder(otherVolume.path()).isEmpty());
}

TEST_F(ScratchFiles, ReplaceFileAtURLKeepsTheDestinationWhenTheSourceIsMissing) {
    const QUrl missing = QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.pdf")));
    // With the source missing, the call fails before the destination is touched.
    EXPECT_FALSE(ReplaceFileAtURL(missing, destination()));
    EXPECT_EQ(testsupport::ReadFile(destinationPath()), QByteArray("old contents"));

    const QString sourcePath = dir.filePath(QStringLiteral("new.pdf"));
    ASSERT_TRUE(testsupport::WriteFile(sourcePath, "new contents"));
    EXPECT_TRUE(ReplaceFileAtURL(QUrl::fromLocalFile(sourcePath), destination()));
    EXPECT_EQ(testsupport::ReadFile(destinationPath()), QByteArray("new contents"));
    expectOnlyDestination();
    // The same file on both sides is left alone.
    EXPECT_TRUE(ReplaceFileAtURL(destination(), destination()));
    EXPECT_EQ(testsupport::ReadFile(destinationPath()), QByteArray("new contents"));
}

TEST_F(ScratchFiles, PrivateFolderIsNamedAfterItsProcess) {
    ScratchFile scratch(destination());
    ASSERT_FALSE(scratch.isNull());
    // The private folder is the scratch file's parent, so its name is the file name of that parent
    // path.
    const QString folder = QFileInfo(QFileInfo(scratch.url().toLocalFile()).absolutePath()).fileName();
    EXPECT_TRUE(folder.startsWith(QStringLiteral(".pagloom-%1-").arg(QCoreApplication::applicationPid())))
        << folder.toStdString();
    // Matching the length of the template with six X's fixes the suffix after the pid at exactly
    // six characters. For example, pid 1234 gives ".pagloom-1234-" plus 6 characters, 20 in all.
    EXPECT_EQ(folder.size(), QStringLiteral(".pagloom-%1-XXXXXX").arg(QCoreApplication::applicationPid()).size());
}

TEST_F(ScratchFiles, LeftoversOfAProcessThatIsGoneAreRemovedAtTheNextWrite) {
    // A process that has certainly ended: its pid names the leftovers of a killed export.
    QProcess ended;
    ended.start(QStringLiteral("true"));
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 deadPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());

    // The leftover folder has nested content, so the cleanup has to delete recursively.
    const QString deadFolder = dir.filePath(QStringLiteral(".pagloom-%1-Ab3dE9").arg(deadPid));
    ASSERT_TRUE(QDir().mkpath(deadFolder + QStringLiteral("/inner")));
    ASSERT_TRUE(testsupport::WriteFile(deadFolder + QStringLiteral("/inner/UUID"), "cut"));
    // A leftover can also be a plain file, not only a folder.
    const QString deadFile = dir.filePath(QStringLiteral(".pagloom-%1-x0Y1z2").arg(deadPid));
    ASSERT_TRUE(testsupport::WriteFile(deadFile, "half a PDF"));
    // Kept: a live process's folder (pid 1 always runs), and names that only look alike.
    const QStringList kept{QStringLiteral(".pagloom-1-Live00"), QStringLiteral(".pagloom-Ab3dE9"),
                           QStringLiteral(".pagloom-%1-toolongname").arg(deadPid), QStringLiteral("pagloom-%1-Ab3dE9").arg(deadPid)};
    for (const QString& name : kept) ASSERT_TRUE(QDir().mkpath(dir.filePath(name)));

    {
        ScratchFile scratch(destination());
        ASSERT_FALSE(scratch.isNull());
        // Writing and moving happen in one call, and the stale leftovers must be gone by the end
        // of this scope.
        EXPECT_TRUE(scratch.writeAndMoveIntoPlace("new contents"));
    }
    EXPECT_FALSE(QFileInfo::exists(deadFolder));
    EXPECT_FALSE(QFileInfo::exists(deadFile));
    QStringList expected = kept;
    expected << QStringLiteral("out.pdf");
    // Sorted to match the order in which ListFolder returns names.
    expected.sort();
    EXPECT_EQ(testsupport::ListFolder(dir.path()), expected);
    EXPECT_EQ(testsupport::ReadFile(destinationPath()), QByteArray("new contents"));
}
