#pragma once

#include "editor/Action.h"

// Keeps one data item of a DSP on one widget: the Dispatcher triggers it when
// the item changed ("user:" bindings) or at every editor idle ("idle:"
// bindings), always on the editor thread, and deletes it with its binding.
// The editor's notification factory makes the concrete ones.
class Notification : public Action {
    Q_OBJECT

public:
    Notification() = default;
};
