#pragma once

#include <QComboBox>

// The package drop-down: its box keeps the width the layout gives it, and its pop-up list is as wide
// as its longest line (up to the screen's width), so a long package or reference name is not cut.
class PackageCombo : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    // The width the pop-up list takes for the current items on this screen.
    int PopupWidth() const;
    void showPopup() override;
};
