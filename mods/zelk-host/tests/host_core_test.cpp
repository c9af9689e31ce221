// The host's start-up steps in this process: the title's file and build
// record, the image wait over a mapped copy of the stand-in title, and the
// runner-owns-API check of larp_mod_main.
#include "host/host_state.h"
#include "host/image_wait.h"
#include "host/title_check.h"
#include "runtime/mods/mods_runtime.h"
#include "larp/natives.h"
#include "runtime/world/native_stubs.h"
#include "runtime/world/title_hooks.h"
#include "zelk/host_log/host_log.h"
#include "zelk/testing/host_log_text.h"
#include "zelk/testing/environment_override.h"
#include "zelk/platform/unique_handle.h"
#include "zelk/testing/build_layout.h"
#include "zelk/testing/temporary_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <set>

#include <windows.h>

#include <cstring>

namespace zelk::host {
namespace {

using namespace std::chrono_literals;

std::filesystem::path stand_in_title() {
    return zelk::testing::stand_ins_folder() / L"game-title" / L"game_scarlett_master.exe";
}

// Where one of the stand-in title's hooked functions lies, by the record
// the build wrote for it (the host carries its own copy of that record).
std::uint32_t recorded_offset(const char* function) {
    // The record maps a function's name to an object whose offset is hexadecimal text; base 16
    // takes it with or without a 0x prefix, so "0x1a40" gives 6720. The name passed in must be one
    // the record holds.
    const auto record = nlohmann::json::parse(
        zelk::testing::read_file(zelk::testing::stand_ins_folder() / L"game-title" / L"title-build-record.json"));
    return static_cast<std::uint32_t>(std::stoul(record[function]["offset"].get<std::string>(), nullptr, 16));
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
    // A BLAKE3 digest of 32 bytes, written as two hexadecimal digits a byte.
    EXPECT_EQ(title->blake3.size(), 64u);
}

TEST(TitleCheck, FindsTheRecordIgnoringLetterCase) {
    const std::string digest(known_title_builds()[0].blake3);
    std::string upper = digest;
    // toupper is undefined for negative values, hence the cast to unsigned char. The digits 0 to 9
    // stay as they are; a to f change.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(find_title_build(upper), &known_title_builds()[0]);
    // The right length but no record's digest: an unknown build is a null pointer, not an error.
    EXPECT_EQ(find_title_build(std::string(64, '0')), nullptr);
}

// Only a record for a non-PE file can reach the header check.
TEST(TitleCheck, SaysNotAPeFileForA63ByteFileOfAKnownDigest) {
    zelk::testing::TemporaryFolder folder;
    const auto tiny = folder.path() / L"game_scarlett_master.exe";
    zelk::testing::write_file(tiny, std::string(63, 'M'));
    // A copy of a real record with its digest replaced by the tiny file's, so the digest check
    // passes and the header check gets its turn. The 63 bytes are one short of the 64-byte DOS
    // header that opens a PE file.
    TitleBuildRecord record = known_title_builds()[0];
    record.blake3 = "bec774ed3324befd96b3fe468bcc008b5bc82d44477f1a4bd9f1bf9802401e22";  // BLAKE3 of the 63 bytes
    const auto title = verify_title(tiny, std::span(&record, 1));
    ASSERT_FALSE(title.has_value());
    EXPECT_EQ(title.error(), "not a PE file");
}

struct TitlePathCase {
    const char* what;
    // An unset variable is nullopt, which sends the search on to the command line.
    std::optional<std::wstring> game_exe_variable;
    std::vector<std::wstring> command_line;
    std::optional<std::wstring> found;
};

class TitlePath : public ::testing::TestWithParam<TitlePathCase> {};

TEST_P(TitlePath, ComesFromTheVariableElseTheCommandLine) {
    const auto path = title_file_path(GetParam().game_exe_variable, GetParam().command_line);
    // Has to stop the test on a mismatch: the lines below dereference the expected path when one
    // was found, and the error when none was.
    ASSERT_EQ(path.has_value(), GetParam().found.has_value()) << GetParam().what;
    // Compares the native text, so a changed slash or letter case would fail even though Windows
    // would open the same file.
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
        // The flag maps the file with its sections laid out as an image, but loads no imports and
        // calls no entry point, so none of the title's code runs in the test program.
        title_.reset(::LoadLibraryExW(stand_in_title().c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES));
        ASSERT_TRUE(title_.valid());
    }
    // Holds the module for one test; googletest makes a new fixture object for each TEST_F.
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
    // The mapped title is present and its other header values still agree, so this shows that a
    // time stamp off by one is enough to reject an image.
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
    // 184 and 4 are the lowest values accepted: 183 with 4 fails on the size alone, 184 with 3 on
    // the version alone, and larger values of either pass.
    for (const auto [size, version, owns] : {Table{184, 4, true}, Table{184, 9, true}, Table{4096, 4, true},
                                             Table{183, 4, false}, Table{184, 3, false}, Table{0, 0, false}}) {
        // 46 words of 4 bytes make the 184 bytes of the smallest accepted table, with everything
        // after the first two words zero. The 4096 case claims more than the array holds, so the
        // check must not read as far as the size says.
        std::uint32_t table[46] = {size, version};
        EXPECT_EQ(table_means_runner_owns_api(table), owns) << size << " " << version;
    }
    EXPECT_FALSE(table_means_runner_owns_api(nullptr));
}

TEST(RunnerOwnsApi, EndsTheImageWaitAtOnce) {
    EXPECT_FALSE(runner_owns_api());
    mark_runner_owns_api();
    EXPECT_TRUE(runner_owns_api());
    // These are the title's true header values and the limit is long, yet the expected end is the
    // runner's ownership, not a time-out.
    const auto waited = wait_for_title_image(header_values_of(stand_in_title()), 10s, 20ms);
    ASSERT_FALSE(waited.has_value());
    EXPECT_EQ(waited.error(), ImageWaitEnd::RunnerOwnsApi);
}

// Stands in for the title's image where the hooks' code does not match:
// this process's own zeroed memory, large enough for the record's offsets.
struct NotTheTitlesCode {
    // 0x40000 is 262144 bytes. The vector must not be resized once base() has been handed out, or
    // the address would go stale.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(0x40000);
    std::uintptr_t base() const { return reinterpret_cast<std::uintptr_t>(bytes.data()); }
};

// The walk over the real stand-in title: every native of the API and the
// title's own, each with its handler in the image.
TEST(NativeStubs, AreAllFoundInTheStandInTitle) {
    const std::string bytes = zelk::testing::read_file(stand_in_title());
    const auto stubs = world::find_native_stubs(std::as_bytes(std::span(bytes)));
    ASSERT_TRUE(stubs.has_value()) << stubs.error();
    EXPECT_EQ(stubs->size(), 32u);  // the API's 29 and the title's own 3
    std::set<std::uint64_t> hashes;
    std::set<std::uint32_t> handlers;
    for (const auto& stub : *stubs) {
        hashes.insert(stub.hash);
        handlers.insert(stub.handler);
        // Handlers are offsets from the image base, so each must lie below the image's size.
        EXPECT_LT(stub.handler, header_values_of(stand_in_title()).size_of_image);
    }
    for (const auto& native : larp_named_natives) EXPECT_TRUE(hashes.contains(native.hash)) << native.name;
    EXPECT_TRUE(hashes.contains(0x76AF62C8CB253149));  // one of the title's own, with a near jump
    // As many different handlers as stubs: no two natives were traced to the same one.
    EXPECT_EQ(handlers.size(), stubs->size());
}

TEST(TitleHooks, WarnWithoutABuildRecord) {
    zelk::testing::TemporaryFolder folder;
    ASSERT_TRUE(host_log::open_log_file(folder.path() / L"zelk-host.log"));
    // Without a record there are no offsets to hook at, so the base is just a number here, with no
    // title mapped behind it.
    world::install_title_hooks(nullptr, 0x140000000);
    EXPECT_THAT(zelk::testing::host_log_messages(folder.path() / L"zelk-host.log"),
                ::testing::ElementsAre(" WARN zelk_host::world: world: no game-mode or script-start hooks: this build's "
                                       "script runtime is not known"));
}

TEST(TitleHooks, WarnAndLeaveTheCodeAsItIsWhenItIsNotTheTitles) {
    zelk::testing::TemporaryFolder folder;
    ASSERT_TRUE(host_log::open_log_file(folder.path() / L"zelk-host.log"));
    zelk::testing::EnvironmentOverride mods({{L"LARP_MODS", std::wstring(L"C:\\Mods")}});
    NotTheTitlesCode code;
    const auto& record = known_title_builds()[0];
    world::install_title_hooks(&record, code.base());
    // The message gives the absolute address, while the text before it gives the offset: with a
    // base of 0x10000 and an offset of 0x1230 it reads title+0x1230 and then 0x11230.
    const auto not_its_code = [&](std::uint32_t offset) {
        return fmt::format("the code at {:#x} is not the code the hook was written for", code.base() + offset);
    };
    // Both warnings are expected, in this order: a refused script-start hook does not keep the
    // content lookup from being tried.
    EXPECT_THAT(zelk::testing::host_log_messages(folder.path() / L"zelk-host.log"),
                ::testing::ElementsAre(
                    fmt::format(" WARN zelk_host::world: world: script starts not open to mods: the handler at "
                                "title+{:#x}: {}",
                                recorded_offset("script_start"), not_its_code(recorded_offset("script_start"))),
                    fmt::format(" WARN zelk_host::world: world: the content lookup at title+{:#x} not replaced (no bare "
                                "content for mods): {}",
                                recorded_offset("content_lookup"), not_its_code(recorded_offset("content_lookup")))));
    // The buffer began as zeros, so a single byte written by a refused hook would lower the count.
    EXPECT_EQ(std::count(code.bytes.begin(), code.bytes.end(), 0), static_cast<std::ptrdiff_t>(code.bytes.size()));
}

struct RuntimeStartCase {
    const char* what;
    std::optional<std::wstring> larp_mods;
    bool known_digest;
    // The title file, given a folder to make it in.
    std::function<std::filesystem::path(const std::filesystem::path&)> title;
    // The error, given the digest and the stand-in for the image.
    std::function<std::string(std::string_view, std::uintptr_t)> error;
};

class RuntimeStart : public ::testing::TestWithParam<RuntimeStartCase> {};

// Steps 1 to 4 of the start: each failure ends it before any mod loads.
TEST_P(RuntimeStart, EndsWithTheStepsError) {
    zelk::testing::TemporaryFolder folder;
    ASSERT_TRUE(host_log::open_log_file(folder.path() / L"zelk-host.log"));
    // Unset and empty are separate cases that must end with the same error.
    zelk::testing::EnvironmentOverride mods({{L"LARP_MODS", GetParam().larp_mods}});
    // The unknown digest has the right length, so it is refused for having no record and not for
    // its form.
    const std::string digest = GetParam().known_digest ? std::string(known_title_builds()[0].blake3) : std::string(64, 'a');
    NotTheTitlesCode code;
    // The cases follow the order of the steps: each passes the earlier checks and fails at its
    // own. The last has the variable, the digest and the file right, so it gets as far as
    // comparing the code at the zeroed base.
    const auto started = mods::start_mods_runtime(digest, code.base(), GetParam().title(folder.path()));
    ASSERT_FALSE(started.has_value()) << GetParam().what;
    EXPECT_EQ(started.error(), GetParam().error(digest, code.base())) << GetParam().what;
    for (const auto& line : zelk::testing::host_log_messages(folder.path() / L"zelk-host.log"))
        EXPECT_THAT(line, ::testing::Not(::testing::HasSubstr("mods: loaded")));
}

// Takes a folder it does not use, to fit the case's title function.
std::filesystem::path the_stand_in(const std::filesystem::path&) { return stand_in_title(); }

INSTANTIATE_TEST_SUITE_P(
    Steps, RuntimeStart,
    ::testing::Values(
        RuntimeStartCase{"no LARP_MODS", std::nullopt, true, the_stand_in,
                         [](std::string_view, std::uintptr_t) { return std::string("LARP_MODS is not set"); }},
        RuntimeStartCase{"an empty LARP_MODS", L"", true, the_stand_in,
                         [](std::string_view, std::uintptr_t) { return std::string("LARP_MODS is not set"); }},
        RuntimeStartCase{"another build", L"C:\\Mods", false, the_stand_in,
                         [](std::string_view digest, std::uintptr_t) {
                             return fmt::format("this title's script runtime is not known (BLAKE3 {})", digest);
                         }},
        RuntimeStartCase{"a title file gone", L"C:\\Mods", true,
                         [](const std::filesystem::path& folder) { return folder / L"gone.exe"; },
                         [](std::string_view, std::uintptr_t) {
                             // The last words are the system's own text for a missing file, as
                             // Wine words it.
                             return std::string("the title's natives were not found: File not found.");
                         }},
        RuntimeStartCase{"a title file that is no PE file", L"C:\\Mods", true,
                         [](const std::filesystem::path& folder) {
                             zelk::testing::write_file(folder / L"game_scarlett_master.exe", std::string(63, 'M'));
                             return folder / L"game_scarlett_master.exe";
                         },
                         [](std::string_view, std::uintptr_t) {
                             return std::string("the title's natives were not found: not a PE file it knows");
                         }},
        RuntimeStartCase{"a script update that is not the title's", L"C:\\Mods", true, the_stand_in,
                         [](std::string_view, std::uintptr_t base) {
                             const auto offset = recorded_offset("script_update");
                             return fmt::format("the script update at title+{:#x} was not detoured: the code at {:#x} is "
                                                "not the code the hook was written for",
                                                offset, base + offset);
                         }}));

}  // namespace
}  // namespace zelk::host
