#pragma once

// A borderless text button (footer links) that shows the pointing hand while the pointer is on
// it and gives the arrow back when the pointer leaves. The front forwards enter and leave and sets
// the cursor it is told.

namespace tovalo {

enum class PointerCursor { arrow, pointingHand };

class HoverCursorButton {
  public:
    // The cursor to set now.
    PointerCursor pointerEntered() {
        isHovering_ = true;
        return PointerCursor::pointingHand;
    }
    PointerCursor pointerLeft() {
        isHovering_ = false;
        return PointerCursor::arrow;
    }
    bool isHovering() const { return isHovering_; }

  private:
    bool isHovering_ = false;
};

}  // namespace tovalo
