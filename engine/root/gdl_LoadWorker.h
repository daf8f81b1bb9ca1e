#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// The instrument's own loader: a thread that carries out the root DSP's load
// work (queued row loads, content data) when no idle tick comes to do it. A
// host may never run the idle tick (no run loop, no Qt loop, a headless
// export), and the audio thread may not read files or allocate; this thread
// may. It polls a lock-free "work pending" check every few milliseconds, so
// the audio thread hands work over without a lock or a system call, and a
// load lands within about one poll of real time.
//
// When the host's idle tick has not been seen for a while, the worker also
// runs the idle tick's other engine work at the tick's own pace (the dispose
// countdown and the part unload queues), so memory that voices gave back is
// freed in such hosts too.
class gdl_LoadWorker {
public:
    class Client {
    public:
        virtual ~Client() = default;
        // Any thread, lock-free.
        virtual bool loadWorkPending() const = 0;
        // On the worker thread; the client serialises it with its own idle.
        virtual void serviceLoads() = 0;
        virtual void serviceIdleWork() = 0;
    };

    static constexpr std::chrono::milliseconds kPollInterval{10};
    static constexpr std::chrono::milliseconds kIdleInterval{40};
    // The host's idle tick counts as missing after this long without one.
    static constexpr std::chrono::milliseconds kIdleMissingAfter{250};

    explicit gdl_LoadWorker(Client& client);
    ~gdl_LoadWorker();
    gdl_LoadWorker(const gdl_LoadWorker&) = delete;
    gdl_LoadWorker& operator=(const gdl_LoadWorker&) = delete;

    // Starts the thread once; stop joins it (the destructor stops).
    void start();
    void stop();
    bool running() const { return m_running.load(std::memory_order_acquire); }

    // The host's idle tick ran (any thread).
    void noteHostIdle();
    // Wakes the worker now (not on the real-time audio thread: it locks).
    void wake();
    // For offline renders only, which may wait: wakes the worker and waits
    // until no load work is pending or the timeout passes. Answers true when
    // nothing is pending.
    bool waitUntilSettled(std::chrono::milliseconds timeout);

private:
    using Clock = std::chrono::steady_clock;
    static std::int64_t nowMs();
    void run();

    Client& m_client;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wakeUp;
    std::condition_variable m_settled;
    bool m_stop = false;
    bool m_woken = false;
    std::atomic<bool> m_running{false};
    std::atomic<std::int64_t> m_lastHostIdleMs;
};

// How fast a host asks for audio: a freewheeling export (Ardour's, for one)
// renders far faster than real time while calling itself real-time, and then
// a load asked mid-export must be waited for like an offline render's, or it
// would land seconds of audio late. Audio thread only; no system call beyond
// reading the steady clock.
class gdl_RenderPace {
public:
    using Clock = std::chrono::steady_clock;
    // Audio over wall time above this counts as rendering ahead of real time.
    static constexpr double kAheadFactor = 4.0;
    // The pace is judged over at least this much wall time or this much audio.
    static constexpr std::chrono::milliseconds kWindow{50};
    static constexpr double kWindowAudioSeconds = 0.2;

    // A block of frames at rate was asked for at now; answers whether the
    // host is rendering ahead of real time.
    bool note(int frames, double rate, Clock::time_point now);
    bool aheadOfRealTime() const { return m_ahead; }

private:
    Clock::time_point m_windowStart{};
    double m_audioSeconds = 0.0;
    bool m_started = false;
    bool m_ahead = false;
};
