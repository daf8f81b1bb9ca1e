#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The law of a parameter: how its normalised value 0..1 maps to a plain value
// and a display text and back. Type objects are shared constants: every
// operation is read-only on the object and writes only into the caller's
// buffer, whose size bounds every text.
class kzParameterType {
public:
    kzParameterType(const char* format, const char* unit, std::int32_t minimumIndex, std::int32_t stepCount,
        bool optionFlag = true);
    virtual ~kzParameterType() = default;

    kzParameterType(const kzParameterType&) = default;
    kzParameterType& operator=(const kzParameterType&) = default;

    virtual void valueToText(char* text, std::size_t size, float v) const = 0;
    virtual void getUnit(char* text, std::size_t size, float v) const;
    virtual void valueToTextWithUnit(char* text, std::size_t size, float v) const;
    virtual int normalisedToIndex(float v) const;
    virtual float indexToNormalised(int index) const;
    virtual float textToValue(const char* text, float current) const;
    virtual float normalisedToPlain(float v) const;
    // mode 2 moves by coarse steps, any other mode by fine steps.
    virtual float stepValue(float v, int steps, int mode) const;
    virtual int getNumSteps() const;
    virtual const char* const* getStringList(int* count) const;
    virtual bool getOptionFlag() const;
    virtual void setOptionFlag(bool flag);
    virtual float getMinimumNormalised() const;
    virtual float getMaximumNormalised() const;

    const char* format() const { return m_format; }
    const char* unit() const { return m_unit; }
    std::int32_t minimumIndex() const { return m_minimumIndex; }
    std::int32_t stepCount() const { return m_stepCount; }

    enum StepMode { kFineStep = 1, kCoarseStep = 2 };

protected:
    const char* m_format;
    const char* m_unit;
    std::int32_t m_minimumIndex;
    std::int32_t m_stepCount;
    bool m_optionFlag;
};

// Removes a sign in front of a zero value: "-0.0" -> "0.0", "+0" -> "0";
// "-0.05" and "+10" stay.
void tidyZeroSign(char* text);

class kzParameterTypeFloat : public kzParameterType {
public:
    kzParameterTypeFloat(const char* format, const char* unit, float minimum, float maximum, bool optionFlag = true);

    void valueToText(char* text, std::size_t size, float v) const override;
    float textToValue(const char* text, float current) const override;
    float normalisedToPlain(float v) const override;

    float minimum() const { return m_minimum; }
    float maximum() const { return m_maximum; }

protected:
    // Converts the plain value of current and any leading number in text back
    // to a plain value.
    double parsePlain(const char* text, float current) const;

    float m_minimum;
    float m_maximum;
};

// These keep the Float law under their own class names.
class kzParameterTypePercent : public kzParameterTypeFloat {
public:
    using kzParameterTypeFloat::kzParameterTypeFloat;
};

class kzParameterTypeBiPercent : public kzParameterTypeFloat {
public:
    using kzParameterTypeFloat::kzParameterTypeFloat;
};

class kzParameterTypeCutBoost : public kzParameterTypeFloat {
public:
    kzParameterTypeCutBoost(const char* format, const char* unit, float minimum, float maximum, bool optionFlag = false)
        : kzParameterTypeFloat(format, unit, minimum, maximum, optionFlag)
    { }
};

// Family members that no table of the instrument uses; they keep the Float law.
class kzParameterTypeSquared : public kzParameterTypeFloat {
public:
    using kzParameterTypeFloat::kzParameterTypeFloat;
};

class kzParameterTypePower : public kzParameterTypeFloat {
public:
    using kzParameterTypeFloat::kzParameterTypeFloat;
};

class kzParameterTypeExp : public kzParameterTypeFloat {
public:
    using kzParameterTypeFloat::kzParameterTypeFloat;
};

class kzParameterTypeSec : public kzParameterTypeFloat {
public:
    using kzParameterTypeFloat::kzParameterTypeFloat;
};

// Bipolar square law: fine resolution around the centre, +-maximum at the ends.
class kzParameterTypeBiSquared : public kzParameterTypeFloat {
public:
    using kzParameterTypeFloat::kzParameterTypeFloat;

