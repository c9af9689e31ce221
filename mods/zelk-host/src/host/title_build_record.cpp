#include "host/title_build_record.h"

#include "zelk/text/utf.h"

namespace zelk::host {

const TitleBuildRecord* find_title_build(std::string_view blake3_hex, std::span<const TitleBuildRecord> records) {
    for (const auto& record : records)
        if (text::equals_ignoring_ascii_case(record.blake3, blake3_hex)) return &record;
    return nullptr;
}

}  // namespace zelk::host
