#pragma once

#include "kzShell/kzQtGUI/ChildPainterButton.h"
#include "kzShell/kzQtGUI/kzPushButton.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QPoint>
#include <QRadioButton>
#include <QString>

#include <map>

class QAbstractButton;

// A group box that numbers the buttons placed in it, can make them mutually
// exclusive and reports presses, releases and clicks by number. Numbers
// below -1 are handed out automatically (-2, -3, ... shared by every group
// of the process); -1 asks for the lowest free number from 0.
class kzButtonGroupBase : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(bool exclusive READ isExclusive WRITE setExclusive)
    Q_PROPERTY(bool radioButtonExclusive READ isRadioButtonExclusive WRITE setRadioButtonExclusive)
    Q_PROPERTY(int selectedId READ selectedId WRITE setButton)

public:
    explicit kzButtonGroupBase(QWidget* parent = nullptr);
    ~kzButtonGroupBase() override;

    // The button's number, or -1 when it is refused: a group that is
    // neither exclusive nor radio-exclusive takes no button, a
    // radio-exclusive one only radio buttons.
    int connectButton(QAbstractButton* button, int id);
    void disconnectButton(QAbstractButton* button);
    // -1 for a button that holds no number.
    int buttonId(QAbstractButton* button) const;
    QAbstractButton* button(int id) const;
    int memberCount() const { return static_cast<int>(_buttons.size()); }

    bool isExclusive() const { return exclusive; }
    void setExclusive(bool on);
    bool isRadioButtonExclusive() const { return radioButtonExclusive; }
    void setRadioButtonExclusive(bool on);
    // The one checked, checkable member's number; -1 for none or several.
    int selectedId() const;
    const QButtonGroup& qtGroup() const { return _buttonGroup; }

Q_SIGNALS:
    void pressed(int id);
    void released(int id);
    void clicked(int id);

public Q_SLOTS:
    void setButton(int id);

protected Q_SLOTS:
    void buttonPressed();
    void buttonReleased();
    void buttonClicked();

protected:
    void scheduleButtonRepaints();

private:
    // Which number the sending button holds; -1 when none sent.
    int senderId() const;

    bool exclusive = false;
    bool radioButtonExclusive = true;
    std::map<int, QAbstractButton*> _buttons;
    QButtonGroup _buttonGroup;
};

// A skinned button group that is also a single-valued widget: a click on
// member id sets the value id / (members - 1).
class kzButtonGroup : public kzButtonGroupBase, public ChildPainter {
    Q_OBJECT
    Q_PROPERTY(bool emitValue MEMBER emitValue WRITE setEmitValue)
    Q_PROPERTY(int position MEMBER position WRITE setPosition)
    Q_PROPERTY(int automation READ automationState WRITE setAutomation)
    Q_PROPERTY(int automationLayer READ automationLayerNumber WRITE setAutomationLayer)
    Q_PROPERTY(double value READ value WRITE setValue)
    Q_PROPERTY(QString render1Data READ render1Data WRITE setRender1DataString)
    Q_PROPERTY(QString render2Data READ render2Data WRITE setRender2DataString)
    Q_PROPERTY(QString render3Data READ render3Data WRITE setRender3DataString)
    Q_PROPERTY(QString render4Data READ render4Data WRITE setRender4DataString)
    Q_PROPERTY(QString render5Data READ render5Data WRITE setRender5DataString)
    Q_PROPERTY(QString render6Data READ render6Data WRITE setRender6DataString)
    Q_PROPERTY(QString render7Data READ render7Data WRITE setRender7DataString)
    Q_PROPERTY(QString render8Data READ render8Data WRITE setRender8DataString)

public:
    explicit kzButtonGroup(QWidget* parent = nullptr);
    ~kzButtonGroup() override;

    virtual double value() const { return _value; }
    int automationState() const { return automation; }
    int automationLayerNumber() const { return automationLayer; }
    QString render1Data() const { return layer(0).toString(); }
    QString render2Data() const { return layer(1).toString(); }
    QString render3Data() const { return layer(2).toString(); }
    QString render4Data() const { return layer(3).toString(); }
    QString render5Data() const { return layer(4).toString(); }
    QString render6Data() const { return layer(5).toString(); }
    QString render7Data() const { return layer(6).toString(); }
    QString render8Data() const { return layer(7).toString(); }

