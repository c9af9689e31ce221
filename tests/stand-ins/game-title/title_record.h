// The stand-in title's record: one JSON object per line, appended to the
// file that ZELK_STAND_IN_RECORD names (else zelk-stand-in-title.jsonl beside
// the host log that ZELK_HOST_LOG names, else beside the title), so that
// tests and the install and play checks see what happened in the game.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string_view>

namespace stand_in {

void open_record();
// Adds "event", "time" (as the host log writes it) and "time_us".
void record_event(std::string_view event, nlohmann::json fields = nlohmann::json::object());
std::int64_t unix_microseconds_now();

}  // namespace stand_in
