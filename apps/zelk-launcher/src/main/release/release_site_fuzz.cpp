// The addresses the release client visits while following redirects, read
// for the one release they pin. The input is the addresses, one a line.
//
// Properties: a pinned tag is ASCII letters, digits, "-", "." and "_",
// neither "." nor "..", and the address it came from is exactly the
// site's own address of that release's update.json (the scheme in any
// letter case, a fragment after it); the pinned base is rebuilt from the
// first such address; an address as messages show it carries no query or
// fragment.
#include "main/release/release_site.h"
#include "zelk/fuzz/fuzz_input.h"
#include "zelk/text/utf.h"

#include <algorithm>
#include <vector>

ZELK_FUZZ_TARGET(input) {
    const zelk::ReleaseSite site{"https://github.com", "/zelk-mod/zelk"};
    std::vector<std::string> visited;
    std::string_view rest = input.text();
    for (;;) {
        const std::size_t end = rest.find('\n');
        visited.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }

    std::optional<std::string> first_tag;
    for (const std::string& url : visited) {
        const std::string shown = zelk::address_in_messages(url);
        ZELK_FUZZ_EXPECT(shown.find_first_of("?#") == std::string::npos && url.starts_with(shown));

        const auto tag = zelk::pinned_release_tag(site, url);
        if (!tag) continue;
        if (!first_tag) first_tag = tag;
        ZELK_FUZZ_EXPECT(!tag->empty() && *tag != "." && *tag != "..");
        ZELK_FUZZ_EXPECT(std::all_of(tag->begin(), tag->end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                   c == '.' || c == '_';
        }));
        const std::string expected = "github.com/zelk-mod/zelk/releases/download/" + *tag + "/update.json";
        const std::string_view without_fragment = std::string_view(url).substr(0, url.find('#'));
        ZELK_FUZZ_EXPECT(zelk::text::equals_ignoring_ascii_case(without_fragment.substr(0, 8), "https://"));
        ZELK_FUZZ_EXPECT(without_fragment.substr(8) == expected);
    }
    const auto base = zelk::pinned_release_base(site, visited);
    ZELK_FUZZ_EXPECT(base.has_value() == first_tag.has_value());
    if (base) ZELK_FUZZ_EXPECT(*base == "https://github.com/zelk-mod/zelk/releases/download/" + *first_tag);
}
