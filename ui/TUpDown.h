#pragma once

#include <QWidget>
#include <cstdint>

class QLineEdit;
class QToolButton;

namespace brellix {

// A pair of arrow buttons bound to an edit. An arrow, or the Up and Down keys
// while the edit has the focus, steps the value by Increment within
// [Min, Max] (no wrap-around) and writes it into the edit as plain decimal
// digits. Text typed into the edit is not held to the range: a step starts
// from the edit's number brought into the range, or from the last position
// when the edit does not hold a number.
class TUpDown : public QWidget {
  Q_OBJECT
 public:
  TUpDown(QLineEdit* associate, QWidget* parent);

  QLineEdit* Associate() const { return m_associate; }
  int32_t Min() const { return m_min; }
  int32_t Max() const { return m_max; }
  int32_t Increment() const { return m_increment; }
  int32_t Position() const { return m_position; }

  void SetRange(int32_t min, int32_t max);
  void SetIncrement(int32_t increment) { m_increment = increment; }
  // Sets the position (brought into the range) and writes it into the edit.
  void SetPosition(int32_t position);

  // One step up (+1) or down (-1), as a click on an arrow does.
  void Step(int direction);

  QToolButton* UpButton() const { return m_up; }
  QToolButton* DownButton() const { return m_down; }

 signals:
  void Changed(int32_t position);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int32_t Clamp(int64_t value) const;
  // Where a step starts: the edit's number if it holds one, else the position.
  int32_t StartValue() const;

  QLineEdit* m_associate;
  QToolButton* m_up;
  QToolButton* m_down;
  int32_t m_min = 0;
  int32_t m_max = 100;
  int32_t m_increment = 1;
  int32_t m_position = 0;
};

}  // namespace brellix
