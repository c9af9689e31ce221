// CPU time to build one frame's draw data: the backdrop, the card and a
// list of 20 runners, in a toolkit context with a built font atlas and no
// renderer. The vertex count of the frame is reported as a counter.
#include "gui/fonts.h"
#include "gui/frame.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <optional>

namespace zelk::gui {
namespace {

LauncherWindow window_with_runners(int count) {
    auto [progress_tx, progress_rx] = make_channel<std::string>();
    LauncherWindow window = make_launcher_window({.local_app_data = L"C:\\Users\\player\\AppData\\Local",
                                                  .exe_dir = L"C:\\Games\\Zelk",
                                                  .progress_rx = std::move(progress_rx)});
    for (int i = 0; i < count; ++i) {
        const auto exe = std::filesystem::path(L"C:\\Games\\Runner " + std::to_wstring(i)) / L"larp.exe";
        window.runners.push_back({RunnerCandidate{.exe = exe, .found_by = "beside this launcher"},
                                  i % 5 == 4 ? RunnerKind::Jaxe : RunnerKind::LarpCity});
    }
    window.selection_is_listed = true;
    window.status = Ready{.game_exe = L"C:\\Games\\Scarlett\\game_scarlett_master.exe",
                          .host_folder = L"C:\\Users\\player\\AppData\\Local\\larp\\mods"};
    window.lines = {"Runner: LarpCity / larp", "Mods folder: C:\\Users\\player\\AppData\\Local\\larp\\mods"};
    window.message = "Zelk is installed. Play from here or from your usual launcher.";
    window.message_ok = true;
    return window;
}

void BM_BuildFrameDrawData(benchmark::State& state) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {980, 640};
    io.DeltaTime = 1.0f / 30;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    ImGui::StyleColorsDark();
    std::optional<WindowFonts> fonts(std::in_place);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);

    LauncherWindow window = window_with_runners(20);
    const PickProgram never = [](std::string_view) { return std::optional<std::filesystem::path>{}; };
    float t = 0;
    int vertices = 0;
    for (auto _ : state) {
        ImGui::NewFrame();
        paint_window(window, {0, 0, 980, 640}, t, never);
        ImGui::Render();
        vertices = ImGui::GetDrawData()->TotalVtxCount;
        benchmark::DoNotOptimize(vertices);
        t += 1.0f / 30;
    }
    state.counters["vertices"] = vertices;
    state.counters["indices"] = ImGui::GetDrawData()->TotalIdxCount;
    fonts.reset();
    ImGui::DestroyContext();
}
BENCHMARK(BM_BuildFrameDrawData)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zelk::gui
