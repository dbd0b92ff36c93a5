/*
 * Converts a parsed JSON value into a tree with its own nodes and writes such a tree back as text.
 * Both directions recurse through arrays and objects, so the call depth follows the nesting of the
 * value. from_value does all the normalising, and write relies on it: it emits members in the
 * order they are stored, so a tree built by hand must already be sorted.
 */
#include "cases/model/json_tree.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace cases {

JsonTree JsonTree::from_value(const util::json::Value& v) {
    using K = util::json::Kind;
    JsonTree t;
    switch (v.kind) {
        case K::Null: break;
        case K::Bool: t.kind = Kind::Bool; t.b = v.b; break;
        case K::Int:
            // Gives each integer a single form, which the memberwise operator== needs: 5 always
            // becomes UInt with i left at 0, and -5 becomes Int with u left at 0.
            if (v.i >= 0) { t.kind = Kind::UInt; t.u = static_cast<uint64_t>(v.i); }
            else { t.kind = Kind::Int; t.i = v.i; }
            break;
        case K::UInt: t.kind = Kind::UInt; t.u = v.u; break;
        // An integer beyond 64 bits shares the double's path, so digits past a double's precision
        // are lost.
        case K::BigInt:
        case K::Float: t.kind = Kind::Float; t.f = v.f; break;
        case K::String: t.kind = Kind::String; t.s = v.s; break;
        case K::Array:
            t.kind = Kind::Array;
            t.items.reserve(v.items.size());
            for (const auto& item : v.items) t.items.push_back(from_value(item));
            break;
        case K::Object:
            t.kind = Kind::Object;
            t.members.reserve(v.members.size());
            for (const auto& [key, val] : v.members) t.members.emplace_back(key, from_value(val));
            // Compares keys by byte, so "B" sorts before "a". Nested objects were already sorted
            // by their own from_value call.
            std::stable_sort(t.members.begin(), t.members.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            break;
    }
    return t;
}

void JsonTree::write(std::string& out) const {
    switch (kind) {
        case Kind::Null: out += "null"; break;
        case Kind::Bool: out += b ? "true" : "false"; break;
        case Kind::UInt: fmt::format_to(std::back_inserter(out), "{}", u); break;
        case Kind::Int: fmt::format_to(std::back_inserter(out), "{}", i); break;
        case Kind::Float: util::json::write_f64(out, f); break;
        case Kind::String: util::json::write_string(out, s); break;
        case Kind::Array:
            out.push_back('[');
            for (size_t n = 0; n < items.size(); ++n) {
                if (n != 0) out.push_back(',');
                items[n].write(out);
            }
            out.push_back(']');
            break;
        case Kind::Object:
            out.push_back('{');
            for (size_t n = 0; n < members.size(); ++n) {
                if (n != 0) out.push_back(',');
                util::json::write_string(out, members[n].first);
                out.push_back(':');
                members[n].second.write(out);
            }
            out.push_back('}');
            break;
    }
}

}  // namespace cases
