#pragma once

#include <QString>

class QObject;

namespace brellix {

// What the click controller needs of the window that started a run: its
// caption for the click count, the routine that ends a run and brings the
// window back, and the report of a run ended by a lost desktop.
class IClickForm {
 public:
  virtual ~IClickForm() = default;
  virtual void SetCaption(const QString& caption) = 0;
  virtual void btnStopClick(QObject* Sender) = 0;
  // The run has ended because the desktop service is gone (`What` names
  // it); called right after btnStopClick.
  virtual void DesktopLost(const QString& What) { (void)What; }
};

}  // namespace brellix
