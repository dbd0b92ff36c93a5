#pragma once
// Test helper: reads one JSON text through both forms of the drawing's readers. The text form
// parses it strictly; the value form parses it with nlohmann's DOM parser (as the case store
// does) and converts the tree. Both go on to the same record reader.

#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "elements/value_tree.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace elements::testing {

template <class T>
struct BothReads {
    util::Result<T> text;
    util::Result<T> value;
};

template <class T, class F>
util::Result<T> read_text(std::string_view json, F read) {
    auto v = util::json::parse_strict(json);
    if (!v) {
        return std::unexpected(v.error());
    }
    return read(*v);
}

template <class T, class F>
util::Result<T> read_value(const nlohmann::json& tree, F read) {
    auto v = strict_from_value(tree);
    if (!v) {
        return std::unexpected(v.error());
    }
    return read(*v);
}

template <class T, class F>
BothReads<T> read_both(std::string_view json, F read) {
    BothReads<T> out{read_text<T>(json, read), util::fail("not valid JSON for the DOM parser")};
    auto tree = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (!tree.is_discarded()) {
        out.value = read_value<T>(tree, read);
    }
    return out;
}

// One row of a reader table: both forms must succeed with `expected`, or both fail with an
// error containing `error`.
template <class T, class F>
void expect_both(std::string_view json, F read, bool ok, const T& expected, std::string_view error) {
    SCOPED_TRACE(std::string(json));
    auto r = read_both<T>(json, read);
    ASSERT_EQ(r.text.has_value(), ok) << (r.text ? std::string() : r.text.error());
    ASSERT_EQ(r.value.has_value(), ok) << (r.value ? std::string() : r.value.error());
    if (ok) {
        EXPECT_EQ(*r.text, expected);
        EXPECT_EQ(*r.value, expected);
    } else {
        EXPECT_NE(r.text.error().find(error), std::string::npos) << r.text.error();
        EXPECT_NE(r.value.error().find(error), std::string::npos) << r.value.error();
    }
}

template <class T>
std::string text_of(const T& record) {
    std::string out;
    record.to_json(out);
    return out;
}

}  // namespace elements::testing
