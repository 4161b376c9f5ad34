// Vertex input, shaders, constant registers and drawing.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "device/device.h"

namespace platform {
namespace {

// Uniform-buffer binding points given to the vertex and to the pixel constant block of each linked
// program.
constexpr GLuint kVertexConstantBinding = 0;
constexpr GLuint kPixelConstantBinding = 1;

// The GL mode of a primitive type and the number of vertices that count primitives take.
bool primitiveVertices(D3DPRIMITIVETYPE type, UINT count, GLenum* mode, uint64_t* vertices) {
    // Widening to 64 bits keeps 3 * count from overflowing for any UINT; for example 5 triangles
    // need 15 vertices as a list but 7 as a strip or fan.
    uint64_t n = count;
    switch (type) {
        case D3DPT_POINTLIST:
            *mode = GL_POINTS;
            *vertices = n;
            return true;
        case D3DPT_LINELIST:
            *mode = GL_LINES;
            *vertices = 2 * n;
            return true;
        case D3DPT_LINESTRIP:
            *mode = GL_LINE_STRIP;
            *vertices = n + 1;
            return true;
        case D3DPT_TRIANGLELIST:
            *mode = GL_TRIANGLES;
            *vertices = 3 * n;
            return true;
        case D3DPT_TRIANGLESTRIP:
            *mode = GL_TRIANGLE_STRIP;
            *vertices = n + 2;
            return true;
        case D3DPT_TRIANGLEFAN:
            *mode = GL_TRIANGLE_FAN;
            *vertices = n + 2;
            return true;
        default:
            // An unknown type leaves *mode and *vertices untouched; callers turn false into
            // D3DERR_INVALIDCALL.
            return false;
    }
}

void printProgramLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    // At least one character, so an empty log still gives fprintf a terminated string.
    std::vector<GLchar> log(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetProgramInfoLog(program, static_cast<GLsizei>(log.size()), nullptr, log.data());
    std::fprintf(stderr, "shader pair does not link:\n%s\n", log.data());
}

void bindSamplers(GLuint program, const ShaderDescription& shader) {
    for (const ShaderSampler& sampler : shader.samplers) {
        // A location of -1 means the program has no such active uniform, and that sampler is
        // skipped; glUniform1i acts on the current program, so the caller makes this one current
        // first.
        GLint location = glGetUniformLocation(program, sampler.name.c_str());
        if (location >= 0) glUniform1i(location, static_cast<GLint>(sampler.samplerStage));
    }
}

void bindConstantBlock(GLuint program, const ShaderDescription& shader, GLuint binding) {
    // Shaders without a constant block have nothing to bind.
    if (shader.constantBlock.empty()) return;
    GLuint block = glGetUniformBlockIndex(program, shader.constantBlock.c_str());
    if (block != GL_INVALID_INDEX) glUniformBlockBinding(program, block, binding);
}

}  // namespace

// ---- vertex input -------------------------------------------------------------------------

HRESULT Device::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData,
                                UINT offsetInBytes, UINT stride) {
    if (streamNumber != 0) return D3DERR_INVALIDCALL;  // a flexible vertex format reads stream 0
    VertexBuffer* ours = nullptr;
    if (streamData != nullptr) {
        // The cast refuses vertex buffers that this layer did not make; a null buffer unsets
        // stream 0.
        ours = dynamic_cast<VertexBuffer*>(streamData);
        if (ours == nullptr) return D3DERR_INVALIDCALL;
    }
    // Only a change of buffer marks the input dirty; offset and stride changes are caught in draw
    // by comparing with inputOffset_ and inputStride_.
    if (ours != streamBuffer_) {
        replaceReference(streamBuffer_, ours);
        inputDirty_ = true;
    }
    streamOffset_ = offsetInBytes;
    streamStride_ = stride;
    return D3D_OK;
}

