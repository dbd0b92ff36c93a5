#include "resources/texture.hpp"

#include <GL/gl.h>

namespace resources {

struct TextureHandle::State {
    std::uint32_t gl_id = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string name;
    Release release;

    State(std::uint32_t id, std::uint32_t w, std::uint32_t h, std::string n, Release r)
        : gl_id(id), width(w), height(h), name(std::move(n)), release(std::move(r)) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (release) {
            release(gl_id);
        }
    }
};

TextureHandle::TextureHandle(std::uint32_t gl_id, std::uint32_t width, std::uint32_t height, std::string name,
                             Release release)
    : state_(std::make_shared<const State>(gl_id, width, height, std::move(name), std::move(release))) {}

std::uint32_t TextureHandle::gl_id() const { return state_ ? state_->gl_id : 0; }

ImTextureID TextureHandle::imgui_id() const {
    // The OpenGL backend of Dear ImGui takes the texture name cast to a pointer.
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(gl_id()));
}

std::uint32_t TextureHandle::width() const { return state_ ? state_->width : 0; }
std::uint32_t TextureHandle::height() const { return state_ ? state_->height : 0; }

const std::string& TextureHandle::name() const {
    static const std::string empty;
    return state_ ? state_->name : empty;
}

std::optional<std::uint32_t> max_texture_side() {
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    if (max_size <= 0) return std::nullopt;
    return static_cast<std::uint32_t>(max_size);
}

std::optional<TextureHandle> upload_texture(std::string name, const RgbaImage& image) {
    if (image.width == 0 || image.height == 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
        return std::nullopt;
    }
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    if (max_size <= 0 || image.width > static_cast<std::uint32_t>(max_size) ||
        image.height > static_cast<std::uint32_t>(max_size)) {
        return std::nullopt;
    }
    while (glGetError() != GL_NO_ERROR) {
        // Clear errors left by earlier calls so that only this upload's are seen.
    }
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint id = 0;
    glGenTextures(1, &id);
    if (id == 0) {
        return std::nullopt;
    }
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    const GLenum err = glGetError();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    if (err != GL_NO_ERROR) {
        glDeleteTextures(1, &id);
        return std::nullopt;
    }
    return TextureHandle(id, image.width, image.height, std::move(name), [](std::uint32_t tex) {
        const GLuint t = tex;
        glDeleteTextures(1, &t);
    });
}

}  // namespace resources
