#pragma once

// Every VST3 interface and record that the host bindings and the hosts use.

#include "platform/vst3/Base.h"
#include "platform/vst3/Controller.h"
#include "platform/vst3/Events.h"
#include "platform/vst3/Host.h"
#include "platform/vst3/Messages.h"
#include "platform/vst3/Processor.h"
#include "platform/vst3/RunLoop.h"
#include "platform/vst3/Stream.h"
#include "platform/vst3/Types.h"
#include "platform/vst3/View.h"