HRESULT Device::SetFVF(DWORD fvf) {
    // Nothing changes when the same FVF is set again, whether it is a valid layout or 0.
    if (fvf == fvf_ && (layoutValid_ || fvf == 0)) return D3D_OK;
    VertexLayout layout;
    // If decoding fails, the previous FVF and layout stay in force.
    if (fvf != 0 && !decodeFvf(fvf, &layout)) return D3DERR_INVALIDCALL;
    fvf_ = fvf;
    layout_ = layout;
    // FVF 0 leaves no layout, so draws fail until a nonzero FVF is set.
    layoutValid_ = fvf != 0;
    inputDirty_ = true;
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* fvf) {
    if (fvf == nullptr) return D3DERR_INVALIDCALL;
    *fvf = fvf_;
    return D3D_OK;
}

// ---- shaders --------------------------------------------------------------------------------

HRESULT Device::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) {
    if (shader == nullptr) return D3DERR_INVALIDCALL;
    *shader = nullptr;
    ShaderDescription description;
    GlObject compiled;
    HRESULT result =
        compileShader(context_, function, ShaderStage::Vertex, &description, &compiled);
    // On failure *shader is still the null set above.
    if (FAILED(result)) return result;
    *shader = new VertexShader(context_, std::move(description), std::move(compiled));
    return D3D_OK;
}

HRESULT Device::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) {
    if (shader == nullptr) return D3DERR_INVALIDCALL;
    *shader = nullptr;
    ShaderDescription description;
    GlObject compiled;
    HRESULT result = compileShader(context_, function, ShaderStage::Pixel, &description, &compiled);
    if (FAILED(result)) return result;
    *shader = new PixelShader(context_, std::move(description), std::move(compiled));
    return D3D_OK;
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* shader) {
    VertexShader* ours = nullptr;
    // Null unbinds the stage; a non-null shader from another implementation is refused.
    if (shader != nullptr && (ours = dynamic_cast<VertexShader*>(shader)) == nullptr)
        return D3DERR_INVALIDCALL;
    if (ours != vertexShader_) {
        replaceReference(vertexShader_, ours);
        // The next currentProgram looks the new pair up or links it.
        programDirty_ = true;
    }
    return D3D_OK;
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* shader) {
    PixelShader* ours = nullptr;
    if (shader != nullptr && (ours = dynamic_cast<PixelShader*>(shader)) == nullptr)
        return D3DERR_INVALIDCALL;
    if (ours != pixelShader_) {
        replaceReference(pixelShader_, ours);
        programDirty_ = true;
    }
    return D3D_OK;
}

HRESULT Device::GetVertexShader(IDirect3DVertexShader9** shader) {
    if (shader == nullptr) return D3DERR_INVALIDCALL;
    *shader = vertexShader_;
    // The caller gets its own reference and must release it, as COM getters require.
    if (*shader != nullptr) (*shader)->AddRef();
    return D3D_OK;
}

HRESULT Device::GetPixelShader(IDirect3DPixelShader9** shader) {
    if (shader == nullptr) return D3DERR_INVALIDCALL;
    *shader = pixelShader_;
    if (*shader != nullptr) (*shader)->AddRef();
    return D3D_OK;
}

HRESULT Device::setConstants(ConstantFile& file, UINT start, const float* data, UINT count) {
    // The second test subtracts instead of adding, so start + count cannot wrap; for example start
    // = kConstantRegisterCount - 2 with count 3 fails, and start = kConstantRegisterCount with
    // count 0 passes.
    if (start > kConstantRegisterCount || count > kConstantRegisterCount - start)
        return D3DERR_INVALIDCALL;
    if (count == 0) return D3D_OK;
    // Checked after the zero-count return, so null data with count 0 succeeds.
    if (data == nullptr) return D3DERR_INVALIDCALL;
    // Each register holds four floats.
    std::memcpy(file.registers[start], data, static_cast<size_t>(count) * 4 * sizeof(float));
    // Equal begin and end mean nothing is pending, and the first write sets the range.
    if (file.dirtyEnd == file.dirtyBegin) {
        file.dirtyBegin = start;
        file.dirtyEnd = start + count;
    } else {
        // Later writes widen one span: [10,14) followed by a write of 1 at 2 becomes [2,14),
        // re-uploading the untouched registers in between as well.
        file.dirtyBegin = std::min(file.dirtyBegin, start);
        file.dirtyEnd = std::max(file.dirtyEnd, start + count);
    }
    return D3D_OK;
}

