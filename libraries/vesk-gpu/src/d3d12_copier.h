// The overlay's copier for swap chains of a Direct3D 12 command queue.
#pragma once

#include "frame_copier.h"

#include <expected>
#include <memory>
#include <string>

namespace vesk::gpu {

// For the device argument of the swap chain's creation, which for
// Direct3D 12 is the command queue that presents.
std::expected<std::unique_ptr<FrameCopier>, std::string> d3d12_frame_copier(IUnknown* device);

}  // namespace vesk::gpu
