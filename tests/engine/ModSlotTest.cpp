/*
 * Checks the modulation slots, which combine two sources, a parameter, a depth and some stored
 * state into an output and add it to a destination. A table gives inputs and expected results for
 * one evaluation per row; SlotCells builds a slot from a row and owns the floats its pointers
 * refer to. Each row runs through both runModSlot and evalModSlot, which must agree. Further tests
 * cover what a single evaluation cannot show: random drift, envelopes that end, and slots that
 * read each other's output within and between ticks.
 */
#include "engine/voice/KZStrataModSlot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One evaluation of one slot: source A = a, source B = b, P, D, the state and
// output before, and the destination before; then the output, state and
// destination after.
struct Row {
    // The operator number. In the table, numbers from 100 up partly mirror those 100 lower: 19
    // scales a by the state, 0.6 * 0.25 = 0.15, while 119 scales it by the rest, 0.6 * 0.75 =
    // 0.45.
    int op;
    // The inputs. s0 and y0 matter to operators with a memory: operator 15 returns y0 while it
    // holds, and the unknown operator 57 returns it too. p is raised where the default would not
    // reach a limit: operator 3 with p = 3 turns 0.6 into 1.8, which is cut to 1.
    float a, p, d, b, s0, y0, dest0;
    // Expected results. The destination is dest0 + d * y, except for operator 0, whose y is a * (p
    // + d * b) and is added whole, and for 99 and 100, which scale the destination by 1 + y. So
    // operator 19 adds 0.5 * 0.15 and ends at 1.075, while operator 99 turns 2 into 2 * 1.3 = 2.6.
    float y, s, dest;
};

// Needed for the operator 17 row whose state is an angle that wraps: 6.2 + 0.3 = 6.5 passes a full
// turn, so 2 * kPi is taken off. Its output is 0.6 * sin(6.2), from the angle before the step.
constexpr float kPi = 3.14159265358979f;

