#pragma once

#include "kzShell/kzQtGUI/kzFrame.h"

#include <QPoint>

// The toolkit's rotary knob: a normalised value shown as a frame of an
// animation strip or a marker orbiting the centre, with optional arcs for an
// offset ("corona") and a morph range, an automation and a caution layer.
// Dragging, the wheel and Alt+click edit it; the knob never changes its own
// value during an edit: it emits the requested value and shows what its
// parameter sends back through setValue.
class kzPoti : public kzFrame {
    Q_OBJECT

public:
    enum KnobMode { Circular = 0, RelativeCircular = 1, UpDown = 2, Default = 3 };
    Q_ENUM(KnobMode)
    enum ReleaseMode { doNothing = 0, snapToDefault = 1 };
    Q_ENUM(ReleaseMode)
    enum OffsetCoronaType { Relative = 0, Absolute = 1 };
    Q_ENUM(OffsetCoronaType)

private:
    Q_PROPERTY(KnobMode knobMode MEMBER knobMode WRITE setKnobMode)
    Q_PROPERTY(int minAngle MEMBER minAngle WRITE setMinAngle)
    Q_PROPERTY(int maxAngle MEMBER maxAngle WRITE setMaxAngle)
    Q_PROPERTY(double value MEMBER value WRITE setValue)
    Q_PROPERTY(double zeroValue MEMBER zeroValue WRITE setZeroValue)
    Q_PROPERTY(double defaultValue MEMBER defaultValue WRITE setDefaultValue)
    Q_PROPERTY(double resolution MEMBER resolution WRITE setResolution)
    Q_PROPERTY(double minWidth MEMBER minWidth WRITE setMinWidth)
    Q_PROPERTY(bool inverted MEMBER inverted WRITE setInverted)
    Q_PROPERTY(bool continuousDial MEMBER continuousDial WRITE setcontinuousDial)
    Q_PROPERTY(int continuousDialSteps MEMBER continuousDialSteps WRITE setcontinuousDialSteps)
    Q_PROPERTY(ReleaseMode releaseMode MEMBER releaseMode WRITE setReleaseMode)
    Q_PROPERTY(double morphLength MEMBER morphLength WRITE setMorphLength)
    Q_PROPERTY(bool showMorph MEMBER showMorph WRITE setShowMorph)
    Q_PROPERTY(QPoint morphOffset MEMBER morphOffset WRITE setMorphOffset)
    Q_PROPERTY(int morphEnableLayer MEMBER morphEnableLayer WRITE setMorphEnableLayer)
    Q_PROPERTY(int morphDisableLayer MEMBER morphDisableLayer WRITE setMorphDisableLayer)
    Q_PROPERTY(int coronaLayer MEMBER coronaLayer WRITE setCoronaLayer)
    Q_PROPERTY(int coronaBackgroundLayer MEMBER coronaBackgroundLayer WRITE setCoronaBackgroundLayer)
    Q_PROPERTY(bool enableOffsetCorona MEMBER enableOffsetCorona WRITE setEnableOffsetCorona)
    Q_PROPERTY(OffsetCoronaType offsetCoronaType MEMBER offsetCoronaType WRITE setOffsetCoronaType)
    Q_PROPERTY(QPoint knobOffset MEMBER knobOffset WRITE setKnobOffset)
    Q_PROPERTY(int knobRadius MEMBER knobRadius WRITE setKnobRadius)
    Q_PROPERTY(double valueOffset MEMBER valueOffset WRITE setValueOffset)
    Q_PROPERTY(int cautionLayer MEMBER cautionLayer WRITE setCautionLayer)
    Q_PROPERTY(int caution MEMBER caution WRITE setCaution)

public:
    // One wheel notch (a delta of 120) moves the value by this much.
    static constexpr double kWheelStep = 0.01;

    explicit kzPoti(QWidget* parent = nullptr);
    ~kzPoti() override;

    double currentValue() const { return value; }
    double currentMorphLength() const { return morphLength; }
    int wheelRepeat() const { return _wheelRepeat; }
    bool changing() const { return _changing; }

