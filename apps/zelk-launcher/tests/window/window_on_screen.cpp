#include "window_on_screen.h"

#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"
#include "zelk/testing/build_layout.h"
#include "zelk/testing/temporary_folder.h"
#include "zelk/text/path_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <thread>

namespace zelk::testing {
namespace {

constexpr wchar_t launcher_title[] = L"Zelk Launcher";

// The width, height and pixel bytes of a binary PPM (P6, 8 bits a channel).
Screenshot parse_ppm(const std::string& bytes) {
    std::size_t at = 0;
    const auto next_word = [&] {
        while (at < bytes.size()) {
            if (bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n') ++at;
            } else if (std::isspace(static_cast<unsigned char>(bytes[at]))) {
                ++at;
            } else {
                break;
            }
        }
        const std::size_t start = at;
        while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
        return bytes.substr(start, at - start);
    };
    if (next_word() != "P6") throw std::runtime_error("the screenshot is not a binary PPM");
    const int width = std::stoi(next_word());
    const int height = std::stoi(next_word());
    if (next_word() != "255") throw std::runtime_error("the screenshot does not have 8 bits a channel");
    ++at;  // the one white space character before the pixels
    const std::size_t size = static_cast<std::size_t>(width) * height * 3;
    if (bytes.size() - at < size) throw std::runtime_error("the screenshot is cut short");
    return Screenshot(width, height, std::vector<std::uint8_t>(bytes.begin() + at, bytes.begin() + at + size));
}

}  // namespace

int colour_distance(Colour a, Colour b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

Screenshot::Screenshot(int width, int height, std::vector<std::uint8_t> rgb)
    : width_(width), height_(height), rgb_(std::move(rgb)) {}

Colour Screenshot::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {-1, -1, -1};
    const std::size_t offset = (static_cast<std::size_t>(y) * width_ + x) * 3;
    return {rgb_[offset], rgb_[offset + 1], rgb_[offset + 2]};
}

Screenshot take_screenshot(const std::filesystem::path& png) {
    std::filesystem::create_directories(png.parent_path());
    auto ppm = png;
    ppm.replace_extension(L".ppm");
    const auto taken = run_linux_program("/usr/bin/import", {"-window", "root", "-depth", "8", linux_path(ppm)});
    if (taken.exit_code != 0 || taken.timed_out) throw std::runtime_error("import failed: " + taken.standard_error);
    const auto converted = run_linux_program("/usr/bin/convert", {linux_path(ppm), linux_path(png)});
    if (converted.exit_code != 0 || converted.timed_out) throw std::runtime_error("convert failed: " + converted.standard_error);
    Screenshot shot = parse_ppm(read_file(ppm));
    std::filesystem::remove(ppm);
    return shot;
}

std::optional<WindowOnScreen> find_launcher_window() {
    const HWND window = ::FindWindowW(nullptr, launcher_title);
    if (window == nullptr || !::IsWindowVisible(window)) return std::nullopt;
    WindowOnScreen found{.window = window};
    ::GetWindowThreadProcessId(window, &found.process_id);
    wchar_t title[256]{};
    found.title.assign(title, ::GetWindowTextW(window, title, 256));
    RECT client{};
    if (!::GetClientRect(window, &client)) return std::nullopt;
    POINT top_left{client.left, client.top}, bottom_right{client.right, client.bottom};
    ::ClientToScreen(window, &top_left);
    ::ClientToScreen(window, &bottom_right);
    found.client = {top_left.x, top_left.y, bottom_right.x, bottom_right.y};
    return found;
}

std::optional<WindowOnScreen> wait_for_launcher_window(const StartedProgram& program,
                                                       std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto found = find_launcher_window()) return found;
        if (!program.running()) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return std::nullopt;
}

std::optional<std::string> x_window_size(const std::string& title) {
    const auto tree = run_linux_program("/usr/bin/xwininfo", {"-root", "-tree"});
    const std::regex line("0x[0-9a-f]+ \"" + title + "\": \\(.*\\)\\s+(\\d+x\\d+)[+-]");
    std::smatch match;
    if (!std::regex_search(tree.standard_output, match, line)) return std::nullopt;
    return match[1].str();
}

std::filesystem::path window_shots_folder() { return tests_folder() / L"window-shots"; }

}  // namespace zelk::testing
