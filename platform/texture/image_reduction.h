// Box filters: the mip chain's halving, and an image larger than the device takes reduced as
// it is decoded: each side that is too large is halved, rounding down as mip levels are, until
// it fits; each texel of the result is the mean of the block of 2^shiftX x 2^shiftY texels of
// the image that it covers.
#pragma once

#include <cstdint>
#include <vector>

#include "texture/image_decoder.h"

namespace platform {

// Size of the next mip level: half in each direction, at least 1.
inline uint32_t halfSize(uint32_t size) {
    return size > 1 ? size / 2 : 1;
}

// The next mip level of a width x height level: each texel the average of the 2 x 2 block it
// covers (of the 2 x 1 or 1 x 2 block along an edge of size 1), rounded to nearest.
void halveTexels(const TexelRows& from, uint32_t width, uint32_t height, const TexelRows& to);

// The size of an image reduced to fit, and the block each of its texels is the mean of.
struct Reduction {
    uint32_t width = 0;  // of the result
    uint32_t height = 0;
    uint32_t shiftX = 0;  // log2 of the block's sides
    uint32_t shiftY = 0;

    bool reduces() const { return shiftX != 0 || shiftY != 0; }
};

// Most texels of the image in one texel of the result: 2^24, whose sums of 8-bit channels
// stay within 32 bits.
constexpr uint32_t kMaxReductionShift = 24;

// The reduction of a width x height image to at most maxWidth x maxHeight; false when nothing
// fits (a limit of 0), or only with blocks of more than 2^kMaxReductionShift texels.
bool reductionToFit(uint32_t width, uint32_t height, uint32_t maxWidth, uint32_t maxHeight,
                    Reduction* reduction);

// Sums the rows it is handed, each of `inWidth` texels, block by block, and writes each
// block's rounded mean into `out`, a level of outWidth x outHeight texels. The rows of one
// block must come one after another (top first or bottom first, as decoders hand them over);
// texels right of the last whole block, and rows below it, are dropped.
class ReducingRows final : public RowTarget {
public:
    ReducingRows(uint32_t inWidth, uint32_t shiftX, uint32_t shiftY, const TexelRows& out,
                 uint32_t outWidth, uint32_t outHeight);

    uint8_t* beginRow(uint32_t y) override;
    void endRow(uint32_t y) override;
    // Adds row y of the image, given where it lies.
    void addRow(uint32_t y, const uint8_t* texels);

private:
    uint32_t shiftX_, shiftY_;
    TexelRows out_;
    uint32_t outWidth_, outHeight_;
    std::vector<uint8_t> row_;  // the row being decoded
    // the sums of each texel of the block row being summed: two words of 16-bit lanes (B and
    // R, G and A) for blocks of up to 2^kMaxLaneShift texels, else four of B, G, R, A
    static constexpr uint32_t kMaxLaneShift = 8;
    std::vector<uint32_t> sums_;
    uint32_t block_ = ~0u;  // the block row being summed
    uint32_t rowsSummed_ = 0;
};

}  // namespace platform
