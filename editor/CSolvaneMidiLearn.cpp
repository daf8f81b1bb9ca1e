/*
 * Builds the MIDI entries of one parameter's context menu and carries out their edits. The node's
 * constructor creates the actions and takes their enabled flags from the assignment found at that
 * moment; fillMenu later wraps the registered ones in QActions that run the action's trigger. The
 * triggers reach the assignment table with the same DSP and parameter index, and mark it modified
 * after a change. The key-learn action is kept apart and gets its QAction through its own method.
 */
#include "editor/CSolvaneMidiLearn.h"

#include "parameters/kzParameterDescriptor.h"

#include <QAction>
#include <QMenu>

#include <utility>

// The flag starts false unless both pointers are set. The triggers test it before using either
// pointer, so an action lacking one must not be enabled later.
MidiLearnAction::MidiLearnAction(
    kivPlugin::IEditorAssignments* assignments, kivPlugin::IDSPInterface* dsp, int parameterIndex)
    : m_assignments(assignments)
    , m_dsp(dsp)
    , m_parameterIndex(parameterIndex)
    , m_enabled(dsp && assignments)
{ }

QAction* MidiLearnAction::makeQAction(QObject* parent)
{
    auto* const entry = new QAction(text(), parent);
    entry->setEnabled(m_enabled);
    return entry;
}

bool MidiLearnAction::editRange(const std::function<void(float& minimum, float& maximum)>& edit)
{
    // The enabled flag dates from the making of the menu, so the assignment may be gone by now;
    // that counts as handled, with nothing changed.
    if (!m_assignments->editFirstAssignment(m_dsp, m_parameterIndex, edit))
        return true;
    Q_EMIT dspStateChanged();
    m_assignments->setAssignmentsModified();
    return true;
}

bool StartMidiLearnAction::trigger()
{
    if (!m_enabled)
        return false;
    Q_EMIT triggerStart();
    m_assignments->armParameterLearn(m_dsp, m_parameterIndex);
    Q_EMIT triggerEnd();
    m_assignments->setAssignmentsModified();
    return true;
}

ForgetMidiCCAction::ForgetMidiCCAction(
    kivPlugin::IEditorAssignments* assignments, kivPlugin::IDSPInterface* dsp, int parameterIndex, int slot)
    : MidiLearnAction(assignments, dsp, parameterIndex)
    , m_slot(slot)
{ }

void ForgetMidiCCAction::setText(const QString& text)
{
    // With slot 7, "Forget MIDI CC" becomes "Forget MIDI CC 7"; with -1 the text stays bare.
    MidiLearnAction::setText(m_slot == -1 ? text : text + QLatin1Char(' ') + QString::number(m_slot));
}

bool ForgetMidiCCAction::trigger()
{
    // A negative result means that no assignment was removed, so neither the signal nor the
    // modified flag follows.
    if (!m_enabled || m_assignments->forgetFirstAssignment(m_dsp, m_parameterIndex) < 0)
        return false;
    Q_EMIT dspStateChanged();
    m_assignments->setAssignmentsModified();
    return true;
}

bool SetMinAction::trigger()
{
    if (!m_enabled)
        return false;
    // The parameter's present value becomes the new lower end and the upper one stays: at 0.5, a
    // range of 0.2 to 0.8 becomes 0.5 to 0.8.
    const float value = m_dsp->getParameter(m_parameterIndex);
    return editRange([value](float& minimum, float&) { minimum = value; });
}

bool SetMaxAction::trigger()
{
    if (!m_enabled)
        return false;
    const float value = m_dsp->getParameter(m_parameterIndex);
    return editRange([value](float&, float& maximum) { maximum = value; });
}

bool InvertAction::trigger()
{
    if (!m_enabled)
        return false;
    // A range of 0.2 to 0.8 becomes 0.8 to 0.2, so a minimum above the maximum is a valid state
    // here; a second call restores it.
    return editRange([](float& minimum, float& maximum) { std::swap(minimum, maximum); });
}

