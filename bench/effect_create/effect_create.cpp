// What the viewer's effect costs at start-up: D3DXCreateEffectFromFileA on ryv.fx on the real
// device, then the first frame of "VuzozoDudizi11" (SetTechnique, Begin, Pass 0, a draw of a
// tangent-frame stream with a normal map, End) up to a glFinish. The reference is the same
// GLSL compiled, linked and drawn with plain OpenGL on an SDL window.
//
// Every figure is the first of its kind in a fresh process, as in the viewer, so each sample
// is a process of its own (this program run again); the two kinds take turns. Two series:
// Mesa's shader cache off (a first start, or a changed effect) and on, in a cache of the
// bench's own that an unrecorded run has filled (every later start).
//
//   bench_effect_create [samples per kind]   (run under an X server, e.g. xvfb-run)
#include <SDL.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "d3dx9_effect.h"
#include "device/shader_blob.h"
#include "effect/compile_sandbox.h"
#include "effect/effect_translation.h"
#include "effect/hlsl_compiler.h"
#include "median.h"
#include "plain_gl.h"
#include "sphere_scene.h"
#include "support/real_device.h"

namespace {

constexpr int kSize = 800;
constexpr float kRadius = 4;
constexpr int kGrid = 64;  // 2 * 64 * 64 = 8,192 triangles
constexpr const char* kTechnique = "VuzozoDudizi11";

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

using bench::kTangentFrameFvf;
using bench::median;
using bench::Vertex;

// The viewer's world-view-projection at angle 0, as the effect's matWVP.
D3DXMATRIX viewerMatWVP() {
    D3DXMATRIX wvp;
    bench::viewerWvpRegisters(wvp.m);
    return wvp;
}

std::vector<uint32_t> normalMapTexels(int size) {
    std::vector<uint32_t> texels(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            texels[static_cast<size_t>(y) * size + x] = 0xFF000000u |
                                                        (static_cast<uint32_t>(x) << 16) |
                                                        (static_cast<uint32_t>(y) << 8) | 0x80u;
    return texels;
}

std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---- one sample, in a process of its own --------------------------------------------------

// The effect through the device: prints the creation and first-frame times.
int sampleEffect(const char* effectFile) {
    const std::vector<Vertex> vertices = bench::makeSphere(kRadius, kGrid);
    const std::vector<uint32_t> texels = normalMapTexels(256);
    test_support::RealDevice real;
    if (!real.openWindow({0, 0, kSize, true, "effect"}) ||
        FAILED(real.createDevice(test_support::presentParameters(kSize))))
        return 1;
    IDirect3DDevice9* device = real.device();
    IDirect3DVertexBuffer9* buffer = nullptr;
    IDirect3DTexture9* texture = nullptr;
    UINT bytes = static_cast<UINT>(vertices.size() * sizeof(Vertex));
    void* data = nullptr;
    D3DLOCKED_RECT locked{};
    if (FAILED(device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, kTangentFrameFvf,
                                          D3DPOOL_MANAGED, &buffer, nullptr)) ||
        FAILED(buffer->Lock(0, 0, &data, 0)) ||
        FAILED(device->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                     nullptr)) ||
        FAILED(texture->LockRect(0, &locked, nullptr, 0)))
        return 1;
    std::memcpy(data, vertices.data(), bytes);
    buffer->Unlock();
    for (int row = 0; row < 256; ++row)
        std::memcpy(static_cast<char*>(locked.pBits) + row * locked.Pitch, &texels[row * 256],
                    256 * 4);
    texture->UnlockRect(0);
    // the back buffer exists before the clock starts, as after the viewer's first clear
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00808080, 1.0f, 0);
    device->Present(nullptr, nullptr, nullptr, nullptr);
    glFinish();

    Clock::time_point start = Clock::now();
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    HRESULT hr = D3DXCreateEffectFromFileA(device, effectFile, nullptr, nullptr, 0, nullptr,
                                           &effect, &errors);
    double create = millisecondsSince(start);
    if (errors) errors->Release();
    if (FAILED(hr)) return 1;

    start = Clock::now();
    D3DXMATRIX wvp = viewerMatWVP();
    D3DXVECTOR4 light(0, 0, 12, 1), camera(10, 5, 10, 1);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00808080, 1.0f, 0);
    device->BeginScene();
    effect->SetVector("lightPosition", &light);
    effect->SetVector("cameraPosition", &camera);
    effect->SetTechnique(kTechnique);
    effect->SetMatrix("matWVP", &wvp);
    effect->SetTexture("normalTexture", texture);
    effect->SetMatrix("matWV", &wvp);
    UINT passes = 0;
    effect->Begin(&passes, 0);
    for (UINT i = 0; i < passes; ++i) {
        effect->Pass(i);
        device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
        device->SetFVF(kTangentFrameFvf);
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(vertices.size() / 3));
    }
    effect->End();
    device->EndScene();
    glFinish();
    double first = millisecondsSince(start);
    std::printf("%.3f %.3f\n", create, first);

    effect->Release();
    texture->Release();
    buffer->Release();
    real.close();
    return 0;
}

