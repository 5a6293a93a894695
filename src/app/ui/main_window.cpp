#include "app/ui/main_window.h"

#include "app/app_info.h"

namespace tallyrin::app {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("Hoofdscherm");
    setWindowTitle(QString::fromUtf8(kAppName.data(), kAppName.size()) + " " +
                   QString::fromUtf8(kAppVersion.data(), kAppVersion.size()));
    resize(800, 600);
}

} // namespace tallyrin::app
