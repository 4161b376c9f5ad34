// Frames per second drawing an 870k-triangle tangent-frame stream (56-byte vertices, FVF
// 0x50312) at 800 x 800, through the Direct3D device and through plain OpenGL with the same
// shader, in the same run, both presenting immediately. Prints both and their ratio.
//
//   bench_device_draw [frames per turn]   (run under an X server, e.g. xvfb-run)
#include <SDL.h>
#include <epoxy/gl.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "d3d9.h"
#include "device/shader_blob.h"
#include "median.h"
#include "plain_gl.h"
#include "sphere_scene.h"
#include "support/real_device.h"
#include "win32.h"
#include "window/window_internal.h"

namespace {

// Both paths draw into an 800 x 800 window and viewport, and the Direct3D present parameters are
// built from the same value.
constexpr int kSize = 800;
constexpr float kRadius = 5;
constexpr int kGrid = 660;  // 2 * 660 * 660 = 871,200 triangles
// These are the recorded rounds. The loop below adds one warm-up round numbered -1, so six rounds
// run in all.
constexpr int kRounds = 5;

using bench::kTangentFrameFvf;
using bench::Vertex;

// The shader both paths run: the view-projection in c0..c3, a light in c4, diffuse lighting.
const char* const kVertexGlsl = R"(#version 330 core
layout(std140) uniform VertexRegisters { mat4 matWVP; vec4 light; };
in vec3 inPosition;
in vec3 inNormal;
in vec3 inTangent;
in vec3 inBinormal;
in vec2 inUv;
out vec3 normal;
out vec3 toLight;
out vec2 uv;
void main() {
    gl_Position = vec4(inPosition, 1.0) * matWVP;
    normal = inNormal + 0.001 * (inTangent + inBinormal);
    toLight = light.xyz - inPosition;
    uv = inUv;
)";
const char* const kPixelGlsl = R"(#version 330 core
in vec3 normal;
in vec3 toLight;
in vec2 uv;
out vec4 fragColor;
void main() {
    float lit = max(dot(normalize(normal), normalize(toLight)), 0.0);
    fragColor = vec4(vec3(0.2 + 0.8 * lit) * vec3(uv, 1.0), 1.0);
}
)";

// kVertexGlsl deliberately leaves main open: this appends platform::kDirect3DClipToGl as the last
// statements of main and then closes the function, so both paths compile identical source.
std::string vertexSource() {
    return std::string(kVertexGlsl) + platform::kDirect3DClipToGl + "\n}\n";
}

// Registers: the viewer's view of the sphere, and the light.
void registers(float out[5][4]) {
    // viewerWvpRegisters fills rows 0..3, the mat4 that std140 lays out as four vec4s. Row 4 is
    // the light, so the whole block is 5 x 16 = 80 bytes.
    bench::viewerWvpRegisters(out);
    const float light[4] = {0, 0, -12, 1};
    std::memcpy(out[4], light, sizeof light);
}

using bench::median;
using Clock = std::chrono::steady_clock;

// ---- the device ---------------------------------------------------------------------------

struct DevicePath {
    test_support::RealDevice real;
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexBuffer9* buffer = nullptr;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    UINT triangles = 0;

    bool open(const std::vector<Vertex>& vertices) {
        if (!real.openWindow({0, 0, kSize, true, "device"})) return false;
        if (FAILED(real.createDevice(test_support::presentParameters(kSize)))) return false;
        device = real.device();
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);

