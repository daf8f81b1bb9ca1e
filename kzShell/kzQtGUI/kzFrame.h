#pragma once

#include "kzShell/kzQtGUI/ChildPainter.h"

#include <QPoint>
#include <QString>
#include <QWidget>

// Asked for the display text of a value; a bound parameter's connection
// answers through the frame's getValueText signal.
class ValueStringRequester {
public:
    virtual ~ValueStringRequester() = default;
    virtual QString requestValueString(QString text, double value) = 0;
};

// The toolkit's base widget: draws itself from its eight render layers,
// shows one frame position of their picture strips (or a value as text),
// and binds itself to whatever its "target" property names. It reports
// clicks, hovering and context-menu requests; editing gestures are its
// subclasses'.
class kzFrame : public QWidget, public ChildPainter, public ValueStringRequester {
    Q_OBJECT
    Q_PROPERTY(int position MEMBER position WRITE setPosition)
    Q_PROPERTY(int automation MEMBER automation WRITE setAutomation)
    Q_PROPERTY(int automationLayer MEMBER automationLayer WRITE setAutomationLayer)
    Q_PROPERTY(QString renderData READ renderData WRITE setRenderDataString)
    Q_PROPERTY(QString render2Data READ render2Data WRITE setRender2DataString)
    Q_PROPERTY(QString render3Data READ render3Data WRITE setRender3DataString)
    Q_PROPERTY(QString render4Data READ render4Data WRITE setRender4DataString)
    Q_PROPERTY(QString render5Data READ render5Data WRITE setRender5DataString)
    Q_PROPERTY(QString render6Data READ render6Data WRITE setRender6DataString)
    Q_PROPERTY(QString render7Data READ render7Data WRITE setRender7DataString)
    Q_PROPERTY(QString render8Data READ render8Data WRITE setRender8DataString)

public:
    explicit kzFrame(QWidget* parent = nullptr, const char* name = nullptr);
    ~kzFrame() override;

    int framePosition() const { return position; }

    QString renderData() const { return layer(0).toString(); }
    QString render2Data() const { return layer(1).toString(); }
    QString render3Data() const { return layer(2).toString(); }
    QString render4Data() const { return layer(3).toString(); }
    QString render5Data() const { return layer(4).toString(); }
    QString render6Data() const { return layer(5).toString(); }
    QString render7Data() const { return layer(6).toString(); }
    QString render8Data() const { return layer(7).toString(); }

    virtual void requestRepaint();
    QString requestValueString(QString text, double value) override;

    void paintContent(QPainter* painter) override;
    // The backing image, then the layer texts on top, layer 0 first.
    bool paintChildEvent(QPaintEvent* event) override;

Q_SIGNALS:
    void positionChanged(int pos);
    void valueChanged(double value);
    void beginValueChange();
    void endValueChange();
    void getValueText(QString& txt, double value);
    void contextMenuRequested(QPoint pos);
    void clicked();
    void enteredFrame();
    void leftFrame();
    void sendRenderDataString(QString s);

public Q_SLOTS:
    void setAutomationLayer(int layer);
    void setAutomation(int state);
    virtual void setPosition(int pos);
    virtual void setPositionWithoutValue(int pos);
    void sendRenderDataState(bool on);
    void sendRenderDataState(int state);
    // With a strip of frames in layer 0: the frame of the value (not
    // clamped); otherwise, when layer 0 shows a text: the value's text.
    virtual void setValue(double value);
    void setRenderDataString(QString s);
    void setRender2DataString(QString s);
    void setRender3DataString(QString s);
    void setRender4DataString(QString s);
    void setRender5DataString(QString s);
    void setRender6DataString(QString s);
    void setRender7DataString(QString s);
    void setRender8DataString(QString s);

protected:
    bool event(QEvent* e) override;
    void childEvent(QChildEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

public:
    void setVisible(bool visible) override;

protected:
    // The frame every layer shows.
    int position = 0;

private:
    void setLayerString(int index, const QString& s);
    void drawLayerTexts();
};