// The same GLSL straight through OpenGL: prints the compile-and-link and first-frame times.
int sampleReference(const char* effectFile) {
    // the effect's GLSL for the technique, translated before the clock starts
    platform::TranslatedEffect translation =
        platform::translateEffect(readFile(effectFile), "ryv.fx", nullptr);
    platform::EffectDeclaration declaration;
    std::string messages;
    if (!translation.compiled ||
        !platform::parseEffect(translation.text, "ryv.fx", &declaration, &messages))
        return 1;
    std::vector<platform::ShaderRequest> requests = platform::shaderRequests(declaration);
    const platform::PassDeclaration* pass = nullptr;
    for (const platform::TechniqueDeclaration& technique : declaration.techniques)
        if (technique.name == kTechnique) pass = &technique.passes.at(0);
    if (pass == nullptr) return 1;
    const platform::ShaderDescription& vs =
        translation
            .shaders[platform::findRequest(requests, platform::ShaderStage::Vertex,
                                           pass->vertexShader.entry)]
            .description;
    const platform::ShaderDescription& ps =
        translation
            .shaders[platform::findRequest(requests, platform::ShaderStage::Pixel,
                                           pass->pixelShader.entry)]
            .description;

    // a window and context like the device's, the stream and the texture
    const std::vector<Vertex> vertices = bench::makeSphere(kRadius, kGrid);
    const std::vector<uint32_t> texels = normalMapTexels(256);
    // the attributes count only once the video subsystem is up
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_Window* window =
        SDL_CreateWindow("plain GL", 0, 0, kSize, kSize, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr) return 1;
    SDL_GL_SetSwapInterval(0);
    GLuint vao = 0, vbo = 0, ubo[2] = {}, texture = 0;
    bench::uploadStream(vertices, &vao, &vbo);
    glGenBuffers(2, ubo);
    const platform::ShaderDescription* stages[2] = {&vs, &ps};
    for (int i = 0; i < 2; ++i) {
        std::vector<float> zeros(std::max<uint32_t>(1, stages[i]->constantRegisters) * 4, 0.0f);
        glBindBuffer(GL_UNIFORM_BUFFER, ubo[i]);
        glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(zeros.size() * sizeof(float)),
                     zeros.data(), GL_DYNAMIC_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, static_cast<GLuint>(i), ubo[i]);
    }
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glEnable(GL_DEPTH_TEST);
    glViewport(0, 0, kSize, kSize);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    glFinish();

    // compile and link
    Clock::time_point start = Clock::now();
    GLuint vertexShader = bench::compileShader(GL_VERTEX_SHADER, vs.glsl);
    GLuint pixelShader = bench::compileShader(GL_FRAGMENT_SHADER, ps.glsl);
    GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, pixelShader);
    for (const platform::ShaderInput& input : vs.inputs)
        glBindAttribLocation(program, platform::attributeLocation(input.usage, input.usageIndex),
                             input.name.c_str());
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    double build = millisecondsSince(start);
    if (linked != GL_TRUE) return 1;

    // the first frame
    start = Clock::now();
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(program);
    for (int i = 0; i < 2; ++i)
        if (!stages[i]->constantBlock.empty())
            glUniformBlockBinding(program,
                                  glGetUniformBlockIndex(program, stages[i]->constantBlock.c_str()),
                                  static_cast<GLuint>(i));
    for (const platform::ShaderSampler& sampler : ps.samplers)
        glUniform1i(glGetUniformLocation(program, sampler.name.c_str()),
                    static_cast<GLint>(sampler.samplerStage));
    D3DXMATRIX wvp = viewerMatWVP();
    glBindBuffer(GL_UNIFORM_BUFFER, ubo[0]);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof wvp, &wvp);
    for (const platform::ShaderInput& input : vs.inputs) {
        GLuint location = platform::attributeLocation(input.usage, input.usageIndex);
        size_t offset = input.usage == D3DDECLUSAGE_POSITION ? 0
                        : input.usage == D3DDECLUSAGE_NORMAL ? 12
                                                             : 24 + 12 * input.usageIndex;
        glVertexAttribPointer(location, offset == 48 ? 2 : 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<const void*>(offset));
        glEnableVertexAttribArray(location);
    }
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
    glFinish();
    double first = millisecondsSince(start);
    std::printf("%.3f %.3f\n", build, first);

    glDeleteProgram(program);
    glDeleteShader(vertexShader);
    glDeleteShader(pixelShader);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

