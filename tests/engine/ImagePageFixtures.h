#pragma once
// Fixtures shared by the image page composer tests: JPEG data made on the fly, where an image lies on a
// rendered page, the export's usual Letter settings, `pdfimages -list` rows, and a scratch folder.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>

class ImagePageComposer;

namespace imagepagetest {

// JPEG data of width × height pixels at dpi, all one grey level (0 = black), with RGB or grey samples.
QByteArray MakeJPEG(uint32_t width, uint32_t height, double dpi, uint8_t level = 0, int components = 3);
// Where the dark pixels of an image lie (the image on white paper), in pixels from the top left.
QRect DarkArea(const QImage& image);
// A fixed Letter page, margins of 36 points and the export's usual image settings (JPEG, RGB, 100 %).
void LetterSettings(ImagePageComposer* composer);
// Rows of `pdfimages -list` after its two header lines, split into columns.
QList<QStringList> ListImages(const QString& pdf);

// A scratch folder for the test's files.
class ImagePageComposerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // Writes bytes to a file in the scratch folder and answers its path.
    QString Write(const QString& name, const QByteArray& bytes);
    QTemporaryDir m_dir;
};

}  // namespace imagepagetest
