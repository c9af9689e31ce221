// The shipped programs as Windows itself reads them: the version resource of
// both (GetFileVersionInfoW), the launcher's application manifest (an
// activation context made from the exe's own manifest resource) and its icon
// (the icon group Explorer takes, drawn at each size by the system).
#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"
#include "zelk/testing/build_layout.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zelk {
namespace {

using testing::products_folder;

std::filesystem::path launcher() { return products_folder() / L"zelk-launcher.exe"; }

// --- version resources ------------------------------------------------------

struct VersionCase {
    const wchar_t* file;
    const wchar_t* description;
    DWORD file_type;
};

class VersionResource : public ::testing::TestWithParam<VersionCase> {};

// A string of the first language block the resource lists.
std::optional<std::wstring> version_string(const std::vector<unsigned char>& block, const wchar_t* name) {
    struct Translation {
        WORD language;
        WORD code_page;
    };
    void* found = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &found, &length) || length < sizeof(Translation))
        return std::nullopt;
    const auto* translation = static_cast<const Translation*>(found);
    wchar_t query[128];
    std::swprintf(query, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language, translation->code_page, name);
    if (!::VerQueryValueW(block.data(), query, &found, &length) || length == 0) return std::nullopt;
    return std::wstring(static_cast<const wchar_t*>(found));
}

TEST_P(VersionResource, NamesTheProductAndTheBuildsOneVersion) {
    const VersionCase& product = GetParam();
    const std::wstring path = (products_folder() / product.file).wstring();
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_NE(size, 0u) << platform::last_error_text();
    std::vector<unsigned char> block(size);
    ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, block.data())) << platform::last_error_text();

    void* found = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", &found, &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    const auto& fixed = *static_cast<const VS_FIXEDFILEINFO*>(found);
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    const DWORD expected_high = MAKELONG(ZELK_VERSION_MINOR, ZELK_VERSION_MAJOR);
    const DWORD expected_low = MAKELONG(0, ZELK_VERSION_PATCH);
    EXPECT_EQ(fixed.dwFileVersionMS, expected_high);
    EXPECT_EQ(fixed.dwFileVersionLS, expected_low);
    EXPECT_EQ(fixed.dwProductVersionMS, expected_high);
    EXPECT_EQ(fixed.dwProductVersionLS, expected_low);
    EXPECT_EQ(fixed.dwFileType, product.file_type);

    EXPECT_EQ(version_string(block, L"ProductName"), L"Zelk");
    EXPECT_EQ(version_string(block, L"FileDescription"), product.description);
    EXPECT_EQ(version_string(block, L"FileVersion"), L"" ZELK_VERSION);
    EXPECT_EQ(version_string(block, L"ProductVersion"), L"" ZELK_VERSION);
    EXPECT_EQ(version_string(block, L"OriginalFilename"), product.file);
}

INSTANTIATE_TEST_SUITE_P(Products, VersionResource,
                         ::testing::Values(VersionCase{L"zelk-launcher.exe", L"Zelk Launcher", VFT_APP},
                                           VersionCase{L"zelk_host.dll", L"Zelk host module", VFT_DLL}));

// --- the launcher's manifest ------------------------------------------------

struct ActivationContextTraits {
    using Value = HANDLE;
    static Value invalid() { return INVALID_HANDLE_VALUE; }
    static bool is_valid(Value value) { return value != nullptr && value != INVALID_HANDLE_VALUE; }
    static void close(Value value) { ::ReleaseActCtx(value); }
};
using UniqueActivationContext = platform::UniqueOwner<ActivationContextTraits>;

// The activation context Windows makes from the manifest it reads when the
// launcher starts (resource 1); creating it fails on a manifest it rejects.
UniqueActivationContext launcher_activation_context() {
    const std::wstring path = launcher().wstring();
    ACTCTXW request{};
    request.cbSize = sizeof(request);
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path.c_str();
    request.lpResourceName = CREATEPROCESS_MANIFEST_RESOURCE_ID;
    return UniqueActivationContext(::CreateActCtxW(&request));
}

std::wstring activation_setting(HANDLE context, const wchar_t* name_space, const wchar_t* name) {
    wchar_t value[128]{};
    SIZE_T written = 0;
    if (!::QueryActCtxSettingsW(0, context, name_space, name, value, std::size(value), &written)) return {};
    return value;
}

