#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace brellix {

// The About box: the product name with its version, the maker's notice and
// two link labels (the web page and the support mailbox), and Close. Shown
// from the main window's menu, modal to that window only, so that a run goes
// on while it is open; Close or a click on its background closes it.
class TFMAbout : public QDialog {
  Q_OBJECT
 public:
  explicit TFMAbout(QWidget* parent = nullptr);

  QLabel* Label1() const { return m_label1; }
  QLabel* Label2() const { return m_label2; }
  QLabel* Label4() const { return m_label4; }
  QLabel* Label5() const { return m_label5; }
  QLabel* Label6() const { return m_label6; }
  QLabel* Label7() const { return m_label7; }
  QPushButton* btnClose() const { return m_close; }

  // Runs on every show: the product's title goes into Label1 again.
  void FormShow(QObject* Sender);
  // Closes the box; shown modally, that ends exec() as a cancel.
  void FormClick(QObject* Sender);
  // The web link: opens the product's web page; a message box over the
  // About box says so when the desktop cannot.
  void Label5Click(QObject* Sender);
  // The mail link: opens a new message to the support mailbox, or says
  // that the desktop cannot.
  void Label7Click(QObject* Sender);

 protected:
  void showEvent(QShowEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* AddLabel(const char* name, int left, int top, int width, int height);

  QLabel* m_label1 = nullptr;
  QLabel* m_label2 = nullptr;
  QLabel* m_label4 = nullptr;
  QLabel* m_label5 = nullptr;
  QLabel* m_label6 = nullptr;
  QLabel* m_label7 = nullptr;
  QPushButton* m_close = nullptr;
};

}  // namespace brellix
