/*
 * Runs Qt's pending events during long operations; both pumps share one timer, which the throttled
 * one checks before it calls the plain one.
 */
#include "platform/EventPump.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

QElapsedTimer& LastPump()
{
    static QElapsedTimer timer;
    return timer;
}

} // namespace

void ProcessMessages()
{
    // Restarted before the events run, so a yield from inside a handler returns at once during the
    // interval.
    LastPump().start();
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

void YieldMessages()
{
    QElapsedTimer& last = LastPump();
    if (last.isValid() && last.elapsed() < YieldIntervalMs) return;
    ProcessMessages();
}

std::function<void()> MakeYieldHook()
{
    return [] { YieldMessages(); };
}

TRunHooks MakeRunHooks(std::function<bool()> cancelled, std::function<void(const std::string&)> log)
{
    TRunHooks hooks;
    hooks.yield = MakeYieldHook();
    hooks.cancelled = std::move(cancelled);
    hooks.log = std::move(log);
    return hooks;
}
