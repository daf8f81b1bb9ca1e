#pragma once

#include "kiv/Factory.h"
#include "kivPlugin/contracts/Interfaces.h"
#include "kzShell/kzQtGUI/kzFrame.h"

#include <QImage>
#include <QPointer>
#include <QTimeLine>

class CSolvaneController;
class QDataStream;

// One page of the editor, shown inside the main frame's page frame. Its
// state travels through the page controller: written when the page is left,
// read back when a page of its class is shown again.
class Page : public kzFrame {
public:
    explicit Page(QWidget* parent = nullptr)
        : kzFrame(parent)
    { }

    // Both read or write nothing by default.
    virtual bool restoreState(QDataStream&) { return true; }
    virtual bool saveState(QDataStream&) { return true; }
};

// A page that works on the root DSP, handed over after its state.
class PageWithRootDSP : public Page {
public:
    using Page::Page;
    virtual void setRootDSP(kivPlugin::IDSPInterface* dsp) = 0;
};

// A page that covers the whole page frame and lies over a picture of the
// page it replaced: the sharp picture at once (layer 0, the top), then the
// desaturated and blurred one (layer 1, beneath), into which the sharp one
// dissolves over a second.
class FullScreenPage : public Page {
    Q_OBJECT

public:
    static constexpr int kDissolveMs = 1000;

    explicit FullScreenPage(QWidget* parent = nullptr);
    ~FullScreenPage() override;

    bool dissolving() const { return _dissolve && _dissolve->state() == QTimeLine::Running; }
    // The dissolve's time line (a child of the page); null before the blurred picture.
    QTimeLine* dissolve() const { return _dissolve; }

public Q_SLOTS:
    // The blurred picture, from the blur thread; starts the dissolve.
    virtual void setBackground(QImage picture);
    // The picture of the page frame as it was.
    virtual void setUnalteredBackground(QImage picture);

private:
    void setPicture(int layerIndex, const QImage& picture);
    void onDissolve(qreal v);

    QPointer<QTimeLine> _dissolve;
};

// A page that gets the controller node when it is made.
class SetControllerInterface {
public:
    virtual ~SetControllerInterface() = default;
    virtual void setController(CSolvaneController* controller) = 0;
};

// Pages by class name; a page library registers its creators while it loads
// (kiv::CFactoryRegistration) and removes them at exit.
using PageFactory = kiv::CFactory1<Page, QWidget*>;
