#include <gtest/gtest.h>

#include <QCoreApplication>

// The click controller's timer needs an application object on this thread;
// no test runs its event loop, so ticks come only when a test calls them.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
