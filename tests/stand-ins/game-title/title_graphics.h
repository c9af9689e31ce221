// The title's window and its DXGI swap chain, presented every frame. Made
// through a DXGI factory's CreateSwapChainForHwnd (or CreateSwapChain), the
// entries the host's overlay hooks. A failure is recorded and the title runs
// on without a picture.
#pragma once

#include <memory>

namespace stand_in {

class TitleScreen {
public:
    TitleScreen();
    ~TitleScreen();
    TitleScreen(const TitleScreen&) = delete;
    TitleScreen& operator=(const TitleScreen&) = delete;

    void create(bool legacy_swap_chain);
    // Handles the window's messages; false once the window was closed.
    bool pump_messages();
    void present(unsigned long long frame);
    unsigned long long frames_presented() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace stand_in
