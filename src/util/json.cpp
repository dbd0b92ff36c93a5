#include "util/json.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace util::json {

namespace {

// Walks a document forward and turns byte offsets into 1-based line and column. Columns count
// characters (UTF-8 lead bytes), not bytes. Offsets asked for must not decrease, which holds for
// the SAX events of one parse, so the whole document is scanned once.
class PositionCursor {
public:
    explicit PositionCursor(std::string_view text) : text_(text) {}

    std::pair<uint32_t, uint32_t> at(size_t offset) {
        if (offset > text_.size()) offset = text_.size();
        if (offset < pos_) {  // only error reporting may step back; rescan from the start
            pos_ = 0;
            line_ = 1;
            column_ = 1;
        }
        for (; pos_ < offset; ++pos_) {
            const auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '\n') {
                ++line_;
                column_ = 1;
            } else if ((c & 0xC0) != 0x80) {
                ++column_;
            }
        }
        // A continuation byte belongs to the character that started before it.
        uint32_t col = column_;
        if (offset < text_.size() && (static_cast<unsigned char>(text_[offset]) & 0xC0) == 0x80 && col > 1) --col;
        return {line_, col};
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
    uint32_t line_ = 1;
    uint32_t column_ = 1;
};

std::string where_text(uint32_t line, uint32_t column) {
    return fmt::format("at line {} column {}", line, column);
}

// An input iterator over the document that publishes how far the lexer has read, so the SAX
// callbacks know where they are in the text.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* p, const char** read_to) : p_(p), read_to_(read_to) {}
    reference operator*() const { return *p_; }
    CountingIterator& operator++() {
        ++p_;
        *read_to_ = p_;
        return *this;
    }
    CountingIterator operator++(int) {
        auto old = *this;
        ++*this;
        return old;
    }
    bool operator==(const CountingIterator& o) const { return p_ == o.p_; }

private:
    const char* p_;
    const char** read_to_;
};

bool is_skippable(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ':';
}

constexpr Shape kStrictAny{};

// Builds the tree of one document, following `shape`: members and elements that the shape does
// not know are read (so the syntax is still checked) but never stored, so a file cannot make the
// tree grow with content that no reader looks at.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    TreeBuilder(std::string_view text, const Shape& shape, size_t max_depth)
        : text_(text), cursor_(text), max_depth_(max_depth), read_to_(text.data()), next_{Next::Place, &shape, 0} {}

    const char** read_to() { return &read_to_; }
    Value& root() { return root_; }
    std::string& error() { return error_; }

    bool null() override { return add(Value{}); }
    bool boolean(bool b) override {
        Value v;
        v.kind = Kind::Bool;
        v.b = b;
        return add(std::move(v));
    }
    bool number_integer(number_integer_t n) override {
        Value v;
        v.kind = Kind::Int;
        v.i = n;
        return add(std::move(v));
    }
    bool number_unsigned(number_unsigned_t n) override {
        Value v;
        if (n <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            v.kind = Kind::Int;
            v.i = static_cast<int64_t>(n);
        } else {
            v.kind = Kind::UInt;
            v.u = n;
        }
        return add(std::move(v));
    }
    bool number_float(number_float_t f, const string_t& raw) override {
        if (skipping_value()) return skip_scalar();
        // The lexer hands integers beyond uint64 over as floats; their text tells them apart.
        const bool integral = raw.find_first_of(".eE") == std::string::npos;
        Value v;
        v.kind = integral ? Kind::BigInt : Kind::Float;
        v.f = f;
        v.s = raw;
        return store(std::move(v));
    }
    bool string(string_t& s) override {
        if (skipping_value()) return skip_scalar();
        Value v;
        v.kind = Kind::String;
        v.s = std::move(s);
        return store(std::move(v));
    }
    bool binary(binary_t&) override { return false; }  // not produced by the JSON lexer

    bool start_object(std::size_t) override { return open(Kind::Object); }
    bool start_array(std::size_t) override { return open(Kind::Array); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& k) override {
        const size_t start = value_start();
        if (skip_depth_ > 0) return true;
        Frame& f = frames_.back();
        const Shape& shape = *f.shape;
        auto duplicate = [&](std::string_view what) {
            auto [line, column] = cursor_.at(start);
            error_ = fmt::format(fmt::runtime(what), k, where_text(line, column));
            return false;
        };
        switch (shape.form) {
            case Shape::Form::Any: {
                auto [it, fresh] = f.keys.try_emplace(k, f.node->members.size());
                if (fresh) {
                    next_ = {Next::Place, &shape, 0};
                } else if (shape.repeated_key_replaces) {
                    next_ = {Next::Replace, &shape, it->second};
                } else {
                    return duplicate("duplicate key \"{}\" {}");
                }
                break;
            }
            case Shape::Form::Record: {
                const ShapeField* field = shape.field(k);
                if (field == nullptr) {
                    next_ = {Next::Skip, nullptr, 0};
                    break;
                }
                if (!f.keys.try_emplace(k, 0).second) return duplicate("duplicate field `{}` {}");
                next_ = {Next::Place, field->shape != nullptr ? field->shape : &kStrictAny, 0};
                break;
            }
            case Shape::Form::Scalar:
            case Shape::Form::List: next_ = {Next::Skip, nullptr, 0}; break;
        }
        key_ = std::move(k);
        return true;
    }

    bool parse_error(std::size_t position, const std::string& last_token,
                     const nlohmann::detail::exception& ex) override {
        // `position` counts the bytes read, so the offending byte is the last one of them.
        size_t offset = position > 0 ? position - 1 : 0;
        auto [line, column] = cursor_.at(offset);
        if (done_) {
            error_ = fmt::format("unexpected text after the value {}", where_text(line, column));
            return false;
        }
        std::string_view what = ex.what();
        // nlohmann's text reads "[json.exception.parse_error.N] parse error at line L, column C: <reason>"
        // (or "[json.exception.out_of_range.406] <reason>"); keep the reason, put our position after it.
        if (what.starts_with("[json.exception.")) {
            if (auto id_end = what.find("] "); id_end != std::string_view::npos) what.remove_prefix(id_end + 2);
        }
        if (what.starts_with("parse error")) {
            if (auto colon = what.find(": "); colon != std::string_view::npos) what.remove_prefix(colon + 2);
        }
        error_ = fmt::format("invalid JSON ({}) {}", what, where_text(line, column));
        return false;
    }

