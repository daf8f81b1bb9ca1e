#pragma once

#include "platform/vst3/Base.h"

namespace vst3 {

// Reading and writing share one position. A read may deliver fewer bytes than
// asked and still answer kResultOk: callers check the count.
class IBStream : public FUnknown {
    VST3_INTERFACE_ID(IBStream, FUnknown, 0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B)

    enum IStreamSeekMode : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };

    virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead = nullptr) = 0;
    virtual tresult write(void* buffer, int32 numBytes, int32* numBytesWritten = nullptr) = 0;
    virtual tresult seek(int64 pos, int32 mode, int64* result = nullptr) = 0;
    virtual tresult tell(int64* pos) = 0;
};

} // namespace vst3
