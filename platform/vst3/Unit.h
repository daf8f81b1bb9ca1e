/*
 * Holds the data of units and program lists as ordinary objects. Unit keeps one finished info
 * record and hands it out, while ProgramList keeps its fields apart and assembles the record on
 * request, so the program count in it is current.
 */
#pragma once

#include "platform/vst3/Controller.h"

#include <string>
#include <vector>

namespace vst3 {

class Unit {
public:
    Unit(const std::u16string& name, UnitID id, UnitID parentId = kRootUnitId,
        ProgramListID programListId = kNoProgramListId);
    virtual ~Unit() = default;

    // The reference is to the member itself: it lasts as long as the unit and shows a later
    // setProgramListID.
    const UnitInfo& getInfo() const { return m_info; }
    UnitID getID() const { return m_info.id; }
    void setProgramListID(ProgramListID id) { m_info.programListId = id; }

private:
    UnitInfo m_info;
};

// A program list of names only.
class ProgramList {
public:
    ProgramList(const std::u16string& name, ProgramListID id, UnitID unitId);
    virtual ~ProgramList() = default;

    ProgramListID getID() const { return m_id; }
    UnitID getUnitID() const { return m_unitId; }
    void getInfo(ProgramListInfo& info) const;
    int32 getCount() const { return static_cast<int32>(m_names.size()); }

    // Answers the new program's index.
    int32 addProgram(const std::u16string& name);
    bool setProgramName(int32 programIndex, const std::u16string& name);
    tresult getProgramName(int32 programIndex, String128 name) const;
    void clearPrograms();

private:
    ProgramListID m_id;
    UnitID m_unitId;
    std::u16string m_name;
    std::vector<std::u16string> m_names;
};

} // namespace vst3