// Defaults of most rows: a 0.6, P 0.3, D 0.5, B 0.4, S 0.25, Y 0.2, destination 1.
const Row kRows[] = {
    // op       a      P       D     B     S0     Y0    dest0   Y          S         dest
    {0, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.3f, 0.25f, 1.3f},
    {0, 0.8f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f}, // source B at 0: no effect
    {0, 0.8f, 0.0f, 0.5f, 1.0f, 0.0f, 0.0f, 1.0f, 0.4f, 0.0f, 1.4f}, // source B at 1: full depth
    {1, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.9f, 0.25f, 1.45f},
    {2, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.18f, 0.25f, 1.09f},
    {3, 0.6f, 3.0f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 1.0f, 0.25f, 1.5f},
    {3, -0.6f, 3.0f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, -1.0f, 0.25f, 0.5f},
    {3, 0.1f, 3.0f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.3f, 0.25f, 1.15f},
    {4, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.3f, 0.25f, 1.15f},
    {5, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.6f, 0.25f, 1.3f},
    {6, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.0f, 0.25f, 1.0f},
    {6, 0.2f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.2f, 0.25f, 1.1f},
    {7, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.6f, 0.25f, 1.3f},
    {7, 0.2f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.4f, 0.25f, 1.2f},
    {8, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.4848f, 0.25f, 1.2424f},
    {9, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.1790296f, 0.25f, 1.0895148f},
    {10, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 1.1972174f, 0.25f, 1.5986087f},
    {11, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, -0.1053605f, 0.25f, 0.9473197f},
    {11, -0.3f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, -10.0f, 0.25f, -4.0f}, // at or below 0.0000454
    {12, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 1.0f, 0.25f, 1.5f},
    {12, 0.2f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.0f, 0.25f, 1.0f},
    {13, 0.6f, 4.499f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.75f, 0.25f, 1.375f},
    {14, 0.6f, 3.999f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.625f, 0.25f, 1.3125f},
    {15, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.6f, 0.95f, 1.3f}, // S falls below 0: sample
    {15, 0.6f, 0.3f, 0.5f, 0.4f, 0.5f, 0.2f, 1.0f, 0.2f, 0.2f, 1.1f}, // hold
    {17, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.1484442f, 0.55f, 1.0742221f},
    {17, 0.6f, 0.3f, 0.5f, 0.4f, 6.2f, 0.2f, 1.0f, -0.0498536f, 6.5f - 2.0f * kPi, 0.9750732f},
    {18, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.2474040f, 1.4443215f, 1.1237020f},
    {19, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.15f, 0.55f, 1.075f},
    {19, 0.6f, 0.3f, 0.5f, 0.4f, 1.0f, 0.2f, 1.0f, 0.6f, 1.0f, 1.3f},
    {20, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.2f, 0.55f, 1.1f},
    {20, 0.6f, 0.3f, 0.5f, 0.4f, 0.75f, 0.2f, 1.0f, 0.3f, 1.05f, 1.15f},
    {20, 0.6f, 0.3f, 0.5f, 0.4f, 1.0f, 0.2f, 1.0f, 0.6f, 1.0f, 1.3f},
    {21, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.285f, 0.475f, 1.1425f},
    {22, 0.6f, 2.0f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.15f, 0.5f, 1.075f},
    {22, 0.6f, 2.0f, 0.5f, 0.4f, 1.0f, 0.2f, 1.0f, 0.6f, 1.0f, 1.3f},
    {23, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.3f, 0.55f, 1.15f},
    {23, 0.6f, 0.3f, 0.5f, 0.4f, 0.75f, 0.2f, 1.0f, 0.3f, 1.05f, 1.15f},
    {23, 0.6f, 0.3f, 0.5f, 0.4f, 1.0f, 0.2f, 1.0f, 0.2f, 1.0f, 1.1f},
    {24, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.6f, 0.55f, 1.3f},
    {24, 0.6f, 0.3f, 0.5f, 0.4f, 1.0f, 0.2f, 1.0f, 0.0f, 1.0f, 1.0f},
    {25, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.32f, 0.25f, 1.16f},
    {26, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.5f, 0.25f, 1.25f},
    {26, 0.6f, 0.5f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.6f, 0.25f, 1.3f}, // stops at a
    {26, -0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, -0.1f, 0.25f, 0.95f},
    {27, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.6f, 0.25f, 1.3f},
    {27, 0.1f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.14f, 0.25f, 1.07f},
    {28, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.49f, 0.6f, 1.245f},
    {29, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, -0.72f, 0.25f, 0.64f},
    {97, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.0f, 0.25f, 1.0f},
    {97, 0.1f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, -0.2f, 0.25f, 0.9f},
    {98, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.3f, 0.25f, 1.15f},
    {98, 0.1f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.0f, 0.25f, 1.0f},
    {99, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 2.0f, 0.3f, 0.25f, 2.6f},
    {100, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 2.0f, 0.06f, 0.25f, 2.12f},
    {100, 0.5f, 0.8f, 0.5f, 0.4f, 0.25f, 0.2f, 2.0f, 0.0f, 0.25f, 2.0f}, // knob at 0.5: unchanged
    {119, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.45f, 0.55f, 1.225f},
    {119, 0.6f, 0.3f, 0.5f, 0.4f, 1.0f, 0.2f, 1.0f, 0.0f, 1.0f, 1.0f},
    {120, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.6f, 0.55f, 1.3f},
    {120, 0.6f, 0.3f, 0.5f, 0.4f, 0.75f, 0.2f, 1.0f, 0.3f, 1.05f, 1.15f},
    {120, 0.6f, 0.3f, 0.5f, 0.4f, 1.0f, 0.2f, 1.0f, 0.0f, 1.0f, 1.0f},
    {121, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.315f, 0.475f, 1.1575f},
    {122, 0.6f, 2.0f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.45f, 0.5f, 1.225f},
    {122, 0.6f, 2.0f, 0.5f, 0.4f, 1.0f, 0.2f, 1.0f, 0.2f, 1.0f, 1.1f},
    {123, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.3f, 0.55f, 1.15f},
    {123, 0.6f, 0.3f, 0.5f, 0.4f, 1.0f, 0.2f, 1.0f, 0.6f, 1.0f, 1.3f},
    {124, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.0f, 0.55f, 1.0f},
    {124, 0.6f, 0.3f, 0.5f, 0.4f, 1.0f, 0.2f, 1.0f, 0.6f, 1.0f, 1.3f},
    {57, 0.6f, 0.3f, 0.5f, 0.4f, 0.25f, 0.2f, 1.0f, 0.2f, 0.25f, 1.1f}, // unknown: Y holds, still added
};

// A slot holds only pointers to its sources and destination, so the floats live beside it in the
// same object. A copy would still point into the object it was copied from; build each one in
// place and do not return or store copies.
struct SlotCells {
    float a = 0.0f;
    float b = 0.0f;
    float destination = 0.0f;
    KZStrataModSlot slot;

    explicit SlotCells(const Row& row)
        : a(row.a)
        , b(row.b)
        , destination(row.dest0)
    {
        // The members have their row values by now, and the row itself is not kept, so a temporary
        // Row is fine as the argument.
        slot.sourceA = &a;
        slot.sourceB = &b;
        slot.destination = &destination;
        slot.parameter = row.p;
        slot.depth = row.d;
        slot.state = row.s0;
        slot.output = row.y0;
        slot.op = row.op;
    }
};

TEST(ModSlot, EveryOperatorHasItsLaw)
{
    dsp::Random15 random;
    for (const Row& row : kRows) {
        // The control update's path (operator 0 inline) and evalModSlot agree.
        for (const bool inlinePath : {true, false}) {
            // Built anew for each path, because an evaluation changes state, output and
            // destination, and the second path must start from the same row.
            SlotCells cells(row);
            if (inlinePath)
                runModSlot(cells.slot, random);
            else
                evalModSlot(cells.slot, random);
            // Operator, a and S0 together are enough to find the failing row, since an operator
            // may have several.
            const auto where = ::testing::Message() << "operator " << row.op << " a " << row.a << " S0 " << row.s0;
            EXPECT_NEAR(cells.slot.output, row.y, 1e-5f) << where;
            EXPECT_NEAR(cells.slot.state, row.s, 1e-5f) << where;
            EXPECT_NEAR(cells.destination, row.dest, 1e-5f) << where;
        }
    }
}

