#include "app/app_info.h"
#include "app/ui/main_window.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(tallyrin::app::kAppName.data()));
    QApplication::setApplicationVersion(QString::fromUtf8(tallyrin::app::kAppVersion.data()));
    QApplication::setQuitOnLastWindowClosed(true);

    tallyrin::app::MainWindow window;
    window.show();
    return QApplication::exec();
}
