/*
 * Converts normalised 0..1 parameter values to display text and back. The float family goes
 * through a plain value computed by the virtual normalisedToPlain, while the integer family, which
 * includes on/off, notes and string lists, goes through a step index. In most types, text that
 * can't be read falls back to the current value passed in. The conversions are const and write
 * into a buffer of the caller's with its size; list, live text and option flag are changed by
 * separate setters.
 */
#include "parameters/kzParameterType.h"

#include "kiv/Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

bool isNumeral1To9(char c)
{
    return c >= '1' && c <= '9';
}

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* skipBlanks(const char* text)
{
    while (*text == ' ')
        ++text;
    return text;
}

char toLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Truncates towards zero into [low, high]; NaN gives low. A float-to-int
// conversion outside the int range would be undefined.
int truncateClamped(double x, int low, int high)
{
    if (!(x >= low))
        return low;
    if (x >= high)
        return high;
    return static_cast<int>(x);
}

float clampUnit(float v)
{
    // The negated test also catches NaN, which fails every comparison, and turns it into 0.
    if (!(v >= 0.0f))
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

} // namespace

// Drops the sign of a number that is displayed as zero: "-0.0" becomes "0.0", while "-0.5" keeps
// its sign because of the 5 and "-10" because its first digit isn't 0.
void tidyZeroSign(char* text)
{
    if (!text || (text[0] != '+' && text[0] != '-') || text[1] != '0')
        return;
    for (const char* p = text + 2; *p; ++p) {
        if (isNumeral1To9(*p))
            return;
    }
    // Moving strlen(text) bytes from the second character on takes the terminator along.
    std::memmove(text, text + 1, std::strlen(text));
}

// ---- kzParameterType ----

kzParameterType::kzParameterType(
    const char* format, const char* unit, std::int32_t minimumIndex, std::int32_t stepCount, bool optionFlag)
    : m_format(format)
    , m_unit(unit)
    , m_minimumIndex(minimumIndex)
    , m_stepCount(stepCount)
    , m_optionFlag(optionFlag)
{ }

void kzParameterType::getUnit(char* text, std::size_t size, float) const
{
    kiv::copyText(text, size, m_unit ? m_unit : "");
}

void kzParameterType::valueToTextWithUnit(char* text, std::size_t size, float v) const
{
    if (!text || size == 0)
        return;
    valueToText(text, size, v);
    // The bound of size - 1 keeps at least one byte for getUnit. With size 8 and "-6.0", the blank
    // goes to position 4 and the unit gets the 3 bytes from position 5.
    std::size_t length = strnlen(text, size - 1);
    if (length + 1 < size) {
        text[length++] = ' ';
        text[length] = 0;
    }
    getUnit(text + length, size - length, v);
}

int kzParameterType::normalisedToIndex(float v) const
{
    const int steps = std::max(m_stepCount, 0);
    // Adding 0.5 before truncating rounds to the nearest step. With minimum index -12 and 24
    // steps, 0.3 gives 7.7, cut to 7, hence index -5. NaN gives the minimum index.
    return m_minimumIndex + truncateClamped(static_cast<double>(v) * steps + 0.5, 0, steps);
}

float kzParameterType::indexToNormalised(int index) const
{
    if (index <= m_minimumIndex)
        return 0.0f;
    // The sum is taken in 64 bits so that a large minimum plus steps can't overflow. Together the
    // two tests also keep a step count of 0 away from the division below. With minimum -12 and 24
    // steps, index -5 gives 7/24, about 0.29.
    if (index >= static_cast<std::int64_t>(m_minimumIndex) + m_stepCount)
        return 1.0f;
    return static_cast<float>(static_cast<double>(index - m_minimumIndex) / m_stepCount);
}

float kzParameterType::textToValue(const char*, float current) const
{
    return current;
}

float kzParameterType::normalisedToPlain(float v) const
{
    return static_cast<float>(normalisedToIndex(v));
}

float kzParameterType::stepValue(float v, int steps, int mode) const
{
    // Three coarse steps up from 0.5 give 0.65, three fine ones 0.515; the result stops at 0 and
    // 1.
    const float moved = v + static_cast<float>(steps) * (mode == kCoarseStep ? 0.05f : 0.005f);
    return clampUnit(moved);
}

int kzParameterType::getNumSteps() const
{
    return m_stepCount;
}

