// The log targets of the frame hooks and of the overlay.
#pragma once

#include <string_view>

namespace vesk::gpu {

inline constexpr std::string_view frame_target = "vesk_gpu::frame";
inline constexpr std::string_view overlay_target = "vesk_gpu::overlay";

}  // namespace vesk::gpu
