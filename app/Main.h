#pragma once

#include <QMainWindow>

class TLanterraMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TLanterraMainForm(QWidget* parent = nullptr);
};
