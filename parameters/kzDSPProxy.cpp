/*
 * Relays the reports of one watched DSP to a target by sitting as an entry in that DSP's observer
 * chain. The DSP pointer must be set before attach and still be set at detach, because both find
 * the chain through it.
 */
#include "parameters/kzDSPProxy.h"

#include "kiv/FourCC.h"
#include "parameters/R7ObserverChain.h"
#include "parameters/kzDSP.h"

kzDSPProxy::kzDSPProxy(kzDSP* dsp, kzObserver* target)
    : m_dsp(dsp)
    , m_target(target)
{ }

kzDSPProxy::~kzDSPProxy()
{
    detach();
}

void kzDSPProxy::attach()
{
    if (Kiv::R7::R7ObserverChain* chain = Kiv::R7::R7ObserverChain::install(dsp()))
        chain->add(this);
}

void kzDSPProxy::detach()
{
    if (Kiv::R7::R7ObserverChain* chain = Kiv::R7::R7ObserverChain::find(dsp()))
        chain->clearEntriesOf(this);
}

void kzDSPProxy::notify(kzDSP* source, int event, int index, float value, void* data, int extra)
{
    kzObserver* const to = target();
    if (to && source && source == dsp())
        to->notify(source, event, index, value, data, extra);
    // Forgetting comes after forwarding, since the source test above needs the pointer; a later
    // detach then does nothing.
    if (event == kzEventReleased)
        setDsp(nullptr);
}

void kzDSPProxy::flushPending()
{
    if (kzObserver* const to = target())
        to->flushPending();
}

const kzParameterDescriptor* kzDSPProxy::getParameterInfo(int index) const
{
    // The static rows are tested first and so are answered even without a DSP.
    if (index == static_cast<int>(kiv::fourCC("mute")))
        return &kzParameterDescriptor::Mute;
    if (index == static_cast<int>(kiv::fourCC("solo")))
        return &kzParameterDescriptor::Solo;
    kzDSP* const watched = dsp();
    return watched ? watched->getParameterInfo(index) : nullptr;
}
