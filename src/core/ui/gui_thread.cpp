/*
 * Compares the calling thread with the application object's thread; while no application object
 * exists, any thread passes.
 */
#include "core/ui/gui_thread.h"

#include <QCoreApplication>
#include <QThread>

namespace tallyrin {

void requireGuiThread(const char* entryPoint)
{
    const QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() != application->thread())
        qFatal("%s: called off the GUI thread", entryPoint);
}

} // namespace tallyrin
