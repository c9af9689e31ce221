#include "vesk/hle/control_file_reader.h"

#include "zelk/host_log/host_log.h"
#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"
#include "zelk/text/windows_path.h"

#include <windows.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vesk::hle {
namespace {

constexpr std::string_view control_target = "larp::control";
constexpr DWORD read_chunk = 1 << 20;
// Bytes kept from before the incomplete line, to know the file again.
constexpr std::size_t recent_context = 64;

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

// Up to `size` bytes from `offset`; nothing when the file cannot be read.
std::optional<std::string> read_at(HANDLE file, std::uint64_t offset, std::size_t size) {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!::SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return std::nullopt;
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        DWORD got = 0;
        const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size - done, read_chunk));
        if (!::ReadFile(file, bytes.data() + done, wanted, &got, nullptr)) return std::nullopt;
        if (got == 0) break;
        done += got;
    }
    bytes.resize(done);
    return bytes;
}

std::mutex handler_lock;
ControlHandler& process_handler() {
    static auto* const handler = new ControlHandler;
    return *handler;
}

std::atomic<bool> reader_started{false};

}  // namespace

ControlFileFollower::ControlFileFollower(std::filesystem::path file) : file_(std::move(file)) {
    const auto open = open_shared(file_);
    if (!open) return;
    position_ = size_of(open->information);
    identity_ = Identity{open->information.dwVolumeSerialNumber,
                         (std::uint64_t{open->information.nFileIndexHigh} << 32) | open->information.nFileIndexLow};
    const std::uint64_t context = std::min<std::uint64_t>(position_, recent_context);
    recent_ = read_at(open->handle.get(), position_ - context, static_cast<std::size_t>(context)).value_or("");
    if (recent_.size() != context) recent_.clear();
    // A line the runner is still writing began before the host looked.
    if (position_ != 0 && (recent_.empty() || recent_.back() != '\n')) splitter_.skip_to_next_line();
}

void ControlFileFollower::remember_read(std::string_view bytes) {
    const std::size_t keep = recent_context + splitter_.pending_size();
    if (bytes.size() >= keep) {
        recent_.assign(bytes.substr(bytes.size() - keep));
        return;
    }
    recent_.append(bytes);
    if (recent_.size() > keep) recent_.erase(0, recent_.size() - keep);
}

ControlFileFollower::Look ControlFileFollower::look() {
    Look result;
    auto open = open_shared(file_);
    if (!open) return result;
    const Identity identity{open->information.dwVolumeSerialNumber,
                            (std::uint64_t{open->information.nFileIndexHigh} << 32) | open->information.nFileIndexLow};
    const std::uint64_t size = size_of(open->information);
    // Another file under the name, this one cut short, or this one written
    // anew (cut and written longer again between two looks): its lines are
    // new, and reading on from the old place would splice them.
    bool anew = (identity_ && *identity_ != identity) || size < position_;
    if (!anew && !recent_.empty()) {
        const auto before = read_at(open->handle.get(), position_ - recent_.size(), recent_.size());
        anew = before && *before != recent_;
    }
    if (anew) {
        position_ = 0;
        recent_.clear();
        splitter_.reset();
    }
    identity_ = identity;
    if (position_ == size) return result;

    const std::uint64_t end = size - position_ > most_bytes_per_look ? position_ + most_bytes_per_look : size;
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(position_);
    if (!::SetFilePointerEx(open->handle.get(), at, nullptr, FILE_BEGIN)) return result;
    std::string bytes;
    while (position_ < end) {
        bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(end - position_, read_chunk)));
        DWORD got = 0;
        if (!::ReadFile(open->handle.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) || got == 0)
            break;
        position_ += got;
        const std::string_view read(bytes.data(), got);
        auto lines = splitter_.feed(read);
        remember_read(read);
        result.dropped_lines += lines.dropped;
        for (const auto& line : lines.complete)
            if (auto command = parse_control_line(line)) result.commands.push_back(std::move(*command));
    }
    if (position_ != end || end == size) return result;

    // The rest is skipped: the next look reads on from the file's end, and
    // the line cut there is taken only from its next line feed on.
    result.skipped_bytes = size - end;
    const std::uint64_t context = std::min<std::uint64_t>(size, recent_context);
    auto last = read_at(open->handle.get(), size - context, static_cast<std::size_t>(context));
    position_ = size;
    recent_ = last && last->size() == context ? std::move(*last) : std::string();
    if (!recent_.empty() && recent_.back() == '\n') splitter_.reset();
    else splitter_.skip_to_next_line();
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

    static void log_what_was_left(const ControlFileFollower::Look& look) {
        if (look.dropped_lines == 1) {
            zelk::host_log::warn(control_target, fmt::format("control: a line longer than {} bytes ignored",
                                                             ControlLineSplitter::longest_line));
        } else if (look.dropped_lines > 1) {
            zelk::host_log::warn(control_target, fmt::format("control: {} lines longer than {} bytes ignored",
                                                             look.dropped_lines, ControlLineSplitter::longest_line));
        }
        if (look.skipped_bytes != 0) {
            zelk::host_log::warn(control_target, fmt::format("control: {} bytes skipped; one look reads at most {} bytes",
                                                             look.skipped_bytes, ControlFileFollower::most_bytes_per_look));
        }
    }

    void run() noexcept {
        for (;;) {
            {
                std::unique_lock guard(lock);
                if (wake.wait_for(guard, period, [this] { return stopping; })) return;
            }
            try {
                const auto look = follower.look();
                log_what_was_left(look);
                if (!look.commands.empty()) handler(look.commands);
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

void set_control_handler(ControlCommandHandler handler) {
    if (!handler) {
        set_control_handler(ControlHandler());
        return;
    }
    set_control_handler(ControlHandler([handler = std::move(handler)](std::span<const ControlCommand> commands) {
        for (const auto& command : commands) handler(command);
    }));
}

void start_control_reader() {
    static std::once_flag started;
    std::call_once(started, [] {
        const auto file = zelk::platform::environment_variable(L"LARP_CONTROL");
        // A relative value counts as not set, as for every path from the environment.
        if (!file || !zelk::text::is_absolute_windows_path(*file)) return;
        // Never destroyed: it runs for the life of the process.
        static auto* const reader = new ControlFileReader(*file, [](std::span<const ControlCommand> commands) {
            ControlHandler handler;
            {
                std::lock_guard guard(handler_lock);
                handler = process_handler();
            }
            if (handler) handler(commands);
        });
        (void)reader;
        reader_started.store(true, std::memory_order_release);
    });
}

bool control_reader_started() { return reader_started.load(std::memory_order_acquire); }

}  // namespace vesk::hle