const char* const* kzParameterType::getStringList(int* count) const
{
    if (count)
        *count = 0;
    return nullptr;
}

bool kzParameterType::getOptionFlag() const
{
    return m_optionFlag;
}

void kzParameterType::setOptionFlag(bool flag)
{
    m_optionFlag = flag;
}

float kzParameterType::getMinimumNormalised() const
{
    return 0.0f;
}

float kzParameterType::getMaximumNormalised() const
{
    return 1.0f;
}

// ---- Float family ----

kzParameterTypeFloat::kzParameterTypeFloat(
    const char* format, const char* unit, float minimum, float maximum, bool optionFlag)
    : kzParameterType(format, unit, 0, 0, optionFlag)
    , m_minimum(minimum)
    , m_maximum(maximum)
{ }

float kzParameterTypeFloat::normalisedToPlain(float v) const
{
    // The minimum may exceed the maximum, which makes a falling range. From -12 to 12, 0.75 gives
    // 6.
    return m_minimum + (m_maximum - m_minimum) * v;
}

void kzParameterTypeFloat::valueToText(char* text, std::size_t size, float v) const
{
    kiv::formatText(text, size, m_format, static_cast<double>(normalisedToPlain(v)));
    if (m_minimum < 0.0f)
        tidyZeroSign(text);
}

double kzParameterTypeFloat::parsePlain(const char* text, float current) const
{
    // The virtual call uses the derived type's own curve, so unreadable text yields the plain
    // value that belongs to current.
    double x = normalisedToPlain(current);
    float read = 0.0f;
    if (text && kiv::scanText(text, "%f", &read) == 1)
        x = read;
    return x;
}

float kzParameterTypeFloat::textToValue(const char* text, float current) const
{
    double x = parsePlain(text, current);
    // std::clamp needs its bounds in order, which a falling range doesn't supply by itself.
    const double low = std::min(m_minimum, m_maximum);
    const double high = std::max(m_minimum, m_maximum);
    x = std::clamp(x, low, high);
    // Equal limits would divide by zero below.
    if (m_minimum == m_maximum)
        return 0.0f;
    return static_cast<float>((x - m_minimum) / (static_cast<double>(m_maximum) - m_minimum));
}

float kzParameterTypeBiSquared::normalisedToPlain(float v) const
{
    // Squares the distance from the centre and keeps its sign, which gives finer control near
    // zero. With maximum 100, 0.75 gives w = 0.5 and so 25, and 0.25 gives -25. The minimum takes
    // no part in the curve.
    const float w = 2.0f * v - 1.0f;
    return w >= 0.0f ? w * w * m_maximum : -w * w * m_maximum;
}

float kzParameterTypeBiSquared::textToValue(const char* text, float current) const
{
    const double x = parsePlain(text, current);
    if (m_maximum == 0.0f)
        return 0.5f;
    // Undoes the square: with maximum 100, -25 gives 0.25, the root 0.5, with its sign -0.5, and
    // finally 0.25. Magnitudes above the maximum are held at the end of the range.
    double r = std::min(std::fabs(x) / m_maximum, 1.0);
    r = std::sqrt(r);
    if (x < 0.0)
        r = -r;
    return static_cast<float>((r + 1.0) * 0.5);
}

// The format slot of the base carries the three side letters here, and the maximum carries the
// full width from left to right.
kzParameterTypePan::kzParameterTypePan(const char* letters, const char* unit, float width, bool optionFlag)
    : kzParameterTypeFloat(letters, unit, 0.0f, width, optionFlag)
{ }

void kzParameterTypePan::valueToText(char* text, std::size_t size, float v) const
{
    const char* letters = (m_format && std::strlen(m_format) >= 3) ? m_format : "LCR";
    const bool right = v > 0.5f;
    const float d = right ? v - 0.5f : 0.5f - v;
    // With width 200, 0.75 is 0.25 off centre and shows "R 50"; 0.25 shows "L 50". Distances that
    // round to 0 show the centre letter in angle brackets.
    const int p = truncateClamped(static_cast<double>(d) * m_maximum + 0.5, 0, 1 << 30);
    if (p == 0)
        kiv::formatText(text, size, "<%.1s>", letters + 1);
    else
        kiv::formatText(text, size, "%.1s %d", right ? letters + 2 : letters, p);
}

