#include "ui/uLinkMessage.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "engine/ProductInfo.h"

namespace brellix {

void OpenLink(QWidget* parent, bool (*open)(const LinkFailed& failed)) {
  // The failure may come later, when the window that asked has gone (an
  // About box already closed): the box then stands on its own.
  QPointer<QWidget> owner(parent);
  open([owner](const QString& address) { ShowLinkFailed(owner.data(), address); });
}

void ShowLinkFailed(QWidget* parent, const QString& address) {
  auto* box =
      new QMessageBox(QMessageBox::Warning, QString::fromLatin1(ProductInfo::kProductTitle),
                      QStringLiteral("The desktop could not open this address:\n\n%1").arg(address),
                      QMessageBox::Ok, parent);
  box->setObjectName(QStringLiteral("LinkFailedBox"));
  box->setTextInteractionFlags(Qt::TextSelectableByMouse);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // A hidden main window (in the tray) is no reason to end the program when
  // this box closes.
  box->setAttribute(Qt::WA_QuitOnClose, false);
  box->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::NonModal);
  box->show();
  box->raise();
  box->activateWindow();
}

}  // namespace brellix
