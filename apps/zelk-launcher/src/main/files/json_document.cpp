#include "main/files/json_document.h"

#include "main/files/json_events.h"

#include <utility>
#include <vector>

namespace zelk {
namespace {

using nlohmann::json;

// Builds the document from the events. A key given twice keeps its last
// value, as most JSON readers do.
class DocumentBuilder final : public JsonEvents {
public:
    std::optional<std::string> scalar(json&& value) override {
        place(std::move(value));
        return std::nullopt;
    }
    std::optional<std::string> key(std::string&& name) override {
        member_ = &(*open_.back())[std::move(name)];
        return std::nullopt;
    }
    std::optional<std::string> start(json::value_t kind) override {
        // The new container's place stays put while it is open: its parent
        // gains no other member until it is closed.
        open_.push_back(place(json(kind)));
        return std::nullopt;
    }
    std::optional<std::string> end() override {
        open_.pop_back();
        return std::nullopt;
    }

    json take_document() { return std::move(document_); }

private:
    json* place(json&& value) {
        if (open_.empty()) {
            document_ = std::move(value);
            return &document_;
        }
        json& parent = *open_.back();
        if (parent.is_array()) {
            parent.get_ref<json::array_t&>().push_back(std::move(value));
            return &parent.get_ref<json::array_t&>().back();
        }
        *member_ = std::move(value);
        return member_;
    }

    json document_;
    std::vector<json*> open_;
    json* member_ = nullptr;
};

}  // namespace

std::expected<json, std::string> parse_json_document(std::string_view text) {
    DocumentBuilder builder;
    // Only other programs' files are read as documents: a part nested deeper
    // than the limit is left out, and the rest still counts.
    if (auto read = read_json_events(without_byte_order_mark(text), builder, BeyondNestingLimit::ReadAsNull); !read) return std::unexpected(std::move(read.error()));
    return builder.take_document();
}

}  // namespace zelk
