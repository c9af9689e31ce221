#include "runners/runner_records.h"

#include "zelk/text/path_text.h"

#include <algorithm>

namespace zelk {

std::string normalised_path_key(const std::filesystem::path& path) {
    std::string key = text::utf8_of_path(path);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        else if (c == '/') c = '\\';
    }
    return key;
}

bool is_same_program(const std::filesystem::path& a, const std::filesystem::path& b) {
    return normalised_path_key(a) == normalised_path_key(b);
}

void add_candidate(std::vector<RunnerCandidate>& list, RunnerCandidate candidate) {
    const std::string key = normalised_path_key(candidate.exe);
    const auto listed = std::find_if(list.begin(), list.end(),
                                     [&](const RunnerCandidate& entry) { return normalised_path_key(entry.exe) == key; });
    if (listed == list.end()) {
        list.push_back(std::move(candidate));
        return;
    }
    if (!listed->mods_hint || listed->mods_hint->empty()) listed->mods_hint = std::move(candidate.mods_hint);
}

}  // namespace zelk
