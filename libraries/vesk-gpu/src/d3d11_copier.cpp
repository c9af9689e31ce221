// Direct3D 11: each picture lives in a dynamic texture of the back buffer's
// format, written through Map when the picture is drawn again; every
// present copies the textures into the back buffer on the GPU, through the
// device's immediate context, on the thread that presents. (Pictures
// written with UpdateSubresource made Wine 8 crash when the swap chain went
// away: Map it is.)
#include "frame_copier.h"

#include "zelk/platform/windows_text.h"

#include <d3d11.h>
#include <wrl/client.h>

#include <fmt/format.h>

#include <array>
#include <cstring>

namespace vesk::gpu {
namespace {

using Microsoft::WRL::ComPtr;
using zelk::platform::hresult_text;

// One picture on the GPU, and which drawing of it at which size it holds.
struct PictureTexture {
    ComPtr<ID3D11Texture2D> texture;
    std::uint64_t drawing = 0;
    int width = 0, height = 0;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
};

class D3D11Copier final : public FrameCopier {
public:
    explicit D3D11Copier(ComPtr<ID3D11Device> device) : device_(std::move(device)) {
        device_->GetImmediateContext(&context_);
    }

    std::expected<BackBuffer, std::string> begin_frame(IDXGISwapChain* swap_chain) override {
        const HRESULT result = swap_chain->GetBuffer(0, IID_PPV_ARGS(back_buffer_.ReleaseAndGetAddressOf()));
        if (FAILED(result)) return std::unexpected("the back buffer was not reached: " + hresult_text(result));
        D3D11_TEXTURE2D_DESC description{};
        back_buffer_->GetDesc(&description);
        if (description.SampleDesc.Count > 1) return std::unexpected(std::string("the back buffer is multisampled"));
        format_ = description.Format;
        return BackBuffer{{static_cast<int>(description.Width), static_cast<int>(description.Height)},
                          static_cast<std::uint32_t>(description.Format)};
    }

    std::expected<void, std::string> copy(std::span<const PictureCopy> pictures) override {
        for (const PictureCopy& picture : pictures) {
            auto texture = texture_of(picture);
            if (!texture) return std::unexpected(texture.error());
            const CopyRegion& region = picture.region;
            const D3D11_BOX box{static_cast<UINT>(region.from.x), static_cast<UINT>(region.from.y), 0,
                                static_cast<UINT>(region.from.x + region.width),
                                static_cast<UINT>(region.from.y + region.height), 1};
            context_->CopySubresourceRegion(back_buffer_.Get(), 0, static_cast<UINT>(region.to.x),
                                            static_cast<UINT>(region.to.y), 0, *texture, 0, &box);
        }
        if (const HRESULT reason = device_->GetDeviceRemovedReason(); reason != S_OK)
            return std::unexpected("the device was lost: " + hresult_text(reason));
        return {};
    }

    void end_frame() noexcept override { back_buffer_.Reset(); }
    void release_buffers() noexcept override { back_buffer_.Reset(); }
    bool device_lost() noexcept override { return device_->GetDeviceRemovedReason() != S_OK; }

private:
    // The picture's texture, made or filled again when the picture changed.
    std::expected<ID3D11Texture2D*, std::string> texture_of(const PictureCopy& picture) {
        PictureTexture& kept = textures_[static_cast<std::size_t>(picture.part)];
        const int height = static_cast<int>(picture.pixels.size() / static_cast<std::size_t>(picture.bitmap_width));
        if (!kept.texture || kept.width != picture.bitmap_width || kept.height != height || kept.format != format_) {
            kept = {};
            D3D11_TEXTURE2D_DESC description{};
            description.Width = static_cast<UINT>(picture.bitmap_width);
            description.Height = static_cast<UINT>(height);
            description.MipLevels = 1;
            description.ArraySize = 1;
            description.Format = format_;
            description.SampleDesc.Count = 1;
            description.Usage = D3D11_USAGE_DYNAMIC;
            description.BindFlags = D3D11_BIND_SHADER_RESOURCE;
            description.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
            const HRESULT result = device_->CreateTexture2D(&description, nullptr, kept.texture.GetAddressOf());
            if (FAILED(result))
                return std::unexpected(fmt::format("no {}x{} texture for a picture: {}", picture.bitmap_width, height,
                                                   hresult_text(result)));
            kept.width = picture.bitmap_width;
            kept.height = height;
            kept.format = format_;
        }
        if (kept.drawing != picture.drawing) {
            D3D11_MAPPED_SUBRESOURCE mapped{};
            const HRESULT result = context_->Map(kept.texture.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
            if (FAILED(result)) return std::unexpected("a picture's texture was not mapped: " + hresult_text(result));
            const std::size_t row_bytes = static_cast<std::size_t>(picture.bitmap_width) * sizeof(std::uint32_t);
            for (int row = 0; row < height; ++row)
                std::memcpy(static_cast<std::uint8_t*>(mapped.pData) + static_cast<std::size_t>(row) * mapped.RowPitch,
                            picture.pixels.data() + static_cast<std::size_t>(row) * picture.bitmap_width, row_bytes);
            context_->Unmap(kept.texture.Get(), 0);
            kept.drawing = picture.drawing;
        }
        return kept.texture.Get();
    }

    ComPtr<ID3D11Device> device_;
    ComPtr<ID3D11DeviceContext> context_;
    ComPtr<ID3D11Texture2D> back_buffer_;
    DXGI_FORMAT format_ = DXGI_FORMAT_UNKNOWN;
    std::array<PictureTexture, overlay_part_count> textures_;
};

}  // namespace

std::unique_ptr<FrameCopier> d3d11_frame_copier(IUnknown* device) {
    ComPtr<ID3D11Device> d3d11;
    if (device == nullptr || FAILED(device->QueryInterface(IID_PPV_ARGS(d3d11.GetAddressOf())))) return nullptr;
    return std::make_unique<D3D11Copier>(std::move(d3d11));
}

std::expected<std::unique_ptr<FrameCopier>, std::string> frame_copier_for(IUnknown* device) {
    if (auto copier = d3d11_frame_copier(device)) return copier;
    return d3d12_frame_copier(device);
}

}  // namespace vesk::gpu
