// Runs the window tests inside the program's own application object, so that
// errors escaping a handler take the same path as in the program.
#include <gtest/gtest.h>

#include "ui/BrellixApplication.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  brellix::TApplication app(argc, argv);
  brellix::TApplication::setApplicationName(QStringLiteral("Brellix"));
  return RUN_ALL_TESTS();
}
