// Whole-file routines, file and folder sizes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

#include "QNWUtil.h"
#include "TestSupport.h"

namespace {

// Each test gets a fresh temporary folder in `dir`, which QTemporaryDir deletes with all its
// contents when the fixture is destroyed.
class FileRoutines : public ::testing::Test {
protected:
    // Returns the path as file-system-encoded bytes because the routines under test take C-string
    // paths, not QStrings.
    QByteArray path(const QString& name) const { return QFile::encodeName(dir.filePath(name)); }
    // Returns the permission bits, including the setuid, setgid and sticky bits kept by the 07777
    // mask. It returns ~0u when stat fails, so a missing file never matches an expected mode such
    // as 0600.
    static unsigned Mode(const QByteArray& path) {
        struct stat status;
        if (stat(path.constData(), &status) != 0) return ~0u;
        return status.st_mode & 07777;
    }
    // Uses the fixed seed 4711 so every run produces the same data. It fills size / 4 words of 32
    // bits, and both sizes used here (300000 and 45000000) are multiples of 4, so every byte gets
    // set.
    static QByteArray RandomBytes(qsizetype size) {
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator generator(4711);
        generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
        return bytes;
    }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(FileRoutines, WriteAndReadBack) {
    const QByteArray bytes = RandomBytes(300000);
    const QByteArray file = path(QStringLiteral("data.bin"));
    ASSERT_EQ(writeFile(file.constData(), bytes.constData(), size_t(bytes.size())), 0);
    // writeFile must create the file readable and writable by its owner only.
    EXPECT_EQ(Mode(file), 0600u);

    void* buffer = nullptr;
    size_t length = 0;
    // readFile allocates the buffer itself, and the caller releases it with std::free below.
    ASSERT_EQ(readFile(file.constData(), &buffer, &length), 0);
    EXPECT_EQ(QByteArray(static_cast<const char*>(buffer), qsizetype(length)), bytes);
    std::free(buffer);

    // Rewriting a shorter text truncates, and a file that was readable by others becomes private.
    ASSERT_EQ(chmod(file.constData(), 0644), 0);
    ASSERT_EQ(writeFile(file.constData(), "abc", 3), 0);
    EXPECT_EQ(testsupport::ReadFile(QFile::decodeName(file)), QByteArray("abc"));
    EXPECT_EQ(Mode(file), 0600u);
}

TEST_F(FileRoutines, EmptyFileReadsAsZeroLength) {
    const QByteArray file = path(QStringLiteral("empty"));
    ASSERT_EQ(writeFile(file.constData(), "", 0), 0);
    // The buffer and length start as non-null and nonzero so the test proves readFile overwrites
    // both. Freeing afterwards works whether it left a null or a real allocation.
    void* buffer = reinterpret_cast<void*>(1);
    size_t length = 99;
    EXPECT_EQ(readFile(file.constData(), &buffer, &length), 0);
    EXPECT_EQ(length, 0u);
    std::free(buffer);
}

TEST_F(FileRoutines, FailuresGiveTheSystemErrorAndNoBuffer) {
    const QByteArray missing = path(QStringLiteral("missing"));
    // Same sentinels as above: on failure, readFile must reset the buffer to null and the length
    // to zero as well as returning the errno value.
    void* buffer = reinterpret_cast<void*>(1);
    size_t length = 99;
    EXPECT_EQ(readFile(missing.constData(), &buffer, &length), ENOENT);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(length, 0u);
    // A failed copy must not create the destination file as a side effect.
    EXPECT_EQ(copyFile(missing.constData(), path(QStringLiteral("copy")).constData()), ENOENT);
    EXPECT_FALSE(QFile::exists(QFile::decodeName(path(QStringLiteral("copy")))));
    // The parent folder does not exist, so the open fails with ENOENT before anything is written.
    EXPECT_EQ(writeFile(path(QStringLiteral("no/such/folder")).constData(), "x", 1), ENOENT);
    // A folder cannot be opened for writing.
    EXPECT_EQ(writeFile(QFile::encodeName(dir.path()).constData(), "x", 1), EISDIR);
    // A file read back onto itself would be truncated before it is read: refused, the file intact.
    const QByteArray file = path(QStringLiteral("self"));
    ASSERT_EQ(writeFile(file.constData(), "keep", 4), 0);
    // Only a nonzero result is required; the exact error code for a self-copy is not pinned.
    EXPECT_NE(copyFile(file.constData(), file.constData()), 0);
    EXPECT_EQ(testsupport::ReadFile(QFile::decodeName(file)), QByteArray("keep"));
}

TEST_F(FileRoutines, LargeCopyCrossesChunksAndIsPrivate) {
    // 45,000,000 bytes: two whole chunks of 20,000,000 and a partial one.
    const QByteArray bytes = RandomBytes(45000000);
    const QByteArray source = path(QStringLiteral("big.bin"));
    const QByteArray copy = path(QStringLiteral("big copy.bin"));
    // The source is written with the test helper rather than writeFile and then opened up to 0644,
    // so the 0600 check on the copy shows the copy does not inherit the source's mode.
    ASSERT_TRUE(testsupport::WriteFile(QFile::decodeName(source), bytes));
    ASSERT_EQ(chmod(source.constData(), 0644), 0);
    ASSERT_EQ(copyFile(source.constData(), copy.constData()), 0);
    EXPECT_EQ(Mode(copy), 0600u);
    // cmp exits with 0 only when both files are identical byte for byte.
    EXPECT_EQ(testsupport::RunTool(QStringLiteral("cmp"), {QFile::decodeName(source), QFile::decodeName(copy)})
                  .exitCode,
              0);

    // Copying an empty file over a large one leaves an empty file.
    const QByteArray empty = path(QStringLiteral("empty"));
    ASSERT_TRUE(testsupport::WriteFile(QFile::decodeName(empty), QByteArray()));
    // Copying onto an existing, larger destination must truncate it rather than overwrite only its
    // start.
    ASSERT_EQ(copyFile(empty.constData(), copy.constData()), 0);
    EXPECT_EQ(QFileInfo(QFile::decodeName(copy)).size(), 0);

    // The size is preset to 7 so the failure case below can show that GetFileSizeAtURL leaves it
    // untouched on error.
    uint64_t size = 7;
    EXPECT_EQ(GetFileSizeAtURL(QUrl::fromLocalFile(QFile::decodeName(source)), &size), 0);
    EXPECT_EQ(size, 45000000u);
    size = 7;
    EXPECT_EQ(GetFileSizeAtURL(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing"))), &size), ENOENT);
    EXPECT_EQ(size, 7u);
}

TEST_F(FileRoutines, FolderSizeSkipsHiddenItemsAndLinks) {
    EXPECT_EQ(GetFolderSize(QUrl::fromLocalFile(dir.path())), 0u);
    ASSERT_TRUE(testsupport::WriteFile(dir.filePath(QStringLiteral(".hidden")), QByteArray(100, 'h')));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral(".cache/deep")));
    ASSERT_TRUE(testsupport::WriteFile(dir.filePath(QStringLiteral(".cache/deep/file")), QByteArray(50, 'c')));
    // The hidden file (100 bytes) and the file inside the hidden folder (50 bytes) both stay
    // uncounted.
    EXPECT_EQ(GetFolderSize(QUrl::fromLocalFile(dir.path())), 0u);

    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("a/b")));
    ASSERT_TRUE(testsupport::WriteFile(dir.filePath(QStringLiteral("top.txt")), QByteArray(10, 't')));
    ASSERT_TRUE(testsupport::WriteFile(dir.filePath(QStringLiteral("a/b/inner.txt")), QByteArray(1000, 'i')));
    QTemporaryDir outside;
    ASSERT_TRUE(testsupport::WriteFile(outside.filePath(QStringLiteral("elsewhere")), QByteArray(5000, 'e')));
    ASSERT_TRUE(QFile::link(outside.path(), dir.filePath(QStringLiteral("linked folder"))));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("elsewhere")), dir.filePath(QStringLiteral("linked file"))));
    // 1010 = 10 bytes of top.txt + 1000 of a/b/inner.txt. The 5000 bytes reached through the
    // folder link and the file link are not counted.
    EXPECT_EQ(GetFolderSize(QUrl::fromLocalFile(dir.path())), 1010u);
}
