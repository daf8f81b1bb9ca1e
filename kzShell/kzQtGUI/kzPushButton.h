/*
 * Declares a push button whose state is split between Qt's check flag, which value() reads, the
 * settings inherited from the painter base, and its own fields for the stored value, the offset,
 * the press and the wheel sum. Qt properties expose the skin and the behaviour, and their writes
 * go through the setter slots. User input comes in through the event overrides and leaves as
 * signals. Drawing has two sides: paintEvent is Qt's entry, while paintContent and paintChildEvent
 * are hooks of the painter base.
 */
#pragma once

#include "kzShell/kzQtGUI/ChildPainterButton.h"

#include <QPoint>
#include <QPushButton>
#include <QString>

// The toolkit's skinned button. It shows its parameter's value as its
// checked state (setValue never emits) and turns clicks, holds,
// double-clicks and wheel steps into valueChanged emissions; the parameter's
// answer, not the click, decides what it shows.
class kzPushButton : public QPushButton, public ChildPainterButton {
    Q_OBJECT

public:
    // Q_ENUM registers the names with Qt's meta-object system, so the paramChangeMode property can
    // also be written as text such as "Hold". Renaming an enumerator therefore breaks such text
    // without a compile error.
    enum ParamChangeModes { None = 0, OneShot = 1, Hold = 2 };
    Q_ENUM(ParamChangeModes)

private:
    // MEMBER together with WRITE means that a property read takes the field directly, while a
    // write still runs the setter.
    Q_PROPERTY(ParamChangeModes paramChangeMode MEMBER paramChangeMode WRITE setParamChangeMode)
    Q_PROPERTY(double value READ value WRITE setValue)
    Q_PROPERTY(int automation READ automationState WRITE setAutomation)
    Q_PROPERTY(int automationLayer READ automationLayerNumber WRITE setAutomationLayer)
    Q_PROPERTY(bool useWheel MEMBER useWheel WRITE setUseWheel)
    Q_PROPERTY(QString render2Data READ render2Data WRITE setRender2DataString)
    Q_PROPERTY(QString render3Data READ render3Data WRITE setRender3DataString)
    Q_PROPERTY(QString render4Data READ render4Data WRITE setRender4DataString)
    Q_PROPERTY(QString render5Data READ render5Data WRITE setRender5DataString)
    Q_PROPERTY(QString render6Data READ render6Data WRITE setRender6DataString)
    Q_PROPERTY(QString render7Data READ render7Data WRITE setRender7DataString)
    Q_PROPERTY(QString render8Data READ render8Data WRITE setRender8DataString)
    Q_PROPERTY(int animationSpeed READ animationSpeedValue WRITE setAnimationSpeed)
    Q_PROPERTY(bool drawHoverBeforeDown READ drawsHoverBeforeDown WRITE setDrawHoverBeforeDown)
    Q_PROPERTY(int triStateLayer READ triStateLayerNumber WRITE setTriStateLayer)
    Q_PROPERTY(QString renderOffData READ renderOffData WRITE setRenderOffDataString)
    Q_PROPERTY(QString renderOnData READ renderOnData WRITE setRenderOnDataString)
    Q_PROPERTY(QString renderDisabledData READ renderDisabledData WRITE setRenderDisabledDataString)
    Q_PROPERTY(QString renderHoverData READ renderHoverData WRITE setRenderHoverDataString)

public:
    // Summed wheel movement beyond which a wheel turn switches the button.
    static constexpr float kWheelThreshold = 0.04f;

    // A given parent deletes the button, as with any QWidget; with a null parent the creator owns
    // it.
    explicit kzPushButton(QWidget* parent = nullptr);
    ~kzPushButton() override;

    // 1 while checked.
    double value() const { return isChecked() ? 1.0 : 0.0; }
    // Reads the stored number, not the check flag, so it is not limited to the 0.0 and 1.0 that
    // value() can return.
    double lastValue() const { return _value; }
    double valueOffset() const { return _valueOffset; }
    float wheelAccumulator() const { return _wheelAccumulator; }
    ParamChangeModes changeMode() const { return paramChangeMode; }

