/*
 * Runs the editor's named actions and switches the single page they show. A page action calls
 * createPage(), which notes the action's name and hands over to showPage(); that stores the old
 * page's state under its class, deletes it, builds the new page and restores what its class had
 * stored. Saving and restoring for the host work on the same map of states. The assignment dialogs
 * only choose a path and leave reading and writing to the AssignmentFiles object, which may be
 * absent.
 */
#include "editor/CSolvaneController.h"

#include "editor/Action.h"
#include "editor/BlurThread.h"
#include "editor/ControllerActions.h"
#include "editor/PageActions.h"
#include "editor/QDataStreamQt43.h"
#include "kzShell/kzQtGUI/kzModalDialogs.h"

#include <QTime>
#include <QTimer>

namespace {

const char* const kAssignmentFilter = "MIDI Assignments (*.kivMIDI)";

// The assignment-file actions of the setup page.
class AssignmentFileAction : public Action {
public:
    using Operation = void (*)(CSolvaneController* controller, QWidget* sender);

    AssignmentFileAction(CSolvaneController* controller, Operation operation)
        : m_controller(controller)
        , m_operation(operation)
    { }

    // The widget whose signal led here becomes the dialog's parent; when no widget sent one, the
    // operation gets null.
    bool trigger() override
    {
        Q_EMIT triggerStart();
        m_operation(m_controller, qobject_cast<QWidget*>(sender()));
        Q_EMIT triggerEnd();
        return true;
    }

private:
    CSolvaneController* m_controller;
    Operation m_operation;
};

} // namespace

CSolvaneController::CSolvaneController(kiv::INode* parent, kiv::CInterfaceComponent* instance,
    kivPlugin::IDSPInterface* dsp, kivPlugin::IEditorAssignments* assignments, bool assignmentActions,
    AssignmentFiles* files)
    : kiv::Node(parent)
    , m_instance(instance)
    , m_dsp(dsp)
    , m_assignments(assignments)
{
    // Files passed in took the snapshot when they were built, so it is left alone then. Without a
    // table the snapshot is empty.
    if (!files)
        AssignmentFiles::startupSnapshot() = assignments ? assignments->assignmentStream() : QByteArray();
    registerAction(QStringLiteral("ShowVersion"), new ShowVersionAction(this));
    registerAction(QStringLiteral("ShowMissingContentPage"), new CreatePageAction(this, kMissingContentPage));
    registerAction(QStringLiteral("ShowDefaultPage"), new DefaultPageAction(this));
    // From here on m_files stays null for a node without assignment actions, even if files were
    // passed, which is why the assignment methods test it.
    if (!assignmentActions)
        return;
    m_productName = QLatin1String(kProductName);
    registerAction(QStringLiteral("LoadAssignments"),
        new AssignmentFileAction(this, [](CSolvaneController* c, QWidget* w) { c->loadAssignmentsDialog(w); }));
    registerAction(QStringLiteral("SaveAssignments"),
        new AssignmentFileAction(this, [](CSolvaneController* c, QWidget* w) { c->saveAssignmentsDialog(w); }));
    registerAction(QStringLiteral("ResetAssignments"),
        new AssignmentFileAction(this, [](CSolvaneController* c, QWidget*) { c->resetAssignments(); }));
    // m_files is the pointer in use in both cases; m_ownFiles is set only when this node has to
    // delete the object itself.
    if (!files) {
        m_ownFiles = std::make_unique<AssignmentFiles>(assignments, m_productName);
        files = m_ownFiles.get();
    }
    m_files = files;
}

const QString& CSolvaneController::assignmentFolder() const
{
    // The function returns a reference, so the empty answer needs a string that outlives the call.
    static const QString none;
    return m_files ? m_files->folder() : none;
}

const QString& CSolvaneController::defaultAssignmentFolder() const
{
    static const QString none;
    return m_files ? m_files->defaultFolder() : none;
}

