// Where a mod's copy, its own DLLs, its data and the host's system DLLs come
// from, in a real title process: a mod's imports beside it, never the
// title's folder or the current one; copies that can always be deleted; no
// folder outside the host's own.
#include "title_run.h"

#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"
#include "zelk/testing/build_layout.h"
#include "zelk/text/path_text.h"
#include "zelk/text/utf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <fmt/format.h>

#include <fstream>
#include <map>
#include <thread>

namespace zelk::host::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using ::testing::StartsWith;
using zelk::text::utf8_of_path;

// The files of the DLLs loaded in a process, by their names in lower case.
std::map<std::string, std::filesystem::path> modules_of(unsigned process_id) {
    // An unopened process or a failed enumeration gives an empty map, which a polling caller takes
    // as not loaded yet. Keys are in lower case, so a lookup must be too, and of two modules with
    // the same file name the one enumerated later is kept.
    std::map<std::string, std::filesystem::path> modules;
    const platform::UniqueHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process_id));
    if (!process) return modules;
    HMODULE handles[1024];
    DWORD needed = 0;
    if (!::K32EnumProcessModules(process.get(), handles, sizeof handles, &needed)) return modules;
    // The call reports the bytes the whole list needs, which can be more than the array holds, so
    // the count is capped at its 1024 entries. With 8-byte handles, 480 bytes needed means 60
    // modules.
    for (DWORD index = 0; index < std::min<DWORD>(needed / sizeof(HMODULE), 1024); ++index) {
        wchar_t file[2048];
        const DWORD length = ::K32GetModuleFileNameExW(process.get(), handles[index], file, 2048);
        // A module can be unloaded by the running title between the enumeration and this query; it
        // is left out rather than failing the whole snapshot.
        if (length == 0) continue;
        const std::filesystem::path path(std::wstring(file, length));
        modules[text::lower_ascii(utf8_of_path(path.filename()))] = path;
    }
    return modules;
}

