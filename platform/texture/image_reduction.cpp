// The mip chain's 2 x 2 box filter, and the box reduction of an image larger than the device
// takes.
#include "texture/image_reduction.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace platform {
namespace {

// The even and the odd bytes of a B, G, R, A texel, each in the 16-bit lanes of a word.
constexpr uint32_t kLanes = 0x00FF00FF;

inline uint32_t load(const uint8_t* texel) {
    uint32_t value;
    std::memcpy(&value, texel, 4);
    return value;
}

// The rounded average of four B, G, R, A texels, channel by channel: the even and the odd
// bytes summed in 16-bit lanes, where four bytes and the rounding cannot overflow.
inline uint32_t average4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    uint32_t even = (a & kLanes) + (b & kLanes) + (c & kLanes) + (d & kLanes) + 0x00020002;
    uint32_t odd = ((a >> 8) & kLanes) + ((b >> 8) & kLanes) + ((c >> 8) & kLanes) +
                   ((d >> 8) & kLanes) + 0x00020002;
    return ((even >> 2) & kLanes) | (((odd >> 2) & kLanes) << 8);
}

}  // namespace

void halveTexels(const TexelRows& from, uint32_t width, uint32_t height, const TexelRows& to) {
    // the block of texel (x, y) is (2x, 2y) .. (2x + 1, 2y + 1); a side of size 1 takes its
    // one texel twice
    const uint32_t halfWidth = halfSize(width), halfHeight = halfSize(height);
    const size_t right = width > 1 ? 4 : 0;
    for (uint32_t y = 0; y < halfHeight; ++y) {
        const uint8_t* row0 = from.row(height > 1 ? 2 * y : 0);
        const uint8_t* row1 = height > 1 ? row0 + from.pitch : row0;
        uint8_t* out = to.row(y);
        for (uint32_t x = 0; x < halfWidth; ++x, out += 4) {
            const size_t left = size_t(width > 1 ? 2 * x : 0) * 4;
            uint32_t texel = average4(load(row0 + left), load(row0 + left + right),
                                      load(row1 + left), load(row1 + left + right));
            std::memcpy(out, &texel, 4);
        }
    }
}

bool reductionToFit(uint32_t width, uint32_t height, uint32_t maxWidth, uint32_t maxHeight,
                    Reduction* reduction) {
    if (maxWidth == 0 || maxHeight == 0) return false;
    Reduction r{width, height, 0, 0};
    for (; r.width > maxWidth; ++r.shiftX) r.width /= 2;
    for (; r.height > maxHeight; ++r.shiftY) r.height /= 2;
    if (r.shiftX + r.shiftY > kMaxReductionShift) return false;
    *reduction = r;
    return true;
}

ReducingRows::ReducingRows(uint32_t inWidth, uint32_t shiftX, uint32_t shiftY, const TexelRows& out,
                           uint32_t outWidth, uint32_t outHeight)
    : shiftX_(shiftX),
      shiftY_(shiftY),
      out_(out),
      outWidth_(outWidth),
      outHeight_(outHeight),
      row_(size_t(inWidth) * 4),
      sums_(size_t(outWidth) * 4) {
    assert((uint64_t(outWidth) << shiftX) <= inWidth);
    assert(shiftX + shiftY <= kMaxReductionShift);
}

uint8_t* ReducingRows::beginRow(uint32_t) {
    return row_.data();
}

void ReducingRows::endRow(uint32_t y) {
    addRow(y, row_.data());
}

void ReducingRows::addRow(uint32_t y, const uint8_t* texels) {
    const uint32_t block = y >> shiftY_;
    if (block >= outHeight_) return;
    if (block != block_) {
        std::fill(sums_.begin(), sums_.end(), 0u);
        block_ = block;
        rowsSummed_ = 0;
    }

    // the row's texels, 2^shiftX at a time, into the sums of their block: B and R in the
    // 16-bit lanes of one word, G and A in those of another, where a block of up to 256
    // texels cannot overflow; wider blocks a channel to a word
    const uint32_t across = 1u << shiftX_;
    const uint32_t shift = shiftX_ + shiftY_;
    uint32_t* sum = sums_.data();
    if (shift <= kMaxLaneShift) {
        for (uint32_t x = 0; x < outWidth_; ++x, sum += 2) {
            uint32_t even = 0, odd = 0;
            for (uint32_t i = 0; i < across; ++i, texels += 4) {
                const uint32_t texel = load(texels);
                even += texel & kLanes, odd += (texel >> 8) & kLanes;
            }
            sum[0] += even, sum[1] += odd;
        }
    } else {
        for (uint32_t x = 0; x < outWidth_; ++x, sum += 4) {
            for (uint32_t i = 0; i < across; ++i, texels += 4) {
                sum[0] += texels[0], sum[1] += texels[1], sum[2] += texels[2], sum[3] += texels[3];
            }
        }
    }

    // a whole block row: the means, rounded to nearest
    if (++rowsSummed_ < (1u << shiftY_)) return;
    const uint32_t half = (1u << shift) >> 1;
    uint8_t* out = out_.row(block);
    if (shift <= kMaxLaneShift) {
        const uint32_t halves = half * 0x00010001u;
        for (uint32_t x = 0; x < outWidth_; ++x, out += 4) {
            const uint32_t even = ((sums_[2 * x] + halves) >> shift) & kLanes;
            const uint32_t odd = ((sums_[2 * x + 1] + halves) >> shift) & kLanes;
            const uint32_t texel = even | odd << 8;
            std::memcpy(out, &texel, 4);
        }
    } else {
        for (size_t i = 0, n = size_t(outWidth_) * 4; i < n; ++i) {
            out[i] = uint8_t((sums_[i] + half) >> shift);
        }
    }
    block_ = ~0u;
}

}  // namespace platform