TEST(ModSlot, DriftWalksTowardRandomTargets)
{
    dsp::Random15 random(99);
    // Operator 16 with a = 0.8, P = 0.1 and D = 0.5, starting from target, output and source B at
    // 0. The last three fields are expected results, which SlotCells does not read.
    SlotCells cells(Row{16, 0.8f, 0.1f, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 0, 0, 0});
    // Y starts at the target 0, so it steps down by P and draws a new target.
    dsp::Random15 expected = random;
    evalModSlot(cells.slot, random);
    EXPECT_FLOAT_EQ(cells.slot.output, -0.1f);
    // The copied generator repeats the draw made inside the call. unit() is mapped from 0..1 to
    // -1..1, and the state holds the new target.
    EXPECT_FLOAT_EQ(cells.slot.state, 2.0f * expected.unit() - 1.0f);
    // Here the source scales the depth: 0.8 * 0.5 * -0.1 takes the destination from 1 to 0.96.
    EXPECT_FLOAT_EQ(cells.destination, 1.0f + 0.8f * 0.5f * -0.1f);

    for (int t = 0; t < 100000; ++t) {
        // Cleared on each round, as the slot adds to the destination and the sum would otherwise
        // grow through the run.
        cells.destination = 0.0f;
        evalModSlot(cells.slot, random);
        ASSERT_TRUE(cells.slot.state >= -1.0f && cells.slot.state < 1.0f);
        // Targets stay within -1..1 and the step is 0.1, so 1.5 leaves room for overshoot but
        // still catches an output that runs away.
        ASSERT_TRUE(std::fabs(cells.slot.output) < 1.5f) << cells.slot.output;
    }
}

// The time-based operators run once from note start and then stay.
TEST(ModSlot, GateEnvelopePassesThenCloses)
{
    for (const int op : {kModOpGateEnv, kModOpGateEnvReversed}) {
        dsp::Random15 random;
        // P is the advance per tick. From state 0, ticks 0 to 3 see 0, 0.25, 0.5 and 0.75, and
        // tick 4 sees exactly 1, since 0.25 has no rounding error.
        SlotCells cells(Row{op, 0.7f, 0.25f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0});
        for (int t = 0; t < 20; ++t) {
            cells.destination = 0.0f;
            evalModSlot(cells.slot, random);
            // Comparing the two conditions flips the result for the reversed operator, which is
            // shut for the first four ticks and open from then on.
            const bool open = (t < 4) == (op == kModOpGateEnv);
            EXPECT_FLOAT_EQ(cells.destination, open ? 0.7f : 0.0f) << "operator " << op << " tick " << t;
        }
    }
}

TEST(ModSlot, SlotsRunInOrderAndReadEarlierRows)
{
    // Both slots add to the same pitch and each takes the other's output as source A, so the
    // results depend on the order of evaluation. The constants are variables because slots take
    // pointers, and they must outlive the runs.
    dsp::Random15 random;
    const float one = 1.0f;
    const float zero = 0.0f;
    float pitch = 0.0f;
    KZStrataModSlot slots[2];
    // Slot 0 adds 0.5 * (output of slot 1); slot 1 adds 1 + output of slot 0.
    slots[0].sourceA = &slots[1].output;
    slots[0].sourceB = &zero;
    slots[0].parameter = 0.5f;
    slots[0].destination = &pitch;
    slots[1].sourceA = &slots[0].output;
    slots[1].op = kModOpAdd;
    slots[1].parameter = 1.0f;
    slots[1].depth = 1.0f;
    slots[1].sourceB = &one;
    slots[1].destination = &pitch;

    runModSlots(slots, 2, random);
    // Slot 0 saw slot 1's output of the tick before (0); slot 1 saw 0 + 1.
    EXPECT_FLOAT_EQ(slots[0].output, 0.0f);
    // Slot 1 comes later in the array, so it reads the output slot 0 made in this same run.
    EXPECT_FLOAT_EQ(slots[1].output, 1.0f);
    EXPECT_FLOAT_EQ(pitch, 1.0f);

    // The slots only add, so the destination has to be cleared before a run, or it would keep the
    // last total.
    pitch = 0.0f;
    runModSlots(slots, 2, random);
    // Now slot 0 sees the 1 from the run before and gives 0.5 * 1; slot 1 adds 1 to that, and the
    // pitch gets 0.5 + 1.5.
    EXPECT_FLOAT_EQ(slots[0].output, 0.5f);
    EXPECT_FLOAT_EQ(slots[1].output, 1.5f);
    EXPECT_FLOAT_EQ(pitch, 2.0f);

    // A count below the slots in existence leaves the rest alone.
    pitch = 0.0f;
    // With a count of 1 only slot 0 runs: it reads the 1.5 left by slot 1 and adds 0.5 * 1.5 =
    // 0.75.
    runModSlots(slots, 1, random);
    EXPECT_FLOAT_EQ(pitch, 0.75f);
    EXPECT_FLOAT_EQ(slots[1].output, 1.5f);
}

} // namespace
