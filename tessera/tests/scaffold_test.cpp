/*
 * Checks that gtest and std::thread build and link together.
 */
#include <gtest/gtest.h>
#include <thread>
TEST(Scaffold, Builds) { int x = 0; std::thread t([&]{ x = 1; }); t.join(); EXPECT_EQ(x, 1); }
