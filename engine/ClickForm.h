#pragma once

#include <QString>

class QObject;

namespace brellix {

// What the click controller needs of the window that started a run: its
// caption for the click count, the routine that ends a run and brings the
// window back, and word of each search's outcome.
class IClickForm {
 public:
  virtual ~IClickForm() = default;
  virtual void SetCaption(const QString& caption) = 0;
  virtual void btnStopClick(QObject* Sender) = 0;
  // A click tick's search has ended: `found` tells whether the picture (or
  // the colour) was on the screen. Lets the window say how long a run has
  // gone without seeing it.
  virtual void PictureSearched(bool found) { (void)found; }
};

}  // namespace brellix
