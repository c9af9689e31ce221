// Copying the overlay's pictures into a swap chain's back buffer, for the
// graphics interface of the device the swap chain was made with.
#pragma once

#include "overlay_pictures.h"

#include <dxgi1_4.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

namespace vesk::gpu {

struct BackBuffer {
    FrameSize size;
    std::uint32_t format = 0;  // DXGI_FORMAT
};

class FrameCopier {
public:
    virtual ~FrameCopier() = default;
    // Reaches the back buffer this present shows; held until end_frame.
    virtual std::expected<BackBuffer, std::string> begin_frame(IDXGISwapChain* swap_chain) = 0;
    // Copies the pictures into it; on failure the frame stays as it was.
    virtual std::expected<void, std::string> copy(std::span<const PictureCopy> pictures) = 0;
    virtual void end_frame() noexcept = 0;
    // Before ResizeBuffers: lets go of everything tied to the old buffers.
    virtual void release_buffers() noexcept = 0;
    // Whether the device is gone for good (removed, reset, hung).
    virtual bool device_lost() noexcept = 0;
};

// For the device argument of swap-chain creation: a Direct3D 11 device, or
// the Direct3D 12 command queue that presents. Nothing for anything else.
std::expected<std::unique_ptr<FrameCopier>, std::string> frame_copier_for(IUnknown* device);

std::unique_ptr<FrameCopier> d3d11_frame_copier(IUnknown* device);
std::expected<std::unique_ptr<FrameCopier>, std::string> d3d12_frame_copier(IUnknown* device);

}  // namespace vesk::gpu
