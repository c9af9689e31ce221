#include "title_renderer.h"

#include "zelk/platform/windows_text.h"

#include <dxgi1_3.h>

#include <fmt/format.h>

namespace stand_in {
namespace {

constexpr UINT waitable = DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT;

constexpr ChainDescription chains[] = {
    {"discard-2", DXGI_SWAP_EFFECT_DISCARD, 2, 0, 1},
    {"flip-discard-2", DXGI_SWAP_EFFECT_FLIP_DISCARD, 2, 0, 1},
    {"flip-sequential-3", DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL, 3, 0, 1},
    {"flip-discard-3", DXGI_SWAP_EFFECT_FLIP_DISCARD, 3, 0, 1},
    {"flip-discard-2-waitable", DXGI_SWAP_EFFECT_FLIP_DISCARD, 2, waitable, 1},
    {"flip-sequential-3-waitable", DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL, 3, waitable, 1},
    {"sequential-1", DXGI_SWAP_EFFECT_SEQUENTIAL, 1, 0, 1},
    {"discard-1-multisampled", DXGI_SWAP_EFFECT_DISCARD, 1, 0, 4},
};

}  // namespace

std::optional<ChainDescription> chain_description(std::string_view name) {
    for (const ChainDescription& chain : chains)
        if (name == chain.name) return chain;
    return std::nullopt;
}

std::expected<void, std::string> FrameLatencyWait::take(IDXGISwapChain* swap_chain, const ChainDescription& chain) {
    if ((chain.flags & waitable) == 0) return {};
    Microsoft::WRL::ComPtr<IDXGISwapChain2> swap_chain2;
    const HRESULT result = swap_chain->QueryInterface(IID_PPV_ARGS(swap_chain2.GetAddressOf()));
    if (FAILED(result)) return std::unexpected("a waitable chain without IDXGISwapChain2: " + zelk::platform::hresult_text(result));
    object_.reset(swap_chain2->GetFrameLatencyWaitableObject());
    if (!object_) return std::unexpected(std::string("a waitable chain without its object"));
    return {};
}

void FrameLatencyWait::wait() const {
    // A generous limit: a chain that never lets a frame through is a
    // failure the test sees in its pictures, not a hang.
    if (object_) ::WaitForSingleObjectEx(object_.get(), 5000, TRUE);
}

std::expected<void*, std::string> system_function(const wchar_t* module, const char* name) {
    const HMODULE loaded = ::LoadLibraryW(module);
    if (loaded == nullptr) return std::unexpected(fmt::format("no {}: {}", zelk::platform::utf8_from_wide(module), zelk::platform::last_error_text()));
    void* function = reinterpret_cast<void*>(::GetProcAddress(loaded, name));
    if (function == nullptr) return std::unexpected(fmt::format("no {} in {}", name, zelk::platform::utf8_from_wide(module)));
    return function;
}

std::expected<MadeSwapChain, std::string> make_swap_chain(const SwapChainRequest& request, IUnknown* device,
                                                          const ChainDescription& chain) {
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
        description.SampleDesc.Count = chain.samples;
        description.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        description.BufferCount = chain.buffers;
        description.OutputWindow = request.window;
        description.Windowed = TRUE;
        description.SwapEffect = chain.effect;
        description.Flags = chain.flags;
        result = factory->CreateSwapChain(device, &description, swap_chain.GetAddressOf());
    } else {
        DXGI_SWAP_CHAIN_DESC1 description{};
        description.Width = static_cast<UINT>(request.width);
        description.Height = static_cast<UINT>(request.height);
        description.Format = request.format;
        description.SampleDesc.Count = chain.samples;
        description.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        description.BufferCount = chain.buffers;
        description.SwapEffect = chain.effect;
        description.Flags = chain.flags;
        Microsoft::WRL::ComPtr<IDXGISwapChain1> swap_chain1;
        result = factory->CreateSwapChainForHwnd(device, request.window, &description, nullptr, nullptr,
                                                 swap_chain1.GetAddressOf());
        if (SUCCEEDED(result)) result = swap_chain1.As(&swap_chain);
    }
    if (FAILED(result)) return std::unexpected(zelk::platform::hresult_text(result));
    return MadeSwapChain{std::move(factory), std::move(swap_chain)};
}

}  // namespace stand_in
