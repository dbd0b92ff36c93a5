/*
 * Puts pixels into an OpenGL texture, overwriting the existing one when its size matches and
 * uploading a new one otherwise.
 */
#include "ui/animation/texture.hpp"

#include <GL/gl.h>

namespace ui {

bool gl_update_texture(std::optional<resources::TextureHandle>& texture, const std::string& name, uint32_t width,
                       uint32_t height, std::span<const uint8_t> rgba) {
    // Checked first because GL would read width × height × 4 bytes whatever the span's length.
    if (rgba.size() != static_cast<size_t>(width) * height * 4) return false;
    if (texture && *texture && texture->width() == width && texture->height() == height) {
        // The binding found here is put back after the upload, so the caller's texture stays
        // bound.
        GLint previous = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(GL_TEXTURE_2D, texture->gl_id());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Row length 0 means that rows follow each other without gaps, whatever was set before.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA,
                        GL_UNSIGNED_BYTE, rgba.data());
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
        return true;
    }
    resources::RgbaImage image{width, height, {rgba.begin(), rgba.end()}};
    auto made = resources::upload_texture(name, image);
    if (!made) return false;
    texture = std::move(made);
    return true;
}

}  // namespace ui
