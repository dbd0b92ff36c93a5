/*
 * Keeps one GL texture in step with the pictures taken from a slot. The stored size describes the
 * storage allocated for the texture, and name 0 means there is none, so the two are cleared
 * together.
 */
#include "app/video_picture_texture.hpp"

#include <GL/gl.h>

namespace app {

VideoPictureTexture::~VideoPictureTexture() { reset(); }

void VideoPictureTexture::reset() {
    if (id_ != 0) {
        const GLuint t = id_;
        glDeleteTextures(1, &t);
    }
    id_ = 0;
    width_ = height_ = 0;
    picture_ = {};
}

bool VideoPictureTexture::update(recording::VideoFrameSlot& slot) {
    if (!slot.take_newer(picture_)) return false;
    const recording::VideoPicture& p = picture_;
    // GL reads width × height × 4 bytes from the pointer without knowing the buffer's length; 640
    // × 360 needs exactly 921,600. Widening first keeps the product out of 32-bit arithmetic.
    if (p.width == 0 || p.height == 0 || p.rgba.size() != static_cast<size_t>(p.width) * p.height * 4) return false;
    // The binding is shared GL state, so it is put back after the upload.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    if (id_ == 0) {
        GLuint t = 0;
        glGenTextures(1, &t);
        if (t == 0) return false;
        id_ = t;
        width_ = height_ = 0;
    }
    glBindTexture(GL_TEXTURE_2D, id_);
    // Other code may have left its own unpack settings; a foreign row length would skew the
    // tightly packed rows.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // A new texture has size 0 × 0, which no accepted picture matches, so its storage is allocated
    // here before any sub-image update.
    if (width_ != p.width || height_ != p.height) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(p.width), static_cast<GLsizei>(p.height), 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
        width_ = p.width;
        height_ = p.height;
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(p.width), static_cast<GLsizei>(p.height), GL_RGBA,
                        GL_UNSIGNED_BYTE, p.rgba.data());
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return true;
}

}  // namespace app
