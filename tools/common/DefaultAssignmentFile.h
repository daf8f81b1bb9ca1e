#pragma once

#include <QByteArray>

namespace ormel2test {

// The MidiAssignmentStream of a new plug-in instance's assignment table,
// which its root DSP filled with its defaults: the bytes of the embedded
// ":/MIDIAssignments/Default.kivMIDI". Builds the instance through the
// factory, as a host does.
QByteArray writeDefaultAssignments();

} // namespace ormel2test
