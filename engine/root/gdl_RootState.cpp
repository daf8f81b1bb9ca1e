// The root state's rows: what a row's descriptor says, and which family's
// effect a row has.

#include "engine/root/gdl_RootState.h"

#include "engine/root/gdl_ParameterLaws.h"
#include "engine/root/gdl_Routing.h"
#include "parameters/kzObserver.h"
#include "parameters/kzParameterDescriptor.h"
#include "parameters/kzParameterType.h"

using namespace gdl_laws;

gdl_RootState::gdl_RootState(const gdl_Root& root)
    : m_root(root)
{
    m_setup.init();
}

// Reads only: rows are set on the audio thread too, while the editor's
// getParameterInfo refreshes the live fields.
const kzParameterDescriptor* gdl_RootState::rowInfo(int row) const
{
    // Null for a row outside the table; the callers in this class test for it and fall back to 0
    // or -1.
    return row >= 0 && row < kRowCount ? &m_root.table.row(row) : nullptr;
}

float gdl_RootState::rowDefault(int row) const
{
    int knob = 0;
    const int part = gdl_ParameterTable::editKnobPart(row, &knob);
    // The six edit knobs have no fixed default: theirs is the value syncEditKnobs took from the
    // engine after the last full load.
    if (part >= 0)
        return m_root.routing.editKnobMirror(part, knob);
    const kzParameterDescriptor* info = rowInfo(row);
    return info ? info->defaultValue : 0.0f;
}

int gdl_RootState::index(int row, float value) const
{
    const kzParameterDescriptor* info = rowInfo(row);
    return info && info->type ? info->type->normalisedToIndex(value) : 0;
}

float gdl_RootState::normalised(int row, int n) const
{
    const kzParameterDescriptor* info = rowInfo(row);
    return info && info->type ? info->type->indexToNormalised(n) : 0.0f;
}

void gdl_RootState::setParameter(int row, float value)
{
    if (row < 0 || row >= kRowCount)
        return;
    // Stored before the effect runs, because effects read rows back from the array; loadPart, for
    // instance, notifies with the patch row's stored value.
    m_root.rows.store(row, value);
    int part = -1;
    int offset = 0;
    bool tell = true;
    // The first family that claims the row handles it, and its lookup fills in the offset. Only
    // part and editor rows can suppress the notification.
    if ((part = playBlockPart(row, &offset)) >= 0)
        setPlayRow(part, offset, value);
    else if ((part = editRowPart(row, &offset)) >= 0)
        setEditRow(part, offset, value);
    else if ((part = voiceRowPart(row, &offset)) >= 0)
        setVoiceRow(part, offset, value);
    else if (row >= kChannelFirst && row < kChannelFirst + 4)
        setChannelRow(row - kChannelFirst, value);
    else if (isFxRow(row))
        setFxRow(row, value);
    else if (isPartRow(row))
        tell = setPartRow(row, value);
    else
        tell = setEditorRow(row, value);
    // Reads the value back instead of passing on the argument, since the effect may have replaced
    // it, as a patch row does when it snaps to its entry.
    if (tell)
        m_root.rows.notify(kzEventValueChanged, row, m_root.rows.value(row));
}