// Where creation spends its time, each piece the first of its kind in the process: what is
// left of the compiler's start-up once the window and device exist, a child process that does
// nothing, the translation in this process.
int sampleParts(const char* effectFile) {
    test_support::RealDevice real;
    if (!real.openWindow({0, 0, kSize, true, "parts"}) ||
        FAILED(real.createDevice(test_support::presentParameters(kSize))))
        return 1;
    std::string source = readFile(effectFile);
    Clock::time_point start = Clock::now();
    platform::initializeHlslCompiler();
    double initialize = millisecondsSince(start);
    start = Clock::now();
    std::string bytes;
    platform::runIsolated([] { return std::string(); }, platform::IsolationLimits{}, &bytes);
    double child = millisecondsSince(start);
    start = Clock::now();
    platform::TranslatedEffect translation = platform::translateEffect(source, "ryv.fx", nullptr);
    double translate = millisecondsSince(start);
    std::printf("%.3f %.3f %.3f\n", initialize, child, translate);
    real.close();
    return translation.compiled ? 0 : 1;
}

// ---- the series -------------------------------------------------------------------------

// Runs this program as one sample of `kind`; the figures it printed, or none.
std::vector<double> runSample(const std::string& self, const char* kind) {
    std::string command = "'" + self + "' --sample " + kind;
    FILE* pipe = popen(command.c_str(), "r");
    std::vector<double> figures;
    if (pipe == nullptr) return figures;
    double value = 0;
    while (std::fscanf(pipe, "%lf", &value) == 1) figures.push_back(value);
    if (pclose(pipe) != 0) figures.clear();
    return figures;
}

struct Series {
    std::vector<double> figures[3];
    bool add(const std::vector<double>& sample, size_t count) {
        if (sample.size() != count) return false;
        for (size_t i = 0; i < count; ++i) figures[i].push_back(sample[i]);
        return true;
    }
    double at(size_t i) const { return median(figures[i]); }
};

bool runSeries(const std::string& self, int samples, const char* title) {
    Series effect, reference, parts;
    for (int i = 0; i < samples; ++i) {
        if (!effect.add(runSample(self, "effect"), 2) ||
            !reference.add(runSample(self, "reference"), 2) ||
            !parts.add(runSample(self, "parts"), 3)) {
            std::fprintf(stderr, "bench_effect_create: a sample failed\n");
            return false;
        }
    }
    double effectTotal = effect.at(0) + effect.at(1);
    double referenceTotal = reference.at(0) + reference.at(1);
    std::printf("%s (medians of %d processes each)\n", title, samples);
    std::printf("  effect:    create %7.2f ms, first frame %7.2f ms, sum %7.2f ms\n", effect.at(0),
                effect.at(1), effectTotal);
    std::printf("  plain GL:  build  %7.2f ms, first frame %7.2f ms, sum %7.2f ms\n",
                reference.at(0), reference.at(1), referenceTotal);
    std::printf("  ratio effect / plain GL: %.2f\n", effectTotal / referenceTotal);
    std::printf(
        "  in creation: compiler start-up waited for %.2f ms, empty child %.2f ms, "
        "translation %.2f ms\n",
        parts.at(0), parts.at(1), parts.at(2));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* effectFile = BENCH_EFFECT_FILE;
    if (argc == 3 && std::strcmp(argv[1], "--sample") == 0) {
        std::string kind = argv[2];
        if (kind == "effect") return sampleEffect(effectFile);
        if (kind == "reference") return sampleReference(effectFile);
        if (kind == "parts") return sampleParts(effectFile);
        return 2;
    }
    int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return 1;
    self[length] = '\0';

    // a cache of the bench's own, so that no other program's entries count
    char cache[] = "/tmp/bench_effect_cache.XXXXXX";
    if (mkdtemp(cache) == nullptr) return 1;
    setenv("MESA_SHADER_CACHE_DIR", cache, 1);

    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    bool ok = runSeries(self, samples, "Mesa shader cache off");
    setenv("MESA_SHADER_CACHE_DISABLE", "false", 1);
    ok = ok && runSample(self, "effect").size() == 2 && runSample(self, "reference").size() == 2;
    ok = ok && runSeries(self, samples, "Mesa shader cache on, filled");
    std::string remove = std::string("rm -rf '") + cache + "'";
    if (std::system(remove.c_str()) != 0) ok = false;
    return ok ? 0 : 1;
}
