#pragma once

// Ids and values of the test module TestGain.vst3, shared by the module and
// the tests that drive it.

#include "platform/vst3/Types.h"

namespace testgain {

constexpr vst3::Uid kProcessorCid{0x4F524D32, 0x54474149, 0x4E50524F, 0x43000001};
constexpr vst3::Uid kControllerCid{0x4F524D32, 0x54474149, 0x4E43544C, 0x52000002};

constexpr const char* kVendor = "Ormel2 Tests";
constexpr const char* kUrl = "https://tests.ormel2.invalid";
constexpr const char* kEmail = "support@tests.ormel2.invalid";
// UTF-8, so the Unicode class info has something to convert.
constexpr const char* kProcessorName = "T\xC3\xABst Gain";
constexpr const char* kControllerName = "Test Gain Controller";
constexpr const char* kSubCategories = "Fx|Stereo";
constexpr const char* kVersion = "1.2.3";
constexpr const char* kSdkVersion = "VST 3.7.7";

enum ParamIds : vst3::ParamID { kGainId = 0, kModeId = 1, kTicksId = 2, kPeakId = 3 };
constexpr double kDefaultGain = 0.5;
constexpr vst3::UnitID kSettingsUnitId = 1;
constexpr vst3::ProgramListID kProgramListId = 1;
constexpr vst3::uint64 kTimerMilliseconds = 40;
constexpr vst3::int32 kViewWidth = 400;
constexpr vst3::int32 kViewHeight = 300;

} // namespace testgain
