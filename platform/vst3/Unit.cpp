/*
 * Backs units and program lists with plain values, copying UTF-16 names into fixed-size String128
 * fields when an info record is filled. A ProgramList's count is the length of its name vector, so
 * adding, renaming and clearing keep indexes and count in step.
 */
#include "platform/vst3/Unit.h"

#include "platform/vst3/Strings.h"

namespace vst3 {

Unit::Unit(const std::u16string& name, UnitID id, UnitID parentId, ProgramListID programListId)
{
    m_info = UnitInfo{};
    m_info.id = id;
    m_info.parentUnitId = parentId;
    copyString128(m_info.name, name);
    m_info.programListId = programListId;
}

ProgramList::ProgramList(const std::u16string& name, ProgramListID id, UnitID unitId)
    : m_id(id)
    , m_unitId(unitId)
    , m_name(name)
{ }

void ProgramList::getInfo(ProgramListInfo& info) const
{
    info.id = m_id;
    copyString128(info.name, m_name);
    info.programCount = getCount();
}

int32 ProgramList::addProgram(const std::u16string& name)
{
    m_names.push_back(name);
    // The count already includes the new name, so the first program answers 1 - 1 = 0.
    return getCount() - 1;
}

bool ProgramList::setProgramName(int32 programIndex, const std::u16string& name)
{
    if (programIndex < 0 || programIndex >= getCount())
        return false;
    m_names[static_cast<std::size_t>(programIndex)] = name;
    return true;
}

tresult ProgramList::getProgramName(int32 programIndex, String128 name) const
{
    // On an empty list even index 0 is refused, and the caller's buffer stays untouched.
    if (!name || programIndex < 0 || programIndex >= getCount())
        return kInvalidArgument;
    copyString128(name, m_names[static_cast<std::size_t>(programIndex)]);
    return kResultOk;
}

void ProgramList::clearPrograms()
{
    m_names.clear();
}

} // namespace vst3
