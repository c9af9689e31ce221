#include "title_graphics.h"

#include "title_record.h"

#include "zelk/platform/unique_window.h"
#include "zelk/platform/windows_text.h"

#include <d3d11.h>
#include <dxgi1_2.h>
#include <windows.h>
#include <wrl/client.h>

#include <fmt/format.h>

#include <cmath>
#include <string>

namespace stand_in {
namespace {

using Microsoft::WRL::ComPtr;

std::string hresult_text(HRESULT result) {
    return fmt::format("{} (0x{:08x})", zelk::platform::windows_error_text(static_cast<DWORD>(result)),
                       static_cast<unsigned>(result));
}

bool window_closed = false;

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CLOSE) {
        window_closed = true;
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

// Released last to first: the Direct3D objects, then the window and its
// class.
struct TitleScreen::Parts {
    zelk::platform::UniqueWindowClass window_class;
    zelk::platform::UniqueWindow window;
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
    ComPtr<IDXGISwapChain> swap_chain;
    ComPtr<ID3D11RenderTargetView> target;
    unsigned long long presented = 0;
};

TitleScreen::TitleScreen() : parts_(std::make_unique<Parts>()) {}

TitleScreen::~TitleScreen() = default;

void TitleScreen::create(bool legacy_swap_chain) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = L"ZelkStandInTitle";
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    if (::RegisterClassW(&window_class) != 0) parts_->window_class.reset({window_class.lpszClassName, instance});
    parts_->window.reset(::CreateWindowExW(0, L"ZelkStandInTitle", L"game_scarlett_master (Zelk stand-in)",
                                           WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 800, 450, nullptr, nullptr,
                                           instance, nullptr));
    if (!parts_->window) {
        record_event("swap_chain", {{"made", false}, {"error", "no window: " + zelk::platform::last_error_text()}});
        return;
    }

    HRESULT result = ::D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                         D3D11_SDK_VERSION, parts_->device.ReleaseAndGetAddressOf(), nullptr,
                                         parts_->context.ReleaseAndGetAddressOf());
    if (FAILED(result)) {
        result = ::D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                     parts_->device.ReleaseAndGetAddressOf(), nullptr,
                                     parts_->context.ReleaseAndGetAddressOf());
    }
    if (FAILED(result)) {
        record_event("swap_chain", {{"made", false}, {"error", "no Direct3D 11 device: " + hresult_text(result)}});
        return;
    }

    ComPtr<IDXGIFactory2> factory;
    result = ::CreateDXGIFactory1(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(factory.GetAddressOf()));
    if (FAILED(result)) {
        record_event("swap_chain", {{"made", false}, {"error", "no DXGI factory: " + hresult_text(result)}});
        return;
    }
    if (legacy_swap_chain) {
        DXGI_SWAP_CHAIN_DESC description{};
        description.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        description.SampleDesc.Count = 1;
        description.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        description.BufferCount = 2;
        description.OutputWindow = parts_->window.get();
        description.Windowed = TRUE;
        description.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
        result = factory->CreateSwapChain(parts_->device.Get(), &description, parts_->swap_chain.ReleaseAndGetAddressOf());
    } else {
        DXGI_SWAP_CHAIN_DESC1 description{};
        description.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        description.SampleDesc.Count = 1;
        description.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        description.BufferCount = 2;
        description.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
        ComPtr<IDXGISwapChain1> swap_chain;
        result = factory->CreateSwapChainForHwnd(parts_->device.Get(), parts_->window.get(), &description, nullptr,
                                                 nullptr, swap_chain.GetAddressOf());
        if (SUCCEEDED(result)) swap_chain.As(&parts_->swap_chain);
    }
    const char* entry = legacy_swap_chain ? "CreateSwapChain" : "CreateSwapChainForHwnd";
    if (FAILED(result) || !parts_->swap_chain) {
        record_event("swap_chain", {{"made", false}, {"entry", entry}, {"error", hresult_text(result)}});
        return;
    }
    ComPtr<ID3D11Texture2D> back_buffer;
    parts_->swap_chain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(back_buffer.GetAddressOf()));
    if (back_buffer)
        parts_->device->CreateRenderTargetView(back_buffer.Get(), nullptr, parts_->target.ReleaseAndGetAddressOf());
    record_event("swap_chain", {{"made", true}, {"entry", entry}});
}

bool TitleScreen::pump_messages() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return !window_closed;
}

void TitleScreen::present(unsigned long long frame) {
    if (!parts_->swap_chain) return;
    if (parts_->target) {
        // A slow colour cycle, so a screenshot shows the title is alive.
        const float phase = static_cast<float>(frame % 240) / 240.0f;
        const float colour[4] = {0.10f + 0.10f * std::sin(phase * 6.2832f), 0.12f, 0.22f, 1.0f};
        parts_->context->OMSetRenderTargets(1, parts_->target.GetAddressOf(), nullptr);
        parts_->context->ClearRenderTargetView(parts_->target.Get(), colour);
    }
    if (SUCCEEDED(parts_->swap_chain->Present(0, 0))) ++parts_->presented;
}

unsigned long long TitleScreen::frames_presented() const { return parts_->presented; }

}  // namespace stand_in
