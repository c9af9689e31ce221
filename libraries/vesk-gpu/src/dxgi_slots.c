/* C sees DXGI's interfaces as structs of function pointers: the offset of
   an entry in its table struct is its slot. */
#include "dxgi_slots.h"

#include <d3d12.h>
#include <dxgi1_4.h>
#include <stddef.h>

#define SLOT_OF(table, entry) ((unsigned)(offsetof(table, entry) / sizeof(void*)))

const unsigned vesk_slot_factory_create_swap_chain = SLOT_OF(IDXGIFactoryVtbl, CreateSwapChain);
const unsigned vesk_slot_factory_create_swap_chain_for_hwnd = SLOT_OF(IDXGIFactory2Vtbl, CreateSwapChainForHwnd);
const unsigned vesk_slot_swap_chain_release = SLOT_OF(IDXGISwapChainVtbl, Release);
const unsigned vesk_slot_swap_chain_present = SLOT_OF(IDXGISwapChainVtbl, Present);
const unsigned vesk_slot_swap_chain_resize_buffers = SLOT_OF(IDXGISwapChainVtbl, ResizeBuffers);
const unsigned vesk_slot_swap_chain_present1 = SLOT_OF(IDXGISwapChain1Vtbl, Present1);
const unsigned vesk_slot_swap_chain_resize_buffers1 = SLOT_OF(IDXGISwapChain3Vtbl, ResizeBuffers1);
const unsigned vesk_slot_command_queue_execute_command_lists = SLOT_OF(ID3D12CommandQueueVtbl, ExecuteCommandLists);
