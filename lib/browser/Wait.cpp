/*
 * Polls a condition between short nested event loops, so queued answers for this thread are
 * delivered while the caller waits.
 */
#include "Wait.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace browser {

bool ServeUntil(const std::function<bool()>& done, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QEventLoop loop;
    // Each loop runs 1 to 20 ms, so done() is rechecked often and the deadline is never overshot
    // by much.
    QTimer::singleShot(qMin<qint64>(20, qMax<qint64>(1, deadline.remainingTime())), &loop,
                       &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

}  // namespace browser
