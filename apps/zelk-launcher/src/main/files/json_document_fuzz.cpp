// The one JSON reading of the launcher, under every file it reads.
//
// Properties: a document that reads is written and read back to the same
// document; a leading byte-order mark changes nothing; nesting never goes
// past the limit; an error is one sentence of valid UTF-8 that ends with
// the line and column of the problem.
#include "main/files/json_document.h"
#include "zelk/fuzz/fuzz_input.h"
#include "zelk/text/utf.h"

#include <regex>

namespace {

std::size_t depth_of(const nlohmann::json& value) {
    if (!value.is_structured()) return 0;
    std::size_t deepest = 0;
    for (const auto& element : value) deepest = std::max(deepest, depth_of(element));
    return deepest + 1;
}

}  // namespace

ZELK_FUZZ_TARGET(input) {
    const std::string_view text = input.text();
    const auto document = zelk::parse_json_document(text);
    if (!document) {
        const std::string& problem = document.error();
        ZELK_FUZZ_EXPECT(zelk::text::is_valid_utf8(problem));
        static const std::regex position(".+ at line [1-9][0-9]* column [1-9][0-9]*");
        ZELK_FUZZ_EXPECT(std::regex_match(problem, position));
        return;
    }
    ZELK_FUZZ_EXPECT(depth_of(*document) <= 128);  // deeper values read as null
    const std::string written = document->dump();
    const auto again = zelk::parse_json_document(written);
    ZELK_FUZZ_EXPECT(again.has_value());
    ZELK_FUZZ_EXPECT(*again == *document);
    if (!text.starts_with("\xEF\xBB\xBF")) {
        const auto marked = zelk::parse_json_document("\xEF\xBB\xBF" + std::string(text));
        ZELK_FUZZ_EXPECT(marked.has_value() && *marked == *document);
    }
}
