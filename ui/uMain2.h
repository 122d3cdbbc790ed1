#pragma once

#include "ui/uFMain.h"

namespace brellix {

// The main window as the program shows it: the final layout of the client
// area (413 x 390 below the menu), fixed size, no maximise button, kept on
// top of other windows and centred on the primary screen when first shown.
class TMainForm : public TMForm {
  Q_OBJECT
 public:
  TMainForm(platform::IScreenCapture& Screen, platform::IPointer& Pointer,
            platform::THotKeyService& HotKeys, QWidget* parent = nullptr);
  ~TMainForm() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool m_placed = false;
};

}  // namespace brellix
