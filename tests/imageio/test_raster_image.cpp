#include <gtest/gtest.h>

#include "RasterImage.h"

TEST(RasterImage, SizeLimits) {
    EXPECT_TRUE(RasterImage::SizeIsAllowed(100, 100, 4));
    EXPECT_FALSE(RasterImage::SizeIsAllowed(0, 100, 4));
    EXPECT_FALSE(RasterImage::SizeIsAllowed(65535, 65535, 4));
}

TEST(RasterImage, CopyOfRowsDropsTheStridePaddingAndRefusesShortRows) {
    // Two rows of 3 RGB pixels (9 bytes) held 12 bytes apart, as a library with aligned rows hands them out.
    QByteArray rows(24, '\xEE');
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 9; ++i) rows[y * 12 + i] = char(y * 9 + i);
    const auto* data = reinterpret_cast<const uchar*>(rows.constData());
    const auto copy = RasterImage::CopyOfRows(data, 12, 3, 2, PixelModel::RGB, SampleType::UInt8, AlphaMode::None);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->bytesPerRow, 9);
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 9; ++i) EXPECT_EQ(copy->row(y)[i], y * 9 + i);
    // Rows shorter than the pixels they must hold, no rows, and a size beyond the limits are refused.
    EXPECT_FALSE(RasterImage::CopyOfRows(data, 8, 3, 2, PixelModel::RGB, SampleType::UInt8, AlphaMode::None));
    EXPECT_FALSE(RasterImage::CopyOfRows(data, 9, 3, 2, PixelModel::RGB, SampleType::UInt8, AlphaMode::Straight));
    EXPECT_FALSE(RasterImage::CopyOfRows(nullptr, 12, 3, 2, PixelModel::RGB, SampleType::UInt8, AlphaMode::None));
    EXPECT_FALSE(RasterImage::CopyOfRows(data, 12, 1 << 20, 1 << 20, PixelModel::RGB, SampleType::UInt8,
                                         AlphaMode::None));
}
