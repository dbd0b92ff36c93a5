#pragma once
// Builds MP4 box trees byte by byte for the retime tests, and reads values back.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace screen_recorder::testing {

using Bytes = std::vector<uint8_t>;

inline void put_be(Bytes& b, uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline Bytes box(const char* type, const Bytes& payload) {
    Bytes b;
    put_be(b, payload.size() + 8, 4);
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// A box with the 64-bit size form (32-bit size 1).
inline Bytes large_box(const char* type, const Bytes& payload) {
    Bytes b;
    put_be(b, 1, 4);
    b.insert(b.end(), type, type + 4);
    put_be(b, payload.size() + 16, 8);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const auto& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

// mvhd / tkhd: version, flags, then times; the duration sits at payload + 16 / + 20 (v0) or
// + 24 / + 28 (v1).
inline Bytes mvhd(int version, uint64_t duration) {
    Bytes p{static_cast<uint8_t>(version), 0, 0, 0};
    if (version == 0) {
        put_be(p, 0, 4), put_be(p, 0, 4), put_be(p, 1000, 4), put_be(p, duration, 4);
    } else {
        put_be(p, 0, 8), put_be(p, 0, 8), put_be(p, 1000, 4), put_be(p, duration, 8);
    }
    p.resize(p.size() + 80, 0);
    return box("mvhd", p);
}

inline Bytes tkhd(int version, uint64_t duration) {
    Bytes p{static_cast<uint8_t>(version), 0, 0, 3};
    if (version == 0) {
        put_be(p, 0, 4), put_be(p, 0, 4), put_be(p, 1, 4), put_be(p, 0, 4), put_be(p, duration, 4);
    } else {
        put_be(p, 0, 8), put_be(p, 0, 8), put_be(p, 1, 4), put_be(p, 0, 4), put_be(p, duration, 8);
    }
    p.resize(p.size() + 60, 0);
    return box("tkhd", p);
}

// mdhd: the timescale sits at payload + 12 (v0) or + 20 (v1).
inline Bytes mdhd(int version, uint32_t timescale, uint64_t duration) {
    Bytes p{static_cast<uint8_t>(version), 0, 0, 0};
    if (version == 0) {
        put_be(p, 0, 4), put_be(p, 0, 4), put_be(p, timescale, 4), put_be(p, duration, 4);
    } else {
        put_be(p, 0, 8), put_be(p, 0, 8), put_be(p, timescale, 4), put_be(p, duration, 8);
    }
    put_be(p, 0x55c4, 2), put_be(p, 0, 2);
    return box("mdhd", p);
}

inline Bytes hdlr() { return box("hdlr", Bytes(25, 0)); }

inline void write_file(const std::filesystem::path& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline Bytes read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline uint64_t get_be(const Bytes& b, size_t at, int width) {
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = (v << 8) | b.at(at + i);
    return v;
}

// Offset of the first occurrence of a four-character type in the bytes (its header starts 4
// bytes earlier).
inline size_t find_type(const Bytes& b, const char* type, size_t from = 0) {
    const std::string hay(b.begin(), b.end());
    const size_t at = hay.find(std::string(type, 4), from);
    return at == std::string::npos ? at : at - 4;
}

}  // namespace screen_recorder::testing
