#pragma once

#include <QWidget>

// The bevelled 4-pixel bar between the search pane and the browsing panel. The panes follow the
// mouse while it is dragged; a drag that would leave the search pane 30 pixels or narrower closes
// it, and the browsing panel is never dragged narrower than 30 pixels.
class SearchSplitter : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 4;
    static constexpr int kMinSize = 30;

    explicit SearchSplitter(QWidget* parent = nullptr);

    // The search pane's width for a drag that asks for `wanted` in a client area `available` wide.
    static int SnapWidth(int wanted, int available);

signals:
    void dragged(int paneWidth);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool FDragging = false;
    int FPressX = 0;
    int FStartWidth = 0;
};
