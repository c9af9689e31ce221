// The host's start-up steps in this process: the title's file and build
// record, the image wait over a mapped copy of the stand-in title, and the
// runner-owns-API check of larp_mod_main.
#include "host/host_state.h"
#include "host/image_wait.h"
#include "host/title_check.h"
#include "zelk/title_digest/title_digest.h"
#include "zelk/platform/unique_handle.h"
#include "zelk/testing/build_layout.h"
#include "zelk/testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

namespace zelk::host {
namespace {

using namespace std::chrono_literals;

std::filesystem::path stand_in_title() {
    return zelk::testing::stand_ins_folder() / L"game-title" / L"game_scarlett_master.exe";
}

TitleHeaderValues header_values_of(const std::filesystem::path& path) {
    const std::string bytes = zelk::testing::read_file(path);
    return read_title_header_values(std::as_bytes(std::span(bytes))).value();
}

TEST(TitleCheck, KnowsTheBuiltStandInTitle) {
    const auto title = verify_title(stand_in_title());
    ASSERT_TRUE(title.has_value()) << title.error();
    EXPECT_EQ(title->record, &known_title_builds()[0]);
    EXPECT_EQ(title->headers, header_values_of(stand_in_title()));
    EXPECT_EQ(title->blake3.size(), 64u);
}

TEST(TitleCheck, FindsTheRecordIgnoringLetterCase) {
    const std::string digest(known_title_builds()[0].blake3);
    std::string upper = digest;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(find_title_build(upper), &known_title_builds()[0]);
    EXPECT_EQ(find_title_build(std::string(64, '0')), nullptr);
}

// Only a record for a non-PE file can reach the header check.
TEST(TitleCheck, SaysNotAPeFileForA63ByteFileOfAKnownDigest) {
    zelk::testing::TemporaryFolder folder;
    const auto tiny = folder.path() / L"game_scarlett_master.exe";
    zelk::testing::write_file(tiny, std::string(63, 'M'));
    const std::string tiny_bytes(63, 'M');
    const std::string digest = title_digest::blake3_hex(std::as_bytes(std::span(tiny_bytes)));
    TitleBuildRecord record = known_title_builds()[0];
    record.blake3 = digest;
    const auto title = verify_title(tiny, std::span(&record, 1));
    ASSERT_FALSE(title.has_value());
    EXPECT_EQ(title.error(), "not a PE file");
}

struct TitlePathCase {
    const char* what;
    std::optional<std::wstring> game_exe_variable;
    std::vector<std::wstring> command_line;
    std::optional<std::wstring> found;
};

class TitlePath : public ::testing::TestWithParam<TitlePathCase> {};

TEST_P(TitlePath, ComesFromTheVariableElseTheCommandLine) {
    const auto path = title_file_path(GetParam().game_exe_variable, GetParam().command_line);
    ASSERT_EQ(path.has_value(), GetParam().found.has_value()) << GetParam().what;
    if (path) EXPECT_EQ(path->native(), *GetParam().found);
    else EXPECT_EQ(path.error(), "the title's file is named neither by LARP_GAME_EXE nor the command line");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TitlePath,
    ::testing::Values(
        TitlePathCase{"variable, used unchanged", L"relative\\game.exe", {L"C:\\G\\game_scarlett_master.exe"}, L"relative\\game.exe"},
        TitlePathCase{"program name in capitals", std::nullopt, {L"C:\\Game\\GAME_SCARLETT_MASTER.EXE"},
                      L"C:\\Game\\GAME_SCARLETT_MASTER.EXE"},
        TitlePathCase{"the first that matches", std::nullopt,
                      {L"C:\\R\\larp.exe", L"run", L"D:\\G\\Game_Scarlett_Master.exe", L"E:\\game_scarlett_master.exe"},
                      L"D:\\G\\Game_Scarlett_Master.exe"},
        TitlePathCase{"a forward slash", std::nullopt, {L"C:/G/game_scarlett_master.exe"}, L"C:/G/game_scarlett_master.exe"},
        TitlePathCase{"a longer name", std::nullopt, {L"C:\\G\\game_scarlett_master.exe.bak", L"x"}, std::nullopt},
        TitlePathCase{"nothing", std::nullopt, {}, std::nullopt}));

// The stand-in title mapped into this process as an image, as the loader
// maps a game: the pass finds it and its TLS slot.
class MappedTitle : public ::testing::Test {
protected:
    void SetUp() override {
        title_.reset(::LoadLibraryExW(stand_in_title().c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES));
        ASSERT_TRUE(title_.valid());
    }
    platform::UniqueModule title_;
};

TEST_F(MappedTitle, IsFoundWithItsTlsSlotInOnePass) {
    const auto image = find_title_image(header_values_of(stand_in_title()));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->base, reinterpret_cast<std::uintptr_t>(title_.get()));
    EXPECT_EQ(image->tls_index, 0u);
}

TEST_F(MappedTitle, IsNotTakenForAnImageOfOtherValues) {
    auto values = header_values_of(stand_in_title());
    values.time_date_stamp += 1;
    EXPECT_FALSE(find_title_image(values).has_value());
    const auto waited = wait_for_title_image(values, 100ms, 20ms);
    ASSERT_FALSE(waited.has_value());
    EXPECT_EQ(waited.error(), ImageWaitEnd::TimedOut);
}

TEST(RunnerOwnsApi, NeedsATableOfAtLeast184BytesAndVersion4) {
    struct Table {
        std::uint32_t size, version;
        bool owns;
    };
    for (const auto [size, version, owns] : {Table{184, 4, true}, Table{184, 9, true}, Table{4096, 4, true},
                                             Table{183, 4, false}, Table{184, 3, false}, Table{0, 0, false}}) {
        std::uint32_t table[46] = {size, version};
        EXPECT_EQ(table_means_runner_owns_api(table), owns) << size << " " << version;
    }
    EXPECT_FALSE(table_means_runner_owns_api(nullptr));
}

TEST(RunnerOwnsApi, EndsTheImageWaitAtOnce) {
    EXPECT_FALSE(runner_owns_api());
    mark_runner_owns_api();
    EXPECT_TRUE(runner_owns_api());
    const auto waited = wait_for_title_image(header_values_of(stand_in_title()), 10s, 20ms);
    ASSERT_FALSE(waited.has_value());
    EXPECT_EQ(waited.error(), ImageWaitEnd::RunnerOwnsApi);
}

}  // namespace
}  // namespace zelk::host
