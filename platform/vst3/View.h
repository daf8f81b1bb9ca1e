#pragma once

// The editor view and the host frame around it. On Linux attached() receives an
// X11 window id cast to a pointer, and rectangles are in physical pixels.

#include "platform/vst3/Base.h"

namespace vst3 {

class IPlugFrame;

struct ViewRect {
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;

    int32 getWidth() const { return right - left; }
    int32 getHeight() const { return bottom - top; }
};

class IPlugView : public FUnknown {
    VST3_INTERFACE_ID(IPlugView, FUnknown, 0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29)

    virtual tresult isPlatformTypeSupported(FIDString type) = 0;
    virtual tresult attached(void* parent, FIDString type) = 0;
    virtual tresult removed() = 0;
    virtual tresult onWheel(float distance) = 0;
    // kResultTrue only for keys the view consumed.
    virtual tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult getSize(ViewRect* size) = 0;
    virtual tresult onSize(ViewRect* newSize) = 0;
    virtual tresult onFocus(TBool state) = 0;
    virtual tresult setFrame(IPlugFrame* frame) = 0;
    virtual tresult canResize() = 0;
    virtual tresult checkSizeConstraint(ViewRect* rect) = 0;
};

class IPlugFrame : public FUnknown {
    VST3_INTERFACE_ID(IPlugFrame, FUnknown, 0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3)

    // When the size changed, the host then calls the view's onSize.
    virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

} // namespace vst3
