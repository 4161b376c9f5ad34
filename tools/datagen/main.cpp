// datagen: makes the demo models (low-polygon OBJ with tangent frames, MTL, baked
// object-space normal map) from the full-resolution scans.
//
//   datagen <scan folder> <output folder> [--only NAME] [--comparison FILE.png]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "atlas.h"
#include "bake.h"
#include "image.h"
#include "mesh.h"
#include "model_writer.h"
#include "render.h"
#include "simplifier.h"

using namespace datagen;

namespace {

// One model to make: its output name, the scan file in the scan folder, and the triangle count
// that simplifyMesh is given as the target for the low-polygon mesh.
struct ModelSpec {
    const char* name;
    const char* scan;
    size_t triangles;
};

const ModelSpec kModels[] = {
    {"dragon", "dragon_vrip.ply.gz", 10000},
    {"bunny", "stanford-bunny.obj", 2500},
};

constexpr int kMapSize = 1024;
constexpr int kPadding = 3;             // texels of its own around each chart, all baked
constexpr int kBlock = 16;              // charts take whole, aligned blocks of 16 x 16 texels
constexpr float kChartAngle = 60.0f;    // largest angle of a triangle to its chart's normal
constexpr float kMinCornerCos = 0.05f;  // least cosine of a corner normal to its face (87 deg)
constexpr int kPanel = 300;             // comparison picture: pixels per panel
constexpr int kViewerSize = 800;        // the viewer's window, for the error figures

// Wall time since start, from the monotonic clock, so the per-step timings cannot run backwards.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes one model through reading, cleaning, decimation, atlas, bake and writing, and prints
// statistics and the elapsed time after each step. When a comparison image is given, it also fills
// row `row` of it. Returns false after a message on stderr when the scan cannot be read or a file
// cannot be written.
bool makeModel(const ModelSpec& spec, const std::string& scanDir, const std::string& outDir,
               Image* comparison, int row) {
    auto start = std::chrono::steady_clock::now();
    std::printf("%s:\n", spec.name);

    // the scan, cleaned, with smooth normals
    Mesh high;
    std::string error;
    if (!readScan(scanDir + "/" + spec.scan, high, error)) {
        std::fprintf(stderr, "datagen: %s\n", error.c_str());
        return false;
    }
    cleanMesh(high);
    std::vector<Vec3> highNormals = smoothNormals(high);
    std::printf("  scan: %zu positions, %zu triangles (%.1f s)\n", high.positions.size(),
                high.triangleCount(), secondsSince(start));

    // decimation
    Mesh low;
    SimplifyStats simplified = simplifyMesh(high, spec.triangles, kMinCornerCos, low);
    // The largest extent of the scan's bounds turns the decimation's relative error into a
    // distance for the ray reach below.
    float extent = boundsOf(high.positions).largestExtent();
    std::vector<Vec3> lowNormals = smoothNormals(low);
    std::printf(
        "  low polygon: %zu positions, %zu triangles (%zu turned over; %zu collapses refused "
        "for it, %zu knots cut out), error %.3g%% of extent (%.1f s)\n",
        low.positions.size(), low.triangleCount(), turnedOverTriangles(low, lowNormals).size(),
        simplified.refusedTurns, simplified.cutKnots, simplified.relativeError * 100,
        secondsSince(start));

    // atlas
    Atlas atlas = buildAtlas(low, kMapSize, kPadding, kBlock, kChartAngle);
    std::printf(
        "  atlas: %u charts (%zu split again, %zu merged), %.1f texels per unit, charts %.2f "
        "texels apart at least (%.1f s)\n",
        atlas.chartCount, atlas.rejectedCharts, atlas.mergedCharts, atlas.texelsPerUnit,
        smallestChartGap(atlas, 16), secondsSince(start));

    // bake; rays reach well beyond the decimation error
    BakeStats bake;
    // Example: a relative error of 0.005 with an extent of 10 gives 3 * 0.005 * 10 = 0.15, which
    // is above the floor of 0.1. At 0.001 the product is 0.03, so the floor of 1% of the extent,
    // 0.1, is used.
    float reach = std::fmax(3 * simplified.relativeError * extent, 0.01f * extent);
    BakeInput input{&high, &highNormals, &low, &lowNormals, &atlas, reach};
    Image map = bakeNormalMap(input, bake);
    std::printf(
        "  bake: %zu texels (%.1f%% of the map), %zu samples, %zu misses, mean distance "
        "%.3g, max %.3g (reach %.3g) (%.1f s)\n",
        bake.texels, 100.0 * bake.texels / (kMapSize * kMapSize), bake.samples, bake.misses,
        bake.meanDistance, bake.maxDistance, reach, secondsSince(start));
    // Level 0 is skipped because its blocks are single texels, and a single texel cannot hold two
    // charts.
    std::printf("  mip levels 1 to 5: blocks over a chart that mix two charts:");
    for (int level = 1; level < BakeStats::kLevels; ++level)
        std::printf(" %.1f%%", 100 * bake.mixedBlocks[level]);
    std::printf("\n");

    // files
    FrameStats frames;
    std::string bmpPath = outDir + "/" + spec.name + ".bmp";
    // The BMP is written only when writeModel succeeds, because || stops at the first failure.
    if (!writeModel(outDir, spec.name, low, lowNormals, atlas, frames) || !writeBmp(bmpPath, map)) {
        std::fprintf(stderr, "datagen: cannot write the files of %s in %s\n", spec.name,
                     outDir.c_str());
        return false;
    }
    std::printf("  wrote %s.obj/.mtl/.bmp: %zu corners, frames orthonormal to %.2g\n", spec.name,
                frames.corners, frames.worstOrthogonality);

    // comparison row at the viewer's starting angle; the error measured at the viewer's
    // size over four turns
    if (comparison) {
        CompareStats compare;
        Image panels =
            renderComparison(high, highNormals, low, lowNormals, atlas, map, kPanel, 0, compare);
        for (int y = 0; y < panels.height; ++y)
            std::memcpy(comparison->at(0, row * kPanel + y), panels.at(0, y), panels.width * 3);
        double mapped = 0, smooth = 0;
        // The error figures are averaged over four renders at the viewer's size, each weighted a
        // quarter. Only the errors from these calls are kept, not their images.
        for (float turn : {0.0f, 90.0f, 180.0f, 270.0f}) {
            renderComparison(high, highNormals, low, lowNormals, atlas, map, kViewerSize, turn,
                             compare);
            mapped += compare.meanErrorMapped / 4, smooth += compare.meanErrorSmooth / 4;
        }
        std::printf(
            "  seen from the viewer's camera (800 x 800, four turns): mean normal error "
            "%.2f degrees with the map, %.2f without\n",
            mapped, smooth);
    }
    std::printf("  done in %.1f s\n", secondsSince(start));
    return true;
}

}  // namespace

