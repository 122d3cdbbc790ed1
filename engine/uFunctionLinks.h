#pragma once

namespace brellix {

// Hands the product's web page to the desktop's default web browser and
// returns at once, without waiting for the browser. Always true: a missing
// handler or a failed launch is not reported and changes nothing here.
bool OpenWebPage();

// Hands "mailto:" and the support address to the desktop's default mail
// client, so that it opens a new message to the support mailbox. Returns at
// once; always true, like OpenWebPage.
bool OpenMailMessage();

}  // namespace brellix