HRESULT Device::SetVertexShaderConstantF(UINT startRegister, const float* data,
                                         UINT vector4fCount) {
    return setConstants(constants_[0], startRegister, data, vector4fCount);
}

HRESULT Device::SetPixelShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) {
    return setConstants(constants_[1], startRegister, data, vector4fCount);
}

void Device::uploadConstants(ConstantFile& file, const GlObject& buffer) {
    // No register has changed since the last upload.
    if (file.dirtyEnd == file.dirtyBegin) return;
    constexpr GLintptr kRegisterBytes = 4 * sizeof(float);
    glBindBuffer(GL_UNIFORM_BUFFER, buffer.id());
    // Register indices become byte offsets: a dirty range [3,5) uploads 32 bytes starting at byte
    // 48.
    glBufferSubData(GL_UNIFORM_BUFFER, file.dirtyBegin * kRegisterBytes,
                    (file.dirtyEnd - file.dirtyBegin) * kRegisterBytes,
                    file.registers[file.dirtyBegin]);
    // Resetting to the empty range means only new writes are uploaded by the next draw.
    file.dirtyBegin = file.dirtyEnd = 0;
}

// ---- programs -----------------------------------------------------------------------------

Device::Program* Device::linkProgram() {
    // Programs are keyed by the shaders' serials, which forgetShader uses to drop them.
    auto entry = std::make_unique<Program>();
    entry->vertexSerial = vertexShader_->serial();
    entry->pixelSerial = pixelShader_->serial();
    entry->program = GlObject::create(GlKind::Program);
    GLuint program = entry->program.id();
    glAttachShader(program, vertexShader_->glShader());
    glAttachShader(program, pixelShader_->glShader());
    // vertex inputs find their stream elements by semantic
    for (const ShaderInput& input : vertexShader_->description().inputs) {
        // Attribute locations must be bound before glLinkProgram to take effect; an input whose
        // semantic maps to no location is left to the linker.
        uint32_t location = elementLocation(input.usage, input.usageIndex);
        if (location < kAttributeLocationCount)
            glBindAttribLocation(program, location, input.name.c_str());
    }
    glLinkProgram(program);
    // Detaching after the link does not affect the linked program, and the shader objects stay
    // with their shader wrappers.
    glDetachShader(program, vertexShader_->glShader());
    glDetachShader(program, pixelShader_->glShader());
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        // A failed pair is still cached with linked false, so it is not relinked on every draw;
        // draw then refuses it.
        printProgramLog(program);
    } else {
        entry->linked = true;
        bindConstantBlock(program, vertexShader_->description(), kVertexConstantBinding);
        bindConstantBlock(program, pixelShader_->description(), kPixelConstantBinding);
        // glUniform1i sets uniforms of the current program, so glUseProgram must come before
        // bindSamplers; block bindings need no current program.
        glUseProgram(program);
        bindSamplers(program, vertexShader_->description());
        bindSamplers(program, pixelShader_->description());
    }
    programs_.push_back(std::move(entry));
    // The pointer stays valid while the entry is in programs_, because the unique_ptr keeps the
    // Program in place when the vector grows.
    return programs_.back().get();
}

const Device::Program* Device::currentProgram() {
    // While the shader pair is unchanged, the cached answer is reused without searching.
    if (!programDirty_) return program_;
    programDirty_ = false;
    // Cleared first, so a missing shader yields null, and later calls return null until the
    // shaders change again.
    program_ = nullptr;
    if (vertexShader_ == nullptr || pixelShader_ == nullptr) return nullptr;
    for (const auto& entry : programs_) {
        if (entry->vertexSerial == vertexShader_->serial() &&
            entry->pixelSerial == pixelShader_->serial()) {
            program_ = entry.get();
            break;
        }
    }
    if (program_ == nullptr) program_ = linkProgram();
    // The program is made current only here, when the pair is resolved again.
    if (program_->linked) glUseProgram(program_->program.id());
    return program_;
}

