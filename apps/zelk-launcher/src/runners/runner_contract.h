// What the launcher and the host give a LARP runner and rely on from it: the
// file names they share, the environment variables that pass between them,
// and the way a runner is started. Written once here; everything else uses
// these names. No OS needed.
#pragma once

#include "runners/runner_kind.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace zelk {

// An ASCII name as UTF-8 and as UTF-16.
struct AsciiNameView {
    std::string_view text;
    std::wstring_view wide;
};

// An ASCII name held both as UTF-8 (JSON keys, messages, LaunchEnv) and as
// UTF-16 (Windows paths and environment), from one literal.
template <std::size_t Size>
struct AsciiName {
    char narrow_text[Size]{};
    wchar_t wide_text[Size]{};

    consteval AsciiName(const char (&text)[Size]) {
        for (std::size_t i = 0; i < Size; ++i) {
            if (static_cast<unsigned char>(text[i]) > 0x7F) throw "not ASCII";
            narrow_text[i] = text[i];
            wide_text[i] = static_cast<wchar_t>(text[i]);
        }
    }

    [[nodiscard]] constexpr std::string_view text() const { return {narrow_text, Size - 1}; }
    [[nodiscard]] constexpr std::wstring_view wide() const { return {wide_text, Size - 1}; }
    // NUL-terminated, for the Windows functions that take a name.
    [[nodiscard]] constexpr const wchar_t* c_str() const { return wide_text; }
    [[nodiscard]] constexpr AsciiNameView view() const { return {text(), wide()}; }
};

namespace runner_contract {

// Files.
inline constexpr AsciiName game_executable{"game_scarlett_master.exe"};
inline constexpr AsciiName client_module{"zelk.dll"};
inline constexpr AsciiName host_module{"zelk_host.dll"};
// A Neo-layout runner keeps this in the folder above its program's folder,
// and its stand-in for the local application data folder under Local.
inline constexpr AsciiName neo_marker{"README-NEO.txt"};
inline constexpr AsciiName neo_local_folder{"Local"};
// The VODKA launcher's configuration, beside a runner or under APPDATA.
inline constexpr AsciiName vodka_config{"launcher-config.json"};
inline constexpr AsciiName vodka_config_under_app_data{"app.morvi.vodka/launcher-config.json"};
// Under the runner's local application data folder: where the game's output
// and the host's log go.
inline constexpr AsciiName logs_folder{"larp/logs"};
inline constexpr AsciiName game_log{"zelk-launcher.log"};
inline constexpr AsciiName host_log{"larp/logs/zelk-host.log"};

// The runner programs. A running runner is found by these names alone.
inline constexpr AsciiName larp_program{"larp.exe"};
inline constexpr AsciiName vodka_program{"vodka.exe"};
inline constexpr AsciiName minixs_program{"MiniXS.exe"};
inline constexpr AsciiName darner_program{"darner.exe"};
inline constexpr AsciiName jaxe_program{"jaxe.exe"};
inline constexpr AsciiName victory_program{"victory.exe"};
inline constexpr AsciiName foxhound_program{"Foxhound.exe"};
// In the order discovery looks for them in a folder.
inline constexpr std::array<AsciiNameView, 7> runner_program_names = {
    larp_program.view(),   vodka_program.view(),   minixs_program.view(),   darner_program.view(),
    jaxe_program.view(),   victory_program.view(), foxhound_program.view(),
};

// Variables of the launcher's own environment that name a runner's files.
inline constexpr AsciiName local_app_data_variable{"LOCALAPPDATA"};
inline constexpr AsciiName app_data_variable{"APPDATA"};
inline constexpr AsciiName larp_exe_variable{"LARP_EXE"};
inline constexpr AsciiName larp_game_dir_variable{"LARP_GAME_DIR"};
// The mods, save-data and shader-cache folders a runner honours.
inline constexpr AsciiName larp_mods_variable{"LARP_MODS"};
inline constexpr AsciiName larp_mods_dir_variable{"LARP_MODS_DIR"};
inline constexpr AsciiName larp_data_dir_variable{"LARP_DATA_DIR"};
inline constexpr AsciiName larp_cache_dir_variable{"LARP_CACHE_DIR"};
// Mod-loading switches (which kind sets or removes which: runner_kind.h).
inline constexpr AsciiName larp_no_mods_variable{"LARP_NO_MODS"};
inline constexpr AsciiName victory_mods_variable{"VICTORY_MODS"};
inline constexpr AsciiName victory_no_mods_variable{"VICTORY_NO_MODS"};
inline constexpr AsciiName darner_no_mods_variable{"DARNER_NO_MODS"};
inline constexpr AsciiName jaxe_no_mods_variable{"JAXE_NO_MODS"};
// Profile-driven launch variables.
inline constexpr AsciiName larp_shader_replace_variable{"LARP_SHADER_REPLACE"};
inline constexpr AsciiName larp_pipelines_listed_variable{"LARP_PIPELINES_LISTED"};
// What the host reads in the game process.
inline constexpr AsciiName larp_game_exe_variable{"LARP_GAME_EXE"};
inline constexpr AsciiName zelk_client_dll_variable{"ZELK_CLIENT_DLL"};
inline constexpr AsciiName zelk_runner_variable{"ZELK_RUNNER"};
inline constexpr AsciiName zelk_host_log_variable{"ZELK_HOST_LOG"};
// A control file a runner may name and append console lines to.
inline constexpr AsciiName larp_control_variable{"LARP_CONTROL"};

// The start: `verb` `game executable` [`--execute`], from the runner's own
// folder.
inline constexpr AsciiName run_verb{"run"};
inline constexpr AsciiName play_verb{"play"};  // MiniXS
inline constexpr AsciiName execute_argument{"--execute"};

}  // namespace runner_contract

// How a runner of this kind is started: "play" for MiniXS, "run" otherwise.
struct StartArguments {
    std::string_view verb;
    bool execute_argument;  // "--execute" after the game executable
};
StartArguments start_arguments_of(RunnerKind kind);

// Whether the launcher starts this kind at all: one that loads no mods, and
// Jaxe, which its own launcher starts, are only installed into.
bool launcher_starts(RunnerKind kind);

// The variables that name the mods folder to a runner of this kind: both
// LARP_MODS and LARP_MODS_DIR for the larp kinds, LARP_MODS_DIR for VODKA,
// none for the kinds that find their folders themselves.
std::span<const std::string_view> mods_folder_variables(RunnerKind kind);

}  // namespace zelk
