#include "ui/BrellixApplication.h"

namespace brellix {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // The installed desktop entry (org.example.Brellix.desktop): desktops
  // match the program's windows to its menu entry and icon by this name.
  setDesktopFileName(QStringLiteral("org.example.Brellix"));
}

TApplication* TApplication::Instance() {
  return qobject_cast<TApplication*>(QCoreApplication::instance());
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    HandleException(receiver, &error);
  } catch (...) {
    HandleException(receiver, nullptr);
  }
  return false;
}

void TApplication::Guarded(QObject* Sender, const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    if (TApplication* app = Instance()) app->HandleException(Sender, &error);
  } catch (...) {
    if (TApplication* app = Instance()) app->HandleException(Sender, nullptr);
  }
}

void TApplication::HandleException(QObject* Sender, const std::exception* E) {
  if (!m_onException) return;
  // A handler that throws itself must not end the program either.
  try {
    m_onException(Sender, E);
  } catch (...) {
  }
}

}  // namespace brellix
