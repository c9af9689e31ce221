#include "zelk/testing/network_namespace.h"

#include "zelk/platform/windows_text.h"

namespace zelk::testing {

// tools/test sets the variable for everything it runs inside the namespace.
bool in_test_network_namespace() {
    const auto value = platform::environment_variable(L"ZELK_IN_TEST_NAMESPACE");
    return value && *value == L"1";
}

}  // namespace zelk::testing
