// The control-file reader on real files with its real thread: the runner's
// side appends, replaces and cuts the file as a runner could.
#include "vesk/hle/control_file_reader.h"

#include "zelk/host_log/host_log.h"
#include "zelk/platform/unique_handle.h"
#include "zelk/testing/host_log_text.h"
#include "zelk/testing/temporary_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <fmt/format.h>

#include <cctype>
#include <condition_variable>
#include <fstream>
#include <mutex>

namespace vesk::hle {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Written as a runner writes, sharing the file with the reader.
void write_with(const std::filesystem::path& path, std::string_view bytes, DWORD access, DWORD disposition) {
    zelk::platform::UniqueHandle file(::CreateFileW(path.c_str(), access,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                    disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.valid());
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
}

void append(const std::filesystem::path& path, std::string_view bytes) {
    write_with(path, bytes, FILE_APPEND_DATA, OPEN_ALWAYS);
}

// Cut to nothing and written anew: the same file, as a careless runner
// rewrites it.
void rewrite(const std::filesystem::path& path, std::string_view bytes) {
    write_with(path, bytes, GENERIC_WRITE, TRUNCATE_EXISTING);
}

std::vector<std::string> texts_of(const std::vector<ControlCommand>& commands) {
    std::vector<std::string> texts;
    for (const auto& command : commands) texts.push_back(command.id + " " + command.command);
    return texts;
}

// The commands the reader handed over, waited for as they come.
class Received {
public:
    ControlHandler handler() {
        return [this](std::span<const ControlCommand> commands) {
            std::lock_guard guard(lock_);
            for (const auto& command : commands) commands_.push_back(command.id + " " + command.command);
            arrived_.notify_all();
        };
    }
    // All commands so far, once there are at least `count` (a minute at most).
    std::vector<std::string> wait_for(std::size_t count) {
        std::unique_lock guard(lock_);
        arrived_.wait_for(guard, 60s, [&] { return commands_.size() >= count; });
        return commands_;
    }

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<std::string> commands_;
};

class ControlFile : public ::testing::Test {
protected:
    zelk::testing::TemporaryFolder folder_;
    std::filesystem::path file_ = folder_.path() / L"control.txt";
    Received received_;
};

TEST_F(ControlFile, GivesOnlyCompleteModLinesAppendedAfterTheStart) {
    append(file_, "0 mod written before the host looked\n");
    ControlFileReader reader(file_, received_.handler());
    append(file_, "1 mod list\nnot for the host\n2 mod he");
    EXPECT_THAT(received_.wait_for(1), ElementsAre("1 list"));
    // The half line waits for its end.
    append(file_, "lp\r\n3 mod call PLAYER_ID\n");
    EXPECT_THAT(received_.wait_for(3), ElementsAre("1 list", "2 help", "3 call PLAYER_ID"));
}

TEST_F(ControlFile, ReadsAFileThatShrankOrWasReplacedFromItsStart) {
    append(file_, "an old session's lines, long enough to be longer than the next file\n");
    ControlFileReader reader(file_, received_.handler());
    append(file_, "1 mod a\n");
    ASSERT_EQ(received_.wait_for(1).size(), 1u);
    // Cut short and written anew.
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << "2 mod b\n";
    EXPECT_THAT(received_.wait_for(2), ElementsAre("1 a", "2 b"));
    // Replaced by another file holding more than was read so far.
    const auto replacement = folder_.path() / L"control.new";
    std::ofstream(replacement, std::ios::binary) << std::string(200, '#') << "\n3 mod c\n";
    ASSERT_TRUE(::MoveFileExW(replacement.c_str(), file_.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_THAT(received_.wait_for(3), ElementsAre("1 a", "2 b", "3 c"));
}

TEST_F(ControlFile, TakesEverythingOfAFileThatAppearsLater) {
    ControlFileReader reader(file_, received_.handler());
    append(file_, "1 mod late\n");
    EXPECT_THAT(received_.wait_for(1), ElementsAre("1 late"));
}

TEST_F(ControlFile, IgnoresAMegabyteLineAndGoesOn) {
    ASSERT_TRUE(zelk::host_log::open_log_file(folder_.path() / L"zelk-host.log"));
    ControlFileReader reader(file_, received_.handler());
    append(file_, "1 mod notify " + std::string(1 << 20, 'x'));
    append(file_, std::string(1 << 20, 'y') + "\n2 mod list\n");
    EXPECT_THAT(received_.wait_for(1), ElementsAre("2 list"));
    EXPECT_THAT(zelk::testing::host_log_messages(folder_.path() / L"zelk-host.log"), ElementsAre(" WARN larp::control: control: a line longer than 65536 bytes ignored"));
}

// The process's reader, as the host starts it: LARP_CONTROL must be an
// absolute path; a relative one counts as not set, as every path from the
// environment. (The only test here that starts it: it starts once.)
TEST_F(ControlFile, TakesARelativeLarpControlAsNotSet) {
    wchar_t previous_folder[MAX_PATH];
    ASSERT_NE(::GetCurrentDirectoryW(MAX_PATH, previous_folder), 0u);
    ASSERT_TRUE(::SetCurrentDirectoryW(folder_.path().c_str()));
    ASSERT_TRUE(::SetEnvironmentVariableW(L"LARP_CONTROL", L"control.txt"));
    append(file_, "");
    Received by_the_process;
    set_control_handler(by_the_process.handler());
    start_control_reader();
    EXPECT_FALSE(control_reader_started());
    // A reader of the file itself, started after it, takes the line: the
    // process's would have by then.
    ControlFileReader reader(file_, received_.handler());
    append(file_, "1 mod list\n");
    EXPECT_THAT(received_.wait_for(1), ElementsAre("1 list"));
    EXPECT_THAT(by_the_process.wait_for(0), IsEmpty());
    set_control_handler(ControlHandler());
    ::SetEnvironmentVariableW(L"LARP_CONTROL", nullptr);
    ::SetCurrentDirectoryW(previous_folder);
}

// One look after another, each after a change of the file: what each look
// takes. No look may run a line whose start it did not read.
struct FollowStep {
    bool rewrite;  // else appended
    std::string bytes;
    std::vector<std::string> commands;
};

struct FollowCase {
    const char* what;
    std::string before;  // what the file holds before the first look
    std::vector<FollowStep> steps;
};

class FollowedControlFile : public ::testing::TestWithParam<FollowCase> {};

TEST_P(FollowedControlFile, TakesEachLineWholeFromTheFileAsItIsNow) {
    zelk::testing::TemporaryFolder folder;
    const auto file = folder.path() / L"control.txt";
    append(file, GetParam().before);
    ControlFileFollower follower(file);
    for (const auto& step : GetParam().steps) {
        SCOPED_TRACE(step.bytes);
        if (step.rewrite) rewrite(file, step.bytes);
        else append(file, step.bytes);
        EXPECT_EQ(texts_of(follower.look().commands), step.commands);
    }
}

const std::string letters(60, 'A');
const std::string bees(100, 'B');

INSTANTIATE_TEST_SUITE_P(
    Changes, FollowedControlFile,
    ::testing::Values(
        // Two lines, then cut and written longer than they were between two looks.
        FollowCase{"cut and written longer",
                   "",
                   {{false, "1 mod notify the first line\n2 mod notify the second\n", {"1 notify the first line", "2 notify the second"}},
                    {true, "p1 mod echo " + letters + " mod fade out 3000\n", {"p1 echo " + letters + " mod fade out 3000"}}}},
        FollowCase{"written anew at the same size", "", {{false, "1 mod list\n", {"1 list"}}, {true, "2 mod help\n", {"2 help"}}}},
        FollowCase{"cut while a line was half written",
                   "",
                   {{false, "1 mod a\n2 mod notify hal", {"1 a"}},
                    {true, "9 mod notify something else entirely\n", {"9 notify something else entirely"}}}},
        // Only the end of the half line matches what was read: its start
        // was rewritten.
        FollowCase{"a long half line rewritten at its start",
                   "",
                   {{false, "1 mod notify " + bees, {}},
                    {true, "7 mod echo " + bees + "BB", {}},
                    {false, "\n", {"7 echo " + bees + "BB"}}}},
        FollowCase{"appended to after a rewrite",
                   "",
                   {{false, "1 mod a\n", {"1 a"}}, {true, "2 mod b\n", {"2 b"}}, {false, "3 mod c\n", {"3 c"}}}},
        // The runner was writing a line when the host first looked.
        FollowCase{"half a line before the first look",
                   "0 mod notify a",
                   {{false, " mod fade out 3000\n1 mod list\n", {"1 list"}}}}),
    [](const ::testing::TestParamInfo<FollowCase>& change) {
        std::string name;
        for (const char c : std::string_view(change.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST_F(ControlFile, ReadsAtMost4MiBInOneLookAndSkipsTheRestToItsNextLine) {
    ControlFileFollower follower(file_);
    // 5 MiB of lines of 100 bytes: the 41943 whole lines of the first
    // 4194304 bytes are taken, the one cut there is not, nor the rest.
    std::string bytes;
    for (int line = 0; bytes.size() < 5u << 20; ++line) {
        std::string text = fmt::format("{} mod notify ", line);
        text.resize(99, 'x');
        bytes += text + "\n";
    }
    bytes += "half a line";
    append(file_, bytes);
    const auto look = follower.look();
    ASSERT_EQ(look.commands.size(), 41943u);
    EXPECT_EQ(look.commands.front().id, "0");
    EXPECT_EQ(look.commands.back().id, "41942");
    EXPECT_EQ(look.skipped_bytes, bytes.size() - 4194304);
    // The half line at the end was skipped with the rest: only what follows
    // its line feed counts.
    append(file_, " mod fade out 3000\nlast mod list\n");
    EXPECT_THAT(texts_of(follower.look().commands), ElementsAre("last list"));
}

}  // namespace
}  // namespace vesk::hle
