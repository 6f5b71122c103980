/*
 * Maps each cancel reason to a fixed string and back. The reverse lookup compares against
 * rawValue, so the two directions always agree.
 */
#include "picker/selection_result.h"

namespace tovalo {

std::string_view rawValue(SelectionCancelReason reason) {
    switch (reason) {
        case SelectionCancelReason::escKey:
            return "esc_key";
        case SelectionCancelReason::closeButton:
            return "close_button";
        case SelectionCancelReason::programmatic:
            return "programmatic";
    }
    // Reached only by a value outside the three enumerators.
    return "programmatic";
}

std::optional<SelectionCancelReason> selectionCancelReasonFromRaw(std::string_view raw) {
    for (auto reason : {SelectionCancelReason::escKey, SelectionCancelReason::closeButton,
                        SelectionCancelReason::programmatic}) {
        // An unknown or differently cased string matches nothing and yields nullopt.
        if (rawValue(reason) == raw)
            return reason;
    }
    return std::nullopt;
}

}  // namespace tovalo
