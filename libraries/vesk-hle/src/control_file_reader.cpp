#include "vesk/hle/control_file_reader.h"

#include "zelk/host_log/host_log.h"
#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"

#include <windows.h>

#include <fmt/format.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace vesk::hle {
namespace {

constexpr std::string_view control_target = "larp::control";
constexpr DWORD read_chunk = 1 << 20;

struct OpenFile {
    zelk::platform::UniqueHandle handle;
    BY_HANDLE_FILE_INFORMATION information{};
};

std::optional<OpenFile> open_shared(const std::filesystem::path& path) {
    OpenFile file;
    // The runner keeps writing, and may delete or replace the file.
    file.handle.reset(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.handle || !::GetFileInformationByHandle(file.handle.get(), &file.information)) return std::nullopt;
    return file;
}

std::uint64_t size_of(const BY_HANDLE_FILE_INFORMATION& information) {
    return (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
}

std::mutex handler_lock;
ControlHandler& process_handler() {
    static auto* const handler = new ControlHandler;
    return *handler;
}

}  // namespace

ControlFileFollower::ControlFileFollower(std::filesystem::path file) : file_(std::move(file)) {
    if (const auto open = open_shared(file_)) {
        position_ = size_of(open->information);
        identity_ = Identity{open->information.dwVolumeSerialNumber,
                             (std::uint64_t{open->information.nFileIndexHigh} << 32) | open->information.nFileIndexLow};
    }
}

ControlFileFollower::Look ControlFileFollower::look() {
    Look result;
    auto open = open_shared(file_);
    if (!open) return result;
    const Identity identity{open->information.dwVolumeSerialNumber,
                            (std::uint64_t{open->information.nFileIndexHigh} << 32) | open->information.nFileIndexLow};
    const std::uint64_t size = size_of(open->information);
    // Another file under the name, or this one cut short: its lines are new.
    if ((identity_ && *identity_ != identity) || size < position_) {
        position_ = 0;
        splitter_.reset();
    }
    identity_ = identity;
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(position_);
    if (position_ == size || !::SetFilePointerEx(open->handle.get(), at, nullptr, FILE_BEGIN)) return result;
    std::string bytes;
    while (position_ < size) {
        bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size - position_, read_chunk)));
        DWORD got = 0;
        if (!::ReadFile(open->handle.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) || got == 0)
            break;
        position_ += got;
        auto lines = splitter_.feed(std::string_view(bytes.data(), got));
        result.dropped_lines += lines.dropped;
        for (const auto& line : lines.complete)
            if (auto command = parse_control_line(line)) result.commands.push_back(std::move(*command));
    }
    return result;
}

struct ControlFileReader::Thread {
    ControlFileFollower follower;
    ControlHandler handler;
    std::chrono::milliseconds period;
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;

    Thread(std::filesystem::path file, ControlHandler given_handler, std::chrono::milliseconds given_period)
        : follower(std::move(file)), handler(std::move(given_handler)), period(given_period) {
        thread = std::thread([this] { run(); });
    }

    void run() noexcept {
        for (;;) {
            {
                std::unique_lock guard(lock);
                if (wake.wait_for(guard, period, [this] { return stopping; })) return;
            }
            try {
                const auto look = follower.look();
                for (std::size_t line = 0; line < look.dropped_lines; ++line) {
                    zelk::host_log::warn(control_target, fmt::format("control: a line longer than {} bytes ignored",
                                                                     ControlLineSplitter::longest_line));
                }
                for (const auto& command : look.commands) handler(command);
            } catch (...) {
                // Out of memory or a handler's failure: the next look goes on.
            }
        }
    }
};

ControlFileReader::ControlFileReader(std::filesystem::path file, ControlHandler handler, std::chrono::milliseconds period)
    : thread_(std::make_unique<Thread>(std::move(file), std::move(handler), period)) {}

ControlFileReader::~ControlFileReader() {
    {
        std::lock_guard guard(thread_->lock);
        thread_->stopping = true;
    }
    thread_->wake.notify_all();
    thread_->thread.join();
}

void set_control_handler(ControlHandler handler) {
    std::lock_guard guard(handler_lock);
    process_handler() = std::move(handler);
}

void start_control_reader() {
    const auto file = zelk::platform::environment_variable(L"LARP_CONTROL");
    if (!file || file->empty()) return;
    // Never destroyed: it runs for the life of the process.
    static auto* const reader = new ControlFileReader(*file, [](const ControlCommand& command) {
        ControlHandler handler;
        {
            std::lock_guard guard(handler_lock);
            handler = process_handler();
        }
        if (handler) handler(command);
    });
    (void)reader;
}

}  // namespace vesk::hle
