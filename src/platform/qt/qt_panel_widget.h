#pragma once

// The top-level widget behind a QtPanel: it only draws (a video view over its whole area when
// the panel is given a video layer) and forwards the window manager's close request to the
// panel, which decides. Owned by its QtPanel.
//
// A panel shaped to its content exists on screen only where it shows something (QtPanelShape):
// over its picture while there is one at an opacity above 0, nowhere while there is none, the
// opacity is 0 or the window's alpha is 0. So nothing of it is seen or takes the pointer while
// it is meant to be invisible, with or without a compositing manager. Without one, translucent
// pixels would not be blended with what lies beneath, so a picture at partial opacity is drawn
// opaque: there an overlay is either fully shown or not at all.

#include <QWidget>
#include <functional>
#include <memory>

#include "base/subscription.h"
#include "platform/qt/qt_panel_shape.h"

namespace tovalo::qt {

class QtVideoLayer;
class QtVideoView;

class QtPanelWidget final : public QWidget {
    Q_OBJECT

  public:
    explicit QtPanelWidget(Qt::WindowFlags flags);

    // Called instead of closing when the window manager (or Qt) asks the window to close.
    void setCloseRequestHandler(std::function<void()> handler);
    // The pointer entering (true) or leaving (false) the panel, and presses on it; forwarded to
    // the content, which decides what they mean.
    void setPointerHandlers(std::function<void(bool)> hover, std::function<void()> press);

    // Shows `layer` over the whole panel (null: removes the video).
    void setVideoLayer(std::shared_ptr<QtVideoLayer> layer);
    // The opacity the content asks for; what is drawn depends on the compositing manager.
    void setVideoOpacity(double opacity);
    QtVideoView* videoView() const { return videoView_; }

    // The window's own alpha (_NET_WM_WINDOW_OPACITY, which only a compositing manager honours).
    void setAlpha(double alpha);
    // Overlay panels: exist on screen only where they show something (see above).
    void setShapedToContent(bool shaped);
    // Where the overlay's control bar is drawn, its rounded outline (widget coordinates; empty:
    // nowhere). The shaped panel keeps it on screen also while the picture is not.
    void setControlsArea(const QRegion& area);
    const QRegion& controlsArea() const { return controlsArea_; }
    // Whether a compositing manager blends translucent windows with what lies beneath.
    void setDesktopComposites(bool composites);
    const QtPanelShape& shape() const { return shape_; }

  protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    // Applies the shape, then the opacity to draw the video with: a window that is to appear
    // exists before it is drawn into, one that is to vanish is gone before it is cleared.
    void updateLook();
    void updateShape();
    double drawnVideoOpacity() const;

    std::function<void()> closeRequestHandler_;
    std::function<void(bool)> hoverHandler_;
    std::function<void()> pressHandler_;
    QtVideoView* videoView_ = nullptr;
    std::shared_ptr<QtVideoLayer> layer_;
    Subscription layerChanges_;
    double videoOpacity_ = 1.0;
    bool shapedToContent_ = false;
    bool composites_ = false;
    QRegion controlsArea_;
    QtPanelShape shape_{this};
};

}  // namespace tovalo::qt