float kzParameterTypePan::textToValue(const char* text, float) const
{
    const char* letters = (m_format && std::strlen(m_format) >= 3) ? m_format : "LCR";
    const char* p = skipBlanks(text ? text : "");
    // A leading minus means left too, so its number is read without the sign: with width 200,
    // "-30" gives 0.65 and, mirrored, 0.35.
    const bool left = *p != 0 && (toLower(*p) == toLower(letters[0]) || *p == '-');
    float number = 0.0f;
    // The end test must come first, as p + 1 would lie behind the terminator of an empty text.
    // Without a readable number the result is the centre, which is how the centre text "<C>" reads
    // back.
    if (*p == 0 || kiv::scanText(p + 1, "%f", &number) != 1)
        number = 0.0f;
    const float half = m_maximum / 2.0f;
    number = std::clamp(number, 0.0f, half);
    if (m_maximum == 0.0f)
        return 0.5f;
    const float r = number / m_maximum + 0.5f;
    return left ? 1.0f - r : r;
}

kzParameterTypedB::kzParameterTypedB(
    const char* format, const char* unit, float minimum, float maximum, const char* belowMinimumText, bool optionFlag)
    : kzParameterTypeFloat(format, unit, minimum, maximum, optionFlag)
    , m_belowMinimumText(belowMinimumText)
{ }

float kzParameterTypedB::normalisedToPlain(float v) const
{
    // Zero, negative values and NaN have no usable logarithm and get a fixed value instead.
    if (!(static_cast<double>(v) >= 1e-20))
        return -200.0f;
    // Squaring v makes this 40 times its logarithm: 1 gives the maximum, and 0.5 about 12 dB less.
    return static_cast<float>(20.0 * std::log10(static_cast<double>(v) * v) + m_maximum);
}

void kzParameterTypedB::valueToText(char* text, std::size_t size, float v) const
{
    const float plain = normalisedToPlain(v);
    if (plain < m_minimum) {
        kiv::copyText(text, size, m_belowMinimumText ? m_belowMinimumText : "");
        return;
    }
    kiv::formatText(text, size, m_format, static_cast<double>(plain));
    tidyZeroSign(text);
}

float kzParameterTypedB::plainToNormalised(float dB) const
{
    if (!(dB >= m_minimum))
        return 0.0f;
    const double x = std::min(dB, m_maximum);
    // The inverse curve, 0.025 being 1/40. With maximum 6, -34 dB gives 10 to the power -1, that
    // is 0.1, which normalisedToPlain turns back into -34. Anything below the minimum has already
    // become 0.
    return static_cast<float>(std::pow(10.0, (x - m_maximum) * 0.025));
}

float kzParameterTypedB::textToValue(const char* text, float current) const
{
    return plainToNormalised(static_cast<float>(parsePlain(text, current)));
}

// ---- Int family ----

kzParameterTypeInt::kzParameterTypeInt(const char* format, const char* unit, std::int32_t minimumIndex,
    std::int32_t stepCount, std::int32_t coarseStep, bool optionFlag)
    : kzParameterType(format, unit, minimumIndex, stepCount, optionFlag)
    , m_coarseStep(coarseStep)
{ }

void kzParameterTypeInt::valueToText(char* text, std::size_t size, float v) const
{
    kiv::formatText(text, size, m_format, normalisedToIndex(v));
    tidyZeroSign(text);
}

float kzParameterTypeInt::indexToNormalisedLimited(int index) const
{
    if (index < m_minimumIndex)
        return 0.0f;
    return indexToNormalised(index);
}

float kzParameterTypeInt::textToValue(const char* text, float current) const
{
    // Unreadable text still snaps current to its nearest step: with 4 steps from index 0, 0.3
    // becomes index 1 and returns 0.25.
    int x = normalisedToIndex(current);
    int read = 0;
    if (text && kiv::scanText(text, "%d", &read) == 1)
        x = read;
    return indexToNormalisedLimited(x);
}

float kzParameterTypeInt::stepValue(float v, int steps, int mode) const
{
    // The 64-bit product and sum can't overflow for any int inputs; the target is brought back
    // into int range before the cast. Two coarse steps of 12 from index 60 aim at 84, and
    // indexToNormalised then limits that to the range.
    const std::int64_t distance = static_cast<std::int64_t>(steps) * (mode == kCoarseStep ? m_coarseStep : 1);
    const std::int64_t target = normalisedToIndex(v) + distance;
    const std::int64_t bounded = std::clamp<std::int64_t>(target, INT32_MIN, INT32_MAX);
    return indexToNormalised(static_cast<int>(bounded));
}

