/*
 * Turns parameter changes and information texts into a line that holds and then fades. The
 * Dispatcher's signals reach someValueChanged, which formats the value and passes it to showText,
 * the common entry for both kinds of text. From there holdTimer leads to onTimer, which starts
 * fadeTimeLine, and its steps dim the text in onTimeLine. A new text restarts this cycle at any
 * point. The line starts inactive and drops texts until setActive(true).
 */
#include "editor/MultiPurposeDisplay.h"

#include "kivPlugin/contracts/EditorServices.h"
#include "kzShell/kzQtGUI/Dispatcher.h"
#include "kzShell/kzQtGUI/ParameterConnection.h"

#include <QMouseEvent>
#include <QVariant>

namespace {

constexpr int kFullStrength = 255;

} // namespace

MultiPurposeDisplay::MultiPurposeDisplay(QWidget* parent)
    : kzFrame(parent)
{
    holdTimer.setInterval(kDefaultHoldMs);
    holdTimer.setSingleShot(true);
    fadeTimeLine.setDuration(kFadeMs);
    fadeTimeLine.setLoopCount(1);
    connect(&holdTimer, &QTimer::timeout, this, &MultiPurposeDisplay::onTimer);
    connect(&fadeTimeLine, &QTimeLine::valueChanged, this, &MultiPurposeDisplay::onTimeLine);

    // The walk runs once and ends at the first object with a non-null dispatcher, so both
    // properties must be set before construction, and a router set further up is not seen.
    for (QObject* o = this; o; o = o->parent()) {
        const QVariant routerProperty = o->property("router");
        if (routerProperty.isValid())
            router = static_cast<kivPlugin::IDSPInterface*>(routerProperty.value<void*>());
        const QVariant dispatcherProperty = o->property("dispatcher");
        if (!dispatcherProperty.isValid() || !dispatcherProperty.value<void*>())
            continue;
        auto* const dispatcher = static_cast<Dispatcher*>(dispatcherProperty.value<void*>());
        using Shown = void (Dispatcher::*)(kivPlugin::IDSPInterface*, long, float);
        const auto show = [this](kivPlugin::IDSPInterface* dsp, long index, float) { someValueChanged(dsp, index); };
        connect(dispatcher, static_cast<Shown>(&Dispatcher::valueChanged), this, show);
        connect(dispatcher, static_cast<Shown>(&Dispatcher::displayValueRequested), this, show);
        break;
    }
}

MultiPurposeDisplay::~MultiPurposeDisplay() = default;

void MultiPurposeDisplay::someValueChanged(kivPlugin::IDSPInterface* dsp, long parameterIndex)
{
    if (!active || !dsp || parameterIndex < 0 || parameterIndex > INT32_MAX)
        return;
    const int index = static_cast<int>(parameterIndex);
    const kzParameterDescriptor* row = dsp->getParameterInfo(index);
    // A host parameter shows the row the host knows it by.
    if (auto* const hostMap = dynamic_cast<kivPlugin::IHostParameterMap*>(router)) {
        // A negative index means the host does not know the parameter, and the DSP's own row stays
        // in use. The value is read from the DSP either way.
        const int hostIndex = hostMap->hostIndexOfParameter(dsp, parameterIndex);
        if (hostIndex >= 0)
            row = router->getParameterInfo(hostIndex);
    }
    if (!row)
        return;
    showText(formatParameterText(_textFormat, row, static_cast<double>(dsp->getParameter(index))));
}

void MultiPurposeDisplay::showText(QString text)
{
    if (!active)
        return;
    if (autoHide) {
        Q_EMIT showingInfoText(true);
        show();
    }
    // Starting a running timer begins the hold anew. The fade is stopped as well, or its next step
    // would dim the new text.
    holdTimer.start();
    fadeTimeLine.stop();
    setTextIntensity(kFullStrength);
    layer(0).setText(text);
}

void MultiPurposeDisplay::onTimer()
{
    fadeTimeLine.stop();
    fadeTimeLine.start();
}

void MultiPurposeDisplay::onTimeLine(qreal v)
{
    // The fade value runs from 0 to 1: at 0.25 the strength is 0.75 * 255 = 191.25, cut to 191.
    setTextIntensity(static_cast<int>((1.0 - v) * kFullStrength));
    if (autoHide && v > kHideAt)
        hideLine();
}

void MultiPurposeDisplay::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    if (autoHide)
        hideLine();
}

void MultiPurposeDisplay::hideLine()
{
    hide();
    Q_EMIT showingInfoText(false);
}

void MultiPurposeDisplay::setTextIntensity(int intensity)
{
    RenderData& text = layer(0);
    if (text.drawIntensity == intensity)
        return;
    text.drawIntensity = intensity;
    scheduleRepaint();
}
