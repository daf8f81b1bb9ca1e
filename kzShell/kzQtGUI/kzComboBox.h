#pragma once

#include "kzShell/kzQtGUI/ChildPainter.h"
#include "parameters/kzDSPProxy.h"

#include <QComboBox>
#include <QFont>
#include <QPoint>
#include <QString>

#include <memory>

class kzListBox;
class kzParameterType;
struct kzParameterDescriptor;

// The toolkit's skinned drop-down list for stepped parameters. The closed
// box is drawn from its render layers with the current item's text put into
// the main layer's text ("%s"); the list is Qt's own popup, as wide as its
// widest item and slightly transparent. Bound through "target", the box
// fills its items from the parameter's type, one per step with the step's
// display text, and turns the chosen item back into the step's value.
class kzComboBox : public QComboBox, public ChildPainter {
    Q_OBJECT
    Q_PROPERTY(int automation READ automationState WRITE setAutomation)
    Q_PROPERTY(int automationLayer READ automationLayerNumber WRITE setAutomationLayer)
    Q_PROPERTY(int focusLayer MEMBER focusLayer WRITE setFocusLayer)
    Q_PROPERTY(QString renderData READ renderData WRITE setRenderDataString)
    Q_PROPERTY(QString render2Data READ render2Data WRITE setRender2DataString)
    Q_PROPERTY(QString render3Data READ render3Data WRITE setRender3DataString)
    Q_PROPERTY(QString render4Data READ render4Data WRITE setRender4DataString)
    Q_PROPERTY(QString render5Data READ render5Data WRITE setRender5DataString)
    Q_PROPERTY(QString render6Data READ render6Data WRITE setRender6DataString)
    Q_PROPERTY(QString render7Data READ render7Data WRITE setRender7DataString)
    Q_PROPERTY(QString render8Data READ render8Data WRITE setRender8DataString)
    Q_PROPERTY(QString renderListBoxData READ renderListBoxData WRITE setRenderListBoxDataString)
    Q_PROPERTY(QString renderItemData READ renderItemData WRITE setRenderItemDataString)
    Q_PROPERTY(QString renderSelectedItemData READ renderSelectedItemData WRITE setRenderSelectedItemDataString)
    Q_PROPERTY(QFont listBoxFont READ listBoxFont WRITE setListBoxFont)

public:
    // Scroll-bar room added to a popup with more items than it shows.
    static constexpr int kScrollBarRoom = 24;
    static constexpr double kPopupOpacity = 0.9;
    // Item texts are written into a buffer of this size.
    static constexpr int kItemTextSize = 64;
    // The item data role that holds an item's step, counted from the type's
    // lowest index.
    static constexpr int kStepRole = Qt::UserRole + 1;

    // The process-wide switch that gives new boxes a hidden skinned list;
    // off unless someone turns it on.
    static void setSkinnedList(bool on);
    static bool skinnedList();

    explicit kzComboBox(QWidget* parent = nullptr);
    ~kzComboBox() override;

    int automationState() const { return automation; }
    int automationLayerNumber() const { return automationLayer; }
    QString renderData() const { return layer(0).toString(); }
    QString render2Data() const { return layer(1).toString(); }
    QString render3Data() const { return layer(2).toString(); }
    QString render4Data() const { return layer(3).toString(); }
    QString render5Data() const { return layer(4).toString(); }
    QString render6Data() const { return layer(5).toString(); }
    QString render7Data() const { return layer(6).toString(); }
    QString render8Data() const { return layer(7).toString(); }
    QString renderListBoxData() const;
    QString renderItemData() const;
    QString renderSelectedItemData() const;
    QFont listBoxFont() const;
    void setListBoxFont(const QFont& font);

    kzListBox* listBox() const { return _listBox; }
    double lastValue() const { return _lastValue; }
    int parameterIndex() const { return _parameterIndex; }
    const kzParameterType* itemType() const { return _itemType; }
    // Whether the popup's container has been made (Qt makes it on first use).
    bool hasPopupContainer() const;

    void showPopup() override;
    void hidePopup() override;
    virtual void setEditable(bool editable);
    virtual void requestRepaint() { scheduleRepaint(); }
    QSize minimumSizeHint() const override { return {1, 1}; }

    void paintContent(QPainter* painter) override;
    bool needsRender() override;
    bool paintChildEvent(QPaintEvent* event) override;

Q_SIGNALS:
    void contextMenuRequested(QPoint pos);
    void clicked();
    void valueChanged(double value);
    void returnPressed();

public Q_SLOTS:
    void setRenderDataString(QString s);
    void setRenderListBoxDataString(QString s);
    void setRenderItemDataString(QString s);
    void setRenderSelectedItemDataString(QString s);
    void setRender2DataString(QString s);
    void setRender3DataString(QString s);
    void setRender4DataString(QString s);
    void setRender5DataString(QString s);
    void setRender6DataString(QString s);
    void setRender7DataString(QString s);
    void setRender8DataString(QString s);
    void setFocusLayer(int layer);
    void setAutomationLayer(int layer);
    void setAutomation(int state);
    void newItemActivated(int item);
    void setValue(double value);
    void LineEditReturnPressed();

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    // The Mute or Solo row, else the bound DSP's row; null unbound.
    const kzParameterDescriptor* boundRow() const;
    void rebuildItems(const kzParameterType* type);
    int popupWidth() const;
    // The layer drawn as the box: the focus layer while focused.
    int mainLayerIndex() const;
    void drawLayerText(QPainter& painter, const RenderData& l, bool singleLine);

    bool _neverPainted = true;
    QString _lastText;
    int focusLayer = 0;
    kzListBox* _listBox = nullptr;
    std::unique_ptr<QFont> _pendingListFont;
    kzDSPProxy _proxy;
    int _parameterIndex = -1;
    double _lastValue = 0.0;
    const kzParameterType* _itemType = nullptr;
};
