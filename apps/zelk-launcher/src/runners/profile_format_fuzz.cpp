// The Profile's JSON form: a --profile file or the launcher's settings file.
//
// Properties: a Profile that reads without error is written (the ten-line
// form) and read back to the same Profile; an error is valid UTF-8 and
// names the line and column.
#include "runners/profile_format.h"
#include "zelk/fuzz/fuzz_input.h"
#include "zelk/text/utf.h"

#include <algorithm>

ZELK_FUZZ_TARGET(input) {
    const auto profile = zelk::parse_profile(input.text());
    if (!profile) {
        ZELK_FUZZ_EXPECT(zelk::text::is_valid_utf8(profile.error()));
        ZELK_FUZZ_EXPECT(profile.error().find(" at line ") != std::string::npos);
        return;
    }
    const auto written = zelk::profile_text(*profile);
    // Every path read from JSON is valid Unicode, so it can be written.
    ZELK_FUZZ_EXPECT(written.has_value());
    ZELK_FUZZ_EXPECT(std::count(written->begin(), written->end(), '\n') == 9);
    const auto read_back = zelk::parse_profile(*written);
    ZELK_FUZZ_EXPECT(read_back.has_value());
    ZELK_FUZZ_EXPECT(*read_back == *profile);
}
