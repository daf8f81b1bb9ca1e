/*
 * Checks logger ids that pack a name into 64 bits, the registry that hands out one stream cell per
 * id, and the text written by the console stream and debugPrintf. Constructing a registry makes it
 * current and deletes the one before, while the cells pass on to the new one. Registries are
 * therefore made with new, and a replaced one must not be deleted again.
 */
#include "kiv/Logger.h"

#include "support/CommaLocale.h"
#include "support/DebugCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LoggerId, NameIsTheBytesUpToTheFirstZero)
{
    // The first character sits in the lowest byte: 'm' is 0x6D, and the final 'i', 0x69, ends up
    // on top.
    EXPECT_EQ(kiv::makeLoggerId("midi"), 0x6964696DULL);
    EXPECT_EQ(kiv::loggerIdToName(kiv::makeLoggerId("midi")), "midi");
    EXPECT_EQ(kiv::loggerIdToName(kiv::makeLoggerId("engineIO")), "engineIO");
    EXPECT_EQ(kiv::loggerIdToName(kiv::makeLoggerId("longer than eight")), "longer t");
    // From the lowest byte up this reads 41 42 00, so the name ends there and the 41 further up is
    // ignored.
    EXPECT_EQ(kiv::loggerIdToName(0x0000410000004241ULL), "AB");
    EXPECT_EQ(kiv::loggerIdToName(0), "");
}

// Reports its destruction through an outside counter, which must outlive the stream.
class CountedStream : public kiv::IDebugStream {
public:
    explicit CountedStream(int* deleted)
        : m_deleted(deleted)
    { }
    ~CountedStream() override { ++*m_deleted; }
    void write(std::string) override { }

private:
    int* m_deleted;
};

TEST(LoggerRegistry, StreamsArePrefixedWithTheLoggerName)
{
    auto* registry = new kiv::LoggerRegistry();
    ASSERT_EQ(kiv::LoggerRegistry::current(), registry);
    for (const char* name : {"midi", "engineIO"}) {
        kiv::IDebugStream* stream = registry->createStream(kiv::makeLoggerId(name));
        auto* console = dynamic_cast<kiv::ConsoleOutputStream*>(stream);
        ASSERT_NE(console, nullptr);
        EXPECT_EQ(console->prefix(), "[" + std::string(name) + "] ");
        // A stream from createStream is not put in a cell, so the caller has to delete it.
        delete stream;
    }
}

TEST(LoggerRegistry, CellsAreMadeOnceAndSurviveAReplacement)
{
    auto* first = new kiv::LoggerRegistry();
    kiv::LoggerRegistry::Cell* cell = first->getStream(kiv::makeLoggerId("gui"));
    ASSERT_NE(cell, nullptr);
    // A cell holds a stream pointer that starts out null and is filled by the caller.
    EXPECT_EQ(*cell, nullptr);
    EXPECT_EQ(first->getStream(kiv::makeLoggerId("gui")), cell);
    EXPECT_NE(first->getStream(kiv::makeLoggerId("dsp")), cell);
    int deleted = 0;
    *cell = new CountedStream(&deleted);

    auto* second = new kiv::LoggerRegistry(); // deletes first
    EXPECT_EQ(kiv::LoggerRegistry::current(), second);
    EXPECT_EQ(second->getStream(kiv::makeLoggerId("gui")), cell);
    EXPECT_EQ(deleted, 0);

    delete second;
    EXPECT_EQ(kiv::LoggerRegistry::current(), nullptr);
    // With no successor to take the cells over, deleting the registry deletes the stream too.
    EXPECT_EQ(deleted, 1);
    new kiv::LoggerRegistry(); // the process keeps a current registry
}

TEST(ConsoleOutputStream, WritesALineToStandardErrorAndTheDebuggerOutput)
{
    ormel2test::DebugCapture capture;
    kiv::ConsoleOutputStream stream("[midi] ");
    testing::internal::CaptureStderr();
    stream.write("learned CC 7");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[midi] learned CC 7\n");
    EXPECT_EQ(capture.all(), "[midi] learned CC 7\n");

    capture.clear();
    // Quiet silences standard error only; the debugger output still gets the line.
    stream.setQuiet(true);
    testing::internal::CaptureStderr();
    stream.write("quiet");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(capture.all(), "[midi] quiet\n");
}

TEST(DebugPrintf, WritesTheFormattedTextAsItStands)
{
    // Must stay alive during the prints: under a decimal comma plain printf would give "0,5",
    // while "0.5" is expected.
    const ormel2test::CommaDecimalLocale commaLocale;
    ASSERT_TRUE(commaLocale.active());
    const std::string longText(700, 'x');
    testing::internal::CaptureStdout();
    debugPrintf("numIns %d %d \n", 2, 0);
    debugPrintf("%.1f|", 0.5);
    debugPrintf("%s", longText.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "numIns 2 0 \n0.5|" + longText);
}

} // namespace
