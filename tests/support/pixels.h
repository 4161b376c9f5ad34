// GoogleTest checks of pixels read back from the real device.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "d3d9.h"
#include "device/device_testing.h"

namespace test_support {

// Each of the four 8-bit channels within tolerance of the expected one.
inline ::testing::AssertionResult colorNear(uint32_t actual, uint32_t expected, int tolerance = 2) {
    for (int shift = 0; shift < 32; shift += 8) {
        int a = static_cast<int>((actual >> shift) & 0xFF);
        int e = static_cast<int>((expected >> shift) & 0xFF);
        if (a - e > tolerance || e - a > tolerance) {
            char text[64];
            std::snprintf(text, sizeof text, "0x%08X, expected 0x%08X", actual, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

// The size x size back buffer's RGB (alpha dropped), first row the top one.
inline std::vector<uint32_t> rgbPicture(IDirect3DDevice9* device, UINT size = 800) {
    std::vector<uint32_t> argb;
    UINT width = 0, height = 0;
    EXPECT_TRUE(platform::readBackBuffer(device, &argb, &width, &height));
    EXPECT_EQ(width, size);
    EXPECT_EQ(height, size);
    for (uint32_t& p : argb) p &= 0xFFFFFF;
    return argb;
}

}  // namespace test_support
