#include "main/release/manifest.h"

#include "zelk/text/utf.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <iterator>
#include <limits>
#include <optional>
#include <set>

namespace zelk {
namespace {

// nlohmann's reader tells positions only with its syntax errors. Reading
// through this iterator records how far the reader has got, so that errors
// about the content can name their place too.
class TrackingIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TrackingIterator() = default;
    TrackingIterator(const char* at, const char** furthest) : at_(at), furthest_(furthest) {}
    reference operator*() const { return *at_; }
    TrackingIterator& operator++() {
        ++at_;
        if (at_ > *furthest_) *furthest_ = at_;
        return *this;
    }
    TrackingIterator operator++(int) {
        TrackingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TrackingIterator& other) const { return at_ == other.at_; }

private:
    const char* at_ = nullptr;
    const char** furthest_ = nullptr;
};

// " at line L column C" for the character at `offset` (0-based), counted
// the way nlohmann counts: lines and columns from 1, bytes within a line.
std::string position_text(std::string_view text, std::size_t offset) {
    std::size_t line = 1, line_start = 0;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i)
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    return fmt::format(" at line {} column {}", line, offset + 1 - line_start);
}

// What nlohmann says after its "[json.exception...] parse error at line L,
// column C: " prefix.
std::string syntax_error_description(const std::string& what) {
    const auto column = what.find("column ");
    const auto colon = column == std::string::npos ? std::string::npos : what.find(": ", column);
    return text::replace_invalid_utf8(colon == std::string::npos ? what : what.substr(colon + 2));
}

class ManifestReader : public nlohmann::json_sax<nlohmann::json> {
public:
    ManifestReader(std::string_view text, const char** furthest) : text_(text), furthest_(furthest) {}

    std::expected<Manifest, std::string> result() const {
        if (error_) return std::unexpected(*error_);
        return manifest_;
    }

    bool null() override { return other_value("null", false); }
    bool boolean(bool) override { return other_value("a boolean", false); }
    bool number_integer(number_integer_t number) override {
        // Only tokens with a minus sign arrive here; "-0" is still zero.
        if (number == 0 && next_slot() == Slot::Build) return take_build(0);
        return other_value(fmt::format("{}", number), true);
    }
    bool number_unsigned(number_unsigned_t number) override {
        if (number <= std::numeric_limits<std::uint32_t>::max() && next_slot() == Slot::Build)
            return take_build(static_cast<std::uint32_t>(number));
        return other_value(fmt::format("{}", number), true);
    }
    bool number_float(number_float_t, const string_t& token) override { return other_value(token, true); }
    bool string(string_t& text) override {
        if (next_slot() != Slot::Sha256) return other_value("a string", false);
        manifest_.sha256 = text;
        return value_taken();
    }
    bool binary(binary_t&) override { return other_value("binary data", false); }

    bool start_object(std::size_t) override { return start_container(Form::Object, "an object"); }
    bool key(string_t& name) override {
        if (depth_ != 1) return true;
        if (!keys_.insert(name).second)
            return fail(fmt::format("duplicate key \"{}\"", text::replace_invalid_utf8(name)), false);
        key_slot_ = name == "build" ? Slot::Build : name == "sha256" ? Slot::Sha256 : Slot::Other;
        return true;
    }
    bool end_object() override {
        if (--depth_ != 0) return true;
        for (const char* wanted : {"build", "sha256"})
            if (!keys_.contains(wanted)) return fail(fmt::format("missing key \"{}\"", wanted), false);
        return true;
    }
    bool start_array(std::size_t) override { return start_container(Form::Array, "an array"); }
    bool end_array() override {
        if (--depth_ != 0) return true;
        if (elements_ != 2) return fail(std::string(two_elements), false);
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) override {
        // `position` counts the characters read, the failing one included.
        error_ = syntax_error_description(error.what()) + position_text(text_, position == 0 ? 0 : position - 1);
        return false;
    }

private:
    enum class Form { None, Object, Array };
    enum class Slot { Build, Sha256, Other };
    static constexpr std::string_view two_elements =
        "the array form of the manifest holds exactly two elements, build and sha256";

    // Which field a value read now would be: only values directly inside
    // the top object or array count.
    Slot next_slot() const {
        if (depth_ != 1) return Slot::Other;
        if (form_ == Form::Object) return key_slot_;
        return elements_ == 0 ? Slot::Build : elements_ == 1 ? Slot::Sha256 : Slot::Other;
    }

    bool take_build(std::uint32_t build) {
        manifest_.build = build;
        return value_taken();
    }
    bool value_taken() {
        if (depth_ == 1 && form_ == Form::Array) ++elements_;
        return true;
    }

    bool start_container(Form form, std::string_view found) {
        if (depth_ == 0) form_ = form;
        else if (!other_value(found, false)) return false;
        ++depth_;
        return true;
    }

    // Any value that is not a valid build or sha256 where one is due;
    // `found` describes it for the message.
    bool other_value(std::string_view found, bool is_number) {
        if (depth_ == 0)
            return fail(fmt::format("the manifest must be an object with \"build\" and \"sha256\", or the array "
                                    "[build, sha256], found {}",
                                    found),
                        is_number);
        if (depth_ > 1) return true;  // inside a value that is ignored
        switch (next_slot()) {
            case Slot::Build:
                return fail(fmt::format("\"build\" must be a whole number from 0 to 4294967295, found {}", found),
                            is_number);
            case Slot::Sha256:
                return fail(fmt::format("\"sha256\" must be a string, found {}", found), is_number);
            case Slot::Other:
                if (form_ == Form::Array) return fail(std::string(two_elements), is_number);
                return value_taken();
        }
        return true;
    }

    bool fail(std::string message, bool after_number) {
        error_ = std::move(message) + position_text(text_, token_end(after_number));
        return false;
    }

    // The offset of the last character of the token just read. A number
    // ends only where something else begins, so after one the reader has
    // also taken the next character (and put it back for later).
    std::size_t token_end(bool after_number) const {
        std::size_t consumed = static_cast<std::size_t>(*furthest_ - text_.data());
        if (after_number && consumed > 0) {
            const char last = text_[consumed - 1];
            const bool number_character = (last >= '0' && last <= '9') || last == '.' || last == 'e' ||
                                          last == 'E' || last == '+' || last == '-';
            if (!number_character) --consumed;
        }
        return consumed == 0 ? 0 : consumed - 1;
    }

    std::string_view text_;
    const char** furthest_;
    Form form_ = Form::None;
    Slot key_slot_ = Slot::Other;
    int depth_ = 0;
    int elements_ = 0;
    std::set<std::string> keys_;
    Manifest manifest_;
    std::optional<std::string> error_;
};

}  // namespace

std::expected<Manifest, std::string> read_manifest(std::string_view json) {
    const char* furthest = json.data();
    ManifestReader reader(json, &furthest);
    const TrackingIterator begin(json.data(), &furthest);
    const TrackingIterator end(json.data() + json.size(), &furthest);
    // Strict: after the document only white space may follow.
    if (!nlohmann::json::sax_parse(begin, end, &reader, nlohmann::json::input_format_t::json, true)) {
        auto result = reader.result();
        if (!result) return result;
        return std::unexpected("the manifest could not be read" + position_text(json, json.size()));
    }
    return reader.result();
}

}  // namespace zelk
