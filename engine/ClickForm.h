#pragma once

#include <QString>
#include <vector>

#include "engine/SearchAreas.h"

class QObject;

namespace brellix {

// What the click controller needs of the window that started a run: its
// caption for the click count, the routine that ends a run and brings the
// window back, word of each search's outcome, and the places of the
// program's own windows, which a run never clicks.
class IClickForm {
 public:
  virtual ~IClickForm() = default;
  virtual void SetCaption(const QString& caption) = 0;
  virtual void btnStopClick(QObject* Sender) = 0;
  // A click tick's search has ended: `found` tells whether the picture (or
  // the colour) was on the screen. Lets the window say how long a run has
  // gone without seeing it.
  virtual void PictureSearched(bool found) { (void)found; }
  // The screen areas that the window's program covers with windows of its
  // own, shown now: no match of a search may overlap one. False when such a
  // window is shown but its place cannot be known: the tick then clicks
  // nothing. By default there are none.
  virtual bool OwnWindowAreas(std::vector<TArea>& Areas) {
    Areas.clear();
    return true;
  }
};

}  // namespace brellix
