#include <gtest/gtest.h>

#include "RasterImage.h"

TEST(RasterImage, SizeLimits) {
    EXPECT_TRUE(RasterImage::SizeIsAllowed(100, 100, 4));
    EXPECT_FALSE(RasterImage::SizeIsAllowed(0, 100, 4));
    EXPECT_FALSE(RasterImage::SizeIsAllowed(65535, 65535, 4));
}
