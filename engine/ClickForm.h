#pragma once

#include <QString>

class QObject;

namespace brellix {

// What the click controller needs of the window that started a run: its
// caption for the click count, and the routine that ends a run and brings the
// window back.
class IClickForm {
 public:
  virtual ~IClickForm() = default;
  virtual void SetCaption(const QString& caption) = 0;
  virtual void btnStopClick(QObject* Sender) = 0;
};

}  // namespace brellix
