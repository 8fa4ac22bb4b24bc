#pragma once

#include <chrono>
#include <functional>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

// Runs this thread's event loop until done() holds, asleep while no event comes: done() must
// come true through an event this thread receives (a queued call, a socket's data). The guard
// only ends a wait whose event never comes, so that the test fails instead of hanging; it is no
// measure of how soon the event should come.
inline bool RunEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds guard = std::chrono::minutes(1))
{
    bool late = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&late] { late = true; });
    timer.start(guard);
    while (!done() && !late)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}
