#pragma once

#include <QMainWindow>

namespace tallyrin::app {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace tallyrin::app
