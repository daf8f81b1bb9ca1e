/*
 * Binds a widget to a DSP parameter at run time, by looking up signal and slot signatures in the
 * widget's meta-object. The constructor attaches the watch, makes the connections and then emits
 * the parameter's current state, in that order, because a signal emitted before its connection
 * exists is lost. Afterwards widget changes are written to the DSP and announced by signals, while
 * text requests are answered from the parameter's descriptor row and type. The DSP pointer is
 * fetched anew and tested at each use, since it can become null during the connection's life.
 */
#include "kzShell/kzQtGUI/ParameterConnection.h"

#include "kiv/FourCC.h"
#include "kiv/Text.h"
#include "parameters/kzParameterDescriptor.h"
#include "parameters/kzParameterType.h"

#include <QMetaMethod>

namespace {

// The type objects write at most this much (callers of valueToText pass 64 bytes).
constexpr std::size_t kTextSize = 64;

bool isStaticRowIndex(std::uint32_t index)
{
    return index == kiv::fourCC("mute") || index == kiv::fourCC("solo");
}

// Normalising strips needless blanks and const references, so "f( const QString & )" is looked up
// as "f(QString)". The result is -1 when the class and its bases have no such method.
int methodIndex(const QMetaObject* meta, const char* signature)
{
    const QByteArray normalised = QMetaObject::normalizedSignature(signature);
    return meta->indexOfMethod(normalised.constData());
}

// Which of the widget's members are connected, and to what; in the order
// the connections are made.
struct WidgetLink {
    // Both members are signatures matched at run time: a misspelt one still compiles and simply
    // leaves that link unconnected.
    const char* widgetMember;
    bool widgetSignal; // true: widget -> connection, false: connection -> widget
    const char* ownMember;
};

// getValueText and getValueFromText return their result through a reference argument. That needs a
// direct call, so widget and connection must live in the same thread.
const WidgetLink kLinks[] = {
    {"valueChanged(double)", true, "valueChanged(double)"},
    {"setValue(double)", false, "setValue(double)"},
    {"setValueOffset(double)", false, "setValueOffset(double)"},
    {"beginValueChange()", true, "beginValueChange()"},
    {"endValueChange()", true, "endValueChange()"},
    {"setDefaultValue(double)", false, "setDefaultValue(double)"},
    {"setAutomation(int)", false, "setAutomationState(int)"},
    {"getValueText(QString&,double)", true, "getValueText(QString&,double)"},
    {"getValueFromText(QString,double&)", true, "getValueFromText(QString,double&)"},
    {"displayValueRequested()", true, "displayValueRequested()"},
    {"contextMenuRequested(QPoint)", true, "contextMenuRequested(QPoint)"},
    {"stateChanged()", true, "stateChanged()"},
};

} // namespace

QMetaObject::Connection connectBySignature(
    QObject* sender, const char* signal, QObject* receiver, const char* method, Qt::ConnectionType type)
{
    // Tested first because the lookups below call metaObject() on both objects.
    if (!sender || !receiver)
        return {};
    const int signalIndex = methodIndex(sender->metaObject(), signal);
    const int methodIndexFound = methodIndex(receiver->metaObject(), method);
    if (signalIndex < 0 || methodIndexFound < 0)
        return {};
    const QMetaMethod signalMethod = sender->metaObject()->method(signalIndex);
    // indexOfMethod finds slots and invokable methods as well as signals, so an index alone does
    // not prove that the method can be a sender.
    if (signalMethod.methodType() != QMetaMethod::Signal)
        return {};
    const QMetaMethod target = receiver->metaObject()->method(methodIndexFound);
    // A signal is accepted as a target too; the "stateChanged()" link depends on this, as it joins
    // the widget's signal to the connection's own.
    if (target.methodType() != QMetaMethod::Signal && target.methodType() != QMetaMethod::Slot)
        return {};
    return QObject::connect(sender, signalMethod, receiver, target, type);
}

ParameterConnection::ParameterConnection(QObject* widget, const kzDSP::kzParameter& parameter)
    : _widget(widget)
    , _watch(dynamic_cast<kzDSP*>(parameter.dsp), nullptr)
    , _index(static_cast<std::uint32_t>(parameter.index))
{
    _watch.attach();
    connectWidget();
    pushInitialState();
}

ParameterConnection::~ParameterConnection() = default;

kivPlugin::IDSPInterface* ParameterConnection::dspInterface() const
{
    kzDSP* const d = dsp();
    return d ? static_cast<kivPlugin::IDSPInterface*>(d) : nullptr;
}

const kzParameterDescriptor* ParameterConnection::parameterRow() const
{
    return _watch.getParameterInfo(static_cast<int>(_index));
}

