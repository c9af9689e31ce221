// The title's frames through Direct3D 12: a device, its direct command
// queue (the swap chain's device), a flip-model swap chain, and each frame
// a command list that clears the back buffer, waited for before the next.
#include "title_renderer.h"

#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"

#include <d3d12.h>
#include <dxgi1_4.h>
#include <wrl/client.h>

#include <vector>

namespace stand_in {
namespace {

using Microsoft::WRL::ComPtr;
using zelk::platform::hresult_text;

using CreateDevice = HRESULT(WINAPI*)(IUnknown*, D3D_FEATURE_LEVEL, REFIID, void**);

// Room for the render targets of every buffer count a chain may take.
constexpr UINT most_buffers = 16;

D3D12_RESOURCE_BARRIER transition(ID3D12Resource* resource, D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after) {
    D3D12_RESOURCE_BARRIER barrier{};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Transition.pResource = resource;
    barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
    barrier.Transition.StateBefore = before;
    barrier.Transition.StateAfter = after;
    return barrier;
}

class Direct3D12Renderer final : public TitleRenderer {
public:
    std::expected<void, std::string> create(const SwapChainRequest& request) {
        auto create_device = system_function(L"d3d12.dll", "D3D12CreateDevice");
        if (!create_device) return std::unexpected(create_device.error());
        HRESULT result = reinterpret_cast<CreateDevice>(*create_device)(nullptr, D3D_FEATURE_LEVEL_11_0,
                                                                        IID_PPV_ARGS(device_.GetAddressOf()));
        if (FAILED(result)) return std::unexpected("no Direct3D 12 device: " + hresult_text(result));
        D3D12_COMMAND_QUEUE_DESC queue_description{};
        queue_description.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
        result = device_->CreateCommandQueue(&queue_description, IID_PPV_ARGS(queue_.GetAddressOf()));
        if (FAILED(result)) return std::unexpected("no command queue: " + hresult_text(result));

        chain_ = request.chain.value_or(*chain_description("flip-discard-2"));
        auto swap_chain = make_swap_chain(request, queue_.Get(), chain_);
        if (!swap_chain) return std::unexpected(swap_chain.error());
        factory_ = std::move(swap_chain->factory);
        result = swap_chain->swap_chain.As(&swap_chain_);
        if (FAILED(result)) return std::unexpected(hresult_text(result));
        if (auto taken = latency_wait_.take(swap_chain_.Get(), chain_); !taken) return taken;

        D3D12_DESCRIPTOR_HEAP_DESC heap_description{};
        heap_description.Type = D3D12_DESCRIPTOR_HEAP_TYPE_RTV;
        heap_description.NumDescriptors = most_buffers;
        result = device_->CreateDescriptorHeap(&heap_description, IID_PPV_ARGS(targets_heap_.GetAddressOf()));
        if (SUCCEEDED(result))
            result = device_->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(allocator_.GetAddressOf()));
        if (SUCCEEDED(result))
            result = device_->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator_.Get(), nullptr,
                                                IID_PPV_ARGS(list_.GetAddressOf()));
        if (SUCCEEDED(result)) result = list_->Close();
        if (SUCCEEDED(result)) result = device_->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(fence_.GetAddressOf()));
        if (FAILED(result)) return std::unexpected("no commands for the frames: " + hresult_text(result));
        fence_event_.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
        target_size_ = device_->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
        return make_targets();
    }

    bool draw(const float colour[4]) override {
        latency_wait_.wait();
        const UINT index = swap_chain_->GetCurrentBackBufferIndex();
        if (index >= buffers_.size()) return false;
        ID3D12Resource* buffer = buffers_[index].Get();
        if (FAILED(allocator_->Reset()) || FAILED(list_->Reset(allocator_.Get(), nullptr))) return false;
        const auto to_target = transition(buffer, D3D12_RESOURCE_STATE_PRESENT, D3D12_RESOURCE_STATE_RENDER_TARGET);
        list_->ResourceBarrier(1, &to_target);
        list_->ClearRenderTargetView(target(index), colour, 0, nullptr);
        const auto to_present = transition(buffer, D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_PRESENT);
        list_->ResourceBarrier(1, &to_present);
        if (FAILED(list_->Close())) return false;
        ID3D12CommandList* lists[] = {list_.Get()};
        queue_->ExecuteCommandLists(1, lists);
        return true;
    }

    void settle() override { wait_for_the_queue(); }

    bool show() override {
        const bool presented = SUCCEEDED(swap_chain_->Present(0, 0));
        wait_for_the_queue();
        return presented;
    }

    std::expected<void, std::string> resize(const BufferChange& change) override {
        // Wine 8 keeps a swap chain's back buffer index across ResizeBuffers
        // when the display takes its buffers through a copy (a format its
        // Vulkan surface lacks), and the next index asked for then fails an
        // assertion if it lies past the new count: fewer buffers are asked
        // for once the index has come round below that count.
        static constexpr float black[4] = {0, 0, 0, 1};
        for (int frame = 0; change.buffers != 0 && swap_chain_->GetCurrentBackBufferIndex() >= change.buffers &&
                            frame < static_cast<int>(most_buffers);
             ++frame)
            present(black);
        wait_for_the_queue();
        buffers_.clear();
        const HRESULT result = swap_chain_->ResizeBuffers(change.buffers, static_cast<UINT>(change.width),
                                                          static_cast<UINT>(change.height), change.format, chain_.flags);
        if (FAILED(result)) return std::unexpected("the buffers were not resized: " + hresult_text(result));
        return make_targets();
    }

    std::expected<ReadBack, std::string> read_back() override {
        wait_for_the_queue();
        const UINT index = swap_chain_->GetCurrentBackBufferIndex();
        if (index >= buffers_.size()) return std::unexpected(std::string("no back buffer to read back"));
        ID3D12Resource* buffer = buffers_[index].Get();
        const D3D12_RESOURCE_DESC description = buffer->GetDesc();
        D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{};
        UINT64 size = 0;
        device_->GetCopyableFootprints(&description, 0, 1, 0, &footprint, nullptr, nullptr, &size);
        D3D12_HEAP_PROPERTIES heap{};
        heap.Type = D3D12_HEAP_TYPE_READBACK;
        D3D12_RESOURCE_DESC buffer_description{};
        buffer_description.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
        buffer_description.Width = size;
        buffer_description.Height = 1;
        buffer_description.DepthOrArraySize = 1;
        buffer_description.MipLevels = 1;
        buffer_description.SampleDesc.Count = 1;
        buffer_description.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
        ComPtr<ID3D12Resource> read;
        HRESULT result = device_->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &buffer_description,
                                                          D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                                          IID_PPV_ARGS(read.GetAddressOf()));
        if (FAILED(result)) return std::unexpected("no buffer to read back into: " + hresult_text(result));
        if (FAILED(allocator_->Reset()) || FAILED(list_->Reset(allocator_.Get(), nullptr)))
            return std::unexpected(std::string("no commands to read back with"));
        const auto to_source = transition(buffer, D3D12_RESOURCE_STATE_PRESENT, D3D12_RESOURCE_STATE_COPY_SOURCE);
        list_->ResourceBarrier(1, &to_source);
        D3D12_TEXTURE_COPY_LOCATION target{};
        target.pResource = read.Get();
        target.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        target.PlacedFootprint = footprint;
        D3D12_TEXTURE_COPY_LOCATION source{};
        source.pResource = buffer;
        source.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        list_->CopyTextureRegion(&target, 0, 0, 0, &source, nullptr);
        const auto to_present = transition(buffer, D3D12_RESOURCE_STATE_COPY_SOURCE, D3D12_RESOURCE_STATE_PRESENT);
        list_->ResourceBarrier(1, &to_present);
        if (FAILED(list_->Close())) return std::unexpected(std::string("the read-back commands were not recorded"));
        ID3D12CommandList* lists[] = {list_.Get()};
        queue_->ExecuteCommandLists(1, lists);
        wait_for_the_queue();
        void* mapped = nullptr;
        const D3D12_RANGE all{0, static_cast<SIZE_T>(size)};
        result = read->Map(0, &all, &mapped);
        if (FAILED(result)) return std::unexpected("the read-back buffer was not mapped: " + hresult_text(result));
        ReadBack back{static_cast<int>(description.Width), static_cast<int>(description.Height), description.Format,
                      footprint.Footprint.RowPitch, {}};
        const auto* bytes = static_cast<const std::uint8_t*>(mapped) + footprint.Offset;
        back.bytes.assign(bytes, bytes + static_cast<std::size_t>(footprint.Footprint.RowPitch) * description.Height);
        const D3D12_RANGE nothing_written{0, 0};
        read->Unmap(0, &nothing_written);
        return back;
    }

    IDXGISwapChain* swap_chain() const override { return swap_chain_.Get(); }
    IUnknown* device() const override { return queue_.Get(); }

    ~Direct3D12Renderer() override {
        if (queue_ && fence_) wait_for_the_queue();
    }