private:
    // What becomes of the next value: stored under `shape`, dropped, or stored over the member
    // at `index` (a repeated key of a free object whose later value wins).
    struct Next {
        enum Action : uint8_t { Place, Skip, Replace } action;
        const Shape* shape;
        size_t index;
    };

    struct Frame {
        Value* node;
        const Shape* shape;
        std::unordered_map<std::string, size_t> keys;  // object: keys seen, with their member index
        size_t count = 0;                              // array: elements seen
    };

    // Decides the fate of a value inside an array from the array's shape.
    void prepare_element() {
        if (frames_.empty()) return;
        Frame& f = frames_.back();
        if (f.node->kind != Kind::Array) return;
        const Shape& shape = *f.shape;
        const size_t index = f.count++;
        switch (shape.form) {
            case Shape::Form::Any: next_ = {Next::Place, &shape, 0}; break;
            case Shape::Form::Scalar: next_ = {Next::Skip, nullptr, 0}; break;
            case Shape::Form::List: next_ = {Next::Place, shape.element != nullptr ? shape.element : &kScalarShape, 0}; break;
            case Shape::Form::Record:
                // The positional form of a record: element i is field i; surplus elements are
                // kept (the reader refuses them) but nothing inside them.
                if (index < shape.field_count) {
                    const Shape* fs = shape.fields[index].shape;
                    next_ = {Next::Place, fs != nullptr ? fs : &kStrictAny, 0};
                } else {
                    next_ = {Next::Place, &kScalarShape, 0};
                }
                break;
        }
    }

    bool skipping_value() {
        if (skip_depth_ > 0) return true;
        prepare_element();
        return next_.action == Next::Skip;
    }

    bool skip_scalar() {
        value_start();
        if (skip_depth_ == 0) next_ = {Next::Skip, nullptr, 0};
        return true;
    }

    // The first byte of the token that the current event belongs to: the lexer has read past
    // the previous token (and possibly one byte of look-ahead), so skip the separators after it.
    size_t value_start() {
        size_t p = last_end_;
        while (p < text_.size() && is_skippable(text_[p])) ++p;
        last_end_ = static_cast<size_t>(read_to_ - text_.data());
        return p;
    }

    Value* place(Value&& v) {
        if (frames_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Value& parent = *frames_.back().node;
        if (parent.kind == Kind::Array) {
            parent.items.push_back(std::move(v));
            return &parent.items.back();
        }
        if (next_.action == Next::Replace) {
            Value& slot = parent.members[next_.index].second;
            slot = std::move(v);
            key_.clear();
            return &slot;
        }
        parent.members.emplace_back(std::move(key_), std::move(v));
        key_.clear();
        return &parent.members.back().second;
    }

    bool add(Value&& v) {
        if (skipping_value()) return skip_scalar();
        return store(std::move(v));
    }

    // Stores a scalar whose fate skipping_value() has decided.
    bool store(Value&& v) {
        const size_t start = value_start();
        auto [line, column] = cursor_.at(start);
        v.line = line;
        v.column = column;
        place(std::move(v));
        if (frames_.empty()) done_ = true;
        return true;
    }

    bool open(Kind kind) {
        const bool skip = skipping_value();
        const size_t start = value_start();
        if (frames_.size() + skip_depth_ >= max_depth_) {
            auto [line, column] = cursor_.at(start);
            error_ = fmt::format("nesting deeper than {} levels {}", max_depth_, where_text(line, column));
            return false;
        }
        if (skip) {
            ++skip_depth_;
            return true;
        }
        auto [line, column] = cursor_.at(start);
        Value v;
        v.kind = kind;
        v.line = line;
        v.column = column;
        const Shape* shape = next_.shape != nullptr ? next_.shape : &kStrictAny;
        frames_.push_back(Frame{place(std::move(v)), shape, {}, 0});
        return true;
    }

    bool close() {
        last_end_ = static_cast<size_t>(read_to_ - text_.data());
        if (skip_depth_ > 0) {
            if (--skip_depth_ == 0 && !frames_.empty()) next_ = {Next::Skip, nullptr, 0};
            return true;
        }
        frames_.pop_back();
        if (frames_.empty()) done_ = true;
        return true;
    }

    std::string_view text_;
    PositionCursor cursor_;
    size_t max_depth_;
    const char* read_to_;
    size_t last_end_ = 0;
    Value root_;
    // Open containers, innermost last. Only the innermost one grows, so the pointers to the
    // outer ones stay valid.
    std::vector<Frame> frames_;
    size_t skip_depth_ = 0;  // open containers inside a value being skipped
    Next next_;
    std::string key_;
    std::string error_;
    bool done_ = false;
};