kzParameterTypeOnOff::kzParameterTypeOnOff()
    : kzParameterTypeInt("%d", nullptr, 0, 1, 1, true)
{ }

void kzParameterTypeOnOff::valueToText(char* text, std::size_t size, float v) const
{
    kiv::copyText(text, size, v > 0.5f ? "On" : "Off");
}

float kzParameterTypeOnOff::textToValue(const char* text, float) const
{
    if (!text)
        return 0.0f;
    for (const char* p = text; *p; ++p) {
        // An n tells "On" from "Off", and a digit from 1 to 9 tells "1" or "10" from "0". Text
        // with neither counts as off.
        if (isNumeral1To9(*p) || *p == 'n' || *p == 'N')
            return 1.0f;
    }
    return 0.0f;
}

kzParameterTypeNote::kzParameterTypeNote(const char* format, const char* unit, std::int32_t minimumIndex,
    std::int32_t stepCount, std::int32_t coarseStep, bool optionFlag)
    : kzParameterTypeInt(format, unit, minimumIndex, stepCount, coarseStep, optionFlag)
{ }

void kzParameterTypeNote::valueToText(char* text, std::size_t size, float v) const
{
    static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    const int n = normalisedToIndex(v);
    if (n < 0 || n > 127) {
        kiv::copyText(text, size, "-");
        return;
    }
    // A format of the type's own must take a string and then an int. Note 60 shows as C with
    // octave number kOctaveBase, note 61 as C# in the same octave.
    kiv::formatText(text, size, m_format ? m_format : "%s%d", names[n % 12], kOctaveBase - 5 + n / 12);
}

float kzParameterTypeNote::textToValue(const char* text, float current) const
{
    static const int semitones[7] = {9, 11, 0, 2, 4, 5, 7}; // a b c d e f g
    const char* p = skipBlanks(text ? text : "");
    int semitone = -1;
    const char letter = toLower(*p);
    if (letter >= 'a' && letter <= 'g') {
        semitone = semitones[letter - 'a'];
        ++p;
        if (*p == '#') {
            ++semitone;
            ++p;
        } else if (*p == 'b') {
            --semitone;
            ++p;
        }
    } else if (*p == '-') {
        // A dash is what valueToText shows for notes outside 0..127. It reads back as the low end
        // when the range starts below 0, else as the high end.
        return m_minimumIndex < 0 ? 0.0f : 1.0f;
    } else if (*p == '#') {
        // A number after a lone # is taken as the note number itself, as is a number without a
        // letter.
        ++p;
    }
    int number = 0;
    if (kiv::scanText(p, "%d", &number) != 1)
        return current;
    std::int64_t note = number;
    // Reverses the octave arithmetic of valueToText: C# with octave kOctaveBase gives 1 + 5 * 12 =
    // 61. The 64-bit sum is limited to int range before the cast.
    if (semitone >= 0)
        note = semitone + (static_cast<std::int64_t>(number) - kOctaveBase + 5) * 12;
    note = std::clamp<std::int64_t>(note, INT32_MIN, INT32_MAX);
    return indexToNormalisedLimited(static_cast<int>(note));
}

// ---- String ----

kzParameterTypeString::kzParameterTypeString(const char* list, const char* format, const char* unit, bool optionFlag)
    : kzParameterTypeInt(format, unit, 0, 0, 1, optionFlag)
{
    setList(list);
}

kzParameterTypeString::kzParameterTypeString(const kzParameterTypeString& other)
    : kzParameterTypeInt(other)
{
    // The base copy brought the other's step count along; this starts from an empty list, and the
    // assignment then restores both.
    setList(nullptr);
    *this = other;
}

kzParameterTypeString& kzParameterTypeString::operator=(const kzParameterTypeString& other)
{
    if (this == &other)
        return *this;
    kzParameterTypeInt::operator=(other);
    // Saved because setList derives the step count from the number of entries, while the other's
    // count may differ from that.
    const std::int32_t steps = other.m_stepCount;
    // Rebuild from the other's entries so the pointers land in our own copy.
    std::string literal;
    for (int i = 0; i < other.m_count; ++i) {
        if (i)
            literal.push_back('|');
        literal += other.m_list[static_cast<std::size_t>(i)];
    }
    // Null stands for no entries, since an empty literal would make one empty entry.
    setList(other.m_count > 0 ? literal.c_str() : nullptr);
    m_stepCount = steps;
    return *this;
}

