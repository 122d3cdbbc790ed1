/*
 * Chooses between two ways to grab KWin's primary output: the cast is tried first, and single
 * screenshots take over when it cannot be created. The output is looked up beforehand on a
 * short-lived connection, and a failed lookup ends the call before either is tried.
 */
#include "platform/kde/KWinScreenChoice.h"

#include <wayland-client.h>

#include "platform/kde/KWinCastScreen.h"
#include "platform/kde/KWinOutputs.h"
#include "platform/kde/KWinScreen.h"

namespace brellix::platform {

std::unique_ptr<IScreenCapture> CreateKWinScreen(std::string& error, std::string& notice) {
  notice.clear();
  KWinOutput output;
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    error = "no Wayland compositor answers";
    return nullptr;
  }
  const bool found = FindKWinPrimaryOutput(display, output, error);
  wl_display_disconnect(display);
  if (!found) return nullptr;

  // Kept apart from error, which KWinScreen::Create writes, so that the cast's reason survives for
  // the notice or the joint error.
  std::string castError;
  if (auto cast = KWinCastScreen::Create(output, castError)) {
    error.clear();
    return cast;
  }
  auto shots = KWinScreen::Create(error);
  if (!shots) {
    // Both refused: the screenshots' reason leads and the cast's follows,
    // so the message names everything that is missing.
    if (!castError.empty()) error += "; and KWin's screen cast cannot be used: " + castError;
    return nullptr;
  }
  notice =
      "every grab takes a screenshot, about a tenth of a second each, because KWin's "
      "screen cast cannot be used: " +
      castError;
  return shots;
}

}  // namespace brellix::platform
