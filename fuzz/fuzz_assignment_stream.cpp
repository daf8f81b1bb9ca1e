// Feeds arbitrary bytes to the MIDI assignment table as an assignment file,
// then moves every controller: whatever is read must write back and read
// again to the same bytes, and controllers must keep values in 0..1.
#include "common/FuzzTarget.h"

#include "kivPlugin/InstanceAssignments.h"
#include "kivPlugin/RootDsp.h"
#include "kivPlugin/Router.h"
#include "parameters/kzDSP.h"

#include "tools/common/DefaultAssignmentFile.h"

namespace {

// A root DSP with a child DSP "Strip", behind a Router.
struct Tree {
    Tree()
        : root(kivPlugin::createRootDsp(nullptr, nullptr, nullptr))
        , strip(kivPlugin::createRootDsp(nullptr, nullptr, nullptr))
        , rootNode(root)
    {
        strip->setName("Strip");
        strip->setParent(root);
        root->addChild(strip);
        router.setRootDsp(root);
    }
    ~Tree() { strip->release(); }

    kzDSP* root;
    kzDSP* strip;
    // Tables take the address of this pointer, not the node itself, so the cell has to outlive
    // every table built on the tree.
    kiv::INode* rootNode;
    Router router;
};

// Built on the first call and shared by all inputs and the seed writer. Parameter values moved by
// one input therefore carry over to the next, while each input gets its own assignment table.
Tree& tree()
{
    static Tree t;
    return t;
}

QByteArray bytesOf(InstanceAssignments& table)
{
    return table.toByteArray(&tree().rootNode);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Tree& t = tree();
    InstanceAssignments table(nullptr, &t.router, t.root, &t.rootNode);
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<int>(size));
    // A refused input skips only the round trip; the controller sweep below still runs on whatever
    // the table then holds.
    if (table.fromByteArray(input)) {
        const QByteArray written = bytesOf(table);
        InstanceAssignments again(nullptr, &t.router, t.root, &t.rootNode);
        // The two written forms are compared with each other, not with the input. A second read
        // that is refused traps just as differing bytes do.
        if (!again.fromByteArray(written) || bytesOf(again) != written)
            __builtin_trap();
    }
    for (int c = 0; c < InstanceAssignments::kControllerCount; ++c) {
        // Odd controllers go to 127 and even ones to 0, so controller 5 gets the top value and
        // controller 4 the bottom one.
        const MidiMessage message{0xB0, static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c % 2 ? 127 : 0), 0};
        table.receiveMidi(&message, 0, true);
    }
    for (kzDSP* dsp : {t.root, t.strip}) {
        for (int i = 0; i < dsp->getParameterCount(true); ++i) {
            const float v = dsp->getParameter(i);
            // Written as a negated range test so that NaN, which fails both comparisons, traps
            // too. The slack above 1 leaves room for float rounding.
            if (!(v >= 0.0f && v <= 1.000001f))
                __builtin_trap();
        }
    }
    return 0;
}

void ormel2WriteSeeds(const std::string& dir)
{
    const auto save = [&dir](const std::string& name, const QByteArray& bytes) {
        ormel2WriteSeed(dir, name, std::vector<char>(bytes.begin(), bytes.end()));
    };
    save("default.kivMIDI", ormel2test::writeDefaultAssignments());

    Tree& t = tree();
    InstanceAssignments table(nullptr, &t.router, t.root, &t.rootNode);
    save("empty.kivMIDI", bytesOf(table));
    // The range runs downwards, from 0.75 to 0.25, so the seed holds an inverted assignment.
    table.addAssignment(t.strip, 5, 3)->setRange(0.75f, 0.25f);
    table.addAssignment(t.root, 5, 150);
    table.addAssignment(t.root, 131, 9)->flags = 3;
    table.addAssignment(t.root, 0, 0);
    save("child-and-hidden.kivMIDI", bytesOf(table));
}
