#pragma once

#include "parameters/kzDSP.h"

#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace observertest {

struct Report {
    kzDSP* source;
    int event;
    int index;
    float value;

    bool operator==(const Report& o) const
    {
        return source == o.source && event == o.event && index == o.index && value == o.value;
    }
};

inline void PrintTo(const Report& r, std::ostream* os)
{
    *os << "{" << r.source << ", event " << r.event << ", index " << r.index << ", " << r.value << "}";
}

// Where a proxy's reports end up; used on one thread only.
class RecordingTarget : public kzObserver {
public:
    void notify(kzDSP* source, int event, int index, float value, void*, int) override
    {
        reports.push_back({source, event, index, value});
        if (onNotify)
            onNotify(reports.back());
    }
    void flushPending() override { ++flushes; }

    std::vector<Report> reports;
    int flushes = 0;
    std::function<void(const Report&)> onNotify;
};

// A DSP with count plain rows that can raise any report.
class TableDSP : public kzDSP {
public:
    explicit TableDSP(int count)
        : kzDSP(nullptr, nullptr)
        , m_keys(count)
        , m_rows(count)
    {
        for (int i = 0; i < count; ++i) {
            m_keys[i] = "PARAM" + std::to_string(i);
            m_rows[i] = {i, m_keys[i].c_str(), -1, 0.0f, m_keys[i].c_str(), nullptr, nullptr, 0, nullptr};
        }
        setParameterTable(m_rows.data(), count, count);
    }

    void raise(int event, int index, float value) { notifyObserver(event, index, value); }

private:
    std::vector<std::string> m_keys;
    std::vector<kzParameterDescriptor> m_rows;
};

// Runs fn on a thread that did not load the library and waits for it.
inline void offLoaderThread(const std::function<void()>& fn)
{
    std::thread thread(fn);
    thread.join();
}

} // namespace observertest