kzParameterTypeString::~kzParameterTypeString()
{
    m_count = 0;
}

// Splits a private copy of the text in place: "Sine|Saw|Square" gives three entries and 2 steps,
// and "A||B" keeps its empty middle entry. The argument must not point into this object's own
// entries, because their buffer is freed before it is read. Pointers handed out earlier by entry
// or getStringList end here as well.
void kzParameterTypeString::setList(const char* list)
{
    m_list.clear();
    m_copy.reset();
    m_count = 0;
    if (!list) {
        m_stepCount = 0;
        return;
    }
    const std::size_t length = std::strlen(list);
    m_copy.reset(new char[length + 1]);
    std::memcpy(m_copy.get(), list, length + 1);
    m_list.push_back(m_copy.get());
    for (std::size_t i = 0; i < length; ++i) {
        if (m_copy[i] == '|') {
            m_copy[i] = 0;
            m_list.push_back(m_copy.get() + i + 1);
        }
    }
    m_count = static_cast<std::int32_t>(m_list.size());
    m_stepCount = m_count - 1;
}

const char* kzParameterTypeString::entry(int index) const
{
    if (index < 0 || index >= m_count)
        return nullptr;
    return m_list[static_cast<std::size_t>(index)];
}

void kzParameterTypeString::valueToText(char* text, std::size_t size, float v) const
{
    // An index past the last entry, possible when there are more steps than entries, shows as
    // empty text.
    const char* name = entry(normalisedToIndex(v));
    kiv::copyText(text, size, name ? name : "");
}

const char* const* kzParameterTypeString::getStringList(int* count) const
{
    if (count)
        *count = m_count;
    return m_count > 0 ? m_list.data() : nullptr;
}

namespace {

// Best-prefix score: white space in the text counts as matched, white space
// in the entry is skipped; a fully consumed entry scores one more.
int matchScore(const char* text, const char* entry)
{
    int matched = 0;
    for (;;) {
        while (isWhiteSpace(*text)) {
            ++text;
            ++matched;
        }
        while (isWhiteSpace(*entry))
            ++entry;
        // The extra point lets a complete entry beat a longer one with the same beginning: "saw"
        // scores 7 against "Saw" but 6 against "Sawtooth".
        if (*entry == 0)
            return 2 * matched + 1;
        // The end of the text also stops here, because its terminator differs from any character
        // left in the entry.
        if (toLower(*text) != toLower(*entry))
            return 2 * matched;
        ++matched;
        ++text;
        ++entry;
    }
}

} // namespace

float kzParameterTypeString::textToValue(const char* text, float current) const
{
    const char* p = skipBlanks(text ? text : "");
    if (m_count == 0)
        return current;
    // The empty text that the indices past a list shorter than its steps show
    // reads back as the first of them, so that such a text round-trips.
    if (text && text[0] == 0 && m_count - 1 < m_stepCount)
        return indexToNormalised(m_minimumIndex + m_count);
    int best = 0;
    int bestIndex = 0;
    for (int i = 0; i < m_count; ++i) {
        const int score = matchScore(p, m_list[static_cast<std::size_t>(i)]);
        // The strict comparison lets the earliest entry win a tie.
        if (score > best) {
            best = score;
            bestIndex = i;
        }
    }
    // No entry shares even a first character with the text, so the value stays as it was. An empty
    // entry scores 1 against anything and so prevents this case.
    if (best == 0)
        return current;
    return indexToNormalised(bestIndex);
}

// ---- LiveText ----

kzParameterTypeLiveText::kzParameterTypeLiveText()
    : kzParameterType(nullptr, nullptr, 0, 0, true)
{ }

void kzParameterTypeLiveText::valueToText(char* text, std::size_t size, float) const
{
    // The value is ignored; the display is whatever setText stored last.
    kiv::copyText(text, size, m_text);
}

void kzParameterTypeLiveText::setText(const char* text)
{
    kiv::copyText(m_text, sizeof m_text, text);
}
