/*
 * Converts a nlohmann::json tree into the strict value tree by recursive descent, and tidies error
 * messages for values that have no text position. The first failure stops the descent and passes
 * up through the callers, and strict_from_value then drops the partly built tree and returns the
 * message with a prefix.
 */
#include "elements/value_tree.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "util/utf8.hpp"

namespace elements {

namespace {

using util::json::Kind;
using util::json::Value;
using Json = nlohmann::json;

// Fills `out` in place and expects a fresh Value, since it sets the kind and the fields of that
// kind and leaves the rest alone. `depth` counts the containers around `in`, so the root has depth
// 0.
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
            // 9223372036854775807 still becomes Int; 9223372036854775808 is the first value that
            // becomes UInt.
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
            if (!util::utf8::is_valid(s)) {
                return util::fail("invalid UTF-8 in string");
            }
            out.kind = Kind::String;
            out.s = s;
            return {};
        }
        case Json::value_t::array: {
            // Tested for containers and not for scalars: with a bound of 128, 128 nested arrays
            // pass and the 129th fails, while a number inside the 128th is accepted. The test also
            // limits the recursion of this function.
            if (depth >= max_depth) {
                return util::fail("nesting deeper than {}", max_depth);
            }
            const auto& arr = in.get_ref<const Json::array_t&>();
            out.kind = Kind::Array;
            // Sized before the loop, so the recursive calls write straight into their final slots.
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
                if (!util::utf8::is_valid(key)) {
                    return util::fail("invalid UTF-8 in key");
                }
                // The reference stays valid through the recursive call, which writes inside this
                // member and does not append to the vector that holds it.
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
    // Binary and discarded are states of the library's value type with no JSON text form, so they
    // are refused rather than mapped to null.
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

std::string without_text_positions(std::string message) {
    constexpr std::string_view kNoPosition = " at line 0 column 0";
    for (size_t at = message.find(kNoPosition); at != std::string::npos; at = message.find(kNoPosition, at)) {
        message.erase(at, kNoPosition.size());
    }
    return message;
}

}  // namespace elements