void CSolvaneController::loadAssignmentsDialog(QWidget* parent)
{
    if (!m_files)
        return;
    const QString path = kzModalDialogs::getOpenFileName(
        parent, QStringLiteral("Load MIDI Assignments"), m_files->folder(), QLatin1String(kAssignmentFilter));
    if (!path.isEmpty())
        m_files->loadChosen(path);
}

void CSolvaneController::saveAssignmentsDialog(QWidget* parent)
{
    if (!m_files)
        return;
    QString path = kzModalDialogs::getSaveFileName(
        parent, QStringLiteral("Save MIDI Assignments"), m_files->folder(), QLatin1String(kAssignmentFilter));
    if (path.isEmpty())
        return;
    // The test is case-sensitive: "a.kivMIDI" stays as it is, while "a.kivmidi" becomes
    // "a.kivmidi.kivMIDI".
    if (!path.endsWith(QLatin1String(AssignmentFiles::kExtension), Qt::CaseSensitive))
        path += QLatin1String(AssignmentFiles::kExtension);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    m_files->write(path);
}

void CSolvaneController::resetAssignments()
{
    if (m_files)
        m_files->reset();
}

CSolvaneController::~CSolvaneController()
{
    // Comes first because the page may hold this node through setController(); the actions and the
    // node are still whole while it is deleted.
    showPage(QString());
    // A picture still being blurred must not outlive the editor.
    waitForBlurThreads();
    m_footer = nullptr;
    m_actions.clear();
}

void CSolvaneController::registerAction(QString name, Action* action)
{
    m_actions.add(name, action);
}

void CSolvaneController::triggerAction(QString name)
{
    if (name == QLatin1String(kDefaultPageName))
        name = m_defaultPageAction;
    m_actions.trigger(name);
}

kiv::INode::IAttribute* CSolvaneController::getAttribute(std::string name)
{
    Action* const action = m_actions.find(QString::fromStdString(name));
    return action ? static_cast<IAttribute*>(action) : nullptr;
}

bool CSolvaneController::hasAttribute(std::string name)
{
    return m_actions.contains(QString::fromStdString(name));
}

void CSolvaneController::showPageDelayed(QString name)
{
    // There is one slot for the name, but each call starts its own timer. Asking for A and then B
    // before events are delivered triggers B twice and A not at all. The timers are dropped if the
    // node goes first.
    m_delayedAction = std::move(name);
    QTimer::singleShot(0, this, &CSolvaneController::onDelayTimer);
}

void CSolvaneController::onDelayTimer()
{
    triggerAction(m_delayedAction);
}

void CSolvaneController::showInfoText(QString text)
{
    if (m_display)
        m_display->showText(std::move(text));
}

void CSolvaneController::loadItem(int, QString, int) { }

bool CSolvaneController::saveState(QDataStream& stream)
{
    if (!m_page)
        return true;
    stream << m_pageAction;
    // Brings the map up to date first, as the shown page's entry otherwise dates from before it
    // was last shown, or is missing.
    storePageState();
    stream << m_pageStates;
    return true;
}

bool CSolvaneController::restoreState(QDataStream& stream, bool isPreset)
{
    QString name;
    // Read for a preset too, although unused there: the page states follow it in the stream.
    stream >> name;
    if (!isPreset && m_pageClass != QLatin1String(kMissingContentPage)) {
        if (name == QLatin1String(kDefaultPageName))
            name = m_defaultPageAction;
        // A state comes from a host or a file: it may name any action, and
        // only a page is shown for it, never a dialog or a reset.
        if (auto* const pageAction = dynamic_cast<PageAction*>(m_actions.find(name)))
            pageAction->trigger();
    }
    // Done after the page switch, because showPage() writes the state of the page it leaves into
    // this map and would otherwise overwrite a restored entry.
    m_pageStates.clear();
    stream >> m_pageStates;
    return true;
}

Page* CSolvaneController::createPage(Action* creator, QString pageClass)
{
    const std::optional<QString> name = m_actions.nameOf(creator);
    if (!name)
        return nullptr;
    // Set before the switch, so that slots on pageCreated already read the new name.
    m_pageAction = *name;
    return showPage(std::move(pageClass));
}

