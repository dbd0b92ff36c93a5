/*
 * Creates OpenGL textures from pixel buffers and ties each one's lifetime to a shared, immutable
 * State. The two public upload functions check that the buffer matches the dimensions and pass it
 * to upload, which builds the texture, puts the earlier 2D binding back and wraps the id in a
 * TextureHandle with a deleting callback. Copies of a handle point to one State, whose destructor
 * runs that callback. All the GL calls, the deletion included, need the context to be current.
 */
#include "resources/texture.hpp"

#include <GL/gl.h>

namespace resources {

// Not copyable, because a second State with the same id would release the texture twice.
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

// A default-constructed handle has no state and reports 0, the id OpenGL keeps for "no texture".
std::uint32_t TextureHandle::gl_id() const { return state_ ? state_->gl_id : 0; }

ImTextureID TextureHandle::imgui_id() const {
    // The OpenGL backend of Dear ImGui takes the texture name cast to a pointer.
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(gl_id()));
}

std::uint32_t TextureHandle::width() const { return state_ ? state_->width : 0; }
std::uint32_t TextureHandle::height() const { return state_ ? state_->height : 0; }

const std::string& TextureHandle::name() const {
    // Static, so the reference returned for an empty handle stays valid after the call.
    static const std::string empty;
    return state_ ? state_->name : empty;
}

std::optional<std::uint32_t> max_texture_side() {
    // Starts at 0 so that a query that writes nothing is recognised below.
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    if (max_size <= 0) return std::nullopt;
    return static_cast<std::uint32_t>(max_size);
}

namespace {

// One 2D texture of `pixels` in `format` (GL_RGBA or GL_RED, unsigned bytes), linear filtering,
// clamped, no mipmaps; a red-only texture reads as white with the red byte as alpha.
std::optional<TextureHandle> upload(std::string name, std::uint32_t width, std::uint32_t height, GLenum format,
                                    const std::uint8_t* pixels) {
    // `pixels` must hold width * height pixels in `format`; the callers check this, since GL gets
    // only a pointer. The limit also keeps both sides within GLsizei for the casts below.
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    if (max_size <= 0 || width > static_cast<std::uint32_t>(max_size) ||
        height > static_cast<std::uint32_t>(max_size)) {
        return std::nullopt;
    }
    while (glGetError() != GL_NO_ERROR) {
        // Clear errors left by earlier calls so that only this upload's are seen.
    }
    // The current binding is remembered and restored before either later return, so code that
    // relies on its bound texture is not disturbed.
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
    // Level 0 is the only one uploaded, so the texture is declared complete without further
    // levels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    GLint internal_format = GL_RGBA8;
    if (format == GL_RED) {
        internal_format = GL_R8;
        // A stored byte of 128 samples as (1, 1, 1, 0.502), so a tint colour passes through and
        // the byte sets only the opacity.
        const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
    // Rows are packed. With GL's default alignment of 4, a red texture 3 pixels wide would be read
    // at 4 bytes per row, which skews the image and runs past the buffer. Row length 0 means the
    // rows are `width` pixels long.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, internal_format, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                 format, GL_UNSIGNED_BYTE, pixels);
    const GLenum err = glGetError();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    if (err != GL_NO_ERROR) {
        glDeleteTextures(1, &id);
        return std::nullopt;
    }
    return TextureHandle(id, width, height, std::move(name), [](std::uint32_t tex) {
        const GLuint t = tex;
        glDeleteTextures(1, &t);
    });
}

}  // namespace

std::optional<TextureHandle> upload_texture(std::string name, const RgbaImage& image) {
    // GL would read width * height * 4 bytes whatever the vector holds, so the size has to match
    // exactly: 2 x 2 needs 16 bytes.
    if (image.width == 0 || image.height == 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
        return std::nullopt;
    }
    return upload(std::move(name), image.width, image.height, GL_RGBA, image.pixels.data());
}

std::optional<TextureHandle> upload_alpha_texture(std::string name, std::uint32_t width, std::uint32_t height,
                                                  std::span<const std::uint8_t> alpha) {
    // One byte per pixel here, so 2 x 2 needs 4 bytes.
    if (width == 0 || height == 0 || alpha.size() != static_cast<std::size_t>(width) * height) return std::nullopt;
    return upload(std::move(name), width, height, GL_RED, alpha.data());
}

}  // namespace resources
