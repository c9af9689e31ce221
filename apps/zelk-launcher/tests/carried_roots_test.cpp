// The roots the shipped zelk-launcher.exe trusts for its release site:
// exactly the Mozilla set of Debian's ca-certificates, in the order of its
// file names, and none that the build machine added to its own bundle.
#include "zelk/testing/build_layout.h"
#include "zelk/testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <string>
#include <vector>

namespace zelk {
namespace {

// The base64 of every PEM certificate in the bytes, line breaks left out.
std::vector<std::string> pem_certificates(std::string_view bytes) {
    constexpr std::string_view begin = "-----BEGIN CERTIFICATE-----", end = "-----END CERTIFICATE-----";
    const auto is_body = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
               c == '=' || c == '\r' || c == '\n';
    };
    std::vector<std::string> found;
    for (std::size_t at = bytes.find(begin); at != std::string_view::npos; at = bytes.find(begin, at + 1)) {
        std::size_t body_end = at + begin.size();
        while (body_end < bytes.size() && is_body(bytes[body_end])) ++body_end;
        if (bytes.substr(body_end, end.size()) != end) continue;  // the marker alone, as code that parses PEM holds it
        std::string body(bytes.substr(at + begin.size(), body_end - at - begin.size()));
        std::erase_if(body, [](char c) { return c == '\r' || c == '\n'; });
        found.push_back(std::move(body));
    }
    return found;
}

TEST(LauncherTrustedRoots, AreExactlyTheMozillaSetInFileNameOrder) {
    // The build orders the files by the bytes of their UTF-8 names; a few
    // names are not ASCII.
    std::vector<std::u8string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(ZELK_MOZILLA_ROOTS)))
        if (entry.is_regular_file() && entry.path().extension() == L".crt") names.push_back(entry.path().filename().u8string());
    std::sort(names.begin(), names.end());
    ASSERT_FALSE(names.empty()) << "no Mozilla root under " << ZELK_MOZILLA_ROOTS;
    std::vector<std::string> mozilla;
    for (const std::u8string& name : names) {
        const auto certificates =
            pem_certificates(testing::read_file(std::filesystem::path(ZELK_MOZILLA_ROOTS) / std::filesystem::path(name)));
        ASSERT_EQ(certificates.size(), 1u) << std::string(name.begin(), name.end());
        mozilla.push_back(certificates.front());
    }

    const std::vector<std::string> carried =
        pem_certificates(testing::read_file(testing::products_folder() / L"zelk-launcher.exe"));
    EXPECT_EQ(carried.size(), mozilla.size()) << "zelk-launcher.exe carries another number of roots than the "
                                              << mozilla.size() << " of the Mozilla set";
    for (std::size_t i = 0; i < carried.size(); ++i) {
        const auto in_set = std::find(mozilla.begin(), mozilla.end(), carried[i]);
        EXPECT_TRUE(in_set != mozilla.end()) << "carried root " << i << " is outside the Mozilla set: "
                                         << carried[i].substr(0, 48) << "...";
        if (in_set != mozilla.end()) {
            EXPECT_EQ(in_set - mozilla.begin(), static_cast<std::ptrdiff_t>(i))
                << "carried root " << i << " is out of file-name order";
        }
    }
}

}  // namespace
}  // namespace zelk
