// The title's frames through Direct3D 11: a device, a swap chain made
// through a DXGI factory, and a clear of the back buffer every frame.
#include "title_renderer.h"

#include "zelk/platform/windows_text.h"

#include <d3d11.h>
#include <dxgi1_2.h>
#include <wrl/client.h>

#include <windows.h>

namespace stand_in {
namespace {

using Microsoft::WRL::ComPtr;
using zelk::platform::hresult_text;

using CreateDevice = decltype(&::D3D11CreateDevice);

class Direct3D11Renderer final : public TitleRenderer {
public:
    std::expected<void, std::string> create(const SwapChainRequest& request) {
        auto create_device = system_function(L"d3d11.dll", "D3D11CreateDevice");
        if (!create_device) return std::unexpected(create_device.error());
        const auto make = reinterpret_cast<CreateDevice>(*create_device);
        HRESULT result = make(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &device_,
                              nullptr, &context_);
        if (FAILED(result))
            result = make(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &device_, nullptr,
                          &context_);
        if (FAILED(result)) return std::unexpected("no Direct3D 11 device: " + hresult_text(result));

        chain_ = request.chain.value_or(*chain_description("discard-2"));
        auto swap_chain = make_swap_chain(request, device_.Get(), chain_);
        if (!swap_chain) return std::unexpected(swap_chain.error());
        factory_ = std::move(swap_chain->factory);
        swap_chain_ = std::move(swap_chain->swap_chain);
        if (auto taken = latency_wait_.take(swap_chain_.Get(), chain_); !taken) return taken;
        return make_target();
    }

    bool draw(const float colour[4]) override {
        latency_wait_.wait();
        if (target_) {
            context_->OMSetRenderTargets(1, target_.GetAddressOf(), nullptr);
            context_->ClearRenderTargetView(target_.Get(), colour);
        }
        return true;
    }

    bool show() override { return SUCCEEDED(swap_chain_->Present(0, 0)); }

    void settle() override {
        D3D11_QUERY_DESC description{D3D11_QUERY_EVENT, 0};
        ComPtr<ID3D11Query> done;
        if (FAILED(device_->CreateQuery(&description, &done))) return;
        context_->End(done.Get());
        BOOL finished = FALSE;
        while (context_->GetData(done.Get(), &finished, sizeof finished, 0) == S_FALSE) ::Sleep(0);
    }

    std::expected<void, std::string> resize(const BufferChange& change) override {
        context_->OMSetRenderTargets(0, nullptr, nullptr);
        target_.Reset();
        const HRESULT result = swap_chain_->ResizeBuffers(change.buffers, static_cast<UINT>(change.width),
                                                          static_cast<UINT>(change.height), change.format, chain_.flags);
        if (FAILED(result)) return std::unexpected("the buffers were not resized: " + hresult_text(result));
        return make_target();
    }

    std::expected<ReadBack, std::string> read_back() override {
        ComPtr<ID3D11Texture2D> back_buffer;
        HRESULT result = swap_chain_->GetBuffer(0, IID_PPV_ARGS(back_buffer.GetAddressOf()));
        if (FAILED(result)) return std::unexpected("no back buffer: " + hresult_text(result));
        D3D11_TEXTURE2D_DESC description{};
        back_buffer->GetDesc(&description);
        if (description.SampleDesc.Count > 1) return std::unexpected(std::string("a multisampled back buffer is not read back"));
        description.Usage = D3D11_USAGE_STAGING;
        description.BindFlags = 0;
        description.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        description.MiscFlags = 0;
        ComPtr<ID3D11Texture2D> staging;
        result = device_->CreateTexture2D(&description, nullptr, staging.GetAddressOf());
        if (FAILED(result)) return std::unexpected("no texture to read back into: " + hresult_text(result));
        context_->CopyResource(staging.Get(), back_buffer.Get());
        D3D11_MAPPED_SUBRESOURCE mapped{};
        result = context_->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped);
        if (FAILED(result)) return std::unexpected("the back buffer's copy was not mapped: " + hresult_text(result));
        ReadBack read{static_cast<int>(description.Width), static_cast<int>(description.Height), description.Format,
                      mapped.RowPitch, {}};
        const auto* bytes = static_cast<const std::uint8_t*>(mapped.pData);
        read.bytes.assign(bytes, bytes + static_cast<std::size_t>(mapped.RowPitch) * description.Height);
        context_->Unmap(staging.Get(), 0);
        return read;
    }

    IDXGISwapChain* swap_chain() const override { return swap_chain_.Get(); }
    IUnknown* device() const override { return device_.Get(); }

    ~Direct3D11Renderer() override {
        // Released before the process ends: Wine can crash on a live swap chain at exit.
        if (context_) context_->ClearState();
    }

private:
    std::expected<void, std::string> make_target() {
        ComPtr<ID3D11Texture2D> back_buffer;
        HRESULT result = swap_chain_->GetBuffer(0, IID_PPV_ARGS(back_buffer.GetAddressOf()));
        if (SUCCEEDED(result)) result = device_->CreateRenderTargetView(back_buffer.Get(), nullptr, &target_);
        if (FAILED(result)) return std::unexpected("no render target: " + hresult_text(result));
        return {};
    }

    // Released in reverse: the target and swap chain before the device.
    ComPtr<ID3D11Device> device_;
    ComPtr<ID3D11DeviceContext> context_;
    ComPtr<IDXGIFactory2> factory_;  // released after the swap chain
    ComPtr<IDXGISwapChain> swap_chain_;
    ComPtr<ID3D11RenderTargetView> target_;
    ChainDescription chain_;
    FrameLatencyWait latency_wait_;
};

}  // namespace

std::expected<std::unique_ptr<TitleRenderer>, std::string> direct3d11_renderer(const SwapChainRequest& request) {
    auto renderer = std::make_unique<Direct3D11Renderer>();
    if (auto made = renderer->create(request); !made) return std::unexpected(made.error());
    return renderer;
}

}  // namespace stand_in
