#include "gui/fonts.h"

#include <windows.h>

#include <cmath>
#include <memory>

namespace zelk::gui {
namespace {

// Every size the window's Parts draw text in.
constexpr float window_text_sizes[] = {11, 11.5f, 12, 12.5f, 13, 14, 15, 15.5f, 24, 64};

// Latin-1 and the general punctuation block: the middle dot, the hair space
// and the ellipsis that the window's texts use.
constexpr ImWchar text_ranges[] = {0x0020, 0x00FF, 0x2000, 0x206F, 0};

struct DeviceContextDeleter {
    void operator()(HDC dc) const { ::DeleteDC(dc); }
};
struct FontDeleter {
    void operator()(HFONT font) const { ::DeleteObject(font); }
};

// The bytes of the TrueType font that GDI picks for a face name, so the
// window looks like the rest of the system without shipping a font.
std::vector<unsigned char> system_font_file(const wchar_t* face) {
    // The font is owned before the device context, so on every way out the
    // context goes first and lets go of the font, which can then be deleted.
    std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter> font(
        ::CreateFontW(-32, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS,
                      CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH | FF_SWISS, face));
    if (!font) return {};
    std::unique_ptr<std::remove_pointer_t<HDC>, DeviceContextDeleter> dc(::CreateCompatibleDC(nullptr));
    if (!dc) return {};
    const HGDIOBJ previous = ::SelectObject(dc.get(), font.get());
    std::vector<unsigned char> bytes;
    // A font of a collection would need its index inside the collection;
    // only stand-alone font files are taken.
    if (::GetFontData(dc.get(), 0x66637474 /* 'ttcf' */, 0, nullptr, 0) == GDI_ERROR) {
        const DWORD size = ::GetFontData(dc.get(), 0, 0, nullptr, 0);
        if (size != GDI_ERROR && size > 0) {
            bytes.resize(size);
            if (::GetFontData(dc.get(), 0, 0, bytes.data(), size) != size) bytes.clear();
        }
    }
    ::SelectObject(dc.get(), previous);
    return bytes;
}

// Hair spaces are letter spacing: a font without the glyph gets an empty
// one instead of the fallback "?".
void ensure_hair_space(ImFont& font) {
    if (font.FindGlyphNoFallback(0x200A) != nullptr) return;
    font.AddGlyph(nullptr, 0x200A, 0, 0, 0, 0, 0, 0, 0, 0, std::round(font.FontSize / 12));
    font.BuildLookupTable();
}

}  // namespace

void WindowFonts::bake(float scale) {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    atlas.Clear();
    ImGui::GetIO().FontGlobalScale = 1.0f / scale;
    for (const wchar_t* face : {L"Segoe UI", L"Tahoma", L"Arial"}) {
        font_file_ = system_font_file(face);
        if (!font_file_.empty()) break;
    }
    for (float size : window_text_sizes) {
        ImFont* font = nullptr;
        if (!font_file_.empty()) {
            ImFontConfig config;
            config.FontDataOwnedByAtlas = false;
            config.OversampleH = 2;
            font = atlas.AddFontFromMemoryTTF(font_file_.data(), static_cast<int>(font_file_.size()), size * scale,
                                              &config, text_ranges);
        }
        if (font == nullptr) {
            ImFontConfig config;
            config.SizePixels = size * scale;
            atlas.AddFontDefault(&config);
        }
    }
    if (!atlas.Build() && !font_file_.empty()) {
        // The system's font could not be read after all: the built-in one.
        atlas.Clear();
        font_file_.clear();
        for (float size : window_text_sizes) {
            ImFontConfig config;
            config.SizePixels = size * scale;
            atlas.AddFontDefault(&config);
        }
        atlas.Build();
    }
    for (ImFont* font : atlas.Fonts) ensure_hair_space(*font);
    ImGui::GetIO().FontDefault = font_for_size(14);
}

ImFont* font_for_size(float size) {
    const ImGuiIO& io = ImGui::GetIO();
    const auto distance = [&](const ImFont* font) { return std::abs(font->FontSize * io.FontGlobalScale - size); };
    ImFont* nearest = nullptr;
    for (ImFont* font : io.Fonts->Fonts) {
        if (nearest == nullptr || distance(font) < distance(nearest)) nearest = font;
    }
    return nearest != nullptr ? nearest : ImGui::GetFont();
}

}  // namespace zelk::gui
