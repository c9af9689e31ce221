// Direct3D 12: the pictures go into the back buffer through commands of our
// own on the title's command queue (the device argument of swap-chain
// creation), recorded with an allocator, list and upload buffer per back
// buffer, fenced so a buffer's commands are reused only once they ran. The
// title's queue never waits for anything but the copy itself. Each upload
// buffer keeps the pictures between its frames: only the rows that changed
// since it last held them are written again, and the recorded list runs
// again as it is while the pictures stay where they are.
#include "d3d12_copier.h"

#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"

#include <d3d12.h>
#include <dxgi1_4.h>
#include <wrl/client.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <cstring>
#include <vector>

namespace vesk::gpu {
namespace {

using Microsoft::WRL::ComPtr;
using zelk::platform::hresult_text;

constexpr DWORD longest_wait_ms = 2000;
constexpr UINT64 smallest_upload = 256 * 1024;

UINT64 aligned(UINT64 value, UINT64 alignment) { return (value + alignment - 1) / alignment * alignment; }

D3D12_RESOURCE_BARRIER transition(ID3D12Resource* resource, D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after) {
    D3D12_RESOURCE_BARRIER barrier{};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Transition.pResource = resource;
    barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
    barrier.Transition.StateBefore = before;
    barrier.Transition.StateAfter = after;
    return barrier;
}

// What one back buffer's copies use, reused once its fence has passed.
struct BufferCommands {
    ComPtr<ID3D12CommandAllocator> allocator;
    ComPtr<ID3D12GraphicsCommandList> list;
    ComPtr<ID3D12Resource> upload;
    std::uint8_t* mapped = nullptr;
    UINT64 upload_size = 0;
    UINT64 fence_value = 0;
    // Which drawing of each picture the upload buffer holds, and where.
    struct Uploaded {
        std::uint64_t drawing = 0;
        UINT64 offset = 0;
        UINT64 pitch = 0;
        CopyRegion region;
    };
    std::array<Uploaded, overlay_part_count> uploaded{};
    // What the closed list copies: run again as it is while that holds.
    struct Recorded {
        ID3D12Resource* back_buffer = nullptr;
        DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
        struct Copy {
            OverlayPart part{};
            CopyRegion region;
            UINT64 offset = 0;
            UINT64 pitch = 0;
            friend bool operator==(const Copy&, const Copy&) = default;
        };
        std::array<Copy, overlay_part_count> copies{};  // the first `count`, the rest as made
        std::size_t count = 0;
        friend bool operator==(const Recorded&, const Recorded&) = default;
    };
    std::optional<Recorded> recorded;
};

// Where each picture's rows start in an upload buffer.
using Offsets = std::array<UINT64, overlay_part_count>;

class D3D12Copier final : public FrameCopier {
public:
    D3D12Copier(ComPtr<ID3D12CommandQueue> queue, ComPtr<ID3D12Device> device, ComPtr<ID3D12Fence> fence,
                zelk::platform::UniqueHandle fence_event)
        : queue_(std::move(queue)), device_(std::move(device)), fence_(std::move(fence)),
          fence_event_(std::move(fence_event)), list_type_(queue_->GetDesc().Type) {}

    ~D3D12Copier() override { release_buffers(); }

