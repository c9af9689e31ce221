#include "main/files/json_events.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace zelk {
namespace {

using nlohmann::json;

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Walks the text for the parser and counts the bytes it has taken, so that a
// reader's own problems (a duplicate key, a wrong type) can be placed too.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* at, std::size_t* taken) : at_(at), taken_(taken) {}
    reference operator*() const { return *at_; }
    CountingIterator& operator++() {
        ++at_;
        if (taken_ != nullptr) ++*taken_;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

private:
    const char* at_;
    std::size_t* taken_;
};

// Line and column of the byte at offset, both from 1; columns count
// characters, as editors show them, not bytes.
std::string position_text(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    const std::string_view before = text.substr(0, offset);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t line_start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    std::size_t column = 1;
    for (char byte : before.substr(line_start))
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++column;
    return fmt::format("line {} column {}", line, column);
}

// nlohmann's names of tokens, as a sentence says them: what was expected
// ("a string") or what was found instead ("string").
std::string token_phrase(std::string_view token, bool found) {
    if (token == "'[', '{', or a literal") return "a value";
    if (token.ends_with(" literal")) {
        token.remove_suffix(8);
        if (!found && (token == "string" || token == "number")) return fmt::format("a {}", token);
    }
    return std::string(token);
}

// The problem part of one of nlohmann's parse errors, e.g. from
// "[json.exception.parse_error.101] parse error at line 1, column 2: syntax
// error while parsing array - unexpected '}'; expected ']'" it makes
// "unexpected '}', expected ',' or ']'". The position is ours to add.
std::string plain_syntax_problem(const json::exception& error) {
    if (error.id == 406) return "number out of range";
    const std::string_view what = error.what();
    const std::size_t syntax = what.find("syntax error ");
    const std::size_t dash = syntax == std::string_view::npos ? syntax : what.find("- ", syntax);
    if (dash == std::string_view::npos) return "invalid JSON";
    std::string_view context = what.substr(syntax, dash - syntax);
    const std::size_t while_parsing = context.find("while parsing ");
    context = while_parsing == std::string_view::npos ? std::string_view{}
                                                      : context.substr(while_parsing + 14, context.size() - while_parsing - 15);
    const std::string_view detail = what.substr(dash + 2);

    if (!detail.starts_with("unexpected ")) {
        // The lexer's own description; what it last read may be any bytes.
        std::string description(detail.substr(0, detail.find("; last read:")));
        if (description.starts_with("invalid number; ")) description.replace(14, 1, ":");
        return description;
    }
    const std::size_t expected_at = detail.find("; expected ");
    const std::string found = token_phrase(detail.substr(11, expected_at - 11), true);
    if (expected_at == std::string_view::npos) return fmt::format("unexpected {}", found);
    const std::string_view expected = detail.substr(expected_at + 11);
    if (expected == "end of input") return fmt::format("unexpected {} after the JSON value", found);
    if (context == "array" && expected == "']'") return fmt::format("unexpected {}, expected ',' or ']'", found);
    if (context == "object" && expected == "'}'") return fmt::format("unexpected {}, expected ',' or '}}'", found);
    if (context == "object key") return fmt::format("unexpected {}, expected a key in double quotes", found);
    return fmt::format("unexpected {}, expected {}", found, token_phrase(expected, false));
}

// The SAX handler behind read_json_events: keeps the depth, places problems.
class EventReader {
public:
    EventReader(std::string_view text, const std::size_t& taken, JsonEvents& events, BeyondNestingLimit beyond_limit)
        : text_(text), taken_(taken), events_(events), beyond_limit_(beyond_limit) {}

