/*
 * Serves a parameter table, a data block and default controller assignments without making sound.
 * Every instance points at one shared, immutable table, built when the first instance is
 * constructed. Values that change go out through the parent and come back through setParameter,
 * while the data block moves only between setData and getData.
 */
#include "kivPlugin/StandInRootDsp.h"

#include "engine/KZStrataContent.h"
#include "engine/gdl_DefaultAssignments.h"
#include "kiv/FourCC.h"
#include "kivPlugin/InstanceAssignments.h"
#include "kivPlugin/InterfaceIds.h"
#include "kivPlugin/kzStreamInfo.h"

#include <array>
#include <string>

namespace {

// The rows hold pointers into names, so the strings must stay unmodified and the object must not
// be copied or moved; table() keeps one for the life of the process.
struct Table {
    std::array<std::string, StandInRootDsp::kParameterCount> names;
    std::array<kzParameterDescriptor, StandInRootDsp::kParameterCount> rows;

    Table()
    {
        for (int i = 0; i < StandInRootDsp::kParameterCount; ++i) {
            names[i] = "Parameter " + std::to_string(i);
            const std::int32_t flags = StandInRootDsp::isAutomatableRow(i) ? 0 : kzParameterDescriptor::kNotAutomatable;
            rows[i] = {i, nullptr, -1, 0.0f, names[i].c_str(), nullptr, nullptr, flags, nullptr};
        }
    }
};

const Table& table()
{
    static const Table t;
    return t;
}

} // namespace

bool StandInRootDsp::isAutomatableRow(int index)
{
    // Rows 114-117, 124-127, 134-137 and 144-147: four per part.
    return !(index >= 114 && index < 148 && (index - 114) % 10 < 4);
}

StandInRootDsp::StandInRootDsp(kivPlugin::IDSPParentInterface* parent, kivPlugin::IStreamInfoInterface* streamInfo)
    : kzDSP(dynamic_cast<kzDSP_Parent*>(parent), dynamic_cast<kzStreamInfo*>(streamInfo))
    , m_content(std::make_unique<KZStrataContent>())
{
    kiv::CInterfaceComponent::setId(kivPlugin::kDspInterfaceId);
    setParameterTable(table().rows.data(), kHostParameterCount, kParameterCount);
}

// Defined here because the unique_ptr member needs the complete KZStrataContent type, which the
// header only forward-declares.
StandInRootDsp::~StandInRootDsp() = default;

void StandInRootDsp::reportParameter(int index, float value)
{
    kzDSP_Parent* const parent = getParentDsp();
    // An unchanged value skips the parent and is set directly.
    if (parent && value != getParameter(index))
        parent->parameterChanged(this, index, value);
    else
        setParameter(index, value);
}

bool StandInRootDsp::setData(std::uint32_t id, const void* data, int size)
{
    if (id != kiv::fourCC("chnk") && id != kiv::fourCC("chna"))
        return false;
    const char* const bytes = static_cast<const char*>(data);
    if (bytes && size > 0)
        m_chunk.assign(bytes, bytes + size);
    else
        m_chunk.clear();
    return true;
}

const void* StandInRootDsp::getData(std::uint32_t id, int* size)
{
    // A block that came in as 'chna' is also answered here, since both ids share m_chunk. The
    // pointer lasts until the next setData.
    const bool answer = id == kiv::fourCC("chnk") && !m_chunk.empty();
    if (size)
        *size = answer ? static_cast<int>(m_chunk.size()) : 0;
    return answer ? m_chunk.data() : nullptr;
}

bool StandInRootDsp::applyAssignment(int, CSolvaneAssignment*, float)
{
    return true;
}

void StandInRootDsp::addDefaultAssignments(InstanceAssignments* table)
{
    if (!table)
        return;
    for (const gdl_DefaultAssignment& pair : gdl_defaultAssignments)
        table->addAssignment(this, pair.controller, pair.row);
}