// The file of a DLL of that name in the title, once the title has loaded one.
std::optional<std::filesystem::path> module_once_loaded(unsigned process_id, const std::string& name) {
    // Each round takes a fresh snapshot, since the title goes on loading DLLs while the test
    // looks. The name must be in lower case, as modules_of keys it.
    const auto until = std::chrono::steady_clock::now() + 90s;
    while (std::chrono::steady_clock::now() < until) {
        const auto modules = modules_of(process_id);
        if (const auto found = modules.find(name); found != modules.end()) return found->second;
        std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the title never loaded " << name;
    return std::nullopt;
}

// Compares the files themselves and not the spelling of their paths, so case, short names and
// separators make no difference. A path that does not exist, an empty one included, gives false
// instead of an exception.
bool same_file(const std::filesystem::path& one, const std::filesystem::path& other) {
    std::error_code error;
    return std::filesystem::equivalent(one, other, error);
}

std::filesystem::path system_folder() {
    wchar_t folder[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    return std::filesystem::path(std::wstring(folder, length));
}

// The DLL that must never be picked up. The tests copy it as mod_helper.dll and also under the
// names of system DLLs, so that a search in the wrong folder finds a real, loadable file.
const std::filesystem::path& planted_helper() {
    static const auto path = zelk::testing::tests_folder() / L"test-mods" / L"planted" / L"mod_helper.dll";
    return path;
}

// Where copies of the helper lie before the title starts. Only beside_the_mod decides the outcome:
// with it the mod must load and use that copy, and without it the mod must fail to load, whatever
// the other two folders hold.
struct ShippedDllCase {
    const char* what;
    bool beside_the_mod;         // shipped/mod_helper.dll in zelk-mods
    bool in_the_game_folder;     // planted/mod_helper.dll there
    bool in_the_current_folder;  // and there
};

class ModsOwnDll : public ::testing::TestWithParam<ShippedDllCase> {};

TEST_P(ModsOwnDll, ComesFromBesideTheModNeverFromTheGameOrCurrentFolder) {
    GameFolders folders;
    // Kept apart from the game folder so that each of the two wrong places can be tried without
    // the other.
    const auto current_folder = folders.root() / L"Current";
    std::filesystem::create_directories(current_folder);
    folders.add_test_mod(L"shipper", folders.other_mods() / L"shipper.dll");
    if (GetParam().beside_the_mod) folders.add_test_mod(L"shipped/mod_helper", folders.other_mods() / L"mod_helper.dll");
    if (GetParam().in_the_game_folder)
        std::filesystem::copy_file(planted_helper(), folders.game_folder() / L"mod_helper.dll");
    if (GetParam().in_the_current_folder)
        std::filesystem::copy_file(planted_helper(), current_folder / L"mod_helper.dll");
    auto run = started_as_runner(folders);
    run.working_folder = current_folder;

    // The planted helper is within reach but must not satisfy the import, so the mod fails to load
    // with a warning. No line of the mod's own may appear, and the host must still install.
    if (!GetParam().beside_the_mod) {
        const auto result = run_title(folders, run);
        EXPECT_THAT(result.messages(), Contains(StartsWith(" WARN zelk_host::mods: mods: shipper not loaded: LoadLibrary failed (")))
            << GetParam().what;
        EXPECT_THAT(result.messages(), Not(Contains(StartsWith(" INFO mod: [shipper]"))));
        EXPECT_THAT(result.messages(), Contains(" INFO zelk_host::host: host: installed"));
        return;
    }

    RunningTitle title(folders, run);
    ASSERT_TRUE(title.wait_for_message("host: installed"));
    // If the helper is not loaded, the map's operator gives an empty path, which same_file answers
    // with false, so the check below fails without throwing.
    const auto helper = modules_of(title_process_id(folders))["mod_helper.dll"];
    EXPECT_TRUE(same_file(helper, folders.other_mods() / L"mod_helper.dll")) << utf8_of_path(helper);
    title.start_scripts();
    ASSERT_TRUE(title.wait_for_message("mods: first tick"));
    // The text tells the shipped helper from the planted one by what its code says, besides the
    // path checked above.
    EXPECT_THAT(title.ask("1", "helper", 1), ElementsAre("control 1 | the shipped mod_helper.dll"));
    // Its DLL goes with it and comes back with it.
    EXPECT_THAT(title.ask("2", "reload shipper"), ElementsAre("control 2 ok: mod shipper reloaded"));
    EXPECT_THAT(title.ask("3", "helper", 1), ElementsAre("control 3 | the shipped mod_helper.dll"));
    const auto result = title.stop();
    // Twice, once for the first load and once for the reload.
    EXPECT_EQ(count_messages(result.host_log, "[shipper] its helper says: the shipped mod_helper.dll"), 2u);
    EXPECT_EQ(count_messages(result.host_log, "mods: loaded shipper (0 ticks, 1 commands: helper)"), 2u);
}

// The first case plants both rivals to show that the mod's own folder wins; the other two leave
// one rival alone, to show that it is no fallback either.
INSTANTIATE_TEST_SUITE_P(
    Places, ModsOwnDll,
    ::testing::Values(ShippedDllCase{"beside the mod, and planted in the game and the current folder", true, true, true},
                      ShippedDllCase{"only in the game folder", false, true, false},
                      ShippedDllCase{"only in the current folder", false, false, true}));

// DLLs of the system's names in the game's folder (where a bare name finds
// them first) are not the host's: it takes the system's, or those the title
// loaded itself.
TEST(HostsSystemDlls, ComeFromTheSystemFolderNotTheGameFolder) {
    GameFolders folders;
    for (const wchar_t* name : {L"xinput1_4.dll", L"dxgi.dll"})
        std::filesystem::copy_file(planted_helper(), folders.game_folder() / name);
    auto run = started_as_runner(folders);
    // The title makes its window and swap chain (and loads DXGI itself) only
    // once this file exists: the host's frame hooks load DXGI first.
    const auto screen_file = folders.root() / L"show-the-screen";
    run.environment[L"ZELK_STAND_IN_SCREEN_FILE"] = screen_file.native();
    RunningTitle title(folders, run);
    // Waits for either outcome, so that a missing factory ends the wait at once; the check of the
    // message below then tells which one came.
    const auto hooked = title.wait_for([](const HostLogLine& line) {
        return line.message == "frame: swap chain creation hooked" || line.message.starts_with("frame: no DXGI factory");
    });
    ASSERT_TRUE(hooked);
    EXPECT_EQ(hooked->message, "frame: swap chain creation hooked");
    ASSERT_TRUE(title.wait_for_message("host: installed"));
    const auto pid = title_process_id(folders);
    for (const std::string name : {"xinput1_4.dll", "dxgi.dll"}) {
        // Polled rather than read once, as the installed line alone does not say that both DLLs
        // are loaded by now.
        const auto module = module_once_loaded(pid, name);
        ASSERT_TRUE(module);
        EXPECT_TRUE(same_file(module->parent_path(), system_folder())) << name << " from " << utf8_of_path(*module);
    }
    // Written only after the modules were checked, so the dxgi.dll found above was there before
    // the title was let through to load its own.
    std::ofstream(screen_file) << "show\n";
    ASSERT_TRUE(title.wait_for_message("frame: a swap chain made"));
    title.stop();
}

// An empty optional stands for the variable being unset, which is not the same as set to an empty
// text.
struct BaseFolderCase {
    const char* what;
    std::optional<std::wstring> local_app_data;
};

class CopiesWithoutLocalAppData : public ::testing::TestWithParam<BaseFolderCase> {};

// As for an unset LOCALAPPDATA, a relative one leaves the copies and the
// data under the system's temporary folder, never under the current folder.
TEST_P(CopiesWithoutLocalAppData, GoUnderTheTemporaryFolder) {
    GameFolders folders;
    const auto temporary = folders.root() / L"Temp";
    std::filesystem::create_directories(temporary);
    auto run = started_as_runner(folders);
    run.environment[L"LOCALAPPDATA"] = GetParam().local_app_data;
    // Windows looks at TMP before TEMP when it picks the temporary folder; both point into the
    // test's own folders, so neither leads to the user's real one.
    run.environment[L"TMP"] = temporary.native();
    run.environment[L"TEMP"] = temporary.native();
    const auto result = run_title(folders, run);
    ASSERT_THAT(result.messages(), Contains(" INFO zelk_host::host: host: installed")) << GetParam().what;
    const auto pid = (*result.event("started"))["pid"].get<unsigned>();
    // The whole content of the folder is compared, so a stray copy fails too. For process 4312 the
    // one file is zelk-4312-0.dll.
    EXPECT_EQ(files_in(temporary / L"larp" / L"cache" / L"mod-copies"), std::set<std::string>{fmt::format("zelk-{}-0.dll", pid)});
    EXPECT_TRUE(std::filesystem::is_directory(temporary / L"larp" / L"mods-data" / L"zelk"));
    // The relative value AppData\Local would resolve to this folder if it were used as it stands,
    // and an empty base would give the larp folder checked next.
    EXPECT_FALSE(std::filesystem::exists(folders.game_folder() / L"AppData")) << "the title's current folder";
    EXPECT_FALSE(std::filesystem::exists(folders.game_folder() / L"larp"));
}

INSTANTIATE_TEST_SUITE_P(Values, CopiesWithoutLocalAppData,
                         ::testing::Values(BaseFolderCase{"relative", L"AppData\\Local"},
                                           BaseFolderCase{"unset", std::nullopt}));

// Changes the one attribute bit and keeps the file's others.
void set_read_only(const std::filesystem::path& file, bool read_only) {
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    ::SetFileAttributesW(file.c_str(), read_only ? attributes | FILE_ATTRIBUTE_READONLY : attributes & ~FILE_ATTRIBUTE_READONLY);
}

bool read_only(const std::filesystem::path& file) {
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    // The failure value has all its bits set and would read as read-only without the first test. A
    // missing file therefore counts as not read-only, so a caller that needs the file to be there
    // must check that separately.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// Copying a file on Windows carries its read-only attribute along, and a read-only file can refuse
// deletion. The test follows the copies of such a mod and its symbols through a load, a reload and
// a second start, comparing the folder's whole content each time.
TEST(ReadOnlyMod, LeavesNoCopyBehindItsUnloadOrTheNextStart) {
    GameFolders folders;
    const auto ticker = folders.other_mods() / L"ticker.dll";
    folders.add_test_mod(L"ticker", ticker);
    zelk::testing::write_file(folders.other_mods() / L"ticker.pdb", "its symbols");
    set_read_only(ticker, true);
    set_read_only(folders.other_mods() / L"ticker.pdb", true);
    // Without the attribute really set, the rest would pass and prove nothing.
    ASSERT_TRUE(read_only(ticker));
    unsigned first_pid = 0;
    {
        RunningTitle title(folders, started_as_runner(folders));
        ASSERT_TRUE(title.wait_for_message("host: installed"));
        first_pid = title_process_id(folders);
        // The number after the process id goes up with each copy made in that process: zelk takes
        // 0, ticker 1, and the reloaded ticker 2.
        const auto copy = folders.mod_copies() / platform::wide_from_utf8(fmt::format("ticker-{}-1.dll", first_pid));
        EXPECT_TRUE(std::filesystem::exists(copy));
        EXPECT_FALSE(read_only(copy));
        EXPECT_FALSE(read_only(copy.parent_path() / platform::wide_from_utf8(fmt::format("ticker-{}-1.pdb", first_pid))));
        title.start_scripts();
        ASSERT_TRUE(title.wait_for_message("mods: first tick"));
        EXPECT_THAT(title.ask("1", "reload ticker"), ElementsAre("control 1 ok: mod ticker reloaded"));
        // The reload made the copies numbered 2 and must have deleted both files numbered 1, the
        // symbols as well as the DLL.
        EXPECT_EQ(files_in(folders.mod_copies()),
                  (std::set<std::string>{fmt::format("zelk-{}-0.dll", first_pid), fmt::format("ticker-{}-2.dll", first_pid),
                                         fmt::format("ticker-{}-2.pdb", first_pid)}));
        title.stop();
    }
    // What the first run left when it ended is deleted by the next start.
    RunningTitle title(folders, started_as_runner(folders));
    ASSERT_TRUE(title.wait_for_message("host: installed"));
    const unsigned second_pid = title_process_id(folders);
    // The file names tell the runs apart by process id alone, so a reused id would make a leftover
    // look like a new copy.
    ASSERT_NE(second_pid, first_pid);
    // The numbering starts again in the new process, so ticker is 1 once more, and nothing with
    // the first id may remain.
    EXPECT_EQ(files_in(folders.mod_copies()),
              (std::set<std::string>{fmt::format("zelk-{}-0.dll", second_pid), fmt::format("ticker-{}-1.dll", second_pid),
                                     fmt::format("ticker-{}-1.pdb", second_pid)}));
    title.stop();
    // Made writable again so that the attribute does not hinder deleting the test's folders.
    set_read_only(ticker, false);
    set_read_only(folders.other_mods() / L"ticker.pdb", false);
}

TEST(ModNamedDots, IsSkippedWithAWarningAndMakesNoFolderOutsideModsData) {
    GameFolders folders;
    // Without the .dll ending, the first two names are one dot and two dots. As data folders these
    // would mean mods-data itself and the larp folder above it.
    for (const wchar_t* name : {L"..dll", L"...dll", L"ticker.dll"}) folders.add_test_mod(L"ticker", folders.other_mods() / name);
    RunningTitle title(folders, started_as_runner(folders));
    ASSERT_TRUE(title.wait_for_message("host: installed"));
    title.start_scripts();
    // Three looks of the watch: a skipped file is not warned about again.
    ASSERT_TRUE(title.wait_for_message(fmt::format("world: script {:08x} started", script_name_hash("ambient_population"))));
    const auto result = title.stop();

    const auto mods_data = folders.local_app_data() / L"larp" / L"mods-data";
    for (const auto& [file, name] : {std::pair{L"..dll", "."}, std::pair{L"...dll", ".."}}) {
        EXPECT_EQ(count_messages(result.host_log,
                                 fmt::format("mods: {} skipped: its mod name `{}` would put its data folder outside {}",
                                             utf8_of_path(folders.other_mods() / file), name, utf8_of_path(mods_data))),
                  1u)
            << name;
    }
    EXPECT_THAT(result.messages(), Contains(" INFO zelk_host::mods: mods: loaded ticker (1 ticks, 2 commands: ticks, hold)"));
    // All three files are the same mod and would log under the same tag, so a single line means
    // that only one was loaded.
    EXPECT_EQ(count_messages(result.host_log, "[ticker] loaded at tick 0"), 1u) << "only ticker.dll is loaded";
    // Exact sets again: data written through either dotted name would show up as an extra entry in
    // one of these two folders.
    EXPECT_EQ(files_in(folders.local_app_data() / L"larp"), (std::set<std::string>{"cache", "mods-data"}));
    EXPECT_EQ(files_in(mods_data), (std::set<std::string>{"ticker", "zelk"}));
}

}  // namespace
}  // namespace zelk::host::testing
