#pragma once

#include "kivPlugin/contracts/Interfaces.h"
#include "kzShell/kzQtGUI/kzFrame.h"

#include <QString>
#include <QTimeLine>
#include <QTimer>

// The display line: shows for a moment the parameter just moved (name,
// value and unit after textFormat) or a short information text. Layer 0
// holds the text, layer 1 the background. Each text shows at full strength,
// stays for the hold time and fades out over a second; with autoHide the
// line shows itself for each text and hides again after the fade or on a
// click, telling whoever shares its place through showingInfoText.
//
// Texts reach it only while active (the page controller clears it while it
// switches pages). Editor thread only; the hold timer and the fade run on
// Qt's timers, which the editor's idle tick drives inside a host.
class MultiPurposeDisplay : public kzFrame {
    Q_OBJECT
    Q_PROPERTY(QString textFormat READ textFormat WRITE setTextFormat DESIGNABLE true STORED true)

public:
    static constexpr int kDefaultHoldMs = 3000;
    static constexpr int kFadeMs = 1000;
    // The fade's value above which an autoHide line hides.
    static constexpr double kHideAt = static_cast<double>(0.99f);

    // Finds the Router and the Dispatcher through the "router" and
    // "dispatcher" properties of itself and its ancestors and follows the
    // Dispatcher's value changes.
    explicit MultiPurposeDisplay(QWidget* parent = nullptr);
    ~MultiPurposeDisplay() override;

    QString textFormat() const { return _textFormat; }
    void setTextFormat(const QString& format) { _textFormat = format; }
    // Shows an information text (nothing while inactive).
    void showText(QString text);

    void setActive(bool on) { active = on; }
    bool isActive() const { return active; }
    void setAutoHide(bool on) { autoHide = on; }
    bool hidesItself() const { return autoHide; }
    void setHoldTime(int milliseconds) { holdTimer.setInterval(milliseconds); }
    int holdTime() const { return holdTimer.interval(); }
    bool holding() const { return holdTimer.isActive(); }
    bool fading() const { return fadeTimeLine.state() == QTimeLine::Running; }
    // The Router's DSP interface, null when none was found.
    kivPlugin::IDSPInterface* routerInterface() const { return router; }
    // The text the line shows and its strength (0..255).
    QString shownText() const { return layer(0).text; }
    int textIntensity() const { return layer(0).drawIntensity; }

Q_SIGNALS:
    void showingInfoText(bool on);

public Q_SLOTS:
    // Shows a parameter's name, value and unit, the Router's host-level row
    // when the parameter is a host parameter.
    void someValueChanged(kivPlugin::IDSPInterface* dsp, long parameterIndex);
    void onTimer();
    void onTimeLine(qreal v);

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    void hideLine();
    void setTextIntensity(int intensity);

    QString _textFormat;
    kivPlugin::IDSPInterface* router = nullptr;
    QTimer holdTimer;
    QTimeLine fadeTimeLine;
    bool active = false;
    bool autoHide = false;
};
