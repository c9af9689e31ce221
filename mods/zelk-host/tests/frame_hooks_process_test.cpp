// The frame hooks in real game processes: the stand-in title presents
// through Direct3D 11 or 12, made through either swap-chain entry, and the
// host hooks what it makes; a title without DXGI runs on without them.
#include "title_on_screen.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <fstream>
#include <thread>

namespace zelk::host::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string creation_hooked = " INFO vesk_gpu::frame: frame: swap chain creation hooked";
const std::string one_kind = " INFO vesk_gpu::frame: frame: a swap chain made; its presents hooked (1 kinds so far)";
const std::string typing_taken = " INFO vesk_gpu::overlay: overlay: typing taken from the game's window";

struct TitleGraphics {
    const wchar_t* graphics;
    bool legacy_swap_chain;
};

class TitleSwapChains : public ::testing::TestWithParam<TitleGraphics> {};

// Wine's CreateSwapChain makes its swap chain through CreateSwapChainForHwnd:
// one swap chain all the same, one kind.
TEST_P(TitleSwapChains, AreHookedOnceWhicheverEntryMakesThem) {
    GameFolders folders;
    TitleOnScreen screen(folders, {.graphics = GetParam().graphics, .legacy_swap_chain = GetParam().legacy_swap_chain});
    ASSERT_TRUE(screen.title().wait_for_message("frame: swap chain creation hooked").has_value());
    screen.show_screen();
    ASSERT_TRUE(screen.title().wait_for_message("frame: a swap chain made").has_value());
    ASSERT_TRUE(screen.title().wait_for_message("host: installed").has_value());
    const auto result = screen.title().stop();
    const auto messages = result.messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), creation_hooked), 1);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), one_kind), 1);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), typing_taken), 1);
    EXPECT_THAT(messages, Not(Contains(HasSubstr("ERROR"))));
    const auto swap_chain = result.event("swap_chain");
    ASSERT_TRUE(swap_chain.has_value());
    EXPECT_EQ((*swap_chain)["entry"], GetParam().legacy_swap_chain ? "CreateSwapChain" : "CreateSwapChainForHwnd");
    const auto exit = result.event("exit");
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ((*exit)["reason"], "stop file");
    EXPECT_GT((*exit)["frames_presented"].get<int>(), 0);
}

INSTANTIATE_TEST_SUITE_P(Entries, TitleSwapChains,
                         ::testing::Values(TitleGraphics{L"d3d11", false}, TitleGraphics{L"d3d11", true},
                                           TitleGraphics{L"d3d12", false}, TitleGraphics{L"d3d12", true}));

// Wine's DLL overrides of one program, in this prefix's registry, for as
// long as the test runs.
class ProgramDllOverrides {
public:
    ProgramDllOverrides(const std::wstring& program, const wchar_t* dll, const wchar_t* setting)
        : key_(L"Software\\Wine\\AppDefaults\\" + program) {
        const std::wstring overrides = key_ + L"\\DllOverrides";
        EXPECT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, overrides.c_str(), dll, REG_SZ, setting,
                                    static_cast<DWORD>((std::wcslen(setting) + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    ~ProgramDllOverrides() { ::RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str()); }
    ProgramDllOverrides(const ProgramDllOverrides&) = delete;
    ProgramDllOverrides& operator=(const ProgramDllOverrides&) = delete;

private:
    std::wstring key_;
};

// A copy of the title in which Wine loads no DXGI: no swap-chain hook can be
// placed. The host says so and installs all the same, the title plays on
// without a picture, and its mods tick.
TEST(TitleWithoutDxgi, RunsOnAndTheHostInstalls) {
    GameFolders folders;
    const auto copy = folders.game_folder() / L"game_without_dxgi.exe";
    std::filesystem::copy_file(folders.title(), copy);
    const ProgramDllOverrides no_dxgi(L"game_without_dxgi.exe", L"dxgi", L"");
    TitleOnScreen screen(folders, {.program = copy});
    const auto no_factory = screen.title().wait_for_message("frame: no DXGI factory: ");
    ASSERT_TRUE(no_factory.has_value());
    EXPECT_EQ(no_factory->level, "ERROR");
    EXPECT_EQ(no_factory->target, "vesk_gpu::frame");
    std::ofstream(folders.root() / L"show-the-screen") << "show\n";
    ASSERT_TRUE(screen.title().wait_for_message("host: installed").has_value());
    const auto made = screen.wait_for_event("swap_chain");
    ASSERT_TRUE(made.has_value());
    EXPECT_FALSE((*made)["made"].get<bool>()) << made->dump();
    screen.title().start_scripts();
    EXPECT_TRUE(screen.title().wait_for_message("[zelk] first tick").has_value()) << "the mods tick";
    const auto result = screen.title().stop();
    const auto exit = result.event("exit");
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ((*exit)["reason"], "stop file");
    EXPECT_THAT(result.messages(), Not(Contains(HasSubstr("frame: swap chain creation hooked"))));
}

}  // namespace
}  // namespace zelk::host::testing
