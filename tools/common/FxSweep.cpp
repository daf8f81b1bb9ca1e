/*
 * Runs an effect through each combination of parameter value, sample rate, block size and tempo,
 * and collects the first fault of each. sweepEffect brackets every run with the watchdog's begin
 * and end, while runCombination makes a fresh effect, so no state carries over between
 * combinations. Faults travel back as text, with an empty string for success, and do not stop the
 * sweep. A hang is different: the watchdog's own thread ends the process, since the sweeping
 * thread is stuck inside the call.
 */
#include "tools/common/FxSweep.h"

#include "tools/common/AllocationCounter.h"
#include "tools/common/TestSignal.h"

#include "fx/FX.h"
#include "kiv/Text.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>

namespace ormel2test {

namespace {

// Aborts the process when one combination outlives the hang limit.
class Watchdog {
public:
    explicit Watchdog(double seconds)
        : m_limit(
              std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)))
        , m_thread([this] { watch(); })
    { }

    // The flag is set under the lock so that watch cannot miss it between its test and its wait.
    // The join must finish before the members that the thread uses are destroyed.
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    // Restarts the clock, so the limit applies to one combination and not to the sweep. No notify
    // is needed, because watch looks again every 50 ms.
    void begin(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_name = name;
        m_started = std::chrono::steady_clock::now();
        m_running = true;
    }

    void end()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            // Waiting releases the mutex, which lets begin and end in. A spurious wake-up does no
            // harm, as both conditions are tested again; a hang is noticed about 50 ms late at
            // most.
            m_wake.wait_for(lock, std::chrono::milliseconds(50));
            if (m_running && std::chrono::steady_clock::now() - m_started > m_limit) {
                std::fprintf(stderr, "fx sweep: %s did not finish within %.0f s\n", m_name.c_str(),
                    std::chrono::duration<double>(m_limit).count());
                // abort need not flush open streams, so the name is pushed out first.
                std::fflush(stderr);
                std::abort();
            }
        }
    }

    const std::chrono::steady_clock::duration m_limit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_name;
    std::chrono::steady_clock::time_point m_started;
    bool m_running = false;
    bool m_stop = false;
    // Declared last so that the mutex, the condition and the flags are initialised before the
    // thread starts to use them.
    std::thread m_thread;
};

std::string describe(float value, float sampleRate, int block, float tempo)
{
    char text[96];
    kiv::formatText(text, sizeof text, "value %g, %g Hz, block %d, tempo %g", static_cast<double>(value),
        static_cast<double>(sampleRate), block, static_cast<double>(tempo));
    return text;
}

// The key pitch the part hands over: ln(frequency * 0.061156098), or -10
// when no key is held.
float keyPitch(float hertz)
{
    // 220 Hz gives about 2.599. The frequency must be above zero for the logarithm to be finite.
    return std::log(hertz * 0.061156098f);
}

