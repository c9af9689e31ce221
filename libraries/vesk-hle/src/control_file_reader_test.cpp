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

#include <condition_variable>
#include <fstream>
#include <mutex>

namespace vesk::hle {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

void append(const std::filesystem::path& path, std::string_view bytes) {
    zelk::platform::UniqueHandle file(::CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.valid());
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
}

// The commands the reader handed over, waited for as they come.
class Received {
public:
    ControlHandler handler() {
        return [this](const ControlCommand& command) {
            std::lock_guard guard(lock_);
            commands_.push_back(command.id + " " + command.command);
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

}  // namespace
}  // namespace vesk::hle