    // The values returned by these five getters are not fields of this class; they are inherited
    // from the painter base. A change to them there reaches the properties above.
    int automationState() const { return automation; }
    int automationLayerNumber() const { return automationLayer; }
    int animationSpeedValue() const { return animationSpeed; }
    bool drawsHoverBeforeDown() const { return drawHoverBeforeDown; }
    int triStateLayerNumber() const { return triStateLayer; }
    void setAnimationSpeed(int speed);
    void setDrawHoverBeforeDown(bool on);
    void setTriStateLayer(int number);

    QString renderOffData() const { return layer(0).toString(); }
    QString renderOnData() const { return onLayer().toString(); }
    QString renderDisabledData() const { return disabledLayer().toString(); }
    QString renderHoverData() const { return hoverLayer().toString(); }
    // The index is one less than the number in the name: render2Data reads layer(1) and
    // render8Data reads layer(7). Layer(0) is the one that renderOffData returns.
    QString render2Data() const { return layer(1).toString(); }
    QString render3Data() const { return layer(2).toString(); }
    QString render4Data() const { return layer(3).toString(); }
    QString render5Data() const { return layer(4).toString(); }
    QString render6Data() const { return layer(5).toString(); }
    QString render7Data() const { return layer(6).toString(); }
    QString render8Data() const { return layer(7).toString(); }

    // These three override the painter base, since QPushButton has no virtual methods of these
    // names.
    bool isOn() override;
    void paintContent(QPainter* painter) override;
    bool paintChildEvent(QPaintEvent* event) override;

    virtual void requestRepaint();

Q_SIGNALS:
    void valueChanged(double value);
    void contextMenuRequested(QPoint pos);
    void enteredPushButton();
    void leftPushButton();
    // An event that Qt is delivering dies when delivery ends, so a receiver has to use e during
    // the call and must not keep the pointer.
    void dragAndDropEvent(QEvent* e);

public Q_SLOTS:
    void setRenderOffDataString(QString s);
    void setRenderOnDataString(QString s);
    void setRenderDisabledDataString(QString s);
    void setRenderHoverDataString(QString s);
    void setRender2DataString(QString s);
    void setRender3DataString(QString s);
    void setRender4DataString(QString s);
    void setRender5DataString(QString s);
    void setRender6DataString(QString s);
    void setRender7DataString(QString s);
    void setRender8DataString(QString s);
    void setAutomationLayer(int layer);
    void setAutomation(int state);
    // The type is written with its class because moc compares signal and slot signatures as text;
    // string-based connections need the same spelling.
    void setParamChangeMode(kzPushButton::ParamChangeModes mode);
    void setUseWheel(bool on);
    void animationTimerExpired();
    void blinkTimerExpired();
    // Virtual, and the WRITE function of the value property, so an override in a subclass also
    // receives property writes.
    virtual void setValue(double v);
    void setEnableOffsetCorona(bool on);
    void setValueOffset(double offset);

protected Q_SLOTS:
    void buttonToggled(bool checked);

protected:
    // Qt passes events here first, and QWidget's version dispatches to the handlers below; an
    // event not forwarded to the base class never reaches them.
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    // Shows a value's state without a signal.
    void showState(double v);
    // Takes the layer by non-const reference, so it can be changed in place.
    void setLayerString(RenderData& l, const QString& s);

    ParamChangeModes paramChangeMode = None;
    double _valueOffset = 0.0;
    double _value = 0.0;
    bool _enableOffsetCorona = false;
    bool _pressed = false;
    bool useWheel = false;
    // Compared with kWheelThreshold as a sum: two movements of 0.03 make 0.06 and pass 0.04,
    // though neither does alone.
    float _wheelAccumulator = 0.0f;
};
