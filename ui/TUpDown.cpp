/*
 * Arrow clicks and the bound edit's Up and Down keys both lead to Step, which takes its start from
 * StartValue, adds the increment and hands the result to SetPosition. That stores the number,
 * writes it into the edit and emits Changed. Clamp keeps the stored position within the range
 * throughout.
 */
#include "ui/TUpDown.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

namespace brellix {

TUpDown::TUpDown(QLineEdit* associate, QWidget* parent)
    : QWidget(parent),
      m_associate(associate),
      m_up(new QToolButton(this)),
      m_down(new QToolButton(this)) {
  // Clicking an arrow leaves the focus where it was, as on the edit.
  setFocusPolicy(Qt::NoFocus);
  for (QToolButton* button : {m_up, m_down}) {
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRepeat(true);
    button->setAutoRepeatDelay(400);
    button->setAutoRepeatInterval(60);
  }
  m_up->setObjectName("Up");
  m_down->setObjectName("Down");
  m_up->setArrowType(Qt::UpArrow);
  m_down->setArrowType(Qt::DownArrow);
  connect(m_up, &QToolButton::clicked, this, [this] { Step(+1); });
  connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
  if (m_associate != nullptr) m_associate->installEventFilter(this);
}

void TUpDown::SetRange(int32_t min, int32_t max) {
  // Sorted because std::clamp requires the low bound first. The edit's text is left as it is.
  m_min = std::min(min, max);
  m_max = std::max(min, max);
  m_position = Clamp(m_position);
}

void TUpDown::SetPosition(int32_t position) {
  m_position = Clamp(position);
  if (m_associate != nullptr) m_associate->setText(QString::number(m_position));
  emit Changed(m_position);
}

void TUpDown::Step(int direction) {
  // 64-bit arithmetic keeps 2147483647 plus 1 from overflowing before the clamp.
  const int64_t next = static_cast<int64_t>(StartValue()) + int64_t{direction} * m_increment;
  SetPosition(Clamp(next));
}

int32_t TUpDown::Clamp(int64_t value) const {
  return static_cast<int32_t>(std::clamp<int64_t>(value, m_min, m_max));
}

int32_t TUpDown::StartValue() const {
  if (m_associate == nullptr) return m_position;
  bool ok = false;
  const qlonglong value = m_associate->text().toLongLong(&ok, 10);
  // With range 0 to 100, the text 250 starts a step at 100.
  return ok ? Clamp(value) : m_position;
}

bool TUpDown::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_associate && event->type() == QEvent::KeyPress && isEnabled()) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Arrow keys on the numeric pad carry KeypadModifier; with Shift, Ctrl or Alt the key goes on
    // to the edit.
    if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
      if (key->key() == Qt::Key_Up) {
        Step(+1);
        return true;
      }
      if (key->key() == Qt::Key_Down) {
        Step(-1);
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TUpDown::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int upHeight = height() / 2;
  m_up->setGeometry(0, 0, width(), upHeight);
  // The lower button takes the odd pixel: height 25 splits into 12 and 13.
  m_down->setGeometry(0, upHeight, width(), height() - upHeight);
}

}  // namespace brellix
