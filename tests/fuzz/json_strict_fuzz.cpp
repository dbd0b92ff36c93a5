// The strict JSON layer: free documents, and documents read through a record shape (skipping,
// positional records, repeated keys); a free value is written back and must parse again.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cases/model/json_tree.hpp"
#include "util/json.hpp"

namespace {

using util::json::Shape;
using util::json::ShapeField;

constexpr Shape kReplacing{Shape::Form::Any, nullptr, nullptr, 0, true};
constexpr ShapeField kInner[] = {{"n", &util::json::kScalarShape}, {"free", &kReplacing}};
constexpr Shape kInnerShape = util::json::record_shape(kInner);
constexpr Shape kInnerList = util::json::list_shape(kInnerShape);
constexpr ShapeField kOuter[] = {{"a", &util::json::kScalarShape}, {"b", &util::json::kFlatShape},
                                 {"list", &kInnerList}, {"any", nullptr}};
constexpr Shape kOuterShape = util::json::record_shape(kOuter);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto free = util::json::parse_strict(text);
    if (free) {
        std::string out;
        cases::JsonTree::from_value(*free).write(out);
        if (!util::json::parse_strict(out)) std::abort();  // what is written must read back
    }
    (void)util::json::parse_strict(text, kOuterShape, 16);
    return 0;
}