Page* CSolvaneController::showPage(QString pageClass)
{
    if (m_display)
        m_display->setActive(false);
    if (m_pageFrame) {
        // Must be taken while the old page still exists, since it is what the new background
        // shows. With no page shown before, or none to follow, the picture is null.
        const QImage picture = !pageClass.isEmpty() && m_page ? pictureOfPageFrame() : QImage();
        if (m_page) {
            // m_pageClass still names the old page here, so its state lands under the right class.
            storePageState();
            Q_EMIT pageAboutToBeDestroyed();
            delete m_page.data();
            m_page = nullptr;
        }
        if (!pageClass.isEmpty()) {
            m_page = PageFactory::create(pageClass.toUtf8().toStdString(), m_pageFrame.data());
            if (m_page)
                startBlur(m_page, picture);
            if (auto* const wantsController = dynamic_cast<SetControllerInterface*>(m_page.data()))
                wantsController->setController(this);
            if (m_page)
                m_page->show();
            // Set even when the factory made no page. An empty class leaves the previous name in
            // place.
            m_pageClass = pageClass;
        }
    }
    if (m_page && m_pageStates.contains(m_pageClass)) {
        QDataStreamQt43 stream(m_pageStates.value(m_pageClass));
        m_page->restoreState(stream);
    }
    // Also emitted when a page was only removed or none could be made, so a slot must not count on
    // currentPage().
    Q_EMIT pageCreated();
    if (m_display && !pageClass.isEmpty())
        m_display->setActive(true);
    return m_page;
}

QImage CSolvaneController::pictureOfPageFrame() const
{
    QImage picture(m_pageFrame->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; whatever the frame does not paint has to come out
    // transparent.
    picture.fill(Qt::transparent);
    m_pageFrame->render(&picture, QPoint(0, 0), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return picture;
}

void CSolvaneController::startBlur(Page* page, const QImage& picture)
{
    auto* const fullScreen = qobject_cast<FullScreenPage*>(page);
    if (!fullScreen)
        return;
    // Has no parent, so deleting the page or the frame cannot destroy a thread that is still
    // running. It is deleted through finished, or by waitForBlurThreads().
    auto* const thread = new BlurThread(picture);
    // Queued to the editor thread; dropped with the page when it goes first.
    connect(thread, &BlurThread::imageGenerated, fullScreen, &FullScreenPage::setBackground);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    fullScreen->setUnalteredBackground(picture);
    // Threads that deleted themselves leave null pointers behind, which are cleared out here.
    m_blurThreads.removeAll(nullptr);
    m_blurThreads.append(thread);
    thread->start(QThread::InheritPriority);
    fullScreen->setGeometry(0, 0, m_pageFrame->width(), m_pageFrame->height());
}

void CSolvaneController::storePageState()
{
    if (!m_page)
        return;
    QByteArray bytes;
    {
        QDataStreamQt43 stream(&bytes, QIODevice::WriteOnly);
        m_page->saveState(stream);
    }
    // The key is the page class, not the action: two actions that show the same class share one
    // state.
    m_pageStates.insert(m_pageClass, bytes);
}

QImage CSolvaneController::blurImage(QImage picture)
{
    return pageBlur::treat(picture, static_cast<std::uint32_t>(QTime::currentTime().msecsSinceStartOfDay()));
}

QByteArray CSolvaneController::startupAssignments()
{
    return AssignmentFiles::startupSnapshot();
}

int CSolvaneController::blurThreadCount()
{
    m_blurThreads.removeAll(nullptr);
    return m_blurThreads.size();
}

void CSolvaneController::waitForBlurThreads()
{
    for (const QPointer<BlurThread>& thread : qAsConst(m_blurThreads)) {
        if (!thread)
            continue;
        // finished only posts the deletion, which might never be delivered once the editor closes.
        // So the thread is waited for and deleted directly, which also discards the posted event.
        thread->wait();
        delete thread.data();
    }
    m_blurThreads.clear();
}
