// The references of the start-up bench: the least a program needs for its first frame in an
// 800 x 800 window, SDL2 with an OpenGL 3.3 core context, cleared to grey and swapped; then
// frames like that until the window is closed. With the argument "triangle" each frame also
// draws one shaded triangle into a framebuffer object and shows it through a textured quad,
// as the device does: the least a program that draws with shaders pays on the same driver.
#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace {

GLuint program(const char* vertex, const char* pixel) {
    GLuint p = glCreateProgram();
    for (auto [stage, source] :
         {std::pair{GL_VERTEX_SHADER, vertex}, {GL_FRAGMENT_SHADER, pixel}}) {
        GLuint s = glCreateShader(stage);
        glShaderSource(s, 1, &source, nullptr);
        glCompileShader(s);
        glAttachShader(p, s);
        glDeleteShader(s);
    }
    glLinkProgram(p);
    return p;
}

// One triangle drawn into a texture, and a quad that shows the texture in the window.
struct Triangle {
    GLuint shade = 0, show = 0, vertices = 0, buffer = 0, picture = 0, framebuffer = 0;

    void create() {
        shade = program(
            "#version 330 core\nlayout(location = 0) in vec2 p; out vec2 c;\n"
            "void main() { c = p; gl_Position = vec4(p, 0.0, 1.0); }\n",
            "#version 330 core\nin vec2 c; out vec4 o;\n"
            "void main() { o = vec4(c * 0.5 + 0.5, 0.5, 1.0); }\n");
        show = program(
            "#version 330 core\nout vec2 uv;\n"
            "void main() { vec2 k = vec2(gl_VertexID & 1, gl_VertexID >> 1); uv = vec2(k.x, 1.0 - "
            "k.y);\n"
            "  gl_Position = vec4(k.x * 2.0 - 1.0, 1.0 - k.y * 2.0, 0.0, 1.0); }\n",
            "#version 330 core\nuniform sampler2D picture; in vec2 uv; out vec4 o;\n"
            "void main() { o = texture(picture, uv); }\n");
        const float corners[6] = {-0.8f, -0.8f, 0.8f, -0.8f, 0.0f, 0.8f};
        glGenVertexArrays(1, &vertices);
        glBindVertexArray(vertices);
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(0);
        glGenTextures(1, &picture);
        glBindTexture(GL_TEXTURE_2D, picture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 800, 800, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, picture, 0);
    }

    void draw() {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(shade);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glUseProgram(show);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const bool triangle = argc > 1 && std::strcmp(argv[1], "triangle") == 0;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window =
        SDL_CreateWindow("bare_window", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 800, 800,
                         SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        return 1;
    }
    Triangle shaded;
    if (triangle) shaded.create();
    for (bool running = true; running;) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT) running = false;
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (triangle) shaded.draw();
        SDL_GL_SwapWindow(window);
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
