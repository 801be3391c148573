// Test entry: fatal errors print instead of opening a message box nobody can answer, and a run
// with a skipped test says so to CTest instead of passing.
#include "shell/shell.h"

#include <gtest/gtest.h>

int main(int argc, char **argv) {
  offline_mode = true;
  install_shell_hooks();
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  ::testing::InitGoogleTest(&argc, argv);
  int failed = RUN_ALL_TESTS();
  // GoogleTest exits 0 after a skip, which CTest would count as a pass.
  if (failed == 0 && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0)
    return VELK_SKIP_CODE;
  return failed;
}
