// ObjModel::FitToBox: centres the positions' bounding box on the origin and scales it so
// that its largest side is 10 units. All arithmetic is in 32-bit floats.
#include <cmath>

#include "model/obj_model.h"

void ObjModel::FitToBox() {
    if (!positions) return;

    // bounding box
    float minimum[3] = {1e37f, 1e37f, 1e37f};
    float maximum[3] = {-1e37f, -1e37f, -1e37f};
    for (uint32_t i = 0; i < numPositions; ++i) {
        const float p[3] = {positions[i].x, positions[i].y, positions[i].z};
        for (int a = 0; a < 3; ++a) {
            if (p[a] <= minimum[a]) minimum[a] = p[a];
            if (p[a] >= maximum[a]) maximum[a] = p[a];
        }
    }

    // offset to the centre, extents, the largest extent (the later axis on a tie)
    float offset[3], extent[3];
    for (int a = 0; a < 3; ++a) {
        offset[a] = -0.5f * (minimum[a] + maximum[a]);
        extent[a] = std::fabs(minimum[a] - maximum[a]);
    }
    float m = extent[1] > extent[2] ? extent[1] : extent[2];
    float largest = extent[0] > m ? extent[0] : m;

    // A box that is not finite (infinite coordinates, or a side beyond the float range)
    // leaves the positions where they are. A box without size, or one so small that 10 /
    // size overflows, admits no scale: the positions are only moved to the origin.
    bool finite = std::isfinite(largest) && std::isfinite(offset[0]) && std::isfinite(offset[1]) &&
                  std::isfinite(offset[2]);
    if (!finite) return;
    float scale = largest > 0.0f ? 10.0f / largest : 0.0f;
    bool scaled = scale > 0.0f && std::isfinite(scale);

    // move, then scale
    for (uint32_t i = 0; i < numPositions; ++i) {
        float* p[3] = {&positions[i].x, &positions[i].y, &positions[i].z};
        for (int a = 0; a < 3; ++a) *p[a] += offset[a];
        if (scaled)
            for (int a = 0; a < 3; ++a) *p[a] *= scale;
    }
}
