// update.json and the install state beside an installed zelk.dll: one
// reader for both.
//
// Properties: a manifest that reads is written as the install state and
// read back to the same manifest, and the install state reader reads the
// same bytes the same way once a byte-order mark (which only the state
// file may have) is dropped; a digest only ever matches when it is 64
// lowercase hexadecimal digits; an error is valid UTF-8 and names the line
// and column.
#include "main/files/json_events.h"
#include "main/install/install_state.h"
#include "main/release/manifest.h"
#include "main/release/sha256.h"
#include "zelk/fuzz/fuzz_input.h"
#include "zelk/text/utf.h"

#include <algorithm>

ZELK_FUZZ_TARGET(input) {
    const auto state = zelk::read_install_state(input.text());
    const auto unmarked = zelk::read_manifest(zelk::without_byte_order_mark(input.text()));
    ZELK_FUZZ_EXPECT(state.has_value() == unmarked.has_value());
    if (state) ZELK_FUZZ_EXPECT(*state == *unmarked);
    const auto manifest = zelk::read_manifest(input.text());
    if (input.text().starts_with("\xEF\xBB\xBF")) ZELK_FUZZ_EXPECT(!manifest.has_value());
    if (!manifest) {
        ZELK_FUZZ_EXPECT(zelk::text::is_valid_utf8(manifest.error()));
        ZELK_FUZZ_EXPECT(manifest.error().find(" at line ") != std::string::npos);
        return;
    }
    ZELK_FUZZ_EXPECT(*state == *manifest);

    const auto written = zelk::install_state_text(*manifest);
    // The JSON writer refuses a digest that is not valid UTF-8, which the
    // reader never lets through.
    ZELK_FUZZ_EXPECT(written.has_value());
    ZELK_FUZZ_EXPECT(zelk::read_install_state(*written) == manifest);

    const std::string& digest = manifest->sha256;
    const bool well_formed = digest.size() == 64 && std::all_of(digest.begin(), digest.end(), [](char c) {
                                 return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                             });
    const std::string actual = zelk::sha256_hex(input.text());
    if (zelk::digest_matches(actual, digest)) ZELK_FUZZ_EXPECT(well_formed);
    if (zelk::installed_build_of(state, actual) != 0) ZELK_FUZZ_EXPECT(well_formed);
}
