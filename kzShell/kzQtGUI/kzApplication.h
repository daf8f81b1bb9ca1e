#pragma once

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QPoint>
#include <QPointer>
#include <QString>

class QDropEvent;
class QKeyEvent;
class QMouseEvent;

// Asked on every Ctrl+left press; a host part sets one.
class kzModifierSource {
public:
    // Set in the answer: the press is consumed.
    static constexpr int kConsumePress = 2;

    virtual ~kzModifierSource() = default;
    virtual int modifierFlags(QObject* receiver, QEvent* event) = 0;
};

// The plug-in's application object. Qt runs inside a host that owns the
// top-level window, the keyboard and the message loop, so event delivery is
// adapted: a click pulls the editor's window to the front and takes the
// keyboard focus, keys stay away from widgets that cannot use them, the Alt
// modifier and drop actions are repaired, a Ctrl+click becomes an automation
// request, and the coalesced repaints are flushed after every delivered event.
class kzApplication : public QApplication {
    Q_OBJECT

public:
    // Answers a host query; the instrument's callback answers 0 to every query.
    using HostQueryCallback = long (*)(int query, void* argument);
    // Arrow keys of the same kind closer together than this are dropped.
    static constexpr int kArrowRepeatMs = 10;

    kzApplication(int& argc, char** argv);
    ~kzApplication() override;

    static void setHostQueryCallback(HostQueryCallback callback);
    static long queryHost(int query, void* argument);
    // The application object when it is a kzApplication, else null.
    static kzApplication* instance();

    bool notify(QObject* receiver, QEvent* event) override;
    // True when the event is consumed.
    bool filterCtrlClick(QObject* receiver, QEvent* event);

    kzModifierSource* modifierSource = nullptr;
    // 1 while notify delivers an event at top level.
    int notifyDepth = 0;
    // Mouse events whose delivery through notify is under way.
    int mouseDepth = 0;
    // The receiver of the last Ctrl+left press, until the next release.
    struct CtrlClickTarget {
        bool pending = false;
        QPointer<QObject> target;
    } ctrlClickTarget;

Q_SIGNALS:
    void requestAutomationAt(QWidget* widget, QPoint pos);

private:
    bool repairAlt(QObject* receiver, QEvent* event);
    void takeFocusOnPress(QObject* receiver);
    // True when the key was dealt with here, with notify's answer in *result.
    bool filterKey(QObject* receiver, QKeyEvent* event, bool* result);
    bool deliver(QObject* receiver, QEvent* event);
    static void settleDropAction(QDropEvent* drop);
};

// Keeps clicks on windows that are not Qt's (the host's) from reaching them
// while a Qt dialog is modal, and activates the dialog again instead.
class kzAppNativeEventFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;
};

// The platform plug-in list for a new application object in a host process:
// empty when QT_QPA_PLATFORM names one (the environment's choice stands),
// otherwise the display's platform with the headless one behind it, so that
// an unreachable or missing display never aborts the host. Arguments are the
// environment's QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY (null: unset).
QByteArray kzChoosePlatform(const char* qpaPlatform, const char* display, const char* waylandDisplay);
// The same for this process's environment.
QByteArray kzChoosePlatform();

// Installs the process's native event filter once and gives every widget a
// native window.
void installAppEventFilter();

// Modifier bits from the physical key state: Shift, Control and Alt.
Qt::KeyboardModifiers keyboardModifiers();
// printf-style text (at most 511 characters) to the debugger output.
void kzDebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The last object of o's parent chain; o itself without a parent.
QObject* topLevelAncestor(QObject* o);
// a, the native directory separator and b; whichever is non-empty otherwise.
QString joinPath(const QString& a, const QString& b);

// Folder kinds of specialFolderPath.
enum SpecialFolderKind : int {
    kVendorDataFolder = 0,
    kVendorDocumentsFolder = 1,
    kProductDataFolder = 2,
    kProductDocumentsFolder = 3,
    kSharedSubFolder = 4,
    kUserSubFolder = 5,
    kProgramSubFolder = 6,
};
// The first existing folder for the kind among the system folders it tries,
// else the first candidate (that is writable, when asked), else "". Creates
// nothing.
QString specialFolderPath(
    int kind, const QString& vendor, const QString& product, const QString& sub, bool requireWritable);
QString vendorFolderPath(const QString& product, const QString& sub, int kind, bool requireWritable);
