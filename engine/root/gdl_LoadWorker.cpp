/*
 * Runs the client's load work on a background thread that wakes on request or after a poll
 * interval, and does idle work there when the host's idle calls stay away. The mutex guards the
 * stop and wake flags, while the client itself answers whether loads are pending. Each pass ends
 * by notifying threads that wait for the work to settle. A separate pace meter judges whether
 * audio is rendered faster than real time.
 */
#include "engine/root/gdl_LoadWorker.h"

gdl_LoadWorker::gdl_LoadWorker(Client& client)
    : m_client(client)
    , m_lastHostIdleMs(nowMs())
{ }

gdl_LoadWorker::~gdl_LoadWorker()
{
    stop();
}

std::int64_t gdl_LoadWorker::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

void gdl_LoadWorker::start()
{
    if (m_thread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = false;
    }
    // Set before the thread exists, so that a wait right after start does not give up.
    m_running.store(true, std::memory_order_release);
    m_thread = std::thread([this] { run(); });
}

void gdl_LoadWorker::stop()
{
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wakeUp.notify_all();
    // The mutex is already released here, since run needs it to see the stop flag.
    m_thread.join();
    m_running.store(false, std::memory_order_release);
    m_settled.notify_all();
}

void gdl_LoadWorker::noteHostIdle()
{
    m_lastHostIdleMs.store(nowMs(), std::memory_order_relaxed);
}

void gdl_LoadWorker::wake()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_woken = true;
    }
    m_wakeUp.notify_all();
}

bool gdl_LoadWorker::waitUntilSettled(std::chrono::milliseconds timeout)
{
    if (!m_client.loadWorkPending())
        return true;
    if (!running())
        return false;
    const auto deadline = Clock::now() + timeout;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_woken = true;
    m_wakeUp.notify_all();
    // The client is asked with the mutex held, so its answer must not call wake. A stop also ends
    // the wait, hence the second check.
    return m_settled.wait_until(lock, deadline, [this] { return m_stop || !m_client.loadWorkPending(); }) &&
        !m_client.loadWorkPending();
}

void gdl_LoadWorker::run()
{
    std::int64_t lastIdleWorkMs = nowMs();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wakeUp.wait_for(lock, kPollInterval, [this] { return m_stop || m_woken; });
            if (m_stop)
                return;
            // Cleared before the pass: a wake during it brings another pass at once.
            m_woken = false;
        }
        if (m_client.loadWorkPending())
            m_client.serviceLoads();
        const std::int64_t now = nowMs();
        const bool hostIdleMissing =
            now - m_lastHostIdleMs.load(std::memory_order_relaxed) >= kIdleMissingAfter.count();
        if (hostIdleMissing && now - lastIdleWorkMs >= kIdleInterval.count()) {
            lastIdleWorkMs = now;
            m_client.serviceIdleWork();
        }
        {
            // Taken so that a waiter between its check and its wait hears this.
            const std::lock_guard<std::mutex> lock(m_mutex);
        }
        m_settled.notify_all();
    }
}

bool gdl_RenderPace::note(int frames, double rate, Clock::time_point now)
{
    // Also catches a NaN rate; the last verdict stands.
    if (!(rate > 0.0) || frames <= 0)
        return m_ahead;
    if (!m_started) {
        m_started = true;
        m_windowStart = now;
        m_audioSeconds = 0.0;
    }
    m_audioSeconds += frames / rate;
    const double wall = std::chrono::duration<double>(now - m_windowStart).count();
    // A fast render fills the audio limit long before the wall-clock window ends, so either closes
    // the window. Between closings the verdict stays unchanged.
    if (wall >= std::chrono::duration<double>(kWindow).count() || m_audioSeconds >= kWindowAudioSeconds) {
        m_ahead = m_audioSeconds > kAheadFactor * wall;
        m_windowStart = now;
        m_audioSeconds = 0.0;
    }
    return m_ahead;
}
