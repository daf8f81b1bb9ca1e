/*
 * Times the conversion between a parameter's 0 to 1 value and its display text, in both
 * directions, for a decibel range, a note name and a list of words. The captures share constant
 * type objects, passed to the two benchmark functions as base class pointers.
 */
#include "parameters/kzParameterType.h"

#include <benchmark/benchmark.h>

namespace {

const kzParameterTypedB levelDb("%+.1f", "dB", -100.0f, 6.0f);
const kzParameterTypeNote note("%s%d", nullptr, 0, 127, 10);
const kzParameterTypeString waves("Const|Sine|Sine Sync|Tri|Tri Sync|Saw|Saw Sync|Square|Sqr Sync|S&H|S&H Sync|Random");

void valueToText(benchmark::State& state, const kzParameterType* type)
{
    char text[64];
    float v = 0.0f;
    for (auto _ : state) {
        type->valueToTextWithUnit(text, sizeof text, v);
        benchmark::DoNotOptimize(text);
        // Steps through the range in about a thousand values and starts again at 0, so the time
        // averages over many different texts.
        v = v >= 1.0f ? 0.0f : v + 0.001f;
    }
}

void textToValue(benchmark::State& state, const kzParameterType* type, const char* text)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(type->textToValue(text, 0.5f));
}

BENCHMARK_CAPTURE(valueToText, dB, &levelDb);
BENCHMARK_CAPTURE(valueToText, note, &note);
BENCHMARK_CAPTURE(valueToText, stringList, &waves);
BENCHMARK_CAPTURE(textToValue, dB, &levelDb, "-12.5");
BENCHMARK_CAPTURE(textToValue, note, &note, "A#4");
BENCHMARK_CAPTURE(textToValue, stringList, &waves, "sqr s");

} // namespace