        // the stream, as the model builds it: one managed buffer, locked once
        UINT bytes = static_cast<UINT>(vertices.size() * sizeof(Vertex));
        // Each triangle takes three separate vertices in a list, so the 871,200 triangles need
        // 2,613,600 vertices. At 56 bytes each that is 146,361,600 bytes, which still fits in a
        // UINT.
        triangles = static_cast<UINT>(vertices.size() / 3);
        if (FAILED(device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY | D3DUSAGE_DONOTCLIP,
                                              kTangentFrameFvf, D3DPOOL_MANAGED, &buffer, nullptr)))
            return false;
        void* data = nullptr;
        // Offset 0 with size 0 locks the entire buffer, so the single memcpy fills it in one pass.
        if (FAILED(buffer->Lock(0, 0, &data, 0))) return false;
        std::memcpy(data, vertices.data(), bytes);
        buffer->Unlock();

        platform::ShaderDescription vertex;
        vertex.glsl = vertexSource();
        vertex.constantBlock = "VertexRegisters";
        vertex.constantRegisters = 5;
        // Tangent and binormal travel as TEXCOORD 0 and 1, and uv as TEXCOORD 2, matching the
        // FVF's texture-coordinate sets in that order.
        vertex.inputs = {{"inPosition", D3DDECLUSAGE_POSITION, 0},
                         {"inNormal", D3DDECLUSAGE_NORMAL, 0},
                         {"inTangent", D3DDECLUSAGE_TEXCOORD, 0},
                         {"inBinormal", D3DDECLUSAGE_TEXCOORD, 1},
                         {"inUv", D3DDECLUSAGE_TEXCOORD, 2}};
        platform::ShaderDescription pixel;
        pixel.stage = platform::ShaderStage::Pixel;
        pixel.glsl = kPixelGlsl;
        std::vector<DWORD> vsBlob = platform::encodeShaderBlob(vertex);
        std::vector<DWORD> psBlob = platform::encodeShaderBlob(pixel);
        // Because of the short-circuit, a failed vertex shader means no pixel shader is ever
        // created. close() handles that by releasing only the non-null objects.
        return SUCCEEDED(device->CreateVertexShader(vsBlob.data(), &vs)) &&
               SUCCEEDED(device->CreatePixelShader(psBlob.data(), &ps));
    }

    void frame(const float regs[5][4]) {
        // 0x70 is 112, and 112/255 ≈ 0.44, the value PlainPath clears to, so both paths clear to
        // the same grey.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00707070, 1.0f, 0);
        device->BeginScene();
        device->SetVertexShader(vs);
        device->SetPixelShader(ps);
        // Five float4 registers starting at c0 are uploaded every frame, the same 80 bytes
        // PlainPath writes into its uniform buffer.
        device->SetVertexShaderConstantF(0, regs[0], 5);
        device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
        device->SetFVF(kTangentFrameFvf);
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangles);
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }

    // The buffer and shaders are released before real.close() tears down the device they were
    // created on.
    void close() {
        if (vs) vs->Release();
        if (ps) ps->Release();
        if (buffer) buffer->Release();
        real.close();
    }
};

// ---- plain OpenGL -----------------------------------------------------------------------

struct PlainPath {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint program = 0, vao = 0, vbo = 0, ubo = 0;
    GLsizei vertexCount = 0;

    bool open(const std::vector<Vertex>& vertices) {
        // the same kind of context as the device's: 3.3 core on an SDL window
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        // This requests a 16-bit depth buffer to go with GL_LEQUAL below, mirroring the device's
        // D3DCMP_LESSEQUAL.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
        window =
            SDL_CreateWindow("plain GL", 0, 0, kSize, kSize, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        if (window == nullptr) return false;
        context = SDL_GL_CreateContext(window);
        if (context == nullptr) return false;
        SDL_GL_MakeCurrent(window, context);
        // Swap interval 0 turns off vsync, so SDL_GL_SwapWindow presents immediately and the frame
        // rate is not capped by the display.
        SDL_GL_SetSwapInterval(0);

        GLuint vs = bench::compileShader(GL_VERTEX_SHADER, vertexSource());
        GLuint fs = bench::compileShader(GL_FRAGMENT_SHADER, kPixelGlsl);
        program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        const char* names[] = {"inPosition", "inNormal", "inTangent", "inBinormal", "inUv"};
        // Locations 2 and 3 are left unused. These five values are reused below for the attribute
        // pointers, so the two arrays have to stay in step.
        const GLuint locations[] = {0, 1, 4, 5, 6};
        // glBindAttribLocation only takes effect at link time, so it must run before
        // glLinkProgram.
        for (int i = 0; i < 5; ++i) glBindAttribLocation(program, locations[i], names[i]);
        glLinkProgram(program);
        // The shaders are only flagged for deletion here. They stay attached, and valid, until the
        // program itself is deleted in close().
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) return false;
        // Binding point 0 matches the glBindBufferBase call below, which connects the
        // VertexRegisters block to ubo.
        glUniformBlockBinding(program, glGetUniformBlockIndex(program, "VertexRegisters"), 0);

        // The glVertexAttribPointer calls below record whatever vertex array and GL_ARRAY_BUFFER
        // are bound at that moment, so they depend on uploadStream leaving vao and vbo bound.
        bench::uploadStream(vertices, &vao, &vbo);
        const GLint sizes[] = {3, 3, 3, 3, 2};
        // Four vec3s occupy bytes 0..47 and the vec2 uv starts at byte 48, giving the full 56-byte
        // Vertex stride.
        const size_t offsets[] = {0, 12, 24, 36, 48};
        for (int i = 0; i < 5; ++i) {
            glVertexAttribPointer(locations[i], sizes[i], GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                  reinterpret_cast<const void*>(offsets[i]));
            glEnableVertexAttribArray(locations[i]);
        }
        glGenBuffers(1, &ubo);
        glBindBuffer(GL_UNIFORM_BUFFER, ubo);
        // 80 bytes hold a std140 mat4 (64 bytes) plus a vec4 (16 bytes). The storage is left
        // uninitialised here because frame() fills it before every draw.
        glBufferData(GL_UNIFORM_BUFFER, 5 * 16, nullptr, GL_DYNAMIC_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo);
        vertexCount = static_cast<GLsizei>(vertices.size());
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glViewport(0, 0, kSize, kSize);
        // glGetError reports only one pending error flag, but any error anywhere in setup makes
        // this return false.
        return glGetError() == GL_NO_ERROR;
    }

