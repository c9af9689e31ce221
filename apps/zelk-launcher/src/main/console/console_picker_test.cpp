// The runner picker in this process, its standard input and output swapped
// for real files: what only a hand-made candidate list reaches, since
// discovery hands the console only programs that their name classifies.
#include "main/console/console_picker.h"

#include "zelk/platform/unique_handle.h"
#include "zelk/testing/fake_pc.h"
#include "zelk/testing/temporary_folder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <windows.h>

namespace zelk {
namespace {

using std::filesystem::path;
using testing::read_file;
using testing::shown;
using testing::write_file;

// One standard handle replaced for as long as this lives.
class StandardHandleSwap {
public:
    StandardHandleSwap(DWORD which, HANDLE replacement) : which_(which), original_(::GetStdHandle(which)) {
        ::SetStdHandle(which_, replacement);
    }
    ~StandardHandleSwap() { ::SetStdHandle(which_, original_); }
    StandardHandleSwap(const StandardHandleSwap&) = delete;
    StandardHandleSwap& operator=(const StandardHandleSwap&) = delete;

private:
    DWORD which_;
    HANDLE original_;
};

struct PickerRun {
    std::expected<path, std::string> picked;
    std::string output;
};

PickerRun pick_with_answers(const path& folder, const std::vector<RunnerCandidate>& candidates,
                            std::string_view answers) {
    const path answers_file = folder / L"answers.txt";
    const path output_file = folder / L"output.txt";
    write_file(answers_file, answers);
    PickerRun run;
    {
        const platform::UniqueHandle input(::CreateFileW(answers_file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        const platform::UniqueHandle output(::CreateFileW(output_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                                          nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        EXPECT_TRUE(input && output) << "could not open the files that stand for the console";
        const StandardHandleSwap swapped_input(STD_INPUT_HANDLE, input.get());
        const StandardHandleSwap swapped_output(STD_OUTPUT_HANDLE, output.get());
        run.picked = pick_runner_in_console(candidates);
    }
    run.output = read_file(output_file);
    return run;
}

// Not knowing a program's kind is no reason to withhold it: resolution says
// later whether it can be used.
TEST(ConsolePicker, ListsAProgramOfNoKnownKindAsUnknownAndPicksIt) {
    const testing::TemporaryFolder folder;
    const path unknown = folder.path() / L"Downloads\\launcher.exe";
    write_file(unknown, testing::runner_program_bytes({}));  // read, and no marker in it
    const path larp = folder.path() / L"Tools\\larp.exe";
    write_file(larp, testing::runner_program_bytes({"LARP_NO_MODS"}));
    const std::vector<RunnerCandidate> candidates = {{.exe = unknown, .found_by = "picked by you"},
                                                     {.exe = larp, .found_by = "beside this launcher"}};

    const PickerRun run = pick_with_answers(folder.path(), candidates, "1\n");
    EXPECT_EQ(run.output, fmt::format("Runners found on this PC:\n  1. {} (unknown, from picked by you)\n"
                                      "  2. {} (LarpCity / larp, from beside this launcher)\n"
                                      "Type the number of the runner you play with, or 0 to paste another: ",
                                      shown(unknown), shown(larp)));
    ASSERT_TRUE(run.picked.has_value()) << run.picked.error();
    EXPECT_EQ(*run.picked, unknown);
}

}  // namespace
}  // namespace zelk