    std::expected<BackBuffer, std::string> begin_frame(IDXGISwapChain* swap_chain) override {
        HRESULT result = S_OK;
        if (swap_chain != swap_chain3_is_) {
            // Asked once for each swap chain: when it answers with its own
            // pointer it is an IDXGISwapChain3 itself.
            ComPtr<IDXGISwapChain3> swap_chain3;
            result = swap_chain->QueryInterface(IID_PPV_ARGS(swap_chain3.GetAddressOf()));
            if (FAILED(result)) return std::unexpected("the swap chain tells no back buffer index: " + hresult_text(result));
            if (static_cast<IDXGISwapChain*>(swap_chain3.Get()) != swap_chain) {
                index_ = swap_chain3->GetCurrentBackBufferIndex();
            } else {
                swap_chain3_is_ = swap_chain;
            }
        }
        if (swap_chain == swap_chain3_is_) index_ = static_cast<IDXGISwapChain3*>(swap_chain)->GetCurrentBackBufferIndex();
        result = swap_chain->GetBuffer(index_, IID_PPV_ARGS(back_buffer_.ReleaseAndGetAddressOf()));
        if (FAILED(result)) return std::unexpected("the back buffer was not reached: " + hresult_text(result));
        const D3D12_RESOURCE_DESC description = back_buffer_->GetDesc();
        if (description.SampleDesc.Count > 1) return std::unexpected(std::string("the back buffer is multisampled"));
        format_ = description.Format;
        return BackBuffer{{static_cast<int>(description.Width), static_cast<int>(description.Height)},
                          static_cast<std::uint32_t>(description.Format)};
    }

    std::expected<void, std::string> copy(std::span<const PictureCopy> pictures) override {
        if (pictures.empty()) return {};
        if (buffers_.size() <= index_) buffers_.resize(index_ + 1);
        BufferCommands& commands = buffers_[index_];
        if (!wait_for(commands.fence_value))
            return std::unexpected(std::string("the overlay's last copy into this back buffer did not finish"));
        if (auto ready = make_commands(commands); !ready) return ready;

        // Each picture's rows in the upload buffer, as a copy wants them.
        if (pictures.size() > overlay_part_count) return std::unexpected(std::string("more pictures than the overlay has"));
        Offsets offsets{};
        UINT64 size = 0;
        for (std::size_t at = 0; at < pictures.size(); ++at) {
            offsets[at] = aligned(size, D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT);
            size = offsets[at] + row_pitch(pictures[at]) * static_cast<UINT64>(pictures[at].region.height);
        }
        if (auto uploaded = fit_upload(commands, size); !uploaded) return uploaded;
        for (std::size_t at = 0; at < pictures.size(); ++at) write_rows(commands, pictures[at], offsets[at]);

        // The same pictures into the same buffer: the list recorded for them
        // runs again (the upload buffer holds them where it says).
        BufferCommands::Recorded wanted{back_buffer_.Get(), format_, {}, pictures.size()};
        for (std::size_t at = 0; at < pictures.size(); ++at)
            wanted.copies[at] = {pictures[at].part, pictures[at].region, offsets[at], row_pitch(pictures[at])};
        if (commands.recorded != wanted) {
            commands.recorded.reset();
            if (auto recorded = record(commands, pictures, offsets); !recorded) return recorded;
            commands.recorded = wanted;
        }
        return execute(commands);
    }

    void end_frame() noexcept override { back_buffer_.Reset(); }

    void release_buffers() noexcept override {
        back_buffer_.Reset();
        for (const BufferCommands& commands : buffers_) wait_for(commands.fence_value);
        buffers_.clear();
    }

    bool device_lost() noexcept override { return device_->GetDeviceRemovedReason() != S_OK; }

private:
    std::expected<void, std::string> record(BufferCommands& commands, std::span<const PictureCopy> pictures,
                                            const Offsets& offsets) {
        HRESULT result = commands.allocator->Reset();
        if (SUCCEEDED(result)) result = commands.list->Reset(commands.allocator.Get(), nullptr);
        if (FAILED(result)) return failure("the copy commands were not started", result);
        const auto to_copy = transition(back_buffer_.Get(), D3D12_RESOURCE_STATE_PRESENT, D3D12_RESOURCE_STATE_COPY_DEST);
        commands.list->ResourceBarrier(1, &to_copy);
        for (std::size_t at = 0; at < pictures.size(); ++at) {
            const PictureCopy& picture = pictures[at];
            D3D12_TEXTURE_COPY_LOCATION target{};
            target.pResource = back_buffer_.Get();
            target.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
            target.SubresourceIndex = 0;
            D3D12_TEXTURE_COPY_LOCATION source{};
            source.pResource = commands.upload.Get();
            source.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
            source.PlacedFootprint.Offset = offsets[at];
            source.PlacedFootprint.Footprint = {format_, static_cast<UINT>(picture.region.width),
                                                static_cast<UINT>(picture.region.height), 1,
                                                static_cast<UINT>(row_pitch(picture))};
            commands.list->CopyTextureRegion(&target, static_cast<UINT>(picture.region.to.x),
                                             static_cast<UINT>(picture.region.to.y), 0, &source, nullptr);
        }
        const auto to_present = transition(back_buffer_.Get(), D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_PRESENT);
        commands.list->ResourceBarrier(1, &to_present);
        result = commands.list->Close();
        if (FAILED(result)) return failure("the copy commands were not recorded", result);
        return {};
    }

