/*
 * Converts a recording request to and from JSON and derives the recorder's configuration from it.
 * Reading first sorts the input, object or array, into one table of value pointers indexed by
 * field, so both forms go through the same presence, type and range checks. A request is filled in
 * only after the required values have passed. The configuration is built from the adjusted region,
 * not from the requested size.
 */
#include "screen-recorder/src/recording_params.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include <fmt/format.h>

#include "util/utf8.hpp"

namespace screen_recorder {
namespace {

using util::json::Kind;
using util::json::Value;

// The order must match the Field enum, which indexes the same table, and it is also the order
// expected of array input. requested_at_unix_ms has to stay last, because the check for required
// fields stops just before it.
constexpr std::array<std::string_view, 10> kFields = {"abs_x",   "abs_y",    "width",       "height",
                                                      "fps",     "max_seconds", "bitrate", "hardware",
                                                      "output_path", "requested_at_unix_ms"};
enum Field : size_t { AbsX, AbsY, Width, Height, Fps, MaxSeconds, Bitrate, Hardware, OutputPath, RequestedAt };

// The range is tested on the 64-bit value, so the caller's later cast to int32_t cannot change it.
util::Result<int64_t> read_int(const Value& v, std::string_view field, const char* type, int64_t min, int64_t max) {
    if (v.kind == Kind::Int && v.i >= min && v.i <= max) return v.i;
    return util::fail("invalid value for `{}`: expected {} {}", field, type, v.where());
}

util::Result<uint64_t> read_uint(const Value& v, std::string_view field, const char* type, uint64_t max) {
    // The sign is tested before the cast; -1 would otherwise turn into the largest uint64_t and
    // pass a 64-bit limit.
    if (v.kind == Kind::Int && v.i >= 0 && static_cast<uint64_t>(v.i) <= max) return static_cast<uint64_t>(v.i);
    // Values the parser holds as unsigned are accepted too, which max_seconds and the timestamp
    // need above INT64_MAX.
    if (v.kind == Kind::UInt && v.u <= max) return v.u;
    return util::fail("invalid value for `{}`: expected {} {}", field, type, v.where());
}

}  // namespace

const util::json::Shape& RecordingParams::json_shape() {
    static constexpr auto fields = util::json::scalar_fields(kFields);
    static constexpr util::json::Shape shape = util::json::record_shape(fields);
    return shape;
}

util::Result<std::string> RecordingParams::to_json() const {
    const std::string& path = output_path.native();
    if (!util::utf8::is_valid(path)) return util::fail("path contains invalid UTF-8 characters");
    std::string out = fmt::format(R"({{"abs_x":{},"abs_y":{},"width":{},"height":{},"fps":{},"max_seconds":{},)"
                                  R"("bitrate":{},"hardware":{},"output_path":)",
                                  abs_x, abs_y, width, height, fps, max_seconds, bitrate, hardware ? "true" : "false");
    // The path is the only free text in the record, so it alone goes through the string writer;
    // the other members are numbers, booleans or null.
    util::json::write_string(out, path);
    out += R"(,"requested_at_unix_ms":)";
    out += requested_at_unix_ms ? std::to_string(*requested_at_unix_ms) : "null";
    out += '}';
    return out;
}

util::Result<RecordingParams> RecordingParams::deserialize(const Value& v) {
    // A null pointer means the field was not given. The pointers refer into `v` and are used only
    // during this call.
    std::array<const Value*, kFields.size()> values{};
    if (v.kind == Kind::Object) {
        for (const auto& [key, member] : v.members) {
            for (size_t f = 0; f < kFields.size(); ++f) {
                if (key != kFields[f]) continue;
                // The slot holds a pointer even for a JSON null, so a key repeated after a null is
                // also caught.
                if (values[f]) return util::fail("duplicate field `{}` {}", key, member.where());
                values[f] = &member;
            }
        }
    } else if (v.kind == Kind::Array) {
        // Shorter arrays pass this test: nine elements leave only the optional timestamp out,
        // while eight fail below with output_path missing.
        if (v.items.size() > kFields.size()) {
            return util::fail("invalid length {}, expected at most {} elements {}", v.items.size(), kFields.size(), v.where());
        }
        for (size_t f = 0; f < v.items.size(); ++f) values[f] = &v.items[f];
    } else {
        return util::fail("invalid type: expected struct RecordingParams {}", v.where());
    }
    for (size_t f = 0; f < RequestedAt; ++f) {
        if (!values[f]) return util::fail("missing field `{}`", kFields[f]);
    }

    constexpr uint64_t kU32 = std::numeric_limits<uint32_t>::max();
    auto abs_x = read_int(*values[AbsX], "abs_x", "i32", INT32_MIN, INT32_MAX);
    auto abs_y = read_int(*values[AbsY], "abs_y", "i32", INT32_MIN, INT32_MAX);
    auto width = read_uint(*values[Width], "width", "u32", kU32);
    auto height = read_uint(*values[Height], "height", "u32", kU32);
    auto fps = read_uint(*values[Fps], "fps", "u32", kU32);
    auto max_seconds = read_uint(*values[MaxSeconds], "max_seconds", "u64", UINT64_MAX);
    auto bitrate = read_uint(*values[Bitrate], "bitrate", "u32", kU32);
    // All the integers have been read by now, and the errors are looked at in field order, so with
    // several bad numbers the earliest field is the one reported. Two loops are needed because the
    // signed and unsigned results differ in type.
    for (const auto* r : {&abs_x, &abs_y}) {
        if (!*r) return std::unexpected(r->error());
    }
    for (const auto* r : {&width, &height, &fps, &max_seconds, &bitrate}) {
        if (!*r) return std::unexpected(r->error());
    }
    const Value& hw = *values[Hardware];
    if (hw.kind != Kind::Bool) return util::fail("invalid value for `hardware`: expected a boolean {}", hw.where());
    const Value& path = *values[OutputPath];
    if (path.kind != Kind::String) return util::fail("invalid value for `output_path`: expected path string {}", path.where());

    RecordingParams p;
    p.abs_x = static_cast<int32_t>(*abs_x);
    p.abs_y = static_cast<int32_t>(*abs_y);
    p.width = static_cast<uint32_t>(*width);
    p.height = static_cast<uint32_t>(*height);
    p.fps = static_cast<uint32_t>(*fps);
    p.max_seconds = *max_seconds;
    p.bitrate = static_cast<uint32_t>(*bitrate);
    p.hardware = hw.b;
    p.output_path = path.s;
    // A missing timestamp and an explicit null both leave the optional empty, so the null written
    // by to_json() reads back as absent.
    if (const Value* req = values[RequestedAt]; req && req->kind != Kind::Null) {
        auto ms = read_uint(*req, "requested_at_unix_ms", "u64", UINT64_MAX);
        if (!ms) return std::unexpected(ms.error());
        p.requested_at_unix_ms = *ms;
    }
    return p;
}

CaptureRegion RecordingParams::recorded_region() const {
    // Clearing the lowest bit rounds down to even: 101 becomes 100, and 63 becomes 62 and is then
    // raised to 64. The minimum is itself even, so the result stays even. The origin does not
    // move, so a raised size extends to the right and down.
    const auto even_at_least_64 = [](uint32_t v) { return std::max<uint32_t>(v & ~1u, 64); };
    return CaptureRegion{abs_x, abs_y, even_at_least_64(width), even_at_least_64(height)};
}

RecorderConfig RecordingParams::recorder_config() const {
    const CaptureRegion region = recorded_region();
    RecorderConfig c;
    // The product of a 32-bit and a 64-bit number can exceed 64 bits, so it is formed in 128 bits
    // and then capped. 30 fps for 60 seconds gives 1800 slots; a zero in either factor gives 1.
    const unsigned __int128 frames = static_cast<unsigned __int128>(fps) * max_seconds;
    c.max_frames = frames == 0 ? 1 : frames > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(frames);
    c.output_path = output_path;
    c.x = region.x;
    c.y = region.y;
    c.width = region.width;
    c.height = region.height;
    c.fps = fps;
    c.bitrate = bitrate;
    c.hardware = hardware;
    return c;
}

}  // namespace screen_recorder
