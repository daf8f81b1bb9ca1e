/*
 * Runs a step again and again by rearming after each run, through either a posted event or a
 * single-shot timer. Both ways end in fire, which runs the step and calls arm for the next one. At
 * most one step is pending at a time, because arm does nothing while either is outstanding.
 */
#include "kzShell/kzQtGUI/kzIdleTimer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>

#include <utility>

namespace {

const QEvent::Type kStepEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

class kzIdleTimer::Receiver : public QObject {
public:
    explicit Receiver(kzIdleTimer& owner)
        : m_owner(owner)
    {
        m_loopTimer.setSingleShot(true);
        QObject::connect(&m_loopTimer, &QTimer::timeout, this, [this] { m_owner.fire(); });
    }

    bool event(QEvent* e) override
    {
        if (e->type() != kStepEvent)
            return QObject::event(e);
        // Cleared before fire, since arm would otherwise take the event as still pending and the
        // steps would end here.
        posted = false;
        m_owner.fire();
        return true;
    }

    bool posted = false;
    QTimer m_loopTimer;

private:
    kzIdleTimer& m_owner;
};

kzIdleTimer::kzIdleTimer(std::function<void()> step)
    : m_step(std::move(step))
    , m_receiver(std::make_unique<Receiver>(*this))
{ }

// The receiver goes first: Qt drops its posted step with it.
kzIdleTimer::~kzIdleTimer() = default;

void kzIdleTimer::start(int intervalMs)
{
    m_interval = intervalMs;
    if (m_active)
        return;
    m_active = true;
    arm();
}

void kzIdleTimer::stop()
{
    m_active = false;
    // A posted event stays in the queue; fire drops it while inactive, and a start before its
    // delivery reuses it.
    m_receiver->m_loopTimer.stop();
}

void kzIdleTimer::arm()
{
    if (!m_active || m_receiver->posted || m_receiver->m_loopTimer.isActive())
        return;
    if (QThread::currentThread()->loopLevel() > 0) {
        m_receiver->m_loopTimer.start(m_interval);
        return;
    }
    m_receiver->posted = true;
    QCoreApplication::postEvent(m_receiver.get(), new QEvent(kStepEvent));
}

void kzIdleTimer::fire()
{
    if (!m_active)
        return;
    m_step();
    // If the step called stop, arm sees the timer inactive and nothing more is scheduled.
    arm();
}
