// RAII owners for GDI: drawing objects (bitmaps, fonts), memory device
// contexts, and an object selected into a device context, which puts the
// one it replaced back before either is deleted.
#pragma once

#include "zelk/platform/unique_handle.h"

#include <windows.h>

#include <utility>

namespace zelk::platform {

struct GdiObjectTraits {
    using Value = HGDIOBJ;
    static Value invalid() { return nullptr; }
    static bool is_valid(Value value) { return value != nullptr; }
    static void close(Value value) { ::DeleteObject(value); }
};

struct MemoryDcTraits {
    using Value = HDC;
    static Value invalid() { return nullptr; }
    static bool is_valid(Value value) { return value != nullptr; }
    static void close(Value value) { ::DeleteDC(value); }
};

using UniqueGdiObject = UniqueOwner<GdiObjectTraits>;
using UniqueMemoryDc = UniqueOwner<MemoryDcTraits>;

class SelectedGdiObject {
public:
    SelectedGdiObject() = default;
    SelectedGdiObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(::SelectObject(dc, object)) {
        if (previous_ == nullptr || previous_ == HGDI_ERROR) dc_ = nullptr;
    }
    SelectedGdiObject(const SelectedGdiObject&) = delete;
    SelectedGdiObject& operator=(const SelectedGdiObject&) = delete;
    SelectedGdiObject(SelectedGdiObject&& other) noexcept
        : dc_(std::exchange(other.dc_, nullptr)), previous_(std::exchange(other.previous_, nullptr)) {}
    SelectedGdiObject& operator=(SelectedGdiObject&& other) noexcept {
        if (this != &other) {
            restore();
            dc_ = std::exchange(other.dc_, nullptr);
            previous_ = std::exchange(other.previous_, nullptr);
        }
        return *this;
    }
    ~SelectedGdiObject() { restore(); }

    [[nodiscard]] bool selected() const { return dc_ != nullptr; }

private:
    void restore() {
        if (dc_ != nullptr) ::SelectObject(dc_, previous_);
        dc_ = nullptr;
    }
    HDC dc_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

}  // namespace zelk::platform
