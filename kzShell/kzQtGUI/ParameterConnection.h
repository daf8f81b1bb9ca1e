#pragma once

#include "parameters/kzDSP.h"
#include "parameters/kzDSPProxy.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <cstdint>

class kzParameterType;
struct kzParameterDescriptor;

// Links one widget to one parameter of one DSP. It knows nothing of the
// widget's class: it connects whatever of the known signals and slots the
// widget's meta-object offers, so knobs, buttons, lists and texts are all
// bound alike. A moved widget sets the parameter; values, offsets, the
// default and the automation state travel to the widget; display texts and
// typed-in texts go through the parameter's type.
//
// Outlives its DSP safely: the DSP's release clears the watch, after which
// nothing is set or read. User-interface thread only.
class ParameterConnection : public QObject {
    Q_OBJECT

public:
    ParameterConnection(QObject* widget, const kzDSP::kzParameter& parameter);
    ~ParameterConnection() override;

    QObject* widget() const { return _widget; }
    // Null once the DSP is gone.
    kzDSP* dsp() const { return _watch.dsp(); }
    kivPlugin::IDSPInterface* dspInterface() const;
    std::uint32_t index() const { return _index; }
    // The static rows for 'mute' and 'solo', else the DSP's row; null
    // without a DSP.
    const kzParameterDescriptor* parameterRow() const;

Q_SIGNALS:
    void setValue(double val);
    void setValueOffset(double val);
    void setDefaultValue(double val);
    void setAutomationState(int state);
    void activateItem(int item);
    void setEnableOffsetCorona(bool enable);
    void signalBeginValueChange();
    void signalValueChange();
    void signalEndValueChange();
    void signalContextMenuRequested(QPoint pos);
    void signalDisplayValueRequested();
    void stateChanged();

public Q_SLOTS:
    void valueChanged(double val);
    void beginValueChange();
    void endValueChange();
    void activated(int);
    // The widget's text template in, the display text out.
    void getValueText(QString& ins, double value);
    void getValueFromText(QString ins, double& value);
    void contextMenuRequested(QPoint pos);
    void displayValueRequested();

private:
    void connectWidget();
    void pushInitialState();

    QObject* _widget;
    kzDSPProxy _watch;
    std::uint32_t _index;
};

// "%n" and "%N" become the row's name and key, then formatParameterValue;
// without a row the placeholders "--", "---", "-" and nothing.
QString formatParameterText(const QString& templateText, const kzParameterDescriptor* row, double value);
// "%u" becomes the type's unit, "%v" its value text; without a type the
// value as a percentage ("50 %").
QString formatParameterValue(const kzParameterType* type, const QString& templateText, double value);

// Connects sender's signal to receiver's signal or slot, both found by their
// normalised signatures ("clicked()"); an invalid connection, and nothing
// reported, when either is missing (or, for a unique connection, when the
// two are connected already).
QMetaObject::Connection connectBySignature(QObject* sender, const char* signal, QObject* receiver, const char* method,
    Qt::ConnectionType type = Qt::AutoConnection);
