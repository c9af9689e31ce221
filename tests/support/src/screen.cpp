#include "zelk/testing/screen.h"

#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"
#include "zelk/testing/build_layout.h"
#include "zelk/testing/temporary_folder.h"
#include "zelk/text/path_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <sstream>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace zelk::testing {
namespace {

// The width, height and pixel bytes of a binary PPM (P6, 8 bits a channel).
Screenshot parse_ppm(const std::string& bytes) {
    std::size_t at = 0;
    // Skips white space and # comments, then returns the text up to the next white space without
    // consuming that character. From "P6\n# note\n640 480\n255\n" four calls give P6, 640, 480 and
    // 255, with at left on the last line break.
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
    // Three bytes a pixel, so 640 x 480 needs 921600. The cast comes first so that the product is
    // not computed in int, where a large picture could overflow.
    const std::size_t size = static_cast<std::size_t>(width) * height * 3;
    if (bytes.size() - at < size) throw std::runtime_error("the screenshot is cut short");
    return Screenshot(width, height, std::vector<std::uint8_t>(bytes.begin() + at, bytes.begin() + at + size));
}

}  // namespace

// The largest difference in a single channel, not a sum: {10, 20, 30} and {12, 15, 30} are 5
// apart.
int colour_distance(Colour a, Colour b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

Screenshot::Screenshot(int width, int height, std::vector<std::uint8_t> rgb)
    : width_(width), height_(height), rgb_(std::move(rgb)) {}

Colour Screenshot::at(int x, int y) const {
    // Pixels hold 0 to 255, so -1 cannot be mistaken for a real colour.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {-1, -1, -1};
    // Rows lie one after the other without padding: in a picture 100 wide, x = 5 and y = 2 give
    // (200 + 5) * 3 = 615.
    const std::size_t offset = (static_cast<std::size_t>(y) * width_ + x) * 3;
    return {rgb_[offset], rgb_[offset + 1], rgb_[offset + 2]};
}

bool wholly_black(const Screenshot& shot) {
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (const auto pixel = shot.at(x, y); pixel.r != 0 || pixel.g != 0 || pixel.b != 0) return false;
    return true;
}

RECT client_on_display(HWND window) {
    RECT client{};
    ::GetClientRect(window, &client);
    POINT corner{0, 0};
    ::ClientToScreen(window, &corner);
    return {corner.x, corner.y, corner.x + client.right, corner.y + client.bottom};
}

// The picture is captured as PPM because parse_ppm can read that directly; the PNG is converted
// from it and stays on disk, while the PPM is removed. The calling thread handles no messages
// meanwhile, so its windows should be painted beforehand.
Screenshot take_screenshot(const std::filesystem::path& png, std::optional<RECT> part) {
    std::filesystem::create_directories(png.parent_path());
    auto ppm = png;
    ppm.replace_extension(L".ppm");
    std::vector<std::string> arguments = {"-window", "root", "-depth", "8"};
    if (part) {
        arguments.push_back("-crop");
        // Width and height come first, then the offset: a RECT of 10, 20, 110, 70 becomes
        // 100x50+10+20. +repage then drops the offset, so the cropped picture starts at 0, 0.
        arguments.push_back(fmt::format("{}x{}+{}+{}", part->right - part->left, part->bottom - part->top, part->left,
                                        part->top));
        arguments.push_back("+repage");
    }
    arguments.push_back(linux_path(ppm));
    const auto taken = run_linux_program("/usr/bin/import", arguments);
    if (taken.exit_code != 0 || taken.timed_out) throw std::runtime_error("import failed: " + taken.standard_error);
    const auto converted = run_linux_program("/usr/bin/convert", {linux_path(ppm), linux_path(png)});
    if (converted.exit_code != 0 || converted.timed_out) throw std::runtime_error("convert failed: " + converted.standard_error);
    Screenshot shot = parse_ppm(read_file(ppm));
    std::filesystem::remove(ppm);
    return shot;
}

std::filesystem::path window_shots_folder() { return tests_folder() / L"window-shots"; }

ProgramResult run_xdotool(const std::vector<std::string>& arguments) {
    auto result = run_linux_program("/usr/bin/xdotool", arguments, std::chrono::seconds(30));
    if (result.timed_out || result.exit_code != 0)
        throw std::runtime_error("xdotool " + fmt::format("{}", fmt::join(arguments, " ")) + " failed: " +
                                 result.standard_error);
    return result;
}

std::string x_window_of(HWND window) {
    // Wine keeps the X window's id in this property. It is returned in decimal, a form xdotool
    // accepts.
    const auto id = reinterpret_cast<std::uintptr_t>(::GetPropW(window, L"__wine_x11_whole_window"));
    if (id == 0) throw std::runtime_error("Wine shows the window in no X window");
    return std::to_string(id);
}

TestWindow::TestWindow(const wchar_t* title, WNDPROC procedure) {
    // A class of its own for each window procedure.
    const std::wstring class_name = L"ZelkTestWindow" + std::to_wstring(reinterpret_cast<std::uintptr_t>(procedure));
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = class_name.c_str();
    ::RegisterClassW(&window_class);
    // For a second window with the same procedure the class is already registered and
    // RegisterClassW fails harmlessly; a class that is really absent shows up as a failure here.
    window_ = ::CreateWindowExW(0, class_name.c_str(), title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 1000, 600, 300, 200,
                                nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (window_ == nullptr) throw std::runtime_error("no window: " + platform::last_error_text());
    // Gives the new window time to handle its first messages, such as painting, before the test
    // goes on.
    handle_messages_for(std::chrono::milliseconds(200));
}

// Has to run on the thread that created the window, since DestroyWindow does not work from another
// one.
TestWindow::~TestWindow() { ::DestroyWindow(window_); }

AnotherProgramInFront::AnotherProgramInFront() {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    wchar_t command_line[] = L"notepad.exe";
    if (!::CreateProcessW(nullptr, command_line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, platform::out_param(started_)))
        throw std::runtime_error("notepad did not start: " + platform::last_error_text());
    const auto in_front = [&] {
        DWORD process = 0;
        ::GetWindowThreadProcessId(::GetForegroundWindow(), &process);
        return process == started_.process_id;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!in_front() && std::chrono::steady_clock::now() < deadline) handle_messages_for(std::chrono::milliseconds(100));
    if (!in_front()) {
        // A constructor that throws gets no destructor call, so notepad has to be ended here or it
        // would stay open.
        end();
        throw std::runtime_error("notepad never took the foreground");
    }
}

AnotherProgramInFront::~AnotherProgramInFront() { end(); }

void AnotherProgramInFront::end() {
    if (!started_.process) return;
    ::TerminateProcess(started_.process.get(), 0);
    ::WaitForSingleObject(started_.process.get(), 10000);
    // Clearing the handles makes a second call return at once.
    started_ = {};
}

namespace {

void set_keyboard_layout(const std::string& layout, const std::string& variant) {
    std::vector<std::string> arguments = {"-layout", layout};
    if (!variant.empty()) arguments.insert(arguments.end(), {"-variant", variant});
    const auto set = run_linux_program("/usr/bin/setxkbmap", arguments);
    if (set.exit_code != 0 || set.timed_out) throw std::runtime_error("setxkbmap failed: " + set.standard_error);
}

}  // namespace

KeyboardLayout::KeyboardLayout(const std::string& layout, const std::string& variant) {
    const auto query = run_linux_program("/usr/bin/setxkbmap", {"-query"});
    std::istringstream lines(query.standard_output);
    // The present layout is read before it is changed, so that the destructor can restore it. A
    // line such as "layout: de" splits into the name "layout:" and the value "de"; without a
    // layout line, "us" is restored.
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name, value;
        words >> name >> value;
        if (name == "layout:") layout_ = value;
        if (name == "variant:") variant_ = value;
    }
    if (layout_.empty()) layout_ = "us";
    set_keyboard_layout(layout, variant);
    handle_messages_for(std::chrono::milliseconds(300));
}

KeyboardLayout::~KeyboardLayout() {
    try {
        set_keyboard_layout(layout_, variant_);
    } catch (...) {
    }
}

bool click_into_foreground(HWND window, std::chrono::milliseconds limit) {
    const std::string x_window = x_window_of(window);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        // The click lands 3 pixels right of and below the X window's corner. It is sent from a
        // worker because this thread must go on handling messages for its window to be activated.
        // The loop clicks at least once, even with a limit of zero.
        while_handling_messages([&] { run_xdotool({"mousemove", "--window", x_window, "3", "3", "click", "1"}); });
        handle_messages_for(std::chrono::milliseconds(100));
        if (::GetForegroundWindow() == window) return true;
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

bool in_foreground_while(HWND window, const std::function<void()>& work, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        if (!click_into_foreground(window)) return false;
        work();
        if (::GetForegroundWindow() == window) return true;
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

void handle_messages_for(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    // Handles waiting messages at least once, even for a time of zero. The wait of up to 5 ms in
    // each round keeps the loop from using a full processor while nothing arrives.
    do {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    } while (std::chrono::steady_clock::now() < end);
}

// work runs on another thread and must not rely on the caller's thread, for instance to create
// windows that the caller should own.
void while_handling_messages(const std::function<void()>& work) {
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            // An exception leaving a thread would end the program, so it is carried over to the
            // caller. It is stored before done is set and read after join(), so the two threads do
            // not touch failure at the same time.
            failure = std::current_exception();
        }
        done = true;
    });
    while (!done) handle_messages_for(std::chrono::milliseconds(10));
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace zelk::testing