    void frame(const float regs[5][4]) {
        glClearColor(0.44f, 0.44f, 0.44f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(program);
        glBindBuffer(GL_UNIFORM_BUFFER, ubo);
        // Rewriting the whole block each frame mirrors the device path's SetVertexShaderConstantF
        // call, so both paths do the same per-frame work.
        glBufferSubData(GL_UNIFORM_BUFFER, 0, 5 * 16, regs);
        glBindVertexArray(vao);
        glDrawArrays(GL_TRIANGLES, 0, vertexCount);
        SDL_GL_SwapWindow(window);
    }

    void close() {
        if (context != nullptr) {
            // The GL names belong to this context, which must therefore be current when they are
            // deleted.
            SDL_GL_MakeCurrent(window, context);
            glDeleteBuffers(1, &vbo);
            glDeleteBuffers(1, &ubo);
            glDeleteVertexArrays(1, &vao);
            glDeleteProgram(program);
            SDL_GL_DeleteContext(context);
        }
        if (window != nullptr) SDL_DestroyWindow(window);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Mesa's software renderer allocates and frees large blocks every frame; glibc's moving
    // mmap threshold would hand them back to the system in some phases and not others, putting
    // page faults into whichever path runs then. Fixed thresholds keep both paths alike.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    // A non-numeric argument makes atoi return 0, which is raised to 1; with no argument each turn
    // times 6 frames.
    int framesPerTurn = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
    std::vector<Vertex> vertices = bench::makeSphere(kRadius, kGrid);
    std::printf("model: %zu triangles, %zu bytes of 56-byte vertices\n", vertices.size() / 3,
                vertices.size() * sizeof(Vertex));

    DevicePath device;
    PlainPath plain;
    // If device.open fails, plain.open is never called. Both close() methods are written to cope
    // with partly or never opened state.
    if (!device.open(vertices) || !plain.open(vertices)) {
        std::fprintf(stderr, "bench_device_draw: cannot set up (%s)\n", SDL_GetError());
        device.close();
        plain.close();
        return 1;
    }
    float regs[5][4];
    registers(regs);

    // the two take turns in rounds, so that both see the same machine. Mesa's software renderer
    // draws slowly for a while after the other context first runs, and for a frame after each
    // switch: a round of warm-up goes unrecorded, and so does the first frame of each turn.
    std::vector<double> deviceTimes, plainTimes;
    // The untimed call before the loop absorbs the slow first frame after a context switch
    // described above.
    auto turn = [&](auto&& frame, std::vector<double>* times) {
        frame();
        for (int i = 0; i < framesPerTurn; ++i) {
            auto start = Clock::now();
            frame();
            if (times != nullptr)
                times->push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
    };
    // While these pointers are null, the warm-up round draws its frames without recording
    // anything.
    std::vector<double>* recordDevice = nullptr;
    std::vector<double>* recordPlain = nullptr;
    for (int round = -1; round < kRounds; ++round) {
        if (round == 0) {
            recordDevice = &deviceTimes;
            recordPlain = &plainTimes;
        }
        turn([&] { device.frame(regs); }, recordDevice);
        // The device's turn runs between plain turns, so the plain context is made current again
        // before every plain turn.
        SDL_GL_MakeCurrent(plain.window, plain.context);
        turn([&] { plain.frame(regs); }, recordPlain);
        // SDL_PumpEvents lets SDL process pending window events once per round.
        SDL_PumpEvents();
    }
    // By default each list holds 5 rounds x 6 frames = 30 times. Frames per second is the inverse
    // of the median time, for example 0.05 s giving 20 frames/s.
    double deviceFps = 1.0 / median(deviceTimes);
    double plainFps = 1.0 / median(plainTimes);
    std::printf("device:   %.2f frames/s (median of %zu frames)\n", deviceFps, deviceTimes.size());
    std::printf("plain GL: %.2f frames/s (median of %zu frames)\n", plainFps, plainTimes.size());
    // A ratio above 1 means the device path drew faster than plain OpenGL.
    std::printf("ratio device / plain GL: %.3f (target >= 0.95)\n", deviceFps / plainFps);

    // The paths are closed in the reverse of the order they were opened.
    plain.close();
    device.close();
    return 0;
}
