#include "title_renderer.h"

#include "zelk/platform/windows_text.h"

#include <dxgi1_2.h>

#include <fmt/format.h>

namespace stand_in {

std::expected<void*, std::string> system_function(const wchar_t* module, const char* name) {
    const HMODULE loaded = ::LoadLibraryW(module);
    if (loaded == nullptr) return std::unexpected(fmt::format("no {}: {}", zelk::platform::utf8_from_wide(module), zelk::platform::last_error_text()));
    void* function = reinterpret_cast<void*>(::GetProcAddress(loaded, name));
    if (function == nullptr) return std::unexpected(fmt::format("no {} in {}", name, zelk::platform::utf8_from_wide(module)));
    return function;
}

std::expected<Microsoft::WRL::ComPtr<IDXGISwapChain>, std::string> make_swap_chain(const SwapChainRequest& request,
                                                                                 IUnknown* device, UINT buffers,
                                                                                 DXGI_SWAP_EFFECT effect) {
    using CreateFactory1 = HRESULT(WINAPI*)(REFIID, void**);
    auto create_factory = system_function(L"dxgi.dll", "CreateDXGIFactory1");
    if (!create_factory) return std::unexpected(create_factory.error());
    Microsoft::WRL::ComPtr<IDXGIFactory2> factory;
    HRESULT result = reinterpret_cast<CreateFactory1>(*create_factory)(IID_PPV_ARGS(factory.GetAddressOf()));
    if (FAILED(result)) return std::unexpected("no DXGI factory: " + zelk::platform::hresult_text(result));

    Microsoft::WRL::ComPtr<IDXGISwapChain> swap_chain;
    if (request.legacy_swap_chain) {
        DXGI_SWAP_CHAIN_DESC description{};
        description.BufferDesc.Width = static_cast<UINT>(request.width);
        description.BufferDesc.Height = static_cast<UINT>(request.height);
        description.BufferDesc.Format = request.format;
        description.SampleDesc.Count = 1;
        description.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        description.BufferCount = buffers;
        description.OutputWindow = request.window;
        description.Windowed = TRUE;
        description.SwapEffect = effect;
        result = factory->CreateSwapChain(device, &description, swap_chain.GetAddressOf());
    } else {
        DXGI_SWAP_CHAIN_DESC1 description{};
        description.Width = static_cast<UINT>(request.width);
        description.Height = static_cast<UINT>(request.height);
        description.Format = request.format;
        description.SampleDesc.Count = 1;
        description.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        description.BufferCount = buffers;
        description.SwapEffect = effect;
        Microsoft::WRL::ComPtr<IDXGISwapChain1> swap_chain1;
        result = factory->CreateSwapChainForHwnd(device, request.window, &description, nullptr, nullptr,
                                                 swap_chain1.GetAddressOf());
        if (SUCCEEDED(result)) result = swap_chain1.As(&swap_chain);
    }
    if (FAILED(result)) return std::unexpected(zelk::platform::hresult_text(result));
    return swap_chain;
}

}  // namespace stand_in