    std::expected<void, std::string> execute(BufferCommands& commands) {
        ID3D12CommandList* lists[] = {commands.list.Get()};
        queue_->ExecuteCommandLists(1, lists);
        const HRESULT result = queue_->Signal(fence_.Get(), ++signalled_);
        if (FAILED(result)) return failure("the copy was not fenced", result);
        commands.fence_value = signalled_;
        if (const HRESULT reason = device_->GetDeviceRemovedReason(); reason != S_OK)
            return std::unexpected("the device was lost: " + hresult_text(reason));
        return {};
    }

    static UINT64 row_pitch(const PictureCopy& picture) {
        return aligned(static_cast<UINT64>(picture.region.width) * picture.pixel_bytes, D3D12_TEXTURE_DATA_PITCH_ALIGNMENT);
    }

    std::unexpected<std::string> failure(std::string_view what, HRESULT result) {
        if (const HRESULT reason = device_->GetDeviceRemovedReason(); reason != S_OK)
            return std::unexpected("the device was lost: " + hresult_text(reason));
        return std::unexpected(fmt::format("{}: {}", what, hresult_text(result)));
    }

    bool wait_for(UINT64 value) noexcept {
        if (value == 0 || fence_->GetCompletedValue() >= value) return true;
        if (FAILED(fence_->SetEventOnCompletion(value, fence_event_.get()))) return false;
        return ::WaitForSingleObject(fence_event_.get(), longest_wait_ms) == WAIT_OBJECT_0;
    }

    std::expected<void, std::string> make_commands(BufferCommands& commands) {
        if (commands.list) return {};
        HRESULT result = device_->CreateCommandAllocator(list_type_, IID_PPV_ARGS(commands.allocator.GetAddressOf()));
        if (FAILED(result)) return failure("no command allocator for the copy", result);
        result = device_->CreateCommandList(0, list_type_, commands.allocator.Get(), nullptr,
                                            IID_PPV_ARGS(commands.list.GetAddressOf()));
        if (FAILED(result)) {
            commands.allocator.Reset();
            return failure("no command list for the copy", result);
        }
        // Made open; every copy starts with a reset.
        commands.list->Close();
        return {};
    }

    std::expected<void, std::string> fit_upload(BufferCommands& commands, UINT64 size) {
        if (commands.upload && commands.upload_size >= size) return {};
        commands.upload.Reset();
        commands.mapped = nullptr;
        commands.uploaded = {};
        commands.recorded.reset();
        const UINT64 wanted = std::max(aligned(size, 65536), smallest_upload);
        D3D12_HEAP_PROPERTIES heap{};
        heap.Type = D3D12_HEAP_TYPE_UPLOAD;
        D3D12_RESOURCE_DESC description{};
        description.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
        description.Width = wanted;
        description.Height = 1;
        description.DepthOrArraySize = 1;
        description.MipLevels = 1;
        description.SampleDesc.Count = 1;
        description.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
        HRESULT result = device_->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &description,
                                                          D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
                                                          IID_PPV_ARGS(commands.upload.GetAddressOf()));
        if (FAILED(result)) return failure(fmt::format("no upload buffer of {} bytes", wanted), result);
        void* mapped = nullptr;
        const D3D12_RANGE nothing_read{0, 0};
        result = commands.upload->Map(0, &nothing_read, &mapped);
        if (FAILED(result) || mapped == nullptr) {
            commands.upload.Reset();
            return failure("the upload buffer was not mapped", result);
        }
        commands.mapped = static_cast<std::uint8_t*>(mapped);
        commands.upload_size = wanted;
        return {};
    }