// Runs one combination; answers an empty text or the first fault.
std::string runCombination(const std::function<FX*()>& make, float value, float sampleRate, int block, float tempo,
    const FxSweepOptions& options)
{
    std::unique_ptr<FX> fx(make());
    if (!fx)
        return "no effect was made";

    float key[2] = {-10.0f, 0.0f};
    // A tempo of 0 makes this 0, so the position stays at 0 for the whole run.
    const float beatsPerSample = tempo / 60.0f / sampleRate;
    fx->setTempo(tempo, beatsPerSample);
    fx->setControlInput(key);
    fx->prepare(sampleRate);
    for (int i = 0; i < FX::kParameterCount; ++i)
        fx->setParameter(i, value);

    TestSignalSettings noise;
    noise.kind = TestSignalSettings::Noise;
    noise.level = 0.7f;
    TestSignalGenerator input(noise, sampleRate);

    // Each stretch is at least one block long, so both signal and idle silence get processed. At
    // 22050 Hz, 0.05 s is 1103 frames, which a block of 1536 raises to 1536.
    const long signalFrames = std::max<long>(block, std::lround(options.signalSeconds * sampleRate));
    const long silenceFrames = std::max<long>(block, std::lround(options.silenceSeconds * sampleRate));
    const long total = signalFrames + silenceFrames;
    std::vector<float> buffer(static_cast<std::size_t>(block) * 2);
    double position = 0.0;
    bool edited = false;

    // Blocks are full-sized here and are classed by their first frame. With 1103 signal frames and
    // blocks of 256, the blocks starting at 0 to 1024 carry noise, and silence begins at 1280.
    for (long done = 0; done < total; done += block) {
        const bool silent = done >= signalFrames;
        if (silent)
            std::fill(buffer.begin(), buffer.end(), 0.0f);
        else
            input.fill(buffer.data(), block);
        // A key held through the first half of the signal.
        key[0] = done < signalFrames / 2 ? keyPitch(220.0f) : -10.0f;

        // Happens once, at the first block that starts in or after the second half of the signal.
        // With two stretches of 1536 frames and a block of 1536, that is the first silent block,
        // where the key is released too.
        if (!edited && done >= signalFrames / 2) {
            edited = true;
            AllocationScope scope;
            fx->setTempo(tempo, beatsPerSample);
            for (int i = 0; i < FX::kParameterCount; ++i)
                fx->setParameter(i, value);
            if (scope.count() > 0)
                return "setTempo or setParameter allocated after prepare";
        }

        bool idle = silent;
        long allocations = 0;
        {
            // The scope encloses process alone, and its count is copied out before a fault text is
            // built, so the sweep's own strings are not charged to the effect.
            AllocationScope scope;
            fx->process(buffer.data(), block, position, &idle);
            allocations = scope.count();
        }
        if (allocations > 0) {
            char text[64];
            kiv::formatText(text, sizeof text, "process allocated %ld times", allocations);
            return text;
        }
        // The buffer is interleaved, so i / 2 is the frame and an odd i the right channel: i = 5
        // in the block at 256 reports sample 258, right.
        for (int i = 0; i < 2 * block; ++i) {
            if (!std::isfinite(buffer[static_cast<std::size_t>(i)])) {
                char text[96];
                kiv::formatText(text, sizeof text, "sample %ld (%s) is %g", done + i / 2, (i & 1) ? "right" : "left",
                    static_cast<double>(buffer[static_cast<std::size_t>(i)]));
                return text;
            }
        }
        position += static_cast<double>(block) * static_cast<double>(beatsPerSample);
    }
    return {};
}

} // namespace

std::ostream& operator<<(std::ostream& out, const FxSweepReport& report)
{
    // Each failure starts with its own line break, so the text has no trailing newline.
    out << report.combinations << " combinations, " << report.failures.size() << " faulty";
    for (const std::string& failure : report.failures)
        out << "\n  " << failure;
    return out;
}

FxSweepReport sweepEffect(const std::function<FX*()>& make, const FxSweepOptions& options)
{
    FxSweepReport report;
    // Without the counting operators an allocation would go unseen and pass. Returning with zero
    // combinations and a failure makes clean() false.
    if (!allocationCountingInstalled()) {
        report.failures.push_back("allocation counting is not installed in this test binary "
                                  "(include tests/support/CountingOperatorNew.h in one of its sources)");
        return report;
    }
    Watchdog watchdog(options.hangSeconds);
    for (const float value : options.values) {
        for (const float sampleRate : options.sampleRates) {
            for (const int block : options.blockSizes) {
                for (const float tempo : options.tempos) {
                    const std::string name = describe(value, sampleRate, block, tempo);
                    watchdog.begin(name);
                    const std::string fault = runCombination(make, value, sampleRate, block, tempo, options);
                    watchdog.end();
                    // Faulty runs count as well. The default lists give 3 * 4 * 4 * 3 = 144; an
                    // empty list gives 0, which clean() does not accept.
                    ++report.combinations;
                    if (!fault.empty())
                        report.failures.push_back(name + ": " + fault);
                }
            }
        }
    }
    return report;
}

FxSweepReport sweepEffectType(int type, const FxSweepOptions& options)
{
    // The factory is called anew for each combination; if it answers null, each one is reported as
    // "no effect was made".
    return sweepEffect([type] { return FX::create(type); }, options);
}

} // namespace ormel2test
