#pragma once

#include <functional>
#include <memory>

// A repeating step for the toolkit's animations. Nobody runs Qt's event loop
// inside a host: the editor's idle tick delivers Qt's posted events, so each
// step is a posted event that runs at the next tick and posts the next one,
// one step per tick (Qt leaves an event posted during a delivery for the
// next one). Only while a Qt event loop runs (a modal menu or dialog, a
// stand-alone process), which would deliver posted events without pause,
// do steps wait for a timer of the given interval instead.
//
// User-interface thread only.
class kzIdleTimer {
public:
    explicit kzIdleTimer(std::function<void()> step);
    ~kzIdleTimer();
    kzIdleTimer(const kzIdleTimer&) = delete;
    kzIdleTimer& operator=(const kzIdleTimer&) = delete;

    // Steps from the next tick on, until stop; a running timer keeps its
    // pending step.
    void start(int intervalMs);
    void stop();
    bool isActive() const { return m_active; }

private:
    class Receiver;
    void arm();
    void fire();

    std::function<void()> m_step;
    std::unique_ptr<Receiver> m_receiver;
    bool m_active = false;
    int m_interval = 0;
};
