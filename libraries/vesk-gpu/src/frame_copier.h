// What the overlay asks of the graphics interface a swap chain was made
// with: reach the back buffer a present shows, and copy the overlay's
// pictures into it. The Direct3D 11 and 12 copiers implement it; the
// swap chain's overlay holds one and knows no more of either.
#pragma once

#include "vesk/gpu/overlay_picture.h"

#include <dxgi.h>

#include <cstdint>
#include <expected>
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
    // Copies the pictures (in the back buffer's format) into it; a copier
    // that keeps a picture between frames writes again only the rows that
    // changed since the drawing it holds. On failure the frame stays as it
    // was.
    virtual std::expected<void, std::string> copy(std::span<const PictureCopy> pictures) = 0;
    virtual void end_frame() noexcept = 0;
    // Before ResizeBuffers: lets go of everything tied to the old buffers.
    virtual void release_buffers() noexcept = 0;
    // Whether the device is gone for good (removed, reset, hung).
    virtual bool device_lost() noexcept = 0;
};

}  // namespace vesk::gpu
