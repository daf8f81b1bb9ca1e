// Feeds arbitrary bytes to the settings-file reader as a file.
#include "common/FuzzTarget.h"

#include "kiv/kivTfx.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Built once per process and reused by each run. The process id in the name keeps fuzz processes
// running side by side from overwriting each other's file.
const std::string& scratchPath()
{
    static const std::string path = "/tmp/ormel2-fuzz-tfx-" + std::to_string(getpid()) + ".tfx";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = scratchPath();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        // With no input the file is still created, but empty, so the reader meets that case too.
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    kivTfxReader reader(kiv::fourCC("GDL1"));
    kiv::ref_ptr<kivTfxData> contents(reader.read(path.c_str()));
    // A null result ends the check. Otherwise the contents go through the writer and the reader
    // again, over the same path.
    if (contents) {
        // Writing back what was read must work and read again.
        kivTfxWriter writer(kiv::fourCC("GDL1"));
        writer.write(contents.get(), path.c_str());
        kiv::ref_ptr<kivTfxData> again(reader.read(path.c_str()));
        // The values are compared as bytes, so a NaN that survives unchanged counts as equal,
        // which a float comparison would deny.
        const auto& a = contents->values();
        if (!again || again->values().size() != a.size() ||
            (!a.empty() && std::memcmp(again->values().data(), a.data(), a.size() * sizeof(float)) != 0))
            __builtin_trap();
    }
    std::remove(path.c_str());
    return 0;
}

void ormel2WriteSeeds(const std::string& dir)
{
    kivTfxWriter writer(kiv::fourCC("GDL1"));
    kiv::ref_ptr<kivTfxData> data(new kivTfxData);
    data->values() = {0.0f, 0.5f, 1.0f};
    data->chunk(static_cast<int>(kiv::fourCC("Kzmo"))) = std::vector<char>(64, 'k');
    writer.write(data.get(), (dir + "/values-and-chunk.tfx").c_str());

    kiv::ref_ptr<kivTfxData> onlyValues(new kivTfxData);
    onlyValues->values().assign(148, 0.25f);
    writer.write(onlyValues.get(), (dir + "/host-values.tfx").c_str());

    // The same contents under another tag than the reader above is given.
    kivTfxWriter foreign(kiv::fourCC("XXXX"));
    foreign.write(data.get(), (dir + "/foreign-product.tfx").c_str());
}