    float textToValue(const char* text, float current) const override;
    float normalisedToPlain(float v) const override;
};

// The format holds three letters (left, centre, right); maximum is the width.
class kzParameterTypePan : public kzParameterTypeFloat {
public:
    kzParameterTypePan(const char* letters, const char* unit, float width, bool optionFlag = true);

    void valueToText(char* text, std::size_t size, float v) const override;
    float textToValue(const char* text, float current) const override;
};

// Gain over a square-law fader; maximum is the gain at v = 1.
class kzParameterTypedB : public kzParameterTypeFloat {
public:
    kzParameterTypedB(const char* format, const char* unit, float minimum, float maximum,
        const char* belowMinimumText = "-Inf", bool optionFlag = false);

    void valueToText(char* text, std::size_t size, float v) const override;
    float textToValue(const char* text, float current) const override;
    float normalisedToPlain(float v) const override;

    virtual float plainToNormalised(float dB) const;

private:
    const char* m_belowMinimumText;
};

class kzParameterTypeInt : public kzParameterType {
public:
    kzParameterTypeInt(const char* format, const char* unit, std::int32_t minimumIndex, std::int32_t stepCount,
        std::int32_t coarseStep, bool optionFlag = true);

    void valueToText(char* text, std::size_t size, float v) const override;
    float textToValue(const char* text, float current) const override;
    float stepValue(float v, int steps, int mode) const override;

    std::int32_t coarseStep() const { return m_coarseStep; }

protected:
    // Below the minimum 0.0, limited to the top, then the linear position.
    float indexToNormalisedLimited(int index) const;

    std::int32_t m_coarseStep;
};

class kzParameterTypeOnOff : public kzParameterTypeInt {
public:
    kzParameterTypeOnOff();

    void valueToText(char* text, std::size_t size, float v) const override;
    float textToValue(const char* text, float current) const override;
};

class kzParameterTypeOff123 : public kzParameterTypeInt {
public:
    using kzParameterTypeInt::kzParameterTypeInt;
};

// MIDI note numbers shown with sharps and octave base 3 (60 is "C3").
class kzParameterTypeNote : public kzParameterTypeInt {
public:
    static constexpr std::int32_t kOctaveBase = 3;

    kzParameterTypeNote(const char* format, const char* unit, std::int32_t minimumIndex, std::int32_t stepCount,
        std::int32_t coarseStep, bool optionFlag = true);

    void valueToText(char* text, std::size_t size, float v) const override;
    float textToValue(const char* text, float current) const override;
};

// A list of names built from one '|'-separated literal.
class kzParameterTypeString : public kzParameterTypeInt {
public:
    explicit kzParameterTypeString(
        const char* list, const char* format = "%d", const char* unit = nullptr, bool optionFlag = true);
    kzParameterTypeString(const kzParameterTypeString& other);
    kzParameterTypeString& operator=(const kzParameterTypeString& other);
    ~kzParameterTypeString() override;

    void valueToText(char* text, std::size_t size, float v) const override;
    // Best prefix match; the empty text picks the first index past the list.
    float textToValue(const char* text, float current) const override;
    const char* const* getStringList(int* count) const override;

    // Rebuilds the entries from a new literal; the step count follows the entry count.
    void setList(const char* list);
    // Writes over the computed step count (a list may promise more steps than entries).
    void setStepCount(std::int32_t steps) { m_stepCount = steps; }
    int count() const { return m_count; }
    const char* entry(int index) const;

private:
    std::unique_ptr<char[]> m_copy;
    std::vector<const char*> m_list;
    std::int32_t m_count = 0;
};

// A text that its DSP fills; the value is ignored.
class kzParameterTypeLiveText : public kzParameterType {
public:
    static constexpr std::size_t kTextSize = 32;

    kzParameterTypeLiveText();

    void valueToText(char* text, std::size_t size, float v) const override;
    void setText(const char* text);
    const char* text() const { return m_text; }

private:
    char m_text[kTextSize] = {};
};
