#include "app/video/picture_texture.hpp"

#include <cmath>

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include "app/video/picture_format.hpp"

namespace app {

namespace {

// Copies the texture's pixels onto the bound draw framebuffer without shading them: same size,
// same pixel format, nearest, no scissor, so that a software renderer copies memory. The
// texture's first row is the picture's top; a window's rows count from the top in the renderer's
// memory and from the bottom in GL's coordinates, so the copy reads the texture's rows upwards
// (a flip for GL, none for the renderer, which would otherwise shade the copy).
void copy_to_framebuffer(const VideoPictureTexture::Copy* c) {
    if (c == nullptr || c->framebuffer == 0 || c->done) return;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, c->framebuffer);
    glDisable(GL_SCISSOR_TEST);
    // The framebuffer's rows count from the bottom.
    const GLint x = c->to.x;
    const GLint y = viewport[1] + viewport[3] - (c->to.y + c->to.h);
    glBlitFramebuffer(0, c->to.h, c->to.w, 0, x, y, x + c->to.w, y + c->to.h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
}

void copy_in_draw_list(const ImDrawList*, const ImDrawCmd* cmd) {
    copy_to_framebuffer(static_cast<const VideoPictureTexture::Copy*>(cmd->UserCallbackData));
}

}  // namespace

VideoPictureTexture::~VideoPictureTexture() { reset(); }

void VideoPictureTexture::reset() {
    if (read_framebuffer_ != 0) {
        const GLuint f = read_framebuffer_;
        glDeleteFramebuffers(1, &f);
    }
    if (id_ != 0) {
        const GLuint t = id_;
        glDeleteTextures(1, &t);
    }
    id_ = 0;
    read_framebuffer_ = 0;
    copy_ = {};
    width_ = height_ = 0;
    picture_ = {};
}

bool VideoPictureTexture::update(recording::VideoFrameSlot& slot) {
    if (!slot.take_newer(picture_)) return false;
    const recording::VideoPicture& p = picture_;
    if (p.width == 0 || p.height == 0 || p.rgba.size() < static_cast<size_t>(p.width) * p.height * 4) return false;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    if (id_ == 0) {
        GLuint t = 0;
        glGenTextures(1, &t);
        if (t == 0) return false;
        id_ = t;
        width_ = height_ = 0;
    }
    // Each layout goes into a texture that keeps it in memory as it is, so that neither the upload
    // nor the copy swizzles: GL_RGBA8 keeps R, G, B, A; an unsized GL_RGBA given BGRA pixels
    // keeps B, G, R, A (Mesa chooses the texture's format to match the pixels given), the
    // software renderer's window format.
    const bool bgra = p.layout == recording::PictureLayout::BgraTopDown;
    const GLenum format = bgra ? GL_BGRA : GL_RGBA;
    const GLint internal_format = bgra ? GL_RGBA : GL_RGBA8;
    glBindTexture(GL_TEXTURE_2D, id_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (width_ != p.width || height_ != p.height || layout_ != p.layout) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, internal_format, static_cast<GLsizei>(p.width), static_cast<GLsizei>(p.height),
                     0, format, GL_UNSIGNED_BYTE, p.rgba.data());
        width_ = p.width;
        height_ = p.height;
        layout_ = p.layout;
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(p.width), static_cast<GLsizei>(p.height), format,
                        GL_UNSIGNED_BYTE, p.rgba.data());
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return true;
}

std::optional<PixelRectI> VideoPictureTexture::copy_first() {
    if (copy_.framebuffer == 0 || copy_.done) return std::nullopt;
    copy_to_framebuffer(&copy_);
    copy_.done = true;
    return copy_.to;
}

void VideoPictureTexture::draw(ImDrawList* list, const RectF& points, const PixelRectI& framebuffer) {
    if (id_ == 0) return;
    copy_ = {};
    if (copies_one_to_one(picture_, framebuffer)) {
        if (read_framebuffer_ == 0) {
            GLuint f = 0;
            glGenFramebuffers(1, &f);
            read_framebuffer_ = f;
        }
        GLint previous = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, read_framebuffer_);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, id_, 0);
        const bool complete = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
        if (complete) {
            copy_ = {read_framebuffer_, framebuffer};
            // The copy's command is clipped to the rectangle it fills, which tells a host that
            // draws only what changed where the copy lands.
            list->PushClipRect({points.min.x, points.min.y}, {points.max.x, points.max.y}, true);
            list->AddCallback(&copy_in_draw_list, &copy_);
            list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
            list->PopClipRect();
            return;
        }
    }
    list->AddImage(imgui_id(), {points.min.x, points.min.y}, {points.max.x, points.max.y});
}

}  // namespace app
