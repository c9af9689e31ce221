// Changes to this test process's own environment, undone when the owner
// goes: for code under test that reads LARP_EXE, APPDATA and the like.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace zelk::testing {

class EnvironmentOverride {
public:
    // A value sets the variable, nothing removes it.
    explicit EnvironmentOverride(const std::map<std::wstring, std::optional<std::wstring>>& changes);
    ~EnvironmentOverride();
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    std::map<std::wstring, std::optional<std::wstring>> earlier_;
};

}  // namespace zelk::testing
