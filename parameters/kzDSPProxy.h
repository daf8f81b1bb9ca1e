#pragma once

#include "parameters/kzObserver.h"
#include "parameters/kzParameterDescriptor.h"

#include <atomic>

// Watches one DSP for an editor object that embeds it: set the dsp and the
// target, then attach. Reports of the watched DSP go to the target; after a
// release report (event 0) the proxy forgets the DSP.
class kzDSPProxy : public kzObserver {
public:
    explicit kzDSPProxy(kzDSP* dsp = nullptr, kzObserver* target = nullptr);
    // Detaches.
    ~kzDSPProxy() override;
    kzDSPProxy(const kzDSPProxy&) = delete;
    kzDSPProxy& operator=(const kzDSPProxy&) = delete;

    // Joins the dsp's observer chain, making the chain when the dsp has no
    // observer yet; nothing without a dsp.
    void attach();
    // Empties this proxy's entries of the dsp's chain; once it returns no
    // report reaches this proxy. Nothing without a dsp.
    void detach();

    void notify(kzDSP* source, int event, int index, float value, void* data, int extra) override;
    void flushPending() override;

    // The static Mute and Solo rows for 'mute' and 'solo', else the dsp's row;
    // null without a dsp.
    const kzParameterDescriptor* getParameterInfo(int index) const;

    kzDSP* dsp() const { return m_dsp.load(std::memory_order_acquire); }
    void setDsp(kzDSP* dsp) { m_dsp.store(dsp, std::memory_order_release); }
    kzObserver* target() const { return m_target.load(std::memory_order_acquire); }
    void setTarget(kzObserver* target) { m_target.store(target, std::memory_order_release); }

private:
    std::atomic<kzDSP*> m_dsp;
    std::atomic<kzObserver*> m_target;
};