TEST(LauncherManifest, AsksForPerMonitorDpiAwareness) {
    const auto context = launcher_activation_context();
    ASSERT_TRUE(context) << platform::last_error_text();
    EXPECT_EQ(activation_setting(context.get(), L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
              L"PerMonitorV2, PerMonitor");
    // Windows before 10 1607 reads only the older setting.
    EXPECT_EQ(activation_setting(context.get(), L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"),
              L"true/pm");
}

// As Windows 10 1903 and later (and Wine) return them; the mingw-w64 header
// has the older layout, without MaxVersionTested.
struct CompatibilityElement {
    GUID id;
    ACTCTX_COMPATIBILITY_ELEMENT_TYPE type;
    ULONGLONG max_version_tested;
};
struct CompatibilityInformation {
    DWORD element_count;
    CompatibilityElement elements[1];
};

TEST(LauncherManifest, ListsWindows10And11AsSupported) {
    const auto context = launcher_activation_context();
    ASSERT_TRUE(context) << platform::last_error_text();
    std::vector<unsigned char> buffer(1024);
    SIZE_T needed = 0;
    ASSERT_TRUE(::QueryActCtxW(0, context.get(), nullptr, CompatibilityInformationInActivationContext, buffer.data(),
                               buffer.size(), &needed))
        << platform::last_error_text();
    const auto& information = *reinterpret_cast<const CompatibilityInformation*>(buffer.data());
    ASSERT_EQ(needed, offsetof(CompatibilityInformation, elements) + information.element_count * sizeof(CompatibilityElement));
    // {8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}: Windows 10 and 11.
    constexpr GUID windows_10{0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}};
    std::vector<GUID> systems;
    for (DWORD index = 0; index < information.element_count; ++index) {
        if (information.elements[index].type == ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS)
            systems.push_back(information.elements[index].id);
    }
    ASSERT_EQ(systems.size(), 1u);
    EXPECT_TRUE(IsEqualGUID(systems.front(), windows_10));
}

TEST(LauncherManifest, BindsCommonControls6) {
    const auto context = launcher_activation_context();
    ASSERT_TRUE(context) << platform::last_error_text();
    ULONG_PTR cookie = 0;
    ASSERT_TRUE(::ActivateActCtx(context.get(), &cookie)) << platform::last_error_text();
    // Within the launcher's context comctl32.dll is the one of the side-by-side
    // assembly of common controls 6, not the system folder's.
    platform::UniqueModule controls(::LoadLibraryW(L"comctl32.dll"));
    ::DeactivateActCtx(0, cookie);
    ASSERT_TRUE(controls) << platform::last_error_text();
    wchar_t path[MAX_PATH]{};
    ASSERT_NE(::GetModuleFileNameW(controls.get(), path, MAX_PATH), 0u) << platform::last_error_text();
    std::wstring folder = std::filesystem::path(path).parent_path().filename().wstring();
    std::transform(folder.begin(), folder.end(), folder.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    EXPECT_TRUE(folder.find(L"_microsoft.windows.common-controls_6595b64144ccf1df_6.") != std::wstring::npos)
        << platform::utf8_from_wide(path);
}

// --- the launcher's icon ----------------------------------------------------

#pragma pack(push, 2)
struct IconGroupHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
struct IconGroupEntry {
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bits_per_pixel;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

platform::UniqueModule launcher_as_data() {
    return platform::UniqueModule(
        ::LoadLibraryExW(launcher().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
}

// What the system draws of the icon at one size: BGRA, top row first.
std::vector<RGBQUAD> icon_pixels(HMODULE module, int size) {
    const auto icon = static_cast<HICON>(::LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
    if (icon == nullptr) return {};
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof(format.bmiHeader);
    format.bmiHeader.biWidth = size;
    format.bmiHeader.biHeight = -size;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<RGBQUAD> pixels(static_cast<std::size_t>(size) * size);
    ICONINFO parts{};
    if (::GetIconInfo(icon, &parts)) {
        const HDC screen = ::GetDC(nullptr);
        ::GetDIBits(screen, parts.hbmColor, 0, size, pixels.data(), &format, DIB_RGB_COLORS);
        ::ReleaseDC(nullptr, screen);
        ::DeleteObject(parts.hbmColor);
        ::DeleteObject(parts.hbmMask);
    }
    ::DestroyIcon(icon);
    return pixels;
}

TEST(LauncherIcon, ExplorerFindsOneIconWithEveryStandardSize) {
    EXPECT_EQ(::ExtractIconExW(launcher().c_str(), -1, nullptr, nullptr, 0), 1u);
    const auto module = launcher_as_data();
    ASSERT_TRUE(module) << platform::last_error_text();
    const HRSRC found = ::FindResourceW(module.get(), MAKEINTRESOURCEW(1), RT_GROUP_ICON);
    ASSERT_NE(found, nullptr) << platform::last_error_text();
    const auto* group = static_cast<const unsigned char*>(::LockResource(::LoadResource(module.get(), found)));
    ASSERT_NE(group, nullptr);
    IconGroupHeader header;
    std::memcpy(&header, group, sizeof(header));
    EXPECT_EQ(header.type, 1);
    std::set<int> sizes;
    for (WORD index = 0; index < header.count; ++index) {
        IconGroupEntry entry;
        std::memcpy(&entry, group + sizeof(header) + index * sizeof(entry), sizeof(entry));
        EXPECT_EQ(entry.bits_per_pixel, 32);
        sizes.insert(entry.width == 0 ? 256 : entry.width);
    }
    EXPECT_EQ(sizes, (std::set<int>{16, 20, 24, 32, 40, 48, 64, 256}));
}

class LauncherIconSize : public ::testing::TestWithParam<int> {};

// The drawing itself at every size: a transparent corner beyond the rounded
// square, an opaque middle, and the Z's top bar in white.
TEST_P(LauncherIconSize, ShowsTheZOnItsRoundedSquare) {
    const int size = GetParam();
    const auto module = launcher_as_data();
    ASSERT_TRUE(module) << platform::last_error_text();
    const auto pixels = icon_pixels(module.get(), size);
    ASSERT_FALSE(pixels.empty()) << platform::last_error_text();
    const auto at = [&](double x, double y) {
        return pixels[static_cast<std::size_t>(y * size) * size + static_cast<std::size_t>(x * size)];
    };
    EXPECT_EQ(at(0.0, 0.0).rgbReserved, 0);
    EXPECT_EQ(at(0.5, 0.5).rgbReserved, 255);
    const RGBQUAD bar = at(0.5, 0.28);
    EXPECT_GT(std::min({bar.rgbRed, bar.rgbGreen, bar.rgbBlue}), 220) << "the Z's top bar is not white";
    // Below the horizon: the dark ground, not the sun.
    const RGBQUAD ground = at(0.08, 0.9);
    EXPECT_LT(ground.rgbRed, 80);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LauncherIconSize, ::testing::Values(16, 24, 32, 48, 64, 256));

}  // namespace
}  // namespace zelk
