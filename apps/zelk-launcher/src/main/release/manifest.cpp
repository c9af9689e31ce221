#include "main/release/manifest.h"

#include "main/files/json_events.h"
#include "zelk/text/utf.h"

#include <fmt/format.h>

#include <limits>
#include <optional>
#include <set>

namespace zelk {
namespace {

using nlohmann::json;

constexpr std::string_view two_elements =
    "the array form of the manifest holds exactly two elements, build and sha256";

// A build number: a whole number that fits 32 bits. "-0" is still zero.
std::optional<std::uint32_t> build_number(const json& number) {
    if (number.is_number_unsigned()) {
        const auto value = number.get<json::number_unsigned_t>();
        if (value <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(value);
    } else if (number.is_number_integer() && number.get<json::number_integer_t>() == 0) {
        return 0;
    }
    return std::nullopt;
}

// Maps the values onto the record as the parser meets them; only values
// directly inside the top object or array count, everything deeper is
// skipped.
class ManifestReader final : public JsonEvents {
public:
    std::optional<std::string> scalar(json&& value) override {
        if (value.is_string() && next_slot() == Slot::Sha256) {
            manifest_.sha256 = std::move(value.get_ref<std::string&>());
            return value_taken();
        }
        return other_value(json_type_phrase(value.type()));
    }
    std::optional<std::string> number(json&& value, std::string_view written) override {
        if (next_slot() == Slot::Build)
            if (const std::optional<std::uint32_t> build = build_number(value)) {
                manifest_.build = *build;
                return value_taken();
            }
        return other_value(written);
    }
    std::optional<std::string> key(std::string&& name) override {
        if (depth_ != 1) return std::nullopt;
        // The parser lets only valid UTF-8 through, so the key can be quoted.
        if (keys_.contains(name)) return fmt::format("duplicate key \"{}\"", name);
        key_slot_ = name == "build" ? Slot::Build : name == "sha256" ? Slot::Sha256 : Slot::Other;
        keys_.insert(std::move(name));
        return std::nullopt;
    }
    std::optional<std::string> start(json::value_t kind) override {
        if (depth_ == 0) {
            form_ = kind == json::value_t::object ? Form::Object : Form::Array;
        } else if (auto problem = other_value(json_type_phrase(kind))) {
            return problem;
        }
        ++depth_;
        return std::nullopt;
    }
    std::optional<std::string> end() override {
        if (--depth_ != 0) return std::nullopt;
        if (form_ == Form::Array) {
            if (elements_ != 2) return std::string(two_elements);
            return std::nullopt;
        }
        for (const char* wanted : {"build", "sha256"})
            if (!keys_.contains(wanted)) return fmt::format("missing key \"{}\"", wanted);
        return std::nullopt;
    }
    // The manifest's errors have always been the parser's own description.
    std::string syntax_problem(const json::exception& error) override {
        // What follows nlohmann's "[json.exception...] parse error at line
        // L, column C: " prefix; what it last read may be any bytes.
        const std::string what = error.what();
        const auto column = what.find("column ");
        const auto colon = column == std::string::npos ? std::string::npos : what.find(": ", column);
        return text::replace_invalid_utf8(colon == std::string::npos ? what : what.substr(colon + 2));
    }

    Manifest take_manifest() { return std::move(manifest_); }

private:
    enum class Form { Object, Array };
    enum class Slot { Build, Sha256, Other };

    // Which field a value read now would be.
    Slot next_slot() const {
        if (depth_ != 1) return Slot::Other;
        if (form_ == Form::Object) return key_slot_;
        return elements_ == 0 ? Slot::Build : elements_ == 1 ? Slot::Sha256 : Slot::Other;
    }

    std::optional<std::string> value_taken() {
        if (depth_ == 1 && form_ == Form::Array) ++elements_;
        return std::nullopt;
    }

    // Any value that is not a valid build or sha256 where one is due;
    // found describes it for the message.
    std::optional<std::string> other_value(std::string_view found) {
        if (depth_ == 0)
            return fmt::format("the manifest must be an object with \"build\" and \"sha256\", or the array "
                               "[build, sha256], found {}",
                               found);
        if (depth_ > 1) return std::nullopt;  // inside a value that is ignored
        switch (next_slot()) {
            case Slot::Build:
                return fmt::format("\"build\" must be a whole number from 0 to 4294967295, found {}", found);
            case Slot::Sha256: return fmt::format("\"sha256\" must be a string, found {}", found);
            case Slot::Other:
                if (form_ == Form::Array) return std::string(two_elements);
                return value_taken();
        }
        return std::nullopt;
    }

    Form form_ = Form::Object;
    Slot key_slot_ = Slot::Other;
    std::size_t depth_ = 0;
    std::size_t elements_ = 0;
    std::set<std::string> keys_;
    Manifest manifest_;
};

}  // namespace

std::expected<Manifest, std::string> read_manifest(std::string_view json) {
    ManifestReader reader;
    if (auto read = read_json_events(json, reader); !read) return std::unexpected(std::move(read.error()));
    return reader.take_manifest();
}

}  // namespace zelk
