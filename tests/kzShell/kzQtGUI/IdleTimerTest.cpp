// Animation steps that the editor's idle tick drives.
#include "SkinTestSupport.h"

#include "kzShell/kzQtGUI/kzIdleTimer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// What the editor's idle tick does: deliver Qt's posted events once.
void idleTick()
{
    QCoreApplication::sendPostedEvents();
}

// The application's first delivery sends the posted window requests itself,
// which lets a step posted during it run at once; past it, one tick delivers
// one step.
void passFirstDelivery()
{
    QObject receiver;
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&receiver, &event);
}

TEST(IdleTimer, StepsOncePerTickUntilStopped)
{
    ormel2test::skinTestApplication();
    passFirstDelivery();
    int steps = 0;
    kzIdleTimer timer([&] { ++steps; });
    idleTick();
    EXPECT_EQ(steps, 0);
    timer.start(10);
    // Starting again keeps the one pending step.
    timer.start(10);
    EXPECT_EQ(steps, 0);
    for (int tick = 1; tick <= 3; ++tick) {
        idleTick();
        EXPECT_EQ(steps, tick);
    }
    timer.stop();
    idleTick();
    idleTick();
    EXPECT_EQ(steps, 3);
    EXPECT_FALSE(timer.isActive());
}

TEST(IdleTimer, AStopInsideAStepEndsTheSteps)
{
    ormel2test::skinTestApplication();
    passFirstDelivery();
    int steps = 0;
    kzIdleTimer* self = nullptr;
    kzIdleTimer timer([&] {
        if (++steps == 2)
            self->stop();
    });
    self = &timer;
    timer.start(10);
    for (int tick = 0; tick < 5; ++tick)
        idleTick();
    EXPECT_EQ(steps, 2);
}

TEST(IdleTimer, InsideARunningEventLoopStepsWaitForTheInterval)
{
    ormel2test::skinTestApplication();
    QEventLoop loop;
    int steps = 0;
    kzIdleTimer timer([&] {
        if (++steps == 3)
            loop.quit();
    });
    QTimer::singleShot(0, [&] { timer.start(5); });
    // A safety net: the loop ends even if no step came.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(steps, 3);
    timer.stop();
}

} // namespace
