// Nearest-hit ray casts against a triangle mesh (Embree).
#pragma once

#include <embree3/rtcore.h>

#include "mesh.h"

namespace datagen {

struct Hit {
    float t;        // distance along the (unit) direction
    uint32_t face;  // triangle index
    float u, v;     // barycentric weights of corners 1 and 2
};

class RayScene {
public:
    explicit RayScene(const Mesh& mesh);
    ~RayScene();
    RayScene(const RayScene&) = delete;
    RayScene& operator=(const RayScene&) = delete;

    // Nearest hit with tNear <= t <= tFar; safe to call from several threads.
    bool intersect(Vec3 origin, Vec3 direction, float tNear, float tFar, Hit& hit) const;

private:
    RTCDevice device_;
    RTCScene scene_;
};

}  // namespace datagen
