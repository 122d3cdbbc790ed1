#include <gtest/gtest.h>

#include <QCoreApplication>

// The controller's timer needs an application object on this thread.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
