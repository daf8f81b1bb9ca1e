// ormel2-assignmentgen FILE: writes the assignments that a new instance's root
// DSP gives its assignment table, as a .kivMIDI file. Its output is the
// embedded default, resources/MIDIAssignments/Default.kivMIDI.
#include "tools/common/DefaultAssignmentFile.h"

#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: ormel2-assignmentgen FILE\n");
        return 2;
    }
    const QByteArray bytes = ormel2test::writeDefaultAssignments();
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "ormel2-assignmentgen: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %d bytes\n", argv[1], static_cast<int>(bytes.size()));
    return 0;
}