std::string_view kind_name(Kind k) {
    switch (k) {
        case Kind::Null: return "null";
        case Kind::Bool: return "a boolean";
        case Kind::Int:
        case Kind::UInt:
        case Kind::BigInt: return "an integer";
        case Kind::Float: return "a number with a fraction or exponent";
        case Kind::String: return "a string";
        case Kind::Array: return "an array";
        case Kind::Object: return "an object";
    }
    return "a value";
}

std::unexpected<std::string> type_error(std::string_view expected, const Value& v) {
    return util::fail("expected {}, found {} {}", expected, kind_name(v.kind), v.where());
}

// The text of an integer value, for range errors.
std::string integer_text(const Value& v) {
    switch (v.kind) {
        case Kind::Int: return std::to_string(v.i);
        case Kind::UInt: return std::to_string(v.u);
        default: return v.s;
    }
}

}  // namespace

const Value* Value::find(std::string_view key) const {
    if (kind != Kind::Object) return nullptr;
    for (const auto& [k, v] : members) {
        if (k == key) return &v;
    }
    return nullptr;
}

std::string Value::where() const { return where_text(line, column); }

const ShapeField* Shape::field(std::string_view key) const {
    for (size_t i = 0; i < field_count; ++i) {
        if (fields[i].key == key) return &fields[i];
    }
    return nullptr;
}

Result<Value> parse_strict(std::string_view text, size_t max_depth) { return parse_strict(text, kStrictAny, max_depth); }

Result<Value> parse_strict(std::string_view text, const Shape& shape, size_t max_depth) {
    if (text.starts_with("\xEF\xBB\xBF")) return util::fail("byte order mark {}", where_text(1, 1));
    TreeBuilder builder(text, shape, max_depth);
    CountingIterator first(text.data(), builder.read_to());
    CountingIterator last(text.data() + text.size(), builder.read_to());
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json, true, false);
    } catch (const std::exception& e) {  // allocation failure and the like
        return util::fail("invalid JSON: {}", e.what());
    }
    if (!ok) {
        if (builder.error().empty()) return util::fail("invalid JSON");
        return std::unexpected<std::string>(std::move(builder.error()));
    }
    return std::move(builder.root());
}

Result<bool> as_bool(const Value& v) {
    if (v.kind != Kind::Bool) return type_error("a boolean", v);
    return v.b;
}

Result<std::string> as_string(const Value& v) {
    if (v.kind != Kind::String) return type_error("a string", v);
    return v.s;
}

Result<int64_t> as_int(const Value& v, int64_t min, int64_t max) {
    bool in_range = false;
    if (v.kind == Kind::Int) {
        in_range = v.i >= min && v.i <= max;
    } else if (v.kind == Kind::UInt || v.kind == Kind::BigInt) {
        in_range = false;  // beyond int64 in either direction
    } else {
        return type_error("an integer", v);
    }
    if (!in_range) return util::fail("integer {} out of range [{}, {}] {}", integer_text(v), min, max, v.where());
    return v.i;
}

