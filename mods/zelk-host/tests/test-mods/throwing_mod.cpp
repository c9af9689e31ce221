// A mod built with this compiler whose callbacks throw C++ exceptions: its
// tick (every tick, after saying so), its command (after a line of its
// answer) and its script-start callback (for every script). The host catches
// each where it leaves the mod; the mod and the others go on.
#include "larp/mod_api.h"

#include <stdexcept>
#include <string>

namespace {

const LarpModApi* api = nullptr;
unsigned long long ticks_seen = 0;

void on_tick(void*) {
    ++ticks_seen;
    if (ticks_seen <= 3) api->log("thrower", ("tick " + std::to_string(ticks_seen)).c_str());
    throw std::runtime_error("out of bullets");
}

void teleport(const char*, void*) {
    api->reply("about to throw");
    throw std::logic_error("no such teleport");
}

void ticks(const char*, void*) { api->reply((std::to_string(ticks_seen) + " ticks").c_str()); }

bool on_script_start(std::uint32_t, void*) { throw std::runtime_error("no scripts today"); }

}  // namespace

extern "C" __declspec(dllexport) void larp_mod_main(const LarpModApi* table) {
    api = table;
    api->on_tick(on_tick, nullptr);
    api->on_command("teleport", teleport, nullptr);
    api->on_command("thrown", ticks, nullptr);
    api->on_script_start(on_script_start, nullptr);
}