    // Angles in degrees, clockwise from straight down, kept in 0..360.
    static int normaliseAngle(int degrees);
    // The angle in radians (0..2 pi) a value points at.
    double valueToAngle(double v) const;
    // The angle in radians (0..2 pi) of a point, seen from the widget's centre.
    double pointToAngle(QPoint p) const;

    void setCautionLayer(int layer);
    void setCaution(int frame);

    void paintContent(QPainter* painter) override;
    // The backing image, then the formatted layer texts and the layers
    // drawn above them.
    bool paintChildEvent(QPaintEvent* event) override;

Q_SIGNALS:
    void changeMorphLength(double value);
    void unassignMorph();
    void displayValueRequested();
    void valueChangedBy(double, double by);

public Q_SLOTS:
    void setKnobMode(kzPoti::KnobMode mode);
    void setReleaseMode(kzPoti::ReleaseMode mode);
    void setMinAngle(int angle);
    void setMaxAngle(int angle);
    void setMorphLength(double length);
    void setShowMorph(bool on);
    void setMorphEnableLayer(int layer);
    void setMorphDisableLayer(int layer);
    void setMorphOffset(QPoint offset);
    void setKnobOffset(QPoint offset);
    void setKnobRadius(int radius);
    void setInverted(bool on);
    void setcontinuousDial(bool on);
    void setcontinuousDialSteps(int steps);
    void setAutomationLayer(int layer);
    void setAutomation(int state);
    void setMinWidth(double width);
    void setValue(double v) override;
    void setPosition(int p) override;
    void setCoronaLayer(int layer);
    void setCoronaBackgroundLayer(int layer);
    void setEnableOffsetCorona(bool on);
    void setOffsetCoronaType(kzPoti::OffsetCoronaType type);
    void setValueOffset(double offset);
    void setZeroValue(double v);
    void setDefaultValue(double v);
    void setResolution(double r);

public:
    virtual void emitValueChange(double v);
    virtual void emitValueChangedBy(double by);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    enum MorphEditMode { kNoEdit = 0, kValueEdit = 1, kKeepMorphEnd = 2, kMorphEndEdit = 3 };

    struct Arc {
        double from;
        double to;
    };

    void setMorphEditMode(Qt::KeyboardModifiers modifiers);
    // The value a gesture moves: the morph end while that is edited.
    double editedValue() const;
    void setAnchor(const QMouseEvent* e);
    void dragUpDown(const QMouseEvent* e);
    void dragCircular(const QMouseEvent* e);
    void dragRelative(const QMouseEvent* e);
    void endChange();

    void paintLayer(QPainter* painter, int number, double v);
    void drawFrame(QPainter* painter, RenderData& layer, int frame);
    void drawArc(QPainter* painter, RenderData& layer, Arc arc, QPoint centreOffset);
    Arc coronaArc() const;
    Arc absoluteArc() const;
    Arc morphArc() const;
    void drawOrbit(QPainter* painter, RenderData& layer, double v);
    // False when a prerendered strip ended the text pass.
    bool drawText(QPainter& painter, RenderData& layer, double v);
    void drawAboveText(QPainter& painter);

    double value = 0.5;
    KnobMode knobMode = Default;
    ReleaseMode releaseMode = doNothing;
    int minAngle = 30;
    int maxAngle = 330;
    int continuousDialSteps = -1;
    bool continuousDial = false;
    bool inverted = false;
    bool _changing = false;
    bool showMorph = false;
    int morphEnableLayer = 0;
    int morphDisableLayer = 0;
    double morphLength = 0.0;
    QPoint morphOffset{0, 0};
    QPoint knobOffset{0, 0};
    int knobRadius = 0;
    int _wheelRepeat = 0;
    int _anchorY = -1;
    int _anchorX = -1;
    double _anchorValue = 0.0;
    double valueOffset = 0.0;
    double zeroValue = 0.0;
    double defaultValue = 0.5;
    double resolution = 0.005;
    double minWidth = 0.02;
    int caution = 0;
    int cautionLayer = -1;
    int coronaLayer = -1;
    int coronaBackgroundLayer = -1;
    bool enableOffsetCorona = false;
    OffsetCoronaType offsetCoronaType = Relative;
    int _morphEditMode = kNoEdit;
};
