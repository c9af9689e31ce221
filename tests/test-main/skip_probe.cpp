// A test program with one test that passes and one that skips, for the
// check of the test main's CI rule (skip_check.cmake).
#include <gtest/gtest.h>

TEST(Probe, Passes) { EXPECT_EQ(1 + 1, 2); }

TEST(Probe, Skips) { GTEST_SKIP() << "the probe's reason to skip"; }
