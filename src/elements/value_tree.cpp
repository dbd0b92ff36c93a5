#include "elements/value_tree.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace elements {

namespace {

using util::json::Kind;
using util::json::Value;
using Json = nlohmann::json;

// Well-formed UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates, nothing above
// U+10FFFF. The text parser accepts exactly these strings.
bool valid_utf8(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len = 0;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (n - i < len) {
            return false;
        }
        const auto c1 = static_cast<unsigned char>(s[i + 1]);
        if (c1 < lo || c1 > hi) {
            return false;
        }
        for (size_t k = 2; k < len; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += len;
    }
    return true;
}

util::Status convert(const Json& in, Value& out, size_t depth, size_t max_depth) {
    switch (in.type()) {
        case Json::value_t::null:
            out.kind = Kind::Null;
            return {};
        case Json::value_t::boolean:
            out.kind = Kind::Bool;
            out.b = in.get<bool>();
            return {};
        case Json::value_t::number_integer:
            out.kind = Kind::Int;
            out.i = in.get<int64_t>();
            return {};
        case Json::value_t::number_unsigned: {
            const auto u = in.get<uint64_t>();
            if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
                out.kind = Kind::Int;
                out.i = static_cast<int64_t>(u);
            } else {
                out.kind = Kind::UInt;
                out.u = u;
            }
            return {};
        }
        case Json::value_t::number_float: {
            const double d = in.get<double>();
            if (!std::isfinite(d)) {
                out.kind = Kind::Null;
                return {};
            }
            out.kind = Kind::Float;
            out.f = d;
            util::json::write_f64(out.s, d);
            return {};
        }
        case Json::value_t::string: {
            const auto& s = in.get_ref<const Json::string_t&>();
            if (!valid_utf8(s)) {
                return util::fail("invalid UTF-8 in string");
            }
            out.kind = Kind::String;
            out.s = s;
            return {};
        }
        case Json::value_t::array: {
            if (depth >= max_depth) {
                return util::fail("nesting deeper than {}", max_depth);
            }
            const auto& arr = in.get_ref<const Json::array_t&>();
            out.kind = Kind::Array;
            out.items.resize(arr.size());
            for (size_t i = 0; i < arr.size(); ++i) {
                if (auto st = convert(arr[i], out.items[i], depth + 1, max_depth); !st) {
                    return st;
                }
            }
            return {};
        }
        case Json::value_t::object: {
            if (depth >= max_depth) {
                return util::fail("nesting deeper than {}", max_depth);
            }
            const auto& obj = in.get_ref<const Json::object_t&>();
            out.kind = Kind::Object;
            out.members.reserve(obj.size());
            for (const auto& [key, value] : obj) {
                if (!valid_utf8(key)) {
                    return util::fail("invalid UTF-8 in key");
                }
                auto& m = out.members.emplace_back(key, Value{});
                if (auto st = convert(value, m.second, depth + 1, max_depth); !st) {
                    return st;
                }
            }
            return {};
        }
        case Json::value_t::binary:
        case Json::value_t::discarded:
            break;
    }
    return util::fail("not a JSON value");
}

}  // namespace

util::Result<Value> strict_from_value(const Json& v, size_t max_depth) {
    Value out;
    if (auto st = convert(v, out, 0, max_depth); !st) {
        return std::unexpected(fmt::format("value tree: {}", st.error()));
    }
    return out;
}

}  // namespace elements
