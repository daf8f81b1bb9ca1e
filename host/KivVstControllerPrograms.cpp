// The edit controller's program list and the program calls of the VST2
// adapter. The instance's programs are its presets (interfaces 5 and 6);
// their names are UTF-8.
#include "host/KivVstController.h"

#include "host/HostParameters.h"
#include "host/KivVstInterfaces.h"
#include "kivPlugin/CPlugin.h"
#include "kivPlugin/contracts/InterfaceIds.h"
#include "platform/vst3/Strings.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

using namespace vst3;

namespace {

// Both sizes are in bytes and include the terminator: a short name has room for 23 bytes of text.
constexpr uint32 kShortProgramName = 24;
constexpr uint32 kLongProgramName = 2056;
constexpr char16 kDefaultProgramName[] = u"default";

kivPlugin::IProgramListInterface* programListOf(kivPlugin::CPlugin* instance)
{
    return kiv::queryInterfaceAs<kivPlugin::IProgramListInterface>(instance, kivPlugin::kProgramListId);
}

// Terminates text within capacity bytes and drops a character that a cut
// left incomplete at its end, so that hosts never see half of one.
void keepWholeCharacters(char* text, std::size_t capacity)
{
    // Capacity must be at least 1, or this writes in front of the buffer.
    text[capacity - 1] = 0;
    const std::size_t length = std::strlen(text);
    std::size_t lead = length;
    // Steps back over at most three continuation bytes (10xxxxxx), as many as a UTF-8 character
    // can have after its lead byte.
    while (lead > 0 && length - lead < 3 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0)
        return;
    const auto first = static_cast<unsigned char>(text[lead - 1]);
    // The lead byte tells how long its character should be. For E2 82, the start of a three-byte
    // character, needed is 3 but only 2 bytes are there, so the text ends before E2. A complete E2
    // 82 AC stays.
    const std::size_t needed = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    if (length - (lead - 1) < needed)
        text[lead - 1] = 0;
}

std::u16string programTitle(const char* name)
{
    String128 wide = {};
    copyUtf8ToUtf16(wide, 128, name);
    return wide;
}

} // namespace

bool KivVstController::hostWantsProgramLists()
{
    return kivvst::isProgramListHost(getHostContext());
}

void KivVstController::rebuildProgramList()
{
    // Three outcomes: a host that wants lists gets the presets, refilled in place when the list
    // exists; otherwise a missing list is made with the one default program, and an existing one
    // stays as it is.
    const bool wanted = hostWantsProgramLists();
    kivPlugin::IProgramListInterface* const programs = programListOf(instance());
    ProgramList* list = getProgramList(kivvst::kProgramListId);
    if (programs && wanted) {
        // Owns a new list until it is added; list only points to it.
        std::unique_ptr<ProgramList> made;
        if (!list) {
            made = std::make_unique<ProgramList>(kDefaultProgramName, kivvst::kProgramListId, kRootUnitId);
            list = made.get();
        }
        list->clearPrograms();
        // Only host types 0 and 4 reach this point, so type 4 is the one that gets the short
        // names.
        const uint32 bufferSize =
            kivvst::hostTypeOf(getHostContext()) == kivvst::kQelHostType ? kLongProgramName : kShortProgramName;
        std::array<char, kLongProgramName> buffer;
        // A negative count is taken as 0 and leaves the list empty.
        const int count = std::max(programs->getProgramCount(), 0);
        for (int i = 0; i < count; ++i) {
            buffer.fill(0);
            // Set again for each program, since the call gets a pointer to it and may change it.
            unsigned int size = bufferSize;
            // A program whose name cannot be read keeps its place, unnamed:
            // the host's program numbers are the instance's.
            if (!programs->getProgramName(static_cast<unsigned int>(i), buffer.data(), &size))
                buffer[0] = 0;
            keepWholeCharacters(buffer.data(), bufferSize);
            list->addProgram(programTitle(buffer.data()));
        }
        // A new list is added only after it is filled; one that was found is already in place.
        if (made)
            addProgramList(std::move(made));
    } else if (!list) {
        auto made = std::make_unique<KivVstProgramList>(kDefaultProgramName, kivvst::kProgramListId, kRootUnitId);
        made->addProgram(kDefaultProgramName);
        addProgramList(std::move(made));
    }
    if (wanted)
        notifyProgramListChange(kivvst::kProgramListId, kAllProgramInvalid);
}

void KivVstController::setCurrentProgramName(const char* name)
{
    ProgramList* const list = getProgramList(kivvst::kProgramListId);
    if (list && name)
        list->setProgramName(0, programTitle(name));
}

bool KivVstController::setProgram(int32 program)
{
    // False leaves the change to the caller. A negative number must stop here, because the cast
    // below would turn it into a very large one.
    if (!hostWantsProgramLists() || program < 0)
        return false;
    auto* const programs =
        kiv::queryInterfaceAs<kivPlugin::IProgramChangeInterface>(instance(), kivPlugin::kProgramChangeId);
    if (!programs)
        return false;
    programs->setProgram(static_cast<unsigned int>(program));
    return true;
}

void KivVstController::getProgramName(int32 program, char* name, uint32* size, bool large, bool fullName)
{
    // Without room for the terminator nothing is written: the instance's copy
    // would cut at size - 1 bytes.
    if (!name || !size || *size == 0)
        return;
    kivPlugin::CPlugin* const plugin = instance();
    kivPlugin::IProgramListInterface* const programs = programListOf(plugin);
    if (!programs)
        return;
    // -1 asks for the current program.
    if (program < 0) {
        auto* const current =
            kiv::queryInterfaceAs<kivPlugin::IProgramChangeInterface>(plugin, kivPlugin::kProgramChangeId);
        // Without a current program the name is empty, and no negative number reaches the unsigned
        // index.
        program = current ? current->getProgram() : -1;
        if (program < 0) {
            name[0] = 0;
            return;
        }
    }
    const auto index = static_cast<unsigned int>(program);
    // A full name may use the whole buffer; the others are capped as well. With *size 1024, a
    // short name gets 24 bytes and a large one min(2056, 1024) = 1024. The result is at least 1,
    // as keepWholeCharacters requires.
    const uint32 capacity = fullName ? *size : std::min(large ? kLongProgramName : kShortProgramName, *size);
    // The instance gets a copy, so that whatever it writes there changes neither capacity nor the
    // caller's *size.
    unsigned int limit = capacity;
    const bool named =
        fullName ? programs->getProgramFullName(index, name, &limit) : programs->getProgramName(index, name, &limit);
    // Cleared on failure, so the caller does not read leftovers of the buffer as a name.
    if (!named)
        name[0] = 0;
    keepWholeCharacters(name, capacity);
}