private:
    D3D12_CPU_DESCRIPTOR_HANDLE target(UINT index) {
        D3D12_CPU_DESCRIPTOR_HANDLE handle = targets_heap_->GetCPUDescriptorHandleForHeapStart();
        handle.ptr += static_cast<SIZE_T>(index) * target_size_;
        return handle;
    }

    std::expected<void, std::string> make_targets() {
        DXGI_SWAP_CHAIN_DESC description{};
        HRESULT result = swap_chain_->GetDesc(&description);
        if (FAILED(result)) return std::unexpected("the swap chain tells nothing of itself: " + hresult_text(result));
        if (description.BufferCount > most_buffers) return std::unexpected(std::string("too many buffers to draw into"));
        for (UINT index = 0; index < description.BufferCount; ++index) {
            ComPtr<ID3D12Resource> buffer;
            result = swap_chain_->GetBuffer(index, IID_PPV_ARGS(buffer.GetAddressOf()));
            if (FAILED(result)) return std::unexpected("no back buffer: " + hresult_text(result));
            device_->CreateRenderTargetView(buffer.Get(), nullptr, target(index));
            buffers_.push_back(std::move(buffer));
        }
        return {};
    }

    void wait_for_the_queue() {
        if (FAILED(queue_->Signal(fence_.Get(), ++fence_value_))) return;
        if (fence_->GetCompletedValue() < fence_value_ &&
            SUCCEEDED(fence_->SetEventOnCompletion(fence_value_, fence_event_.get())))
            ::WaitForSingleObject(fence_event_.get(), 5000);
    }

    ComPtr<ID3D12Device> device_;
    ComPtr<ID3D12CommandQueue> queue_;
    ComPtr<IDXGIFactory2> factory_;  // released after the swap chain
    ComPtr<IDXGISwapChain3> swap_chain_;
    ComPtr<ID3D12DescriptorHeap> targets_heap_;
    ComPtr<ID3D12CommandAllocator> allocator_;
    ComPtr<ID3D12GraphicsCommandList> list_;
    ComPtr<ID3D12Fence> fence_;
    zelk::platform::UniqueHandle fence_event_;
    UINT64 fence_value_ = 0;
    UINT target_size_ = 0;
    std::vector<ComPtr<ID3D12Resource>> buffers_;
    ChainDescription chain_;
    FrameLatencyWait latency_wait_;
};

}  // namespace

std::expected<std::unique_ptr<TitleRenderer>, std::string> direct3d12_renderer(const SwapChainRequest& request) {
    auto renderer = std::make_unique<Direct3D12Renderer>();
    if (auto made = renderer->create(request); !made) return std::unexpected(made.error());
    return renderer;
}

}  // namespace stand_in
