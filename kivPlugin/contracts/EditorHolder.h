#pragma once

namespace kivPlugin {

class IShellGUIInterface;

// How the host binding reaches an instance's editor without building it:
// the editor is most of an instance's memory and many instances are never
// shown, so it is built at the first query of id 1005 only. Found by a
// dynamic cast of the instance. User-interface thread, except editorState's
// saveState and restoreState, which take any thread but the audio thread.
class IEditorHolder {
public:
    virtual ~IEditorHolder() = default;
    // Where the editor's saved state and the host flag go: the editor once
    // built, until then a keeper that hands what it got to the editor when
    // it comes. Never null; owned by the instance.
    virtual IShellGUIInterface* editorState() = 0;
    // The editor when it is built, else null; never builds it.
    virtual IShellGUIInterface* builtEditor() = 0;
    // Whether a query of id 1005 would answer an editor.
    virtual bool canBuildEditor() = 0;
};

} // namespace kivPlugin
