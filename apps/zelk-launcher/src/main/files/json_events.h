// One reading of a JSON text, handed value by value to a reader of our own
// (a document builder, the Profile reader), so that every JSON reader of the
// launcher accepts the same texts and words its errors the same way:
// "{problem} at line {} column {}".
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zelk {

// Objects and arrays nest at most this deep in what a reader is handed. The
// launcher's files stay far below it; the limit keeps every later walk over
// a document shallow.
inline constexpr std::size_t json_nesting_limit = 128;

// What a reader does with the values of a JSON text, in text order. Every
// call returns nothing to go on, or the problem that ends the reading; the
// position of the value is added to it.
class JsonEvents {
public:
    virtual ~JsonEvents() = default;
    // null, true, false or a string; a number too, unless number is overridden.
    virtual std::optional<std::string> scalar(nlohmann::json&& value) = 0;
    // A number with its text as written ("1e3", where the value shows
    // 1000.0), for a reader that quotes numbers in its messages.
    virtual std::optional<std::string> number(nlohmann::json&& value, std::string_view written);
    virtual std::optional<std::string> key(std::string&& name) = 0;
    // kind is object or array.
    virtual std::optional<std::string> start(nlohmann::json::value_t kind) = 0;
    virtual std::optional<std::string> end() = 0;
    // How the parser's syntax error is worded, the position left out. By
    // default the launcher's own short sentence ("unexpected '}', expected
    // ',' or ']'").
    virtual std::string syntax_problem(const nlohmann::json::exception& error);
};

// What a reading does with an object or array nested deeper than
// json_nesting_limit.
enum class BeyondNestingLimit {
    Refuse,      // the whole text is an error
    ReadAsNull,  // that value reads as null, nothing inside it is looked at
};

// Reads one JSON value from text: white space may stand around it, anything
// else is an error, a UTF-8 byte-order mark included.
std::expected<void, std::string> read_json_events(std::string_view text, JsonEvents& events,
                                                  BeyondNestingLimit beyond_limit = BeyondNestingLimit::Refuse);

// The text without a leading UTF-8 byte-order mark (EF BB BF). The
// launcher's JSON files may start with one (an editor's); a release
// manifest may not.
std::string_view without_byte_order_mark(std::string_view text);

// "a string", "an object", ...: how a value's type is named in messages.
std::string_view json_type_phrase(nlohmann::json::value_t type);

}  // namespace zelk