    bool null() { return skipping() || deliver(events_.scalar(json(nullptr)), last_taken()); }
    bool boolean(bool value) { return skipping() || deliver(events_.scalar(json(value)), last_taken()); }
    bool number_integer(json::number_integer_t value) { return skipping() || number(json(value)); }
    bool number_unsigned(json::number_unsigned_t value) { return skipping() || number(json(value)); }
    bool number_float(json::number_float_t value, const std::string&) { return skipping() || number(json(value)); }
    bool string(std::string& value) {
        return skipping() || deliver(events_.scalar(json(std::move(value))), last_taken());
    }
    bool binary(json::binary_t&) { return fail("unexpected binary value", last_taken()); }  // never from a text
    bool key(std::string& name) { return skipping() || deliver(events_.key(std::move(name)), last_taken()); }
    bool start_object(std::size_t) { return start(json::value_t::object); }
    bool start_array(std::size_t) { return start(json::value_t::array); }
    bool end_object() { return end(); }
    bool end_array() { return end(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) {
        // position counts the bytes read, the offending one included.
        const std::size_t offset = position == 0 ? 0 : position - 1;
        std::string problem = events_.syntax_problem(error);
        if (offset < text_.size() && text_[offset] == '\0' && problem.starts_with("unexpected end of input"))
            problem.replace(0, 23, "unexpected NUL character");
        return fail(std::move(problem), offset);
    }

    [[nodiscard]] const std::optional<std::string>& error() const { return error_; }

private:
    bool number(json&& value) {
        const std::size_t last = number_end();
        return deliver(events_.number(std::move(value), number_text(last)), last);
    }
    bool start(json::value_t kind) {
        if (skipping()) {
            ++skipped_depth_;
            return true;
        }
        if (depth_ == json_nesting_limit) {
            if (beyond_limit_ == BeyondNestingLimit::Refuse)
                return fail(fmt::format("nesting deeper than {} levels", json_nesting_limit), last_taken());
            // The parser keeps its own depth without recursion, so the rest
            // of the value is still read through, only never handed on.
            skipped_depth_ = 1;
            return deliver(events_.scalar(json(nullptr)), last_taken());
        }
        ++depth_;
        return deliver(events_.start(kind), last_taken());
    }
    bool end() {
        if (skipping()) {
            --skipped_depth_;
            return true;
        }
        --depth_;
        return deliver(events_.end(), last_taken());
    }
    // Inside a value deeper than the limit, which reads as null.
    bool skipping() const { return skipped_depth_ > 0; }
    bool deliver(std::optional<std::string> problem, std::size_t offset) {
        if (!problem) return true;
        return fail(std::move(*problem), offset);
    }
    bool fail(std::string problem, std::size_t offset) {
        error_ = fmt::format("{} at {}", problem, position_text(text_, offset));
        return false;
    }
    std::size_t last_taken() const { return taken_ == 0 ? 0 : taken_ - 1; }
    // The parser reads one byte past a number to see where it ends.
    std::size_t number_end() const {
        const std::size_t last = last_taken();
        const bool read_past = last < text_.size() && (text_[last] < '0' || text_[last] > '9');
        return read_past && last > 0 ? last - 1 : last;
    }
    // The number ending at last, as written: a number holds only these
    // characters, and the parser takes one only after a character that is
    // none of them (white space, '[', ',', ':') or at the start.
    std::string_view number_text(std::size_t last) const {
        constexpr std::string_view number_characters = "0123456789+-.eE";
        const std::size_t end = std::min(last + 1, text_.size());
        std::size_t start = end;
        while (start > 0 && number_characters.find(text_[start - 1]) != std::string_view::npos) --start;
        return text_.substr(start, end - start);
    }

    std::string_view text_;
    const std::size_t& taken_;
    JsonEvents& events_;
    BeyondNestingLimit beyond_limit_;
    std::size_t depth_ = 0;
    std::size_t skipped_depth_ = 0;
    std::optional<std::string> error_;
};

}  // namespace

std::optional<std::string> JsonEvents::number(json&& value, std::string_view) { return scalar(std::move(value)); }

std::string JsonEvents::syntax_problem(const json::exception& error) { return plain_syntax_problem(error); }

std::string_view without_byte_order_mark(std::string_view text) {
    if (text.starts_with(byte_order_mark)) text.remove_prefix(byte_order_mark.size());
    return text;
}

std::expected<void, std::string> read_json_events(std::string_view text, JsonEvents& events,
                                                  BeyondNestingLimit beyond_limit) {
    std::size_t taken = 0;
    EventReader reader(text, taken, events, beyond_limit);
    // The parser would skip a byte-order mark of its own accord; no JSON
    // value starts with this byte.
    if (text.starts_with('\xEF')) return std::unexpected(fmt::format("invalid literal at {}", position_text(text, 0)));

    const bool parsed = json::sax_parse(CountingIterator(text.data(), &taken),
                                        CountingIterator(text.data() + text.size(), nullptr), &reader,
                                        nlohmann::json::input_format_t::json, /*strict=*/true, /*ignore_comments=*/false);
    if (reader.error()) return std::unexpected(*reader.error());
    if (!parsed) return std::unexpected("invalid JSON");
    // The parser stops at a NUL byte as if the text ended there. No JSON text
    // holds one outside a string, and inside a string it was refused.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
        return std::unexpected(
            fmt::format("unexpected NUL character after the JSON value at {}", position_text(text, nul)));
    return {};
}

std::string_view json_type_phrase(json::value_t type) {
    switch (type) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float: return "a number";
        case json::value_t::string: return "a string";
        case json::value_t::object: return "an object";
        case json::value_t::array: return "an array";
        default: return "a value";
    }
}

}  // namespace zelk
