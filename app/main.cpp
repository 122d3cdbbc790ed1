// The start block: the application titled "Brellix", its one main window on
// the desktop's own screen, pointer and hot keys, and the event loop until
// that window closes.
#include <QMessageBox>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/HotKeysNative.h"
#include "platform/Native.h"
#include "ui/BrellixApplication.h"
#include "ui/uBaseMain.h"
#include "ui/uMain2.h"

int main(int argc, char** argv) {
  using namespace brellix;

  // The desktop first: without one there is nothing to show or click.
  std::string error;
  std::unique_ptr<platform::IScreenCapture> screen = platform::CreateNativeScreen(error);
  std::unique_ptr<platform::IPointer> pointer;
  if (screen) pointer = platform::CreateNativePointer(error);
  if (!screen || !pointer) {
    std::fprintf(stderr, "brellix: %s\n", error.c_str());
    return 2;
  }
  const std::string notice = platform::NativeDesktopNotice();
  if (!notice.empty()) std::fprintf(stderr, "brellix: %s\n", notice.c_str());

  TApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Brellix"));
  QApplication::setWindowIcon(TBaseForm::ProgramIcon());

  std::unique_ptr<platform::THotKeyService> hotKeys = platform::CreateNativeHotKeys(nullptr, error);
  if (!hotKeys) {
    std::fprintf(stderr, "brellix: %s\n", error.c_str());
    return 2;
  }

  TMainForm MainForm(*screen, *pointer, *hotKeys);
  MainForm.show();
  if (!notice.empty()) {
    // Said once, without holding up the window behind it.
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Brellix"),
                                QString::fromStdString(notice), QMessageBox::Ok, &MainForm);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
  }
  return app.exec();
}
