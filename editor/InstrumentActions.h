#pragma once

#include "editor/Action.h"
#include "parameters/kzDSPProxy.h"

class Ormel2Controller;
class kzDSP;

// The instrument's named actions, registered by its controller node and
// triggered by the widgets bound to "./OrmelController/<name>". Several of
// them read the widget that sent the trigger. Each trigger that does its
// work emits triggerStart before it and triggerEnd after it.

// Pops up the part-load menu below the sender's parent widget, for the part
// the sender's name gives.
class PartLoadMenuAction : public Action {
    Q_OBJECT
public:
    explicit PartLoadMenuAction(Ormel2Controller* controller);
    bool trigger() override;
    // "PartBLoadButton" / "P2_Name" -> 1, C -> 2, D -> 3, any other -> 0.
    static int partOfSender(const QString& objectName);

private:
    Ormel2Controller* m_controller;
};

// Steps a part to the next or previous patch of the engine's browse list;
// nothing once the root DSP is gone.
class ChangePartAction : public Action {
    Q_OBJECT
public:
    ChangePartAction(kzDSP* rootDsp, bool forward, int part);
    bool trigger() override;

private:
    kzDSPProxy m_dspProxy;
    bool m_forward;
    int m_part;
};

// Fills the preset menu and pops it up just below the sender.
class OpenPatchMenuAction : public Action {
    Q_OBJECT
public:
    OpenPatchMenuAction(Ormel2Controller* controller, int callerId);
    bool trigger() override;

private:
    Ormel2Controller* m_controller;
    int m_callerId;
};

class PatchRightAction : public Action {
    Q_OBJECT
public:
    PatchRightAction(Ormel2Controller* controller, int callerId);
    bool trigger() override;

private:
    Ormel2Controller* m_controller;
    int m_callerId;
};

class PatchLeftAction : public Action {
    Q_OBJECT
public:
    PatchLeftAction(Ormel2Controller* controller, int callerId);
    bool trigger() override;

private:
    Ormel2Controller* m_controller;
    int m_callerId;
};

// Saves a preset; the sender becomes the dialogs' parent.
class SavePatchAction : public Action {
    Q_OBJECT
public:
    explicit SavePatchAction(Ormel2Controller* controller);
    bool trigger() override;

private:
    Ormel2Controller* m_controller;
};

// The preset variants a caller admits: caller 0 the first, others the second and third.
unsigned int presetTypeMask(int callerId);
