/*
 * Builds an Embree scene once from a mesh and answers single nearest-hit ray queries. The
 * constructor commits the scene before any intersect call, the destructor releases the scene and
 * then the device, and the deleted copies keep each handle released only once.
 */
#include "raycast.h"

#include <cstring>
#include <limits>

namespace datagen {

RayScene::RayScene(const Mesh& mesh)
    : device_(rtcNewDevice(nullptr)), scene_(rtcNewScene(device_)) {
    RTCGeometry geometry = rtcNewGeometry(device_, RTC_GEOMETRY_TYPE_TRIANGLE);
    // Positions are read as packed float triples with stride sizeof(Vec3), the layout that the
    // memcpy copies.
    void* vertices = rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                             sizeof(Vec3), mesh.positions.size());
    std::memcpy(vertices, mesh.positions.data(), mesh.positions.size() * sizeof(Vec3));
    void* indices = rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                            3 * sizeof(uint32_t), mesh.triangleCount());
    std::memcpy(indices, mesh.indices.data(), mesh.indices.size() * sizeof(uint32_t));
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene_, geometry);
    // The scene holds its own reference after attach, so dropping ours keeps the geometry alive.
    rtcReleaseGeometry(geometry);
    rtcSetSceneBuildQuality(scene_, RTC_BUILD_QUALITY_HIGH);
    rtcCommitScene(scene_);
}

RayScene::~RayScene() {
    rtcReleaseScene(scene_);
    rtcReleaseDevice(device_);
}

bool RayScene::intersect(Vec3 origin, Vec3 direction, float tNear, float tFar, Hit& hit) const {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit query{};
    query.ray.org_x = origin.x, query.ray.org_y = origin.y, query.ray.org_z = origin.z;
    query.ray.dir_x = direction.x, query.ray.dir_y = direction.y, query.ray.dir_z = direction.z;
    query.ray.tnear = tNear;
    query.ray.tfar = tFar;
    query.ray.mask = std::numeric_limits<unsigned>::max();
    query.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene_, &context, &query);
    if (query.hit.geomID == RTC_INVALID_GEOMETRY_ID) return false;
    // Embree shortens tfar to the hit, measured in lengths of `direction`; primID is the triangle
    // index because the scene has one geometry.
    hit = {query.ray.tfar, query.hit.primID, query.hit.u, query.hit.v};
    return true;
}

}  // namespace datagen