void Device::forgetShader(uint64_t serial) {
    auto uses = [serial](const std::unique_ptr<Program>& entry) {
        return entry->vertexSerial == serial || entry->pixelSerial == serial;
    };
    // program_ points into programs_, so it is cleared before the erase to avoid dangling, and the
    // next draw resolves the pair again.
    if (program_ != nullptr &&
        (program_->vertexSerial == serial || program_->pixelSerial == serial)) {
        program_ = nullptr;
        programDirty_ = true;
    }
    // Erasing destroys each Program that uses the shader together with its GL program.
    programs_.erase(std::remove_if(programs_.begin(), programs_.end(), uses), programs_.end());
}

// ---- drawing ------------------------------------------------------------------------------

HRESULT Device::draw(D3DPRIMITIVETYPE type, UINT primitiveCount, GLuint buffer, size_t bufferSize,
                     size_t offset, UINT stride, UINT firstVertex) {
    GLenum mode = 0;
    uint64_t vertices = 0;
    // The type is checked before the zero-count shortcut, so an unknown type fails even for zero
    // primitives.
    if (!primitiveVertices(type, primitiveCount, &mode, &vertices)) return D3DERR_INVALIDCALL;
    // Zero primitives draw nothing and succeed without needing shaders or a layout.
    if (primitiveCount == 0) return D3D_OK;
    // there is no fixed-function pipeline: both shaders must be set
    if (vertexShader_ == nullptr || pixelShader_ == nullptr || !layoutValid_)
        return D3DERR_INVALIDCALL;
    // A stride smaller than the layout's own vertex size would make successive vertices overlap.
    if (stride < layout_.stride) return D3DERR_INVALIDCALL;
    // every vertex read must lie inside the buffer
    uint64_t end = static_cast<uint64_t>(firstVertex) + vertices;
    // glDrawArrays takes a GLint first vertex and a GLsizei count, so the end must fit in GLint.
    if (end > static_cast<uint64_t>(std::numeric_limits<GLint>::max())) return D3DERR_INVALIDCALL;
    // Position of the byte after the last vertex: 2 triangles from vertex 10 give end 16, and with
    // stride 32 and a 24-byte layout at offset 0 that is 15 * 32 + 24 = 504, so the buffer must
    // hold at least 504 bytes.
    uint64_t lastByte = offset + (end - 1) * stride + layout_.stride;
    if (lastByte > bufferSize) return D3DERR_INVALIDCALL;
    // Fails once the window of the context has gone.
    if (!context_->makeCurrent()) return D3DERR_DEVICELOST;
    const Program* program = currentProgram();
    // A pair that failed to link is reported as an invalid call.
    if (program == nullptr || !program->linked) return D3DERR_INVALIDCALL;

    // Constants written since the last draw reach the uniform buffers before the draw reads them.
    uploadConstants(constants_[0], constantBuffers_[0]);
    uploadConstants(constants_[1], constantBuffers_[1]);

    // attribute pointers, re-specified only when the stream or the layout changed
    if (inputDirty_ || buffer != inputBuffer_ || offset != inputOffset_ || stride != inputStride_) {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        // Records which locations got a pointer, so that the first element mapped to a location
        // wins and any later element with the same location is skipped.
        bool used[kAttributeLocationCount] = {};
        for (uint32_t i = 0; i < layout_.count; ++i) {
            const VertexElement& element = layout_.elements[i];
            uint32_t location = elementLocation(element.usage, element.usageIndex);
            if (location >= kAttributeLocationCount || used[location]) continue;
            used[location] = true;
            // With an array buffer bound, the pointer argument is a byte offset into that buffer:
            // the stream offset plus the element's offset within the vertex.
            glVertexAttribPointer(location, element.components, element.type, element.normalized,
                                  static_cast<GLsizei>(stride),
                                  reinterpret_cast<const void*>(offset + element.offset));
            glEnableVertexAttribArray(location);
        }
        // Locations the layout does not feed are disabled, so arrays left from an earlier layout
        // are not read.
        for (uint32_t location = 0; location < kAttributeLocationCount; ++location)
            if (!used[location]) glDisableVertexAttribArray(location);
        inputBuffer_ = buffer;
        inputOffset_ = offset;
        inputStride_ = stride;
        inputDirty_ = false;
    }
    glDrawArrays(mode, static_cast<GLint>(firstVertex), static_cast<GLsizei>(vertices));
    return D3D_OK;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex,
                              UINT primitiveCount) {
    // a locked buffer is mapped, and GL draws from no mapped buffer
    if (streamBuffer_ == nullptr || streamBuffer_->locked()) return D3DERR_INVALIDCALL;
    // Offset and stride come from SetStreamSource; startVertex becomes the first vertex that draw
    // bounds-checks.
    return draw(primitiveType, primitiveCount, streamBuffer_->glBuffer(), streamBuffer_->size(),
                streamOffset_, streamStride_, startVertex);
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount,
                                const void* vertexData, UINT vertexStride) {
    GLenum mode = 0;
    uint64_t vertices = 0;
    // A zero stride and an unknown type are refused before anything is copied.
    if (vertexData == nullptr || vertexStride == 0 ||
        !primitiveVertices(primitiveType, primitiveCount, &mode, &vertices))
        return D3DERR_INVALIDCALL;
    // For example 100 triangles with a 32-byte stride copy 300 * 32 = 9600 bytes.
    uint64_t bytes = vertices * vertexStride;
    if (bytes > static_cast<uint64_t>(std::numeric_limits<GLint>::max())) return D3DERR_INVALIDCALL;
    // The size is checked before the zero-count shortcut, so an oversized request fails even when
    // nothing would be drawn.
    if (primitiveCount == 0) return D3D_OK;
    if (vertexShader_ == nullptr || pixelShader_ == nullptr || !layoutValid_)
        return D3DERR_INVALIDCALL;
    if (!context_->makeCurrent()) return D3DERR_DEVICELOST;

    // the vertices go through one buffer of the device, orphaned for each draw
    glBindBuffer(GL_ARRAY_BUFFER, userBuffer_.id());
    // The buffer only grows, to at least 64 KiB: a 9600-byte first draw makes it 65536 bytes, and
    // later draws up to that size keep that size.
    if (bytes > userBufferSize_) userBufferSize_ = std::max<size_t>(bytes, 64 * 1024);
    // Passing null data gives the buffer new storage, so GL need not wait for earlier draws still
    // reading the old one.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(userBufferSize_), nullptr,
                 GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertexData);
    // The user data starts at offset 0 and bufferSize is just its length, so draw's bounds check
    // covers only the copied vertices.
    HRESULT result =
        draw(primitiveType, primitiveCount, userBuffer_.id(), bytes, 0, vertexStride, 0);

    // as in Direct3D, stream 0 is unset afterwards
    replaceReference(streamBuffer_, static_cast<VertexBuffer*>(nullptr));
    // The stream is unset whatever draw returned, so a later DrawPrimitive fails until
    // SetStreamSource is called again.
    streamOffset_ = streamStride_ = 0;
    return result;
}

// ---- test access ----------------------------------------------------------------------------

bool Device::readBackBuffer(std::vector<uint32_t>* argbRows, UINT* width, UINT* height) {
    if (argbRows == nullptr || !context_->makeCurrent()) return false;
    // Sized and zeroed from the device's width_ and height_ before the read.
    argbRows->assign(static_cast<size_t>(width_) * height_, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_.id());
    // Rows of 4-byte pixels are already 4-aligned, and a row length of 0 means the read width, so
    // rows come back tightly packed.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // BGRA with the reversed 8_8_8_8 type puts each pixel into one 32-bit word as 0xAARRGGBB.
    glReadPixels(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, argbRows->data());
    if (width != nullptr) *width = width_;
    if (height != nullptr) *height = height_;
    // The read counts as successful only if GL reports no error after it.
    return glGetError() == GL_NO_ERROR;
}

unsigned Device::drainGlErrors() {
    if (!context_->makeCurrent()) return 0;
    unsigned errors = 0;
    while (glGetError() != GL_NO_ERROR && errors < 1000) ++errors;
    return errors;
}

}  // namespace platform
