#pragma once

// For the lifetime of the object PATH names only an empty folder of its own,
// so that no xdg-open of the machine serves the program's links: the test
// decides what opens them (a handler registered with QDesktopServices, or a
// stub it writes into the folder).

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

namespace brellix::test {

class OwnPath {
 public:
  OwnPath() : m_saved(qgetenv("PATH")) { qputenv("PATH", m_dir.path().toLocal8Bit()); }
  ~OwnPath() { qputenv("PATH", m_saved); }
  OwnPath(const OwnPath&) = delete;
  OwnPath& operator=(const OwnPath&) = delete;

  // A file of that name in the folder on PATH.
  QString FilePath(const char* name) const { return m_dir.filePath(QLatin1String(name)); }

 private:
  QByteArray m_saved;
  QTemporaryDir m_dir;
};

}  // namespace brellix::test
