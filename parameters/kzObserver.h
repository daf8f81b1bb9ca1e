#pragma once

class kzDSP;

// What a DSP reports to its observer; index, value and data by kind.
enum kzObserverEvent : int {
    // The DSP is about to be deleted: index -1, value 0.
    kzEventReleased = 0,
    // A parameter value changed: index (or 'mute' / 'solo'), the new normalised value.
    kzEventValueChanged = 1,
    // Raised by nothing in this system.
    kzEventReportToParent = 2,
    // Data or a text changed outside setParameter: data id or parameter index,
    // the new value where there is one.
    kzEventDataChanged = 5,
};

class kzObserver {
public:
    virtual void notify(kzDSP* source, int event, int index, float value, void* data, int extra) = 0;
    // Delivers what was held back.
    virtual void flushPending() { }
    // True: wants value changes at once on whatever thread raises them.
    virtual bool wantsAsyncNotify() { return false; }
    virtual ~kzObserver() = default;
};