bool BeginKeyLearnAction::trigger()
{
    if (!m_enabled)
        return false;
    Q_EMIT triggerStart();
    m_assignments->armKeyLearn(m_dsp, m_parameterIndex);
    Q_EMIT triggerEnd();
    m_assignments->setAssignmentsModified();
    return true;
}

CSolvaneMidiLearn::CSolvaneMidiLearn(
    kiv::INode* parent, kivPlugin::IDSPInterface* dsp, kivPlugin::IEditorAssignments* assignments, long parameterIndex)
    : CSolvaneController(parent, nullptr, nullptr, assignments, false)
    , m_parameterDsp(dsp)
    , m_learnAssignments(assignments)
    , m_parameterIndex(static_cast<int>(parameterIndex))
{
    const int slot = dsp && assignments ? assignments->firstAssignmentSlot(dsp, m_parameterIndex) : -1;
    const bool assigned = slot >= 0;

    auto* const learn = new StartMidiLearnAction(assignments, dsp, m_parameterIndex);
    learn->setText(QLatin1String(kLearnText));
    // The order of these registrations is the order of the menu: learn, forget, minimum, maximum,
    // invert.
    registerAction(learn->text(), learn);

    auto* const forget = new ForgetMidiCCAction(assignments, dsp, m_parameterIndex, slot);
    forget->setText(QLatin1String(kForgetText));
    MidiLearnAction* const ranged[] = {forget, new SetMinAction(assignments, dsp, m_parameterIndex),
        new SetMaxAction(assignments, dsp, m_parameterIndex), new InvertAction(assignments, dsp, m_parameterIndex)};
    ranged[1]->setText(QLatin1String(kSetMinText));
    ranged[2]->setText(QLatin1String(kSetMaxText));
    ranged[3]->setText(QLatin1String(kInvertText));
    for (MidiLearnAction* action : ranged) {
        // Without an assignment there is nothing to forget or to change, so only the learn entry
        // can stay enabled.
        if (!assigned)
            action->setEnabled(false);
        registerAction(action->text(), action);
    }

    m_keyLearn = new BeginKeyLearnAction(assignments, dsp, m_parameterIndex);
    m_keyLearn->setText(QLatin1String(kKeyLearnText));
}

CSolvaneMidiLearn::~CSolvaneMidiLearn()
{
    // This action never went through registerAction, so the node deletes it itself.
    delete m_keyLearn;
}

void CSolvaneMidiLearn::registerAction(QString name, Action* action)
{
    m_menuOrder.append(action);
    CSolvaneController::registerAction(std::move(name), action);
}

void CSolvaneMidiLearn::fillMenu(QMenu* menu)
{
    const kzParameterDescriptor* const row =
        m_parameterDsp ? m_parameterDsp->getParameterInfo(m_parameterIndex) : nullptr;
    if (!menu || !row || !row->isAutomatable())
        return;
    QAction* const title = menu->addAction(QString::fromUtf8(row->name ? row->name : ""));
    title->setEnabled(false);
    menu->addSeparator();
    for (Action* action : qAsConst(m_menuOrder)) {
        // The list holds plain Action pointers; one that is no MidiLearnAction cannot make an
        // entry and is skipped.
        auto* const learnAction = qobject_cast<MidiLearnAction*>(action);
        if (!learnAction)
            continue;
        // Owned by this node, not by the menu: a cleared menu frees none of
        // its entries, and the next right click deletes this node.
        QAction* const entry = learnAction->makeQAction(this);
        // The call is virtual, so the derived action's trigger runs. An entry that could not be
        // connected is deleted instead of being shown without effect.
        if (connect(entry, &QAction::triggered, learnAction, &MidiLearnAction::trigger))
            menu->addAction(entry);
        else
            delete entry;
    }
}

QAction* CSolvaneMidiLearn::makeKeyLearnQAction()
{
    QAction* const entry = m_keyLearn->makeQAction(this);
    connect(entry, &QAction::triggered, m_keyLearn, &MidiLearnAction::trigger);
    return entry;
}
