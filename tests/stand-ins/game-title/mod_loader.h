// The runner's DLL loader, played by the title: loads every DLL of the mods
// folder it is given and, when asked to, offers a mod API table of its own
// by calling each DLL's larp_mod_main, as loaders that own the API do.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace stand_in {

enum class ApiOffer { None, AtLoad, AfterDelay };

struct LoaderSettings {
    // The folders the runner reads, in its kind's order; the DLLs of the
    // first one that holds a Zelk module are loaded.
    std::vector<std::filesystem::path> folders;
    ApiOffer offer = ApiOffer::None;
    std::chrono::milliseconds offer_delay{0};
    std::uint32_t api_size = 184;
    std::uint32_t api_version = 4;
};

LoaderSettings loader_settings_from_environment();
// Loads the DLLs (and, with AtLoad, offers the table right after each one,
// before any of its threads can run). With AfterDelay the offer follows on a
// thread of its own.
void load_mods(const LoaderSettings& settings);

}  // namespace stand_in
