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

constexpr UINT buffer_count = 2;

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

        auto swap_chain = make_swap_chain(request, queue_.Get(), buffer_count, DXGI_SWAP_EFFECT_FLIP_DISCARD);
        if (!swap_chain) return std::unexpected(swap_chain.error());
        result = swap_chain->As(&swap_chain_);
        if (FAILED(result)) return std::unexpected(hresult_text(result));

        D3D12_DESCRIPTOR_HEAP_DESC heap_description{};
        heap_description.Type = D3D12_DESCRIPTOR_HEAP_TYPE_RTV;
        heap_description.NumDescriptors = buffer_count;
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

    std::expected<void, std::string> resize(int width, int height) override {
        wait_for_the_queue();
        buffers_.clear();
        const HRESULT result =
            swap_chain_->ResizeBuffers(0, static_cast<UINT>(width), static_cast<UINT>(height), DXGI_FORMAT_UNKNOWN, 0);
        if (FAILED(result)) return std::unexpected("the buffers were not resized: " + hresult_text(result));
        return make_targets();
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
        for (UINT index = 0; index < buffer_count; ++index) {
            ComPtr<ID3D12Resource> buffer;
            const HRESULT result = swap_chain_->GetBuffer(index, IID_PPV_ARGS(buffer.GetAddressOf()));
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
    ComPtr<IDXGISwapChain3> swap_chain_;
    ComPtr<ID3D12DescriptorHeap> targets_heap_;
    ComPtr<ID3D12CommandAllocator> allocator_;
    ComPtr<ID3D12GraphicsCommandList> list_;
    ComPtr<ID3D12Fence> fence_;
    zelk::platform::UniqueHandle fence_event_;
    UINT64 fence_value_ = 0;
    UINT target_size_ = 0;
    std::vector<ComPtr<ID3D12Resource>> buffers_;
};

}  // namespace

std::expected<std::unique_ptr<TitleRenderer>, std::string> direct3d12_renderer(const SwapChainRequest& request) {
    auto renderer = std::make_unique<Direct3D12Renderer>();
    if (auto made = renderer->create(request); !made) return std::unexpected(made.error());
    return renderer;
}

}  // namespace stand_in
