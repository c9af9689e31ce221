#include "runners/profile_format.h"

#include "main/files/json_events.h"
#include "zelk/text/path_text.h"

#include <fmt/format.h>

#include <array>
#include <bitset>
#include <optional>
#include <string_view>
#include <utility>

namespace zelk {
namespace {

using nlohmann::json;

constexpr std::size_t setting_count = 8;
constexpr std::size_t skip_pipeline_replay_index = 7;
constexpr std::array<std::string_view, setting_count> setting_keys{
    "larp", "game", "local_app_data", "mods", "data", "cache", "shader_replace", "skip_pipeline_replay"};

// The path settings in key order; skip_pipeline_replay comes after them.
std::array<std::optional<std::filesystem::path>*, 7> path_settings(Profile& profile) {
    return {&profile.larp, &profile.game, &profile.local_app_data, &profile.mods,
            &profile.data, &profile.cache, &profile.shader_replace};
}
std::array<const std::optional<std::filesystem::path>*, 7> path_settings(const Profile& profile) {
    return {&profile.larp, &profile.game, &profile.local_app_data, &profile.mods,
            &profile.data, &profile.cache, &profile.shader_replace};
}

std::optional<std::size_t> setting_index(std::string_view key) {
    for (std::size_t index = 0; index < setting_count; ++index)
        if (setting_keys[index] == key) return index;
    return std::nullopt;
}

// Maps the values onto the record as the parser meets them, so a key given
// twice or a wrong type is found in the one reading, with its position.
class ProfileReader final : public JsonEvents {
public:
    std::optional<std::string> scalar(json&& value) override {
        if (depth_ == 0) return not_a_profile(value.type());
        if (depth_ > 1) return std::nullopt;
        const std::optional<std::size_t> setting = next_setting();
        if (!setting) return std::nullopt;
        return assign(*setting, std::move(value));
    }

    std::optional<std::string> key(std::string&& name) override {
        if (depth_ > 1) return std::nullopt;
        current_ = setting_index(name);
        if (!current_) return std::nullopt;
        if (seen_.test(*current_)) return fmt::format("duplicate field `{}`", name);
        seen_.set(*current_);
        return std::nullopt;
    }

    std::optional<std::string> start(json::value_t kind) override {
        if (depth_ == 0) {
            array_form_ = kind == json::value_t::array;
        } else if (depth_ == 1) {
            if (const std::optional<std::size_t> setting = next_setting()) return wrong_type(*setting, kind);
        }
        ++depth_;
        return std::nullopt;
    }

    std::optional<std::string> end() override {
        if (--depth_ == 0 && array_form_ && elements_ != setting_count)
            return fmt::format("invalid length {}, expected an array of eight values", elements_);
        return std::nullopt;
    }

    Profile take_profile() { return std::move(profile_); }

private:
    // The setting the next value at the top level belongs to, if any.
    std::optional<std::size_t> next_setting() {
        if (!array_form_) return std::exchange(current_, std::nullopt);
        const std::size_t element = elements_++;
        if (element < setting_count) return element;
        return std::nullopt;
    }

    std::optional<std::string> assign(std::size_t setting, json&& value) {
        if (value.is_null()) return std::nullopt;
        if (setting == skip_pipeline_replay_index) {
            if (!value.is_boolean()) return wrong_type(setting, value.type());
            profile_.skip_pipeline_replay = value.get<bool>();
            return std::nullopt;
        }
        if (!value.is_string()) return wrong_type(setting, value.type());
        const std::string& text = value.get_ref<const std::string&>();
        // Windows would read the path only up to the NUL: another file.
        if (text.find('\0') != std::string::npos)
            return fmt::format("invalid value for `{}`: a path cannot contain the character U+0000", setting_keys[setting]);
        *path_settings(profile_)[setting] = text::path_from_utf8(text);
        return std::nullopt;
    }

    static std::string wrong_type(std::size_t setting, json::value_t found) {
        const std::string_view expected =
            setting == skip_pipeline_replay_index ? "true, false or null" : "a string or null";
        return fmt::format("invalid type for `{}`: expected {}, found {}", setting_keys[setting], expected,
                           json_type_phrase(found));
    }
    static std::string not_a_profile(json::value_t found) {
        return fmt::format("expected a profile object, found {}", json_type_phrase(found));
    }

    Profile profile_;
    std::size_t depth_ = 0;
    bool array_form_ = false;
    std::size_t elements_ = 0;
    std::optional<std::size_t> current_;
    std::bitset<setting_count> seen_;
};

}  // namespace

std::expected<Profile, std::string> parse_profile(std::string_view text) {
    ProfileReader reader;
    if (auto read = read_json_events(without_byte_order_mark(text), reader); !read)
        return std::unexpected(std::move(read.error()));
    return reader.take_profile();
}

std::expected<std::string, std::string> profile_text(const Profile& profile) {
    std::string text = "{\n";
    const auto paths = path_settings(profile);
    for (std::size_t index = 0; index < paths.size(); ++index) {
        std::string value = "null";
        if (const auto& path = *paths[index]) {
            const std::optional<std::string> utf8 = text::strict_utf8_of_path(*path);
            if (!utf8) return std::unexpected("path contains invalid UTF-8 characters");
            value = json(*utf8).dump();
        }
        text += fmt::format("  \"{}\": {},\n", setting_keys[index], value);
    }
    const std::string_view skip =
        !profile.skip_pipeline_replay ? "null" : (*profile.skip_pipeline_replay ? "true" : "false");
    text += fmt::format("  \"{}\": {}\n}}", setting_keys[skip_pipeline_replay_index], skip);
    return text;
}

}  // namespace zelk
