#pragma once

#include <array>

// The root DSP's default MIDI controller assignments: controller number and
// row of the master parameter table, in the order the root DSP adds them to
// the instance's assignment table. The setup record's default controller
// slots and the embedded default assignment file hold the same pairs.
struct gdl_DefaultAssignment {
    int controller;
    int row;
};

constexpr std::array<gdl_DefaultAssignment, 61> gdl_defaultAssignments = {{
    {10, 14},
    {12, 39},
    {13, 64},
    {14, 89},
    {16, 7},
    {17, 8},
    {18, 9},
    {19, 10},
    {20, 13},
    {21, 38},
    {22, 63},
    {23, 88},
    {24, 15},
    {25, 40},
    {26, 32},
    {27, 33},
    {28, 34},
    {29, 35},
    {30, 36},
    {31, 37},
    {32, 57},
    {33, 58},
    {34, 59},
    {35, 60},
    {36, 61},
    {37, 62},
    {38, 82},
    {39, 83},
    {40, 84},
    {41, 85},
    {42, 86},
    {43, 87},
    {44, 28},
    {45, 53},
    {46, 78},
    {47, 103},
    {72, 2},
    {73, 0},
    {74, 3},
    {75, 1},
    {79, 4},
    {80, 11},
    {81, 12},
    {85, 41},
    {86, 42},
    {87, 66},
    {88, 67},
    {89, 91},
    {90, 92},
    {91, 16},
    {93, 17},
    {94, 31},
    {95, 56},
    {96, 81},
    {97, 106},
    {82, 5},
    {102, 108},
    {103, 109},
    {104, 111},
    {105, 112},
    {106, 113},
}};
