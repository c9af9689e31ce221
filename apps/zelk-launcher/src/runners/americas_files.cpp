#include "runners/americas_files.h"

#include "main/files/json_document.h"

namespace zelk {
namespace {

// Another program's file: whatever is wrong with it, it counts as absent.
nlohmann::json read_or_null(const std::filesystem::path& file) {
    auto document = read_json_file(file);
    return document ? std::move(*document) : nlohmann::json();
}

}  // namespace

AmericasLauncherFiles read_americas_files(const std::filesystem::path& folder) {
    return AmericasLauncherFiles{folder, read_or_null(folder / L"config.json"),
                                 read_or_null(folder / L"launch-options.json")};
}

}  // namespace zelk
