#pragma once

#include <QString>
#include <functional>

namespace brellix {

// Told that the desktop could not open a link, with the address as the user
// reads it: the web page's address, or the bare mail address (no "mailto:").
using LinkFailed = std::function<void(const QString& address)>;

// Hands the product's web page to the desktop's default web browser and
// returns at once, without waiting for the browser. False when no handler
// could be started at all. `failed` (when given) hears of every failure: at
// once when no handler starts, or later, from the event loop, when the
// handler ends reporting that it could not open the page (xdg-open finds no
// browser, for one).
bool OpenWebPage(const LinkFailed& failed = {});

// Hands "mailto:" and the support address to the desktop's default mail
// client, so that it opens a new message to the support mailbox. Returns at
// once; answers and reports failures like OpenWebPage.
bool OpenMailMessage(const LinkFailed& failed = {});

// The help page installed with the program: share/doc/brellix/index.html
// beside the program's bin folder; in a build tree, the page in the
// source's data/help folder. Where neither exists, the installed place.
QString HelpPagePath();
// Hands the help page to the desktop's default web browser; answers and
// reports failures (naming the page's path) like OpenWebPage. A page that
// is missing is reported at once.
bool OpenHelpPage(const LinkFailed& failed = {});

}  // namespace brellix