// Exit codes: 2 for missing arguments, 1 when a model or the comparison picture fails, and 0
// otherwise.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: datagen <scan folder> <output folder> [--only NAME] "
                     "[--comparison FILE.png]\n");
        return 2;
    }
    std::string scanDir = argv[1], outDir = argv[2], only, comparisonPath;
    // Options are read as name-value pairs. An unknown name is skipped together with its value,
    // and a final name with no value after it is ignored.
    for (int i = 3; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--only"))
            only = argv[i + 1];
        else if (!std::strcmp(argv[i], "--comparison"))
            comparisonPath = argv[i + 1];
    }

    std::error_code error;
    // A failure to create the folder is not reported here; it shows up later when the model's
    // files cannot be written.
    std::filesystem::create_directories(outDir, error);

    int rows = 0;
    // The comparison image gets one row per model that will be made: every model without --only,
    // otherwise only the one named.
    for (const ModelSpec& spec : kModels) rows += only.empty() || only == spec.name;
    Image comparison(kPanel * 3, kPanel * rows);
    int row = 0;
    for (const ModelSpec& spec : kModels) {
        if (!only.empty() && only != spec.name) continue;
        // The first model that fails ends the run, so later models and the comparison picture are
        // not written.
        if (!makeModel(spec, scanDir, outDir, comparisonPath.empty() ? nullptr : &comparison,
                       row++))
            return 1;
    }
    if (!comparisonPath.empty() && !writePng(comparisonPath, comparison)) {
        std::fprintf(stderr, "datagen: cannot write %s\n", comparisonPath.c_str());
        return 1;
    }
    return 0;
}
