/*
 * Checks when posted events reach a counting object: YieldMessages may pump just once per
 * interval, while ProcessMessages pumps at every call. The hooks made by MakeRunHooks are tried
 * with the same counter and with lambdas that act on local variables.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include "platform/EventPump.h"

namespace {

struct EventCounter : QObject
{
    int count = 0;
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) {
            ++count;
            return true;
        }
        return QObject::event(e);
    }
};

void Post(EventCounter& counter)
{
    QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
}

} // namespace

TEST(EventPump, YieldPumpsAtMostOncePerInterval)
{
    EventCounter counter;
    // The loop below expects no pump, so this call has to begin the interval as well as empty the
    // queue.
    ProcessMessages();

    Post(counter);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 1000; ++i)
        YieldMessages();
    // A slow machine may outlast the interval, and then a pump is allowed.
    if (clock.elapsed() < YieldIntervalMs) {
        EXPECT_EQ(counter.count, 0) << "pumped inside the interval";
    }

    QThread::msleep(YieldIntervalMs + 5);
    YieldMessages();
    EXPECT_EQ(counter.count, 1);

    // ProcessMessages is never throttled.
    Post(counter);
    ProcessMessages();
    EXPECT_EQ(counter.count, 2);
}

TEST(EventPump, RunHooksCarryYieldCancelAndLog)
{
    bool cancel = false;
    std::string logged;
    TRunHooks hooks = MakeRunHooks([&] { return cancel; }, [&](const std::string& s) { logged += s; });
    ASSERT_TRUE(hooks.yield);
    EXPECT_FALSE(hooks.IsCancelled());
    cancel = true;
    EXPECT_TRUE(hooks.IsCancelled());
    hooks.Log("> ソート開始");
    EXPECT_EQ(logged, "> ソート開始");

    EventCounter counter;
    // Only past the interval is a single Yield sure to pump.
    QThread::msleep(YieldIntervalMs + 5);
    Post(counter);
    hooks.Yield();
    EXPECT_EQ(counter.count, 1);
}
