// Plays a 1920×1080 30 fps H.264 file as the canvas backdrop does (decode thread, frame slot,
// texture upload and drawing in a GUI frame on an OpenGL window) and prints the CPU seconds per
// second of playback beside `ffmpeg -i file -f null -` decoding the same file in the same run
// (before and after the playback, averaged), the same playback without the GUI (decoding,
// pacing and conversion only), the seek latency (median, p95) and the frame time of the GUI
// while playing.
//
// Needs DISPLAY (an Xvfb is fine). The argument is the video's length in seconds (default 60);
// the file is made once with ffmpeg's test pattern and kept in the temporary folder.
//   ./build/bench/app_video_playback_bench 60

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/video_picture_texture.hpp"
#include "recording/native_player.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double cpu_of(const rusage& r) {
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}
double self_cpu() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return cpu_of(r);
}
double children_cpu() {
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    return cpu_of(r);
}
double thread_cpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}
double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

// CPU seconds of `ffmpeg -i file -f null -` (all its threads).
double ffmpeg_decode_cpu(const std::filesystem::path& file) {
    const double before = children_cpu();
    const std::string cmd = "ffmpeg -v error -nostdin -i '" + file.string() + "' -f null - >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return -1.0;
    return children_cpu() - before;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const auto file = std::filesystem::temp_directory_path() / ("qrv-bench-1080p30-" + std::to_string(seconds) + "s.mp4");
    if (!std::filesystem::exists(file)) {
        std::printf("making %s ...\n", file.c_str());
        const std::string cmd = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -t " +
                                std::to_string(seconds) + " -c:v libx264 -preset veryfast -pix_fmt yuv420p '" +
                                file.string() + ".part.mp4' && mv '" + file.string() + ".part.mp4' '" + file.string() + "'";
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "ffmpeg could not make the file\n");
            return 1;
        }
    }
    if (glfwInit() == 0) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    GLFWwindow* window = glfwCreateWindow(1280, 800, "video playback bench", nullptr, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "no OpenGL 3.3 window\n");
        return 1;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(0);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplGlfw_InitForOpenGL(window, false);
    ImGui_ImplOpenGL3_Init("#version 330 core");

    const double peer_before = ffmpeg_decode_cpu(file);

    std::vector<double> frame_ms;
    std::vector<double> seek_ms;
    double play_cpu = 0.0;
    double play_wall = 0.0;
    double ui_cpu = 0.0;
    uint64_t pictures = 0;
    {
        auto player = recording::native_player::start(file, 0, 30);
        if (!player) {
            std::fprintf(stderr, "start: %s\n", player.error().c_str());
            return 1;
        }
        app::VideoPictureTexture texture;
        player->set_visible(true);
        // One GUI frame: takes the newest picture (uploading it), draws it, presents.
        auto frame = [&] {
            const auto t0 = Clock::now();
            glfwPollEvents();
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplGlfw_NewFrame();
            ImGui::NewFrame();
            if (texture.update(player->shared().pictures)) ++pictures;
            if (texture.ready()) {
                ImGui::GetBackgroundDrawList()->AddImage(texture.imgui_id(), {0, 0}, {1280, 720});
            }
            ImGui::Render();
            glViewport(0, 0, 1280, 800);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            glfwSwapBuffers(window);
            return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        };
        // The first picture, paused.
        while (!texture.ready()) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const uint32_t last = player->frame_count() - 1;
        const double cpu0 = self_cpu();
        const double ui0 = thread_cpu();
        const auto wall0 = Clock::now();
        pictures = 0;
        player->set_playing(true);
        // The program's GUI sleeps until an event; the player's new picture is the event that
        // wakes it. Here a 2 ms poll of the frame slot stands in for that wait.
        uint32_t seen = 0;
        uint64_t shown = texture.picture().serial;
        while (seconds_since(wall0) < seconds + 5.0) {
            if (player->shared().pictures.newest_serial() == shown) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            frame_ms.push_back(frame());
            shown = texture.picture().serial;
            const uint32_t now = player->current_frame();
            if (now + 5 < seen) break;  // looped
            seen = std::max(seen, now);
            if (seen >= last) break;
        }
        play_wall = seconds_since(wall0);
        play_cpu = self_cpu() - cpu0;
        ui_cpu = thread_cpu() - ui0;
        player->set_playing(false);

        // Seeks while paused: from the request to the sought picture uploaded.
        std::mt19937 rng(7);
        std::uniform_int_distribution<uint32_t> pick(0, last);
        for (int i = 0; i < 40; ++i) {
            const uint32_t target = pick(rng);
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the previous request settles
            frame();
            const uint64_t before = texture.picture().serial;
            const auto t0 = Clock::now();
            recording::native_player::seek_to_frame(*player, target);
            while (texture.picture().serial == before && seconds_since(t0) < 10.0) {
                frame();
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            seek_ms.push_back(seconds_since(t0) * 1000.0);
        }
    }

    // The same playback without the GUI: decoding, pacing and RGBA conversion only, so that the
    // share of the upload and drawing (done by the CPU when OpenGL is Mesa's llvmpipe) shows.
    double bare_cpu = 0.0;
    double bare_wall = 0.0;
    {
        auto player = recording::native_player::start(file, 0, 30);
        if (!player) return 1;
        player->set_visible(true);
        recording::VideoPicture pic;
        const uint32_t last = player->frame_count() - 1;
        const double cpu0 = self_cpu();
        const auto wall0 = Clock::now();
        player->set_playing(true);
        uint32_t seen = 0;
        while (seconds_since(wall0) < seconds + 5.0) {
            player->shared().pictures.take_newer(pic);
            const uint32_t now = player->current_frame();
            if (now + 5 < seen) break;
            seen = std::max(seen, now);
            if (seen >= last) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        bare_wall = seconds_since(wall0);
        bare_cpu = self_cpu() - cpu0;
        player->set_playing(false);
    }

    const double peer_after = ffmpeg_decode_cpu(file);
    const double peer = (peer_before + peer_after) / 2.0 / seconds;
    const double ours = play_cpu / play_wall;
    std::printf("file: %s (%d s, 1920x1080, 30 fps, H.264), software decoding\n", file.c_str(), seconds);
    std::printf("ffmpeg -f null decode: %.3f CPU s per video second (runs: %.2f s, %.2f s CPU)\n", peer, peer_before,
                peer_after);
    std::printf("playback: %.3f CPU s per second over %.1f s, %llu pictures uploaded (%.1f per second)\n", ours,
                play_wall, static_cast<unsigned long long>(pictures), double(pictures) / play_wall);
    std::printf("ratio playback / decode: %.2fx (the GUI thread: %.3f CPU s per second)\n", peer > 0 ? ours / peer : 0.0,
                ui_cpu / play_wall);
    std::printf("playback without upload and drawing: %.3f CPU s per second over %.1f s, ratio %.2fx\n",
                bare_cpu / bare_wall, bare_wall, peer > 0 ? bare_cpu / bare_wall / peer : 0.0);
    std::printf("seek latency: median %.1f ms, p95 %.1f ms, max %.1f ms (%zu seeks)\n", percentile(seek_ms, 0.5),
                percentile(seek_ms, 0.95), percentile(seek_ms, 1.0), seek_ms.size());
    std::printf("GUI frame time while playing: median %.2f ms, p95 %.2f ms, max %.2f ms (%zu frames)\n",
                percentile(frame_ms, 0.5), percentile(frame_ms, 0.95), percentile(frame_ms, 1.0), frame_ms.size());

    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
