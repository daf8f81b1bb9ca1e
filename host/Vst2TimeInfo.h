#pragma once

#include "platform/vst2/Records.h"
#include "platform/vst3/Processor.h"

// The host's VST2 time information as the VST3 process context.
namespace kivvst {

// The "valid" flags to ask audioMasterGetTime for, from what a processor
// says it reads (IProcessContextRequirements).
vst2::int32 timeInfoRequest(vst3::uint32 requirements);

// Every field whose flag the host left out gets its default: 0, tempo 120,
// time signature 4/4. A frame rate VST3 cannot name clears the SMPTE flag.
void toProcessContext(const vst2::VstTimeInfo& in, vst3::ProcessContext& out);

} // namespace kivvst
