// Whether this test runs inside tools/test's private network namespace,
// where nothing can reach the outside network. A test that makes the
// product ask its own release site must run there, or not at all.
#pragma once

namespace zelk::testing {

bool in_test_network_namespace();

}  // namespace zelk::testing
