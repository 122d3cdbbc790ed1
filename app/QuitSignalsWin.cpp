#include <windows.h>

#include <QMetaObject>
#include <QPointer>

#include "app/QuitSignals.h"

namespace brellix {

namespace {

// The object that hears the console's requests; the handler runs on a
// thread of the system's and hands the request over to the object's thread.
QPointer<TQuitSignals> g_listener;

BOOL WINAPI OnConsoleControl(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      if (TQuitSignals* listener = g_listener.data()) {
        QMetaObject::invokeMethod(
            listener, [listener] { emit listener->QuitRequested(); }, Qt::QueuedConnection);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

TQuitSignals::TQuitSignals(QObject* parent) : QObject(parent) {}

TQuitSignals::~TQuitSignals() {
  if (g_listener == this) {
    SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    g_listener = nullptr;
  }
}

bool TQuitSignals::Install() {
  if (!g_listener.isNull()) return false;
  g_listener = this;
  return SetConsoleCtrlHandler(OnConsoleControl, TRUE) != 0;
}

}  // namespace brellix
