// The console's typed answers: the runner list's number and a pasted path.
//
// Properties: a number is read only from an optional "+" and decimal
// digits with white space around them, and its value written back in
// decimal is those digits without their leading zeros; a pasted path has
// neither white space nor a double quote at either end, and is what the
// answer held between them; trimming is done once and for all.
#include "main/console/console_answers.h"
#include "zelk/fuzz/fuzz_input.h"
#include "zelk/text/utf.h"

#include <string>

ZELK_FUZZ_TARGET(input) {
    const std::string_view answer = input.text();
    const std::string trimmed = zelk::text::trim_unicode_white_space(answer);

    if (const auto number = zelk::list_number_in(answer)) {
        std::string_view digits = trimmed;
        if (digits.starts_with('+')) digits.remove_prefix(1);
        ZELK_FUZZ_EXPECT(!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos);
        digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size() - 1));
        ZELK_FUZZ_EXPECT(std::to_string(*number) == digits);
    } else if (!trimmed.empty()) {
        std::string_view digits = trimmed;
        if (digits.starts_with('+')) digits.remove_prefix(1);
        // Refused only for what is not digits, or digits that overflow 64 bits.
        const bool only_digits = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
        if (only_digits) {
            digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size() - 1));
            ZELK_FUZZ_EXPECT(digits.size() >= 20);
            if (digits.size() == 20) ZELK_FUZZ_EXPECT(digits > "18446744073709551615");
        }
    }

    const std::string path = zelk::path_text_in(answer);
    ZELK_FUZZ_EXPECT(!path.starts_with('"') && !path.ends_with('"'));
    ZELK_FUZZ_EXPECT(trimmed.find(path) != std::string::npos);
    ZELK_FUZZ_EXPECT(zelk::text::trim_unicode_white_space(trimmed) == trimmed);
}
