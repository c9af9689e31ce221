#include "zelk/testing/environment_override.h"

#include "zelk/platform/windows_text.h"

#include <windows.h>

namespace zelk::testing {
namespace {

void set_variable(const std::wstring& name, const std::optional<std::wstring>& value) {
    ::SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
}

}  // namespace

EnvironmentOverride::EnvironmentOverride(const std::map<std::wstring, std::optional<std::wstring>>& changes) {
    for (const auto& [name, value] : changes) {
        earlier_.emplace(name, platform::environment_variable(name.c_str()));
        set_variable(name, value);
    }
}

EnvironmentOverride::~EnvironmentOverride() {
    for (const auto& [name, value] : earlier_) set_variable(name, value);
}

}  // namespace zelk::testing
