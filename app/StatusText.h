#pragma once

#include <QLabel>

// The status bar's text panel. It takes the width the status bar has to spare (at least its own
// minimum), so a long text shows whole where the window is wide enough; where it is not, the text is
// cut with an ellipsis and the whole text shows as the tooltip. text() is always the whole text.
class StatusText : public QLabel {
    Q_OBJECT
public:
    explicit StatusText(QWidget* parent = nullptr);
    // True when the text does not fit and is drawn cut.
    bool IsCut() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
};
