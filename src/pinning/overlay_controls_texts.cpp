#include "pinning/overlay_controls_texts.h"

namespace tovalo {

OverlayControlsTexts OverlayControlsTexts::make(const Translator& translator) {
    OverlayControlsTexts texts;
    texts.openMainWindow = translator.translate("OverlayControls", "Open Main Window");
    texts.activationMode = translator.translate("OverlayControls", "Activation Mode");
    //: Activation mode: the source window comes forward while the pointer rests on the overlay.
    texts.hover = translator.translate("OverlayControls", "Hover");
    //: Activation mode: a click on the overlay brings the source window forward.
    texts.click = translator.translate("OverlayControls", "Click");
    //: Activation mode: the overlay never hands the pointer over; clicks fall through.
    texts.none = translator.translate("OverlayControls", "None");
    texts.buttonPosition = translator.translate("OverlayControls", "Button Position");
    texts.topLeft = translator.translate("OverlayControls", "Top Left");
    texts.topRight = translator.translate("OverlayControls", "Top Right");
    texts.bottomLeft = translator.translate("OverlayControls", "Bottom Left");
    texts.bottomRight = translator.translate("OverlayControls", "Bottom Right");
    texts.opacity = translator.translate("OverlayControls", "Opacity");
    texts.autoUnpin = translator.translate("OverlayControls", "Auto Unpin");
    //: %1 stands for the minutes field the user types into: "[ 5 ] min to unpin". Put it where
    //: the sentence needs the number.
    texts.minutesLabel =
        LabelAroundField::split(translator.translate("OverlayControls", "%1 min to unpin"));
    texts.confirm = translator.translate("OverlayControls", "Confirm");
    //: Followed by the remaining time, as in "Unpin in 01:59".
    texts.unpinIn = translator.translate("OverlayControls", "Unpin in");
    texts.stop = translator.translate("OverlayControls", "Stop");
    return texts;
}

}  // namespace tovalo
