/*
 * Reading a nonexistent path returns no document and sets a non-empty error.
 */
#include <QTemporaryDir>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "DocumentReaders.h"

TEST(DocumentFile, AMissingFileIsNotRead) {
    QString error;
    EXPECT_EQ(ReadDocumentFile(QStringLiteral("/nonexistent/file.txt"), &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
}
