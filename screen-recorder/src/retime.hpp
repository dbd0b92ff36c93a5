#pragma once
// Stretches a finished MP4 recording to the wall-clock length of the recording when frames
// were skipped or dropped: written frames sit on a gap-free time line of 1/fps each, so the
// file would otherwise play shorter than the recording took. Edits three header values in
// place and never touches sample tables or media data:
//   moov/mvhd duration and moov/trak/tkhd duration  × frame_slots / frames_written
//   moov/trak/mdia/mdhd timescale                   × frames_written / frame_slots (at least 1)
// The recorder's files carry no edit list (no B-frames), so no other time value needs scaling.

#include <cstdint>
#include <filesystem>

#include "screen-recorder/src/recorder_error.hpp"

namespace screen_recorder {

// Succeeds without opening the file when frames_written >= frame_slots. Errors: Io for a
// failed open, seek, read (also a box pointing past the end of the file) or write; Message
// "retime: moov não encontrado no MP4" without a moov box, "retime: nenhum mdhd encontrado
// para ajustar" when no trak/mdia/mdhd chain was adjusted. Values already rewritten stay
// rewritten when a later step fails.
[[nodiscard]] RecStatus retime_mp4(const std::filesystem::path& path, uint64_t frame_slots, uint64_t frames_written);

}  // namespace screen_recorder
