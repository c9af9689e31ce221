// report_status in a process of its own, whose standard output the test
// reads: the progress hook is process-wide and never emptied again, so the
// printing and the window's cases cannot share one test process.
//
//   report_status_probe print THREADS LINES
//       THREADS threads report LINES lines each at once (testing::probe_line).
//   report_status_probe window THREADS LINES
//       the same with a window's sender installed, the window draining as
//       they report; then every line the window got, as "window: " and the
//       line, on standard output.
//   report_status_probe window-gone THREADS
//       a window's sender is installed; THREADS threads report while the
//       window's receiver goes, and go on reporting after it has gone; then
//       "probe: done" is written straight to standard output.
#include "main/entry/channel.h"
#include "main/entry/report_status.h"
#include "main/entry/standard_streams.h"
#include "zelk/testing/report_status_probe.h"

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zelk {
namespace {

int print_from_threads(int threads, int lines) {
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int thread = 0; thread < threads; ++thread)
        workers.emplace_back([&go, thread, lines] {
            while (!go.load()) std::this_thread::yield();
            for (int line = 0; line < lines; ++line) report_status(testing::probe_line(thread, line));
        });
    go.store(true);  // all start together, so their lines meet
    for (auto& worker : workers) worker.join();
    return 0;
}

int send_from_threads(int threads, int lines) {
    auto [sender, window] = make_channel<std::string>();
    install_progress_sender(std::move(sender));
    std::atomic<int> running{threads};
    std::vector<std::thread> workers;
    for (int thread = 0; thread < threads; ++thread)
        workers.emplace_back([&running, thread, lines] {
            for (int line = 0; line < lines; ++line) report_status(testing::probe_line(thread, line));
            running.fetch_sub(1);
        });
    std::vector<std::string> received;
    while (running.load() > 0)
        if (auto line = window.try_receive()) received.push_back(std::move(*line));
    for (auto& worker : workers) worker.join();
    while (auto line = window.try_receive()) received.push_back(std::move(*line));
    for (const std::string& line : received) (void)write_standard_output("window: " + line + "\n");
    return 0;
}

int report_while_the_window_goes(int threads) {
    auto [sender, receiver] = make_channel<std::string>();
    install_progress_sender(std::move(sender));
    std::optional<Receiver<std::string>> window(std::move(receiver));

    std::atomic<int> reported{0};
    std::vector<std::thread> workers;
    for (int thread = 0; thread < threads; ++thread)
        workers.emplace_back([&reported, thread] {
            for (int line = 0; line < 2000; ++line) {
                report_status("thread " + std::to_string(thread) + " report " + std::to_string(line));
                reported.fetch_add(1);
            }
        });
    // The window drains a while, then closes in the middle of the reports.
    while (reported.load() < threads * 500) (void)window->try_receive();
    window.reset();
    for (auto& worker : workers) worker.join();
    report_status("a line after the window has gone");
    (void)write_standard_output("probe: done\n");
    return 0;
}

}  // namespace
}  // namespace zelk

int main(int argc, char** argv) {
    const std::string_view action = argc > 1 ? argv[1] : "";
    if (action == "print" && argc == 4) return zelk::print_from_threads(std::atoi(argv[2]), std::atoi(argv[3]));
    if (action == "window" && argc == 4) return zelk::send_from_threads(std::atoi(argv[2]), std::atoi(argv[3]));
    if (action == "window-gone" && argc == 3) return zelk::report_while_the_window_goes(std::atoi(argv[2]));
    return 2;
}
