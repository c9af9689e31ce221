/* The interface-table slots the frame hooks patch, by name: read from the C
   forms of DXGI's (and Direct3D 12's) interfaces (dxgi_slots.c), never written as numbers. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

extern const unsigned vesk_slot_factory_create_swap_chain;             /* IDXGIFactory */
extern const unsigned vesk_slot_factory_create_swap_chain_for_hwnd;    /* IDXGIFactory2 */
extern const unsigned vesk_slot_swap_chain_release;                    /* IUnknown */
extern const unsigned vesk_slot_swap_chain_present;                    /* IDXGISwapChain */
extern const unsigned vesk_slot_swap_chain_resize_buffers;             /* IDXGISwapChain */
extern const unsigned vesk_slot_swap_chain_present1;                   /* IDXGISwapChain1 */
extern const unsigned vesk_slot_swap_chain_resize_buffers1;            /* IDXGISwapChain3 */
extern const unsigned vesk_slot_command_queue_execute_command_lists;   /* ID3D12CommandQueue */

#ifdef __cplusplus
}
#endif
