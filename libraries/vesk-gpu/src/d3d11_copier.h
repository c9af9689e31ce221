// The overlay's copier for swap chains of a Direct3D 11 device.
#pragma once

#include "frame_copier.h"

#include <memory>

namespace vesk::gpu {

// Nothing when the device argument of the swap chain's creation is no
// Direct3D 11 device.
std::unique_ptr<FrameCopier> d3d11_frame_copier(IUnknown* device);

}  // namespace vesk::gpu
