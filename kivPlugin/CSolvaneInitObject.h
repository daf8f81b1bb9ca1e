#pragma once

#include "kivPlugin/CInitObject.h"
#include "kivPlugin/contracts/Interfaces.h"

#include <cstdint>

// The family's init object: reads the embedded configuration and describes
// the plug-in to the host side (interface 1004).
class CSolvaneInitObject : public kivPlugin::CInitObject, public kivPlugin::IShellPluginInfoInterface {
public:
    static constexpr const char* kEmbeddedConfig = ":/PluginConfig.xml";

    explicit CSolvaneInitObject(const char* configPath = kEmbeddedConfig);
    ~CSolvaneInitObject() override;

    // Fills the plug-in information from a configuration file; false when the
    // file cannot be read or lacks Info/Shell (the fields keep their values).
    bool readPluginConfig(const char* path);

    const char* getVendorNames() override { return m_vendorNames; }
    std::uint32_t getVendorID() override { return m_vendorId; }
    const char* getProductNames() override { return m_productNames; }
    std::uint32_t getProductID() override { return m_productId; }
    std::int32_t getProductVersion() override { return m_productVersion; }
    std::int32_t getProductCategory() override { return m_productCategory; }
    std::int32_t getInputStemFormat() override { return m_inputStemFormat; }
    std::int32_t getOutputStemFormat() override { return m_outputStemFormat; }
    std::int32_t getSidechainStemFormat() override { return m_sidechainStemFormat; }
    const char* getAuxOutputNames() override { return m_auxOutputNames; }
    std::int32_t getNumMidiChannels() override { return m_numMidiChannels; }
    const char* getReservedText() override { return m_reservedText; }
    std::int32_t getReservedValue() override { return 0; }
    std::int32_t getFeatures() override { return m_features; }

private:
    std::uint32_t m_productId;
    std::uint32_t m_vendorId;
    std::int32_t m_productVersion;
    std::int32_t m_productCategory;
    std::int32_t m_inputStemFormat;
    std::int32_t m_outputStemFormat;
    std::int32_t m_sidechainStemFormat;
    std::int32_t m_numMidiChannels;
    char m_reservedText[128];
    char m_productNames[64];
    char m_vendorNames[64];
    char m_auxOutputNames[1024];
    std::int32_t m_features;
};
