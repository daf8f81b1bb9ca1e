#pragma once

#include "editor/Action.h"
#include "editor/CSolvaneController.h"

#include <QList>

class QAction;
class QMenu;

// One entry of a parameter's MIDI-learn menu: edits the instance's
// assignment table for that parameter.
class MidiLearnAction : public Action {
    Q_OBJECT

public:
    MidiLearnAction(kivPlugin::IEditorAssignments* assignments, kivPlugin::IDSPInterface* dsp, int parameterIndex);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    // A new entry with the action's text and enabled flag, with parent as
    // its Qt parent; the caller connects it.
    QAction* makeQAction(QObject* parent = nullptr);

protected:
    // Emits dspStateChanged and sets the modified flag when the parameter
    // still had an assignment; true in any case.
    bool editRange(const std::function<void(float& minimum, float& maximum)>& edit);

    kivPlugin::IEditorAssignments* m_assignments;
    kivPlugin::IDSPInterface* m_dsp;
    int m_parameterIndex;
    bool m_enabled;
};

class StartMidiLearnAction : public MidiLearnAction {
    Q_OBJECT

public:
    using MidiLearnAction::MidiLearnAction;
    bool trigger() override;
};

class ForgetMidiCCAction : public MidiLearnAction {
    Q_OBJECT

public:
    ForgetMidiCCAction(
        kivPlugin::IEditorAssignments* assignments, kivPlugin::IDSPInterface* dsp, int parameterIndex, int slot);
    // The text, then a blank and the slot when there is one.
    void setText(const QString& text) override;
    bool trigger() override;

private:
    int m_slot;
};

class SetMinAction : public MidiLearnAction {
    Q_OBJECT

public:
    using MidiLearnAction::MidiLearnAction;
    bool trigger() override;
};

class SetMaxAction : public MidiLearnAction {
    Q_OBJECT

public:
    using MidiLearnAction::MidiLearnAction;
    bool trigger() override;
};

class InvertAction : public MidiLearnAction {
    Q_OBJECT

public:
    using MidiLearnAction::MidiLearnAction;
    bool trigger() override;
};

class BeginKeyLearnAction : public MidiLearnAction {
    Q_OBJECT

public:
    using MidiLearnAction::MidiLearnAction;
    bool trigger() override;
};

// The short-lived node behind one parameter's context menu: a child of the
// editor's controller node, made at each right click, whose actions are the
// menu's entries. The entries' enabled flags and texts are fixed when it is
// made. The QActions it makes for a menu are its Qt children: they go with
// it, and leave the menu as they go.
class CSolvaneMidiLearn : public CSolvaneController {
    Q_OBJECT

public:
    static constexpr const char* kLearnText = "Learn MIDI CC";
    static constexpr const char* kForgetText = "Forget MIDI CC";
    static constexpr const char* kSetMinText = "Set Min";
    static constexpr const char* kSetMaxText = "Set Max";
    static constexpr const char* kInvertText = "Invert Range";
    static constexpr const char* kKeyLearnText = "Learn Key";

    CSolvaneMidiLearn(kiv::INode* parent, kivPlugin::IDSPInterface* dsp, kivPlugin::IEditorAssignments* assignments,
        long parameterIndex);
    ~CSolvaneMidiLearn() override;

    void registerAction(QString name, Action* action) override;
    // The parameter's name as a greyed title, a separator and the learn
    // entries; nothing for a parameter without a row or not automatable.
    void fillMenu(QMenu* menu);
    // A QAction of the key-learn entry, owned by this node.
    QAction* makeKeyLearnQAction();

    BeginKeyLearnAction* keyLearnAction() const { return m_keyLearn; }
    const QList<Action*>& menuOrder() const { return m_menuOrder; }

private:
    kivPlugin::IDSPInterface* m_parameterDsp;
    kivPlugin::IEditorAssignments* m_learnAssignments;
    int m_parameterIndex;
    QList<Action*> m_menuOrder;
    BeginKeyLearnAction* m_keyLearn;
};
