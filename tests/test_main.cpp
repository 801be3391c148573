// Test entry: fatal errors print instead of opening a message box nobody can answer.
#include "shell/shell.h"

#include <gtest/gtest.h>

int main(int argc, char **argv) {
  offline_mode = true;
  install_shell_hooks();
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