    // Writes the rows of a picture's region that changed since the drawing
    // the buffer holds (all of them when the region or its place moved).
    static void write_rows(BufferCommands& commands, const PictureCopy& picture, UINT64 offset) {
        auto& uploaded = commands.uploaded[static_cast<std::size_t>(picture.part)];
        const UINT64 pitch = row_pitch(picture);
        const CopyRegion& region = picture.region;
        if (uploaded.offset != offset || uploaded.pitch != pitch || uploaded.region != region) uploaded = {0, offset, pitch, region};
        const std::size_t picture_row_bytes = static_cast<std::size_t>(picture.width) * picture.pixel_bytes;
        const std::size_t region_row_bytes = static_cast<std::size_t>(region.width) * picture.pixel_bytes;
        for (const RowRun& run : rows_changed_since(picture, uploaded.drawing, region.from.y, region.height)) {
            for (int row = run.first; row < run.first + run.count; ++row) {
                const std::byte* from = picture.pixels.data() + static_cast<std::size_t>(row) * picture_row_bytes +
                                        static_cast<std::size_t>(region.from.x) * picture.pixel_bytes;
                std::memcpy(commands.mapped + offset + pitch * static_cast<UINT64>(row - region.from.y), from,
                            region_row_bytes);
            }
        }
        uploaded.drawing = picture.drawing;
    }

    ComPtr<ID3D12CommandQueue> queue_;
    ComPtr<ID3D12Device> device_;
    ComPtr<ID3D12Fence> fence_;
    zelk::platform::UniqueHandle fence_event_;
    D3D12_COMMAND_LIST_TYPE list_type_;
    UINT64 signalled_ = 0;
    std::vector<BufferCommands> buffers_;
    ComPtr<ID3D12Resource> back_buffer_;
    // The swap chain last seen to be its own IDXGISwapChain3 (compared,
    // never used as another object's pointer).
    IDXGISwapChain* swap_chain3_is_ = nullptr;
    UINT index_ = 0;
    DXGI_FORMAT format_ = DXGI_FORMAT_UNKNOWN;
};

}  // namespace

std::expected<std::unique_ptr<FrameCopier>, std::string> d3d12_frame_copier(IUnknown* device) {
    ComPtr<ID3D12CommandQueue> queue;
    if (device == nullptr || FAILED(device->QueryInterface(IID_PPV_ARGS(queue.GetAddressOf()))))
        return std::unexpected(std::string("the swap chain's device is neither a Direct3D 11 device nor a Direct3D 12 queue"));
    ComPtr<ID3D12Device> d3d12;
    HRESULT result = queue->GetDevice(IID_PPV_ARGS(d3d12.GetAddressOf()));
    if (FAILED(result)) return std::unexpected("the command queue gave no device: " + hresult_text(result));
    ComPtr<ID3D12Fence> fence;
    result = d3d12->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(fence.GetAddressOf()));
    if (FAILED(result)) return std::unexpected("no fence for the overlay's copies: " + hresult_text(result));
    zelk::platform::UniqueHandle event(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!event) return std::unexpected("no event for the overlay's copies: " + zelk::platform::last_error_text());
    return std::make_unique<D3D12Copier>(std::move(queue), std::move(d3d12), std::move(fence), std::move(event));
}

}  // namespace vesk::gpu
