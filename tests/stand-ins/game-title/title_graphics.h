// The title's window and its DXGI swap chain, presented every frame through
// Direct3D 11 or 12 (a setting chooses), made through a DXGI factory's
// CreateSwapChainForHwnd (or CreateSwapChain): the entries the host's
// overlay hooks. The window's size, place and back buffer format are
// settings too, and a file can ask for a resize during the run. Direct3D
// and DXGI are loaded at run time: when they are missing, or no swap chain
// can be made, the failure is recorded and the title runs on without a
// picture.
#pragma once

#include <windows.h>

#include <dxgiformat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace stand_in {

struct ScreenSettings {
    bool direct3d12 = false;         // ZELK_STAND_IN_GRAPHICS=d3d12 (else d3d11)
    bool legacy_swap_chain = false;  // ZELK_STAND_IN_LEGACY_SWAP_CHAIN=1: CreateSwapChain
    int width = 800, height = 450;   // ZELK_STAND_IN_WINDOW=WxH[+X+Y]: the client area
    int x = 40, y = 40;
    DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM;  // ZELK_STAND_IN_BACK_BUFFER
    // ZELK_STAND_IN_SWAP_CHAIN: the name of a chain description
    // (title_renderer.h); the graphics interface's default without it.
    std::optional<std::string> chain;
    // ZELK_STAND_IN_RESIZE_FILE: when it holds "WxH" (and optionally
    // " buffers=N" and " format=NAME"), the client area and the swap
    // chain's buffers take that size, count and format (again whenever its
    // text changes).
    std::optional<std::filesystem::path> resize_file;
    // ZELK_STAND_IN_SCREEN_FILE: a loading phase a test can end; the window
    // and swap chain are made only once this file exists.
    std::optional<std::filesystem::path> screen_file;
};
ScreenSettings screen_settings_from_environment();

class TitleScreen {
public:
    TitleScreen();
    ~TitleScreen();
    TitleScreen(const TitleScreen&) = delete;
    TitleScreen& operator=(const TitleScreen&) = delete;

    void create(const ScreenSettings& settings);
    // Handles the window's messages; false once the window was closed.
    bool pump_messages();
    void present(unsigned long long frame);
    unsigned long long frames_presented() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace stand_in
