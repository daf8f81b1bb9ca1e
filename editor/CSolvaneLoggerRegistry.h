#pragma once

#include "kiv/Logger.h"

// The family's logger registry: a logger writes only when the per-user
// settings give it a prefix under "log/" followed by its name.
class CSolvaneLoggerRegistry : public kiv::LoggerRegistry {
public:
    // Takes over the cells of the current registry and remakes their streams.
    CSolvaneLoggerRegistry();
    ~CSolvaneLoggerRegistry() override;

    // Null when the logger has no setting or an empty one.
    kiv::IDebugStream* createStream(std::uint64_t id) override;
};
