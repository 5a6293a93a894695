/*
 * Polls a condition while Qt events keep running; it is tested first, so one already true returns
 * without waiting.
 */
#include "support/gui_wait.h"

#include <QElapsedTimer>
#include <QTest>

namespace tallyrin::testing {

bool waitFor(const std::function<bool()>& until, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!until()) {
        if (clock.elapsed() > limitMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}

} // namespace tallyrin::testing