Result<uint64_t> as_uint(const Value& v, uint64_t max) {
    uint64_t n = 0;
    bool in_range = false;
    if (v.kind == Kind::Int) {
        in_range = v.i >= 0 && static_cast<uint64_t>(v.i) <= max;
        n = static_cast<uint64_t>(v.i);
    } else if (v.kind == Kind::UInt) {
        in_range = v.u <= max;
        n = v.u;
    } else if (v.kind != Kind::BigInt) {
        return type_error("an integer", v);
    }
    if (!in_range) return util::fail("integer {} out of range [0, {}] {}", integer_text(v), max, v.where());
    return n;
}

Result<double> as_f64(const Value& v) {
    switch (v.kind) {
        case Kind::Int: return static_cast<double>(v.i);
        case Kind::UInt: return static_cast<double>(v.u);
        case Kind::BigInt:
        case Kind::Float: return v.f;  // the lexer rounded the text once, correctly
        default: return type_error("a number", v);
    }
}

Result<float> as_f32(const Value& v) {
    switch (v.kind) {
        case Kind::Int: return static_cast<float>(v.i);  // one rounding, like the text
        case Kind::UInt: return static_cast<float>(v.u);
        case Kind::BigInt:
        case Kind::Float: {
            float f = 0.0f;
            const char* end = v.s.data() + v.s.size();
            auto [ptr, ec] = std::from_chars(v.s.data(), end, f);
            if (ec == std::errc::result_out_of_range) {
                // Too small for a normal float reads as the nearest tiny value; too large fails.
                if (std::fabs(v.f) < static_cast<double>(std::numeric_limits<float>::min())) {
                    return static_cast<float>(v.f);
                }
                return util::fail("number {} out of range for a 32-bit float {}", v.s, v.where());
            }
            if (ec != std::errc() || ptr != end) return util::fail("malformed number {} {}", v.s, v.where());
            return f;
        }
        default: return type_error("a number", v);
    }
}

Result<RecordReader> RecordReader::open(const Value& v, std::span<const std::string_view> fields) {
    RecordReader r;
    r.v_ = &v;
    r.fields_ = fields;
    if (v.kind == Kind::Array) {
        if (v.items.size() > fields.size()) {
            return util::fail("array of {} elements for a record of {} fields {}", v.items.size(), fields.size(),
                              v.where());
        }
        r.positional_ = true;
    } else if (v.kind != Kind::Object) {
        return type_error("an object or an array", v);
    }
    return r;
}

const Value* RecordReader::field(size_t index) const {
    if (index >= fields_.size()) return nullptr;
    if (positional_) return index < v_->items.size() ? &v_->items[index] : nullptr;
    return v_->find(fields_[index]);
}

const Value* RecordReader::field(std::string_view name) const {
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i] == name) return field(i);
    }
    return nullptr;
}

// ---- writers -----------------------------------------------------------------------------

void write_string(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 0xF]);
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
}

namespace {

// Lays out the shortest scientific form "d[.ddd]e±XX" that to_chars produced.
void layout_float(std::string& out, std::string_view sci, FloatStyle style) {
    if (!sci.empty() && sci.front() == '-') {
        out.push_back('-');
        sci.remove_prefix(1);
    }
    const size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e)) {
        if (c != '.') digits.push_back(c);
    }
    int exp = 0;
    std::string_view exp_text = sci.substr(e + 1);
    if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp);

    if (exp >= style.plain_min && exp <= style.plain_max) {
        if (exp >= 0) {
            const size_t int_len = static_cast<size_t>(exp) + 1;
            if (digits.size() <= int_len) {
                out += digits;
                out.append(int_len - digits.size(), '0');
                out += ".0";
            } else {
                out.append(digits, 0, int_len);
                out.push_back('.');
                out.append(digits, int_len);
            }
        } else {
            out += "0.";
            out.append(static_cast<size_t>(-exp - 1), '0');
            out += digits;
        }
        return;
    }
    out.push_back(digits[0]);
    if (digits.size() > 1) {
        out.push_back('.');
        out.append(digits, 1);
    }
    out += exp < 0 ? "e-" : "e+";
    out += std::to_string(exp < 0 ? -exp : exp);
}

template <class F>
void write_float(std::string& out, F v, FloatStyle style) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buf[64];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    layout_float(out, std::string_view(buf, static_cast<size_t>(ptr - buf)), style);
}

}  // namespace

void write_f32(std::string& out, float v, FloatStyle style) { write_float(out, v, style); }
void write_f64(std::string& out, double v, FloatStyle style) { write_float(out, v, style); }

}  // namespace util::json