// The returned connections are ignored, because a widget may offer just some of the members. One
// that has only setValue(double) gets that single link and the other entries do nothing.
void ParameterConnection::connectWidget()
{
    if (!_widget)
        return;
    for (const WidgetLink& link : kLinks) {
        if (link.widgetSignal)
            connectBySignature(_widget, link.widgetMember, this, link.ownMember);
        else
            connectBySignature(this, link.ownMember, _widget, link.widgetMember);
    }
}

void ParameterConnection::pushInitialState()
{
    kzDSP* const d = dsp();
    if (!d)
        return;
    const int index = static_cast<int>(_index);
    Q_EMIT setValue(d->getParameter(index));
    const kzParameterDescriptor* row = parameterRow();
    // A type with a non-zero step count gets no offset. A parameter without a row or type counts
    // as continuous, so its offset is still asked for.
    if (!(row && row->type && row->type->getNumSteps() != 0)) {
        // Starts at 0, so an offset counts only if the DSP marks it valid.
        int valid = 0;
        const float offset = d->getParameterOffset(index, &valid);
        if (valid != 0)
            Q_EMIT setValueOffset(offset);
    }
    if (row)
        Q_EMIT setDefaultValue(row->defaultValue);
}

// The DSP is written before the signal goes out, so listeners are told after the new value has
// been handed over. The signal is emitted even when the DSP is gone.
void ParameterConnection::valueChanged(double val)
{
    if (kzDSP* const d = dsp())
        d->setParameter(static_cast<int>(_index), static_cast<float>(val));
    Q_EMIT signalValueChange();
}

// Passed on without touching the DSP; valueChanged writes the value whether or not a begin came
// first.
void ParameterConnection::beginValueChange()
{
    Q_EMIT signalBeginValueChange();
}

void ParameterConnection::endValueChange()
{
    Q_EMIT signalEndValueChange();
}

void ParameterConnection::activated(int) { }

void ParameterConnection::getValueText(QString& ins, double value)
{
    // The row is looked up on each call, so once the DSP is released the text falls back to the
    // placeholders.
    ins = formatParameterText(ins, parameterRow(), value);
}

void ParameterConnection::getValueFromText(QString ins, double& value)
{
    const kzParameterDescriptor* row = parameterRow();
    // Leaves value as the caller set it, so the caller must initialise it.
    if (!row || !row->type)
        return;
    kzDSP* const d = dsp();
    // For 'mute', 'solo' or a missing DSP the type gets 0 as the current value.
    const float current = d && !isStaticRowIndex(_index) ? d->getParameter(static_cast<int>(_index)) : 0.0f;
    // Kept in a named variable so that the pointer from constData() stays valid during the
    // conversion.
    const QByteArray text = ins.toLatin1();
    value = row->type->textToValue(text.constData(), current);
}

void ParameterConnection::contextMenuRequested(QPoint pos)
{
    Q_EMIT signalContextMenuRequested(pos);
}

void ParameterConnection::displayValueRequested()
{
    Q_EMIT signalDisplayValueRequested();
}

QString formatParameterText(const QString& templateText, const kzParameterDescriptor* row, double value)
{
    QString text = templateText;
    // Without a row "%n: %v" becomes "--: -". The replacements are case-sensitive, which keeps
    // "%n" and "%N" apart.
    if (!row) {
        text.replace(QLatin1String("%n"), QLatin1String("--"));
        text.replace(QLatin1String("%N"), QLatin1String("---"));
        text.replace(QLatin1String("%v"), QLatin1String("-"));
        text.replace(QLatin1String("%u"), QString());
        return text;
    }
    text.replace(QLatin1String("%n"), QString::fromLatin1(row->name ? row->name : ""));
    text.replace(QLatin1String("%N"), QString::fromLatin1(row->key ? row->key : ""));
    return formatParameterValue(row->type, text, value);
}

QString formatParameterValue(const kzParameterType* type, const QString& templateText, double value)
{
    QString text = templateText;
    char buffer[kTextSize] = {};
    if (text.contains(QLatin1String("%u"))) {
        buffer[0] = '\0';
        if (type)
            type->getUnit(buffer, sizeof buffer, static_cast<float>(value));
        text.replace(QLatin1String("%u"), QString::fromLatin1(buffer));
    }
    if (!text.contains(QLatin1String("%v")))
        return text;
    // The buffer may still hold the unit; clearing it keeps the unit out of "%v" if the type
    // writes nothing.
    buffer[0] = '\0';
    if (type)
        type->valueToText(buffer, sizeof buffer, static_cast<float>(value));
    else
        kiv::formatText(buffer, sizeof buffer, "%g %%", value * 100.0);
    text.replace(QLatin1String("%v"), QString::fromLatin1(buffer));
    return text;
}
