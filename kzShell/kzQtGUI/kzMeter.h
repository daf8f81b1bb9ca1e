#pragma once

#include "kzShell/kzQtGUI/kzFrame.h"

#include <QPoint>

// The toolkit's value display: a level meter or a fader's track. One layer
// is the handle, moved, stretched, clipped or animated by the value; the
// others are chosen by value or cut into a bar between a zero point (or a
// morph range) and the value; a marker may show the value plus an offset.
// Layers are numbered 1 (renderData) to 8 (render8Data).
class kzMeter : public kzFrame {
    Q_OBJECT

public:
    enum FaderMode { MoveFader = 0, ResizeFader = 1, ClipFader = 2, ClipFaderRelative = 3, AnimatedFader = 4 };
    Q_ENUM(FaderMode)
    enum OffsetCoronaType { Relative = 0, Absolute = 1 };
    Q_ENUM(OffsetCoronaType)

private:
    Q_PROPERTY(double value MEMBER value WRITE setValue)
    Q_PROPERTY(double zeroValue MEMBER zeroValue WRITE setZeroValue)
    Q_PROPERTY(double defaultValue MEMBER defaultValue WRITE setDefaultValue)
    Q_PROPERTY(double minWidth MEMBER minWidth WRITE setMinWidth)
    Q_PROPERTY(FaderMode faderMode MEMBER faderMode WRITE setFaderMode)
    Q_PROPERTY(int coronaLayer MEMBER coronaLayer WRITE setCoronaLayer)
    Q_PROPERTY(int handleLayer MEMBER handleLayer WRITE setHandleLayer)
    Q_PROPERTY(int beginHandleOffset MEMBER beginHandleOffset WRITE setBeginHandleOffset)
    Q_PROPERTY(int endHandleOffset MEMBER endHandleOffset WRITE setEndHandleOffset)
    Q_PROPERTY(bool horizontal MEMBER horizontal WRITE setHorizontal)
    Q_PROPERTY(bool inverted MEMBER inverted WRITE setInverted)
    Q_PROPERTY(bool invMouseWheel MEMBER invMouseWheel WRITE setInvMouseWheel)
    Q_PROPERTY(bool enableOffsetCorona MEMBER enableOffsetCorona WRITE setEnableOffsetCorona)
    Q_PROPERTY(OffsetCoronaType offsetCoronaType MEMBER offsetCoronaType WRITE setOffsetCoronaType)
    Q_PROPERTY(double morphLength MEMBER morphLength WRITE setMorphLength)
    Q_PROPERTY(bool showMorph MEMBER showMorph WRITE setShowMorph)
    Q_PROPERTY(QPoint morphOffset MEMBER morphOffset WRITE setMorphOffset)
    Q_PROPERTY(int morphEnableLayer MEMBER morphEnableLayer WRITE setMorphEnableLayer)
    Q_PROPERTY(int morphDisableLayer MEMBER morphDisableLayer WRITE setMorphDisableLayer)
    Q_PROPERTY(double valueOffset MEMBER valueOffset WRITE setValueOffset)

public:
    explicit kzMeter(QWidget* parent = nullptr);
    ~kzMeter() override;

    double currentValue() const { return value; }
    double currentMorphLength() const { return morphLength; }
    double currentValueOffset() const { return valueOffset; }

    virtual void paintHandle(QPainter* painter);
    virtual void paintLayers(QPainter* painter);
    virtual void paintOffsetCorona(QPainter* painter);
    // trunc(length x value + beginHandleOffset), the value mirrored when inverted.
    virtual int valueToPixels();

    void paintContent(QPainter* painter) override;

Q_SIGNALS:
    void changeMorphLength(double value);
    void unassignMorph();

public Q_SLOTS:
    void setValue(double val) override;
    void setZeroValue(double val);
    void setDefaultValue(double defVal);
    void setFaderMode(kzMeter::FaderMode mode);
    void setHandleLayer(int layer);
    void setCoronaLayer(int layer);
    void setEnableOffsetCorona(bool enable);
    void setOffsetCoronaType(kzMeter::OffsetCoronaType type);
    void setBeginHandleOffset(int offset);
    void setEndHandleOffset(int offset);
    void setHorizontal(bool horz);
    void setInverted(bool inverted);
    void setInvMouseWheel(bool invMouseWheel);
    void setMorphLength(double value);
    void setShowMorph(bool on);
    void setMorphEnableLayer(int layer);
    void setMorphDisableLayer(int layer);
    void setMorphOffset(QPoint offset);
    void setMinWidth(double width);
    void setValueOffset(double off);

protected:
    // The widget's extent along the travel.
    int travelLength() const { return horizontal ? width() : height(); }
    // The travel between the handle offsets.
    int span() const { return travelLength() - beginHandleOffset - endHandleOffset; }
    // The value as a share of the travel: mirrored when inverted.
    double travelShare() const { return inverted ? 1.0 - value : value; }

    FaderMode faderMode = MoveFader;
    double value = 0.0;
    double zeroValue = 0.0;
    double defaultValue = 0.5;
    double valueOffset = 0.0;
    bool horizontal = false;
    bool enableOffsetCorona = false;
    OffsetCoronaType offsetCoronaType = Relative;
    int coronaLayer = -1;
    int handleLayer = 1;
    int beginHandleOffset = 0;
    int endHandleOffset = 0;
    bool inverted = false;
    bool invMouseWheel = false;
    bool showMorph = false;
    double morphLength = 0.0;
    int morphEnableLayer = 0;
    int morphDisableLayer = 0;
    QPoint morphOffset{0, 0};
    double minWidth = 0.0;

private:
    void paintBar(QPainter* painter, RenderData& layer);
    void paintMovedHandle(QPainter* painter, RenderData& layer);
    void paintResizedHandle(QPainter* painter, RenderData& layer);
    void paintClippedHandle(QPainter* painter, RenderData& layer);
    void paintRelativeHandle(QPainter* painter, RenderData& layer);
};

// A meter the user edits with the mouse and the wheel: the value, and while
// the morph range is shown also the morph length. It emits what the user
// asks for and shows what comes back.
class kzFader : public kzMeter {
    Q_OBJECT

public:
    // Beyond this the wheel's step no longer grows: one step then spans the
    // whole range for any wheel, and the count cannot overflow.
    static constexpr int kMaxWheelSteps = 1 << 20;

    explicit kzFader(QWidget* parent = nullptr);
    ~kzFader() override;

    int wheelSteps() const { return _wheelSteps; }
    bool dragging() const { return _dragging; }

Q_SIGNALS:
    void displayValueRequested();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    enum MorphEditMode { kValueEdit = 1, kKeepMorphEnd = 2, kMorphLengthEdit = 3 };

    void setMorphEditMode(Qt::KeyboardModifiers modifiers);
    double rawValue(const QMouseEvent* e) const;
    // The value a gesture moves: value plus morph length while that is edited.
    double editedValue() const;
    void emitValue(double x);

    int _wheelSteps = 0;
    bool _dragging = false;
    double _lastRawValue = 0.0;
    int _morphEditMode = kValueEdit;
};