    void paintContent(QPainter* painter) override;

Q_SIGNALS:
    void positionChanged(int pos);
    void valueChanged(double value);
    void sendRenderDataString(QString s);

public Q_SLOTS:
    virtual void setPosition(int pos);
    virtual void setEmitValue(bool on);
    // Selects the member whose share of the range is nearest the value.
    virtual void setValue(double v);
    void setAutomationLayer(int layer);
    void setAutomation(int state);
    void childButtonClicked(int id);
    void setRender1DataString(QString s);
    void setRender2DataString(QString s);
    void setRender3DataString(QString s);
    void setRender4DataString(QString s);
    void setRender5DataString(QString s);
    void setRender6DataString(QString s);
    void setRender7DataString(QString s);
    void setRender8DataString(QString s);
    void sendRenderDataState(bool on);
    void sendRenderDataState(int state);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;

private:
    int position = 0;
    bool emitValue = false;
    double _value = 0.0;
};

// A radio button whose number in its group is a designable property.
class kzDesignerRadioButton : public QRadioButton {
    Q_OBJECT
    Q_PROPERTY(int buttonGroupId READ buttonGroupId WRITE setButtonGroupId)

public:
    explicit kzDesignerRadioButton(QWidget* parent = nullptr);
    ~kzDesignerRadioButton() override;

    // The number in a parent kzButtonGroup; -1 with any other parent.
    int buttonGroupId() const;
    void setButtonGroupId(int id);
};

// A radio button skinned like the push button: off, on and hover looks,
// seven extra layers and the same animations.
class kzRadioButton : public kzDesignerRadioButton, public ChildPainterButton {
    Q_OBJECT
    Q_PROPERTY(int automation READ automationState WRITE setAutomation)
    Q_PROPERTY(int automationLayer READ automationLayerNumber WRITE setAutomationLayer)
    Q_PROPERTY(QString render2Data READ render2Data WRITE setRender2DataString)
    Q_PROPERTY(QString render3Data READ render3Data WRITE setRender3DataString)
    Q_PROPERTY(QString render4Data READ render4Data WRITE setRender4DataString)
    Q_PROPERTY(QString render5Data READ render5Data WRITE setRender5DataString)
    Q_PROPERTY(QString render6Data READ render6Data WRITE setRender6DataString)
    Q_PROPERTY(QString render7Data READ render7Data WRITE setRender7DataString)
    Q_PROPERTY(QString render8Data READ render8Data WRITE setRender8DataString)
    Q_PROPERTY(bool drawHoverBeforeDown READ drawsHoverBeforeDown WRITE setDrawHoverBeforeDown)
    Q_PROPERTY(int animationSpeed READ animationSpeedValue WRITE setAnimationSpeed)
    Q_PROPERTY(QString renderOffData READ renderOffData WRITE setRenderOffDataString)
    Q_PROPERTY(QString renderOnData READ renderOnData WRITE setRenderOnDataString)
    Q_PROPERTY(QString renderHoverData READ renderHoverData WRITE setRenderHoverDataString)

public:
    explicit kzRadioButton(QWidget* parent = nullptr);
    ~kzRadioButton() override;

    int automationState() const { return automation; }
    int automationLayerNumber() const { return automationLayer; }
    bool drawsHoverBeforeDown() const { return drawHoverBeforeDown; }
    void setDrawHoverBeforeDown(bool on);
    int animationSpeedValue() const { return animationSpeed; }
    QString renderOffData() const { return layer(0).toString(); }
    QString renderOnData() const { return onLayer().toString(); }
    QString renderHoverData() const { return hoverLayer().toString(); }
    QString render2Data() const { return layer(1).toString(); }
    QString render3Data() const { return layer(2).toString(); }
    QString render4Data() const { return layer(3).toString(); }
    QString render5Data() const { return layer(4).toString(); }
    QString render6Data() const { return layer(5).toString(); }
    QString render7Data() const { return layer(6).toString(); }
    QString render8Data() const { return layer(7).toString(); }

    bool isOn() override;
    void paintContent(QPainter* painter) override;
    bool paintChildEvent(QPaintEvent* event) override;

Q_SIGNALS:
    void contextMenuRequested(QPoint pos);
    void doubleClicked();
    void dragAndDropEvent(QEvent* e);

public Q_SLOTS:
    void setAnimationSpeed(int speed);
    void setRenderOffDataString(QString s);
    void setRenderOnDataString(QString s);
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
    void animationTimerExpired();
    void contextMenuEvent(QContextMenuEvent* e) override;

protected:
    bool event(QEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
};

// A push button with two more signals for solo and mute logic.
class kzSoloMuteButton : public kzPushButton {
    Q_OBJECT

public:
    explicit kzSoloMuteButton(QWidget* parent = nullptr);
    ~kzSoloMuteButton() override;

Q_SIGNALS:
    void unSoloMuteAll();
    void muteSoloExclusive();
};
