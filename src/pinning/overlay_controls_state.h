#pragma once

// What an overlay's control bar and its menu show, as one value the front draws as it is. Texts
// are already translated and formatted.

#include <optional>
#include <string>

#include "prefs/overlay_activation_mode.h"
#include "prefs/overlay_button_position.h"

namespace tovalo {

struct OverlayControlsState {
    // ---- The bar ----
    OverlayButtonPosition corner = OverlayButtonPosition::topTrailing;
    // The menu button's symbol for the current mode: "cursorarrow.rays" (hover),
    // "cursorarrow.click" (click) or "lock.slash" (none).
    std::string modeSymbol;
    // "MM:SS" while a countdown has at least a second left; the bar shows it after a divider.
    std::optional<std::string> countdownText;
    // "Unpin in MM:SS", the countdown's tooltip.
    std::string countdownTooltip;

    // ---- The menu ----
    bool isMenuOpen = false;
    OverlayActivationMode activationMode = OverlayActivationMode::hover;
    OverlayButtonPosition buttonPosition = OverlayButtonPosition::topTrailing;
    // The slider's value (the override opacity, else the global one) and its "NN%" text.
    double opacity = 1.0;
    std::string opacityText;
    // The minutes field as typed, and whether Confirm takes it. While a countdown runs, the menu
    // shows "Unpin in" `countdownText` and Stop instead.
    std::string minutesText;
    bool isConfirmEnabled = false;
    bool isCountingDown = false;

    friend bool operator==(const OverlayControlsState&, const OverlayControlsState&) = default;
};

}  // namespace tovalo
