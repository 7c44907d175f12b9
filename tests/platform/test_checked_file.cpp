// CheckedFile: every failed byte, flush and close noticed, the reason recorded, and nothing left under the
// file's name after a failure.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "CheckedFile.h"
#include "Failure.h"
#include "TestSupport.h"

namespace {

// Each test gets its own fresh temporary folder, removed with the fixture; SetUp stops the test at
// once if it could not be made, so every path() below points inside a folder that exists.
class CheckedFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Joins a relative name onto the folder; a name with a slash such as "missing/out" lands in a
    // subfolder that was never created.
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

TEST_F(CheckedFiles, AFullDiskLeavesNothingUnderTheNameInEveryMode) {
    // 100000 bytes against a 4096-byte file size limit, so the very first write must run out of
    // room.
    const QByteArray bytes(100000, 'x');
    struct Case {
        CheckedFile::Mode mode;
        const char* existing;  // the content already under the name, or nullptr
    } cases[] = {
        {CheckedFile::Mode::Replace, nullptr},
        {CheckedFile::Mode::Replace, "an earlier output"},
        {CheckedFile::Mode::Overwrite, nullptr},
        {CheckedFile::Mode::Create, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        // All cases share the name "out", so whatever an earlier case left behind is removed
        // before this case sets up its own starting content.
        QFile::remove(path("out"));
        if (c.existing) {
            ASSERT_TRUE(testsupport::WriteFile(path("out"), c.existing));
        }
        // The scope outlives the inner block, so a reason recorded while the file and the limit
        // are torn down at its closing brace is still read below.
        FailureScope scope;
        {
            // Held only inside the block, so the limit is lifted again before the results are read
            // and the folder is listed.
            testsupport::FileSizeLimit limit(4096);
            ASSERT_TRUE(limit.ok());
            CheckedFile file(path("out"), c.mode);
            ASSERT_TRUE(file.open());
            EXPECT_FALSE(file.write(bytes));
            EXPECT_TRUE(file.failed());
            EXPECT_FALSE(file.write("more", 4));  // dropped after the failure, not thrown
            EXPECT_FALSE(file.commit());
        }
        EXPECT_EQ(scope.reason(), "disk full while writing " + path("out"));
        // Replace over an existing file: the old bytes survive and the listing holds "out" alone,
        // so no temporary file was left beside it.
        if (c.existing) {
            EXPECT_EQ(testsupport::ReadFile(path("out")), QByteArray(c.existing));
            EXPECT_EQ(testsupport::ListFolder(dir.path()), QStringList{"out"});
        } else {
            EXPECT_TRUE(testsupport::ListFolder(dir.path()).isEmpty());
        }
    }
}

TEST_F(CheckedFiles, ReasonsNameTheReportedPathAndTheCause) {
    {
        FailureScope scope;
        // The fourth argument is the path put into the reason, while the write itself goes to the
        // real path inside a folder that does not exist.
        EXPECT_FALSE(WriteWholeFile(path("missing/out"), "x", CheckedFile::Mode::Overwrite, "/the/destination"));
        EXPECT_EQ(scope.reason(), "cannot write /the/destination: No such file or directory");
    }
    ASSERT_TRUE(testsupport::WriteFile(path("taken"), "mine"));
    {
        FailureScope scope;
        // Create refuses a name that is already taken; the reason carries the system's message and
        // the earlier content stays untouched.
        EXPECT_FALSE(WriteWholeFile(path("taken"), "x", CheckedFile::Mode::Create));
        EXPECT_EQ(scope.reason(), "cannot write " + path("taken") + ": File exists");
        EXPECT_EQ(testsupport::ReadFile(path("taken")), QByteArray("mine"));
    }
    {
        // Dropped without commit: nothing stays.
        CheckedFile file(path("dropped"), CheckedFile::Mode::Overwrite);
        ASSERT_TRUE(file.open());
        EXPECT_TRUE(file.write("half", 4));
    }
    // The file went out of scope at the closing brace above without commit, and that removed what
    // had been written.
    EXPECT_FALSE(QFile::exists(path("dropped")));
}

TEST_F(CheckedFiles, AReplacementKeepsThePermissionsOfTheFileItReplaces) {
    ASSERT_TRUE(testsupport::WriteFile(path("out"), "old"));
    // The permission check below can only pass if the mode came from the replaced file.
    ASSERT_EQ(chmod(QFile::encodeName(path("out")).constData(), 0640), 0);
    EXPECT_TRUE(WriteWholeFile(path("out"), "new"));
    EXPECT_EQ(testsupport::ReadFile(path("out")), QByteArray("new"));
    struct stat status;
    ASSERT_EQ(stat(QFile::encodeName(path("out")).constData(), &status), 0);
    // Masking with 0777 drops the file-type bits of st_mode, leaving only the permission bits.
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    EXPECT_EQ(testsupport::ListFolder(dir.path()), QStringList{"out"});
}

}  // namespace
