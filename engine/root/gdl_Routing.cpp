/*
 * Sets the routing state's starting values and carries engine messages from any thread to the
 * start of a block through a ring whose push can fail.
 */
#include "engine/root/gdl_Routing.h"

namespace {

// Part A's edit knobs before any patch; the other parts' stand at the middle.
constexpr float kEditMirrorsA[gdl_Routing::kKnobCount] = {0.6f, 0.5f, 0.35f, 0.32f, 0.5f, 0.3f};

} // namespace

gdl_Routing::gdl_Routing()
{
    for (int p = 0; p < kPartCount; ++p) {
        m_channel[p].store(0, kRelaxed);
        m_lowKey[p].store(0, kRelaxed);
        m_highKey[p].store(127, kRelaxed);
        for (int j = 0; j < kKnobCount; ++j)
            m_editMirror[p][j].store(p == 0 ? kEditMirrorsA[j] : 0.5f, kRelaxed);
    }
    for (auto& cents : m_tuning)
        cents.store(0.0f, kRelaxed);
}

void gdl_Routing::queuePartMessage(int part, const MidiMessage& message)
{
    if (m_partMessages.tryPush(QueuedPartMessage{part & 3, message}))
        return;
    // Controller 120 is MIDI All Sound Off, so after a failed push it is kept as the part's bit in
    // the mask; other messages are dropped.
    if (message.kind() == MidiMessage::Controller && message.data1 == 120)
        requestAllSoundOff(part);
}

bool gdl_Routing::takePartMessage(int& part, MidiMessage& message)
{
    QueuedPartMessage m{};
    if (!m_partMessages.tryPop(m))
        return false;
    part = m.part;
    message = m.message;
    return true;
}
