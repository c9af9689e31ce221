// Direct3D 11: each picture is kept on the GPU in a texture of the back
// buffer's format, and every present copies those textures into the back
// buffer through the device's immediate context, on the thread that
// presents. Rows of a picture that changed reach its texture through a
// small dynamic texture of the same width, written through Map with only
// those rows and copied from on the GPU: a discarding Map never waits for
// the GPU, and the rows that did not change are not written at all. (Pictures
// written with UpdateSubresource made Wine 8 crash when the swap chain went
// away: Map it is.)
#include "d3d11_copier.h"

#include "zelk/platform/windows_text.h"

#include <d3d11.h>
#include <wrl/client.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace vesk::gpu {
namespace {

using Microsoft::WRL::ComPtr;
using zelk::platform::hresult_text;

// Rows of a picture's upload texture: a few rows' bands at any size; more
// changed rows go through it in turns.
constexpr int upload_rows = 64;

// One picture on the GPU, and which drawing of it at which size it holds.
struct PictureTextures {
    ComPtr<ID3D11Texture2D> kept;    // the whole picture, copied into every frame
    ComPtr<ID3D11Texture2D> upload;  // its changed rows on their way into `kept`
    int upload_height = 0;
    int width = 0, height = 0;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    std::uint64_t held = 0;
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
    HRESULT make_texture(const PictureCopy& picture, int height, D3D11_USAGE usage, ComPtr<ID3D11Texture2D>& texture) {
        D3D11_TEXTURE2D_DESC description{};
        description.Width = static_cast<UINT>(picture.width);
        description.Height = static_cast<UINT>(height);
        description.MipLevels = 1;
        description.ArraySize = 1;
        description.Format = format_;
        description.SampleDesc.Count = 1;
        description.Usage = usage;
        description.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        description.CPUAccessFlags = usage == D3D11_USAGE_DYNAMIC ? D3D11_CPU_ACCESS_WRITE : 0;
        return device_->CreateTexture2D(&description, nullptr, texture.ReleaseAndGetAddressOf());
    }

    // The picture's texture, made again when its size or format changed,
    // with the rows that changed since the drawing it holds written in.
    std::expected<ID3D11Texture2D*, std::string> texture_of(const PictureCopy& picture) {
        PictureTextures& kept = textures_[static_cast<std::size_t>(picture.part)];
        if (!kept.kept || kept.width != picture.width || kept.height != picture.height || kept.format != format_) {
            kept = {};
            kept.upload_height = std::min(picture.height, upload_rows);
            HRESULT result = make_texture(picture, picture.height, D3D11_USAGE_DEFAULT, kept.kept);
            if (SUCCEEDED(result)) result = make_texture(picture, kept.upload_height, D3D11_USAGE_DYNAMIC, kept.upload);
            if (FAILED(result)) {
                kept = {};
                return std::unexpected(fmt::format("no {}x{} texture for a picture: {}", picture.width, picture.height,
                                                   hresult_text(result)));
            }
            kept.width = picture.width;
            kept.height = picture.height;
            kept.format = format_;
        }
        for (const RowRun& run : rows_changed_since(picture, kept.held, 0, picture.height)) {
            for (int first = run.first; first < run.first + run.count; first += kept.upload_height) {
                const int rows = std::min(run.first + run.count - first, kept.upload_height);
                if (auto uploaded = upload(kept, picture, first, rows); !uploaded) return std::unexpected(uploaded.error());
            }
        }
        kept.held = picture.drawing;
        return kept.kept.Get();
    }

    // Rows first..first + count of the picture into its texture, through
    // the upload texture's top rows.
    std::expected<void, std::string> upload(PictureTextures& kept, const PictureCopy& picture, int first, int count) {
        D3D11_MAPPED_SUBRESOURCE mapped{};
        const HRESULT result = context_->Map(kept.upload.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
        if (FAILED(result)) return std::unexpected("a picture's texture was not mapped: " + hresult_text(result));
        const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * picture.pixel_bytes;
        for (int row = 0; row < count; ++row)
            std::memcpy(static_cast<std::uint8_t*>(mapped.pData) + static_cast<std::size_t>(row) * mapped.RowPitch,
                        picture.pixels.data() + static_cast<std::size_t>(first + row) * row_bytes, row_bytes);
        context_->Unmap(kept.upload.Get(), 0);
        const D3D11_BOX rows{0, 0, 0, static_cast<UINT>(picture.width), static_cast<UINT>(count), 1};
        context_->CopySubresourceRegion(kept.kept.Get(), 0, 0, static_cast<UINT>(first), 0, kept.upload.Get(), 0, &rows);
        return {};
    }

    ComPtr<ID3D11Device> device_;
    ComPtr<ID3D11DeviceContext> context_;
    ComPtr<ID3D11Texture2D> back_buffer_;
    DXGI_FORMAT format_ = DXGI_FORMAT_UNKNOWN;
    std::array<PictureTextures, overlay_part_count> textures_;
};

}  // namespace

std::unique_ptr<FrameCopier> d3d11_frame_copier(IUnknown* device) {
    ComPtr<ID3D11Device> d3d11;
    if (device == nullptr || FAILED(device->QueryInterface(IID_PPV_ARGS(d3d11.GetAddressOf())))) return nullptr;
    return std::make_unique<D3D11Copier>(std::move(d3d11));
}

}  // namespace vesk::gpu
