// One long title run: a mod that ships a DLL of its own is reloaded a
// thousand times from the console while another mod ticks and the runner
// writes other lines into the control file. Every reload answers, and the
// title's memory, its handles and the copies folder end where they began.
// It prints its figures: they are the soak's report.
#include "title_run.h"

#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <thread>

namespace zelk::host::testing {
namespace {

using namespace std::chrono_literals;

// The host log as it grows, read from where the last look stopped, so a
// thousand waits do not read the whole log a thousand times.
class LogTail {
public:
    explicit LogTail(const std::filesystem::path& log) : log_(log) {}

    // Waits for a complete line that holds this text; false when none came
    // within the limit.
    bool wait_for_line_with(std::string_view text, std::chrono::seconds limit = 90s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            read_on();
            for (; looked_ < lines_.size(); ++looked_) {
                if (lines_[looked_].find(text) != std::string::npos) {
                    ++looked_;
                    return true;
                }
            }
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(5ms);
        }
    }
    const std::vector<std::string>& lines() {
        read_on();
        return lines_;
    }

private:
    void read_on() {
        if (!file_) {
            file_.reset(::CreateFileW(log_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
            if (!file_) return;
        }
        char buffer[65536];
        DWORD got = 0;
        while (::ReadFile(file_.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) partial_.append(buffer, got);
        for (std::size_t end; (end = partial_.find('\n')) != std::string::npos; partial_.erase(0, end + 1))
            lines_.push_back(partial_.substr(0, end));
    }

    std::filesystem::path log_;
    platform::UniqueHandle file_;
    std::string partial_;
    std::vector<std::string> lines_;
    std::size_t looked_ = 0;
};

// What the title holds, read from outside: its committed memory by kind,
// as its address space shows it (Wine reports no private bytes or handle
// count of another process), its working set, and the files in mod-copies.
struct TitleFigures {
    std::uint64_t private_bytes = 0;  // committed, of its own
    std::uint64_t image_bytes = 0;    // committed, of mapped DLLs and the exe
    std::uint64_t mapped_bytes = 0;   // committed, of other mapped files
    std::uint64_t working_set = 0;
    std::size_t copies = 0;
};

TitleFigures figures_of(unsigned process_id, const std::filesystem::path& copies) {
    TitleFigures figures;
    const platform::UniqueHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process_id));
    EXPECT_TRUE(process) << platform::last_error_text();
    MEMORY_BASIC_INFORMATION region{};
    for (std::uintptr_t address = 0x10000;
         ::VirtualQueryEx(process.get(), reinterpret_cast<void*>(address), &region, sizeof region) == sizeof region;) {
        if (region.State == MEM_COMMIT) {
            if (region.Type == MEM_PRIVATE) figures.private_bytes += region.RegionSize;
            else if (region.Type == MEM_IMAGE) figures.image_bytes += region.RegionSize;
            else if (region.Type == MEM_MAPPED) figures.mapped_bytes += region.RegionSize;
        }
        const std::uintptr_t next = reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize;
        if (next <= address) break;
        address = next;
    }
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    EXPECT_TRUE(::K32GetProcessMemoryInfo(process.get(), &memory, sizeof memory)) << platform::last_error_text();
    figures.working_set = memory.WorkingSetSize;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(copies, error)) {
        (void)entry;
        ++figures.copies;
    }
    return figures;
}

std::string mebibytes(std::uint64_t bytes) { return fmt::format("{:.2f} MiB", static_cast<double>(bytes) / 1048576.0); }

std::string described(const TitleFigures& figures) {
    return fmt::format("private {}, images {}, mapped {}, working set {}, {} files in mod-copies",
                       mebibytes(figures.private_bytes), mebibytes(figures.image_bytes), mebibytes(figures.mapped_bytes),
                       mebibytes(figures.working_set), figures.copies);
}

TEST(ModsSoak, AThousandReloadsWhileAnotherModTicksEndWhereTheyBegan) {
    constexpr int reloads = 1000;
    constexpr int settling_reloads = 20;
    constexpr int reloads_per_write = 10;
    GameFolders folders;
    folders.add_test_mod(L"ticker", folders.other_mods() / L"ticker.dll");
    folders.add_test_mod(L"shipper", folders.other_mods() / L"shipper.dll");
    folders.add_test_mod(L"shipped/mod_helper", folders.other_mods() / L"mod_helper.dll");
    auto run = started_as_runner(folders);
    run.time_limit_seconds = 600;
    RunningTitle title(folders, run);
    ASSERT_TRUE(title.wait_for_message("host: installed"));
    title.start_scripts();
    ASSERT_TRUE(title.wait_for_message("mods: first tick"));
    const unsigned pid = title_process_id(folders);
    ASSERT_NE(pid, 0u);

    LogTail log(folders.host_log());
    std::vector<std::pair<int, TitleFigures>> series{{0, figures_of(pid, folders.mod_copies())}};
    const auto started = std::chrono::steady_clock::now();
    // Ten at a time: the control file is read every 100 ms, and a runner
    // writes what it has in one go.
    int answered = 0;
    for (int first = 1; first <= reloads; first += reloads_per_write) {
        const int last = std::min(reloads, first + reloads_per_write - 1);
        // A line of the runner's own, now and then a question to the mod
        // that ticks, and the reloads.
        std::string lines = fmt::format("runner {} is still there", first);
        if (last % 100 == 0) lines += fmt::format("\nt{} mod ticks", last);
        for (int reload = first; reload <= last; ++reload) lines += fmt::format("\ns{} mod reload shipper", reload);
        title.send(lines);
        if (!log.wait_for_line_with(fmt::format("control s{} ", last))) break;
        answered = last;
        if (last == settling_reloads || last % 100 == 0) series.emplace_back(last, figures_of(pid, folders.mod_copies()));
    }
    const auto took = std::chrono::steady_clock::now() - started;
    const auto ticks = title.ask("end", "ticks");
    const auto result = title.stop();

    std::string report = fmt::format("soak: {} of {} reloads answered in {:.1f} s\n", answered, reloads,
                                     std::chrono::duration<double>(took).count());
    for (const auto& [after, figures] : series) report += fmt::format("  after {:4} reloads: {}\n", after, described(figures));
    std::fputs(report.c_str(), stdout);
    RecordProperty("soak", report);
    const auto& before = series.front().second;
    const auto& settled = std::find_if(series.begin(), series.end(), [](const auto& point) { return point.first == settling_reloads; })->second;
    const auto& after = series.back().second;

    EXPECT_EQ(answered, reloads);
    // Each answered, in the order sent.
    std::vector<std::string> answers;
    for (const auto& line : result.host_log)
        if (line.target == "larp::control" && line.message.starts_with("control s")) answers.push_back(line.message);
    ASSERT_EQ(answers.size(), static_cast<std::size_t>(reloads));
    for (int reload = 1; reload <= reloads; ++reload)
        EXPECT_EQ(answers[reload - 1], fmt::format("control s{} ok: mod shipper reloaded", reload));
    // From the settled state on (the log's buffers, the heap's first
    // growth) a thousand loads and unloads leave no module mapped, no memory
    // of the title's own (1 MiB: a kibibyte a reload) and no copy. The
    // working set of a title under Wine grows by some ten kibibytes a
    // second whether mods are reloaded or not: it gets a wider margin.
    EXPECT_LE(after.image_bytes, settled.image_bytes) << report;
    EXPECT_LE(after.private_bytes, settled.private_bytes + 1048576) << report;
    EXPECT_LE(after.mapped_bytes, settled.mapped_bytes + 1048576) << report;
    EXPECT_LE(after.working_set, settled.working_set + 8 * 1048576) << report;
    EXPECT_EQ(after.copies, before.copies) << report;
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_TRUE(std::regex_match(ticks[0], std::regex(R"(control end \| tick (\d+), script update \1, 0 out of step)")))
        << ticks[0];
    EXPECT_EQ(count_messages(result.host_log, "[shipper] its helper says: the shipped mod_helper.dll"),
              static_cast<std::size_t>(reloads) + 1);
    for (int question = 100; question <= reloads; question += 100)
        EXPECT_EQ(answer_lines_of(result.host_log, fmt::format("t{}", question)).size(), 1u) << question;
}

}  // namespace
}  // namespace zelk::host::testing
