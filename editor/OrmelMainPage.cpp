/*
 * Runs the main page: part buttons, six smart knobs, a comment box and one sub-page per part. The
 * checked buttons decide what the shared widgets show, and rebindPartTargets points the knobs at
 * the chosen part's parameters. The comment box is buffered: typing marks it dirty, and the text
 * is stored when focus leaves it or before another comment is loaded. Edits of the offset
 * parameters are passed to the DSP's link service. Connections to the application and the
 * dispatcher are cut before teardown.
 */
#include "editor/OrmelMainPage.h"

#include "editor/PartSubPages.h"
#include "kiv/Factory.h"
#include "kivPlugin/contracts/EditorServices.h"
#include "kivPlugin/contracts/Interfaces.h"
#include "kzShell/kzQtGUI/Dispatcher.h"
#include "kzShell/kzQtGUI/kzFrame.h"
#include "kzShell/kzQtGUI/kzPoti.h"
#include "kzShell/kzQtGUI/kzPushButton.h"

#include <QApplication>
#include <QDataStream>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVariant>

#include <cstring>

namespace {

const char* const kSmartOffsetSuffixes[] = {"ATTACK", "DECAY", "RELEASE", "CUTOFF", "ENV_DEPTH", "FINE_TUNE"};
// Part A's parameters carry no part prefix and have their own spelling of "Release", so they
// cannot be built from the suffix table above.
const char* const kPartAOffsetKeys[] = {"ATTACK", "DECAY", "Release", "CUTOFF", "ENV_DEPTH", "FINE_TUNE"};
const char* const kSmartOffsetCaptions[] = {"Attack", "Decay", "Release", "Cutoff", "Env. Depth", "Fine Tune"};

// The six offsets of each part on the root DSP.
struct IndexRange {
    long first;
    long last;
};
// Six consecutive rows for parts A to D in turn; both ends belong to the range, so 118 to 123
// covers part B.
constexpr IndexRange kOffsetRows[] = {{0, 5}, {118, 123}, {128, 133}, {138, 143}};

constexpr int kCaptionLayer = 1;
constexpr int kUpperCaptionLayer = 2;
constexpr int kCaptionMargin = 4;
constexpr int kOneLineRaise = -5;
constexpr int kLabelStretch = 99;

// Edit knob m (1..6) of part (1..4): its name lies under the knob's index.
int knobNameId(int part, int m)
{
    // Names lie 25 ids apart from part to part: part 1 knob 1 gives 25 - 19 + 1 = 7, part 2 knob 1
    // gives 32.
    return 25 * part - 19 + m;
}

void setLayerText(kzFrame* frame, int layer, const QString& text)
{
    RenderData& data = frame->layer(layer);
    if (data.text == text)
        return;
    data.setText(text);
    frame->scheduleRepaint();
}

void setLayerOffset(kzFrame* frame, int layer, const QPoint& offset)
{
    RenderData& data = frame->layer(layer);
    if (data.textOffset == offset)
        return;
    data.textOffset = offset;
    frame->scheduleRepaint();
}

// The old binding is dropped first. Emptying the property before writing makes the second write a
// change even when the target is the same as before.
void retarget(QObject* widget, Dispatcher* dispatcher, const QString& target)
{
    if (dispatcher)
        dispatcher->disconnectObject(widget);
    widget->setProperty("target", QVariant(QString()));
    widget->setProperty("target", QVariant(target));
}

Page* createMainPage(QWidget* parent)
{
    return new OrmelMainPage(parent);
}

// Registers the page as the program starts, under the name the editor's "ShowMainPage" action asks
// for.
const kiv::CFactoryRegistration<PageFactory> g_mainPage("MainPage", &createMainPage);

} // namespace

OrmelMainPage::OrmelMainPage(QWidget* parent)
    : PageWithRootDSP(parent)
{
    m_topPartGroup.setExclusive(true);
    m_partSelectGroup.setExclusive(true);
    for (QButtonGroup& group : m_subPageGroups)
        group.setExclusive(true);
    setupUi(this);
    for (QStackedWidget* stack : findChildren<QStackedWidget*>()) {
        for (QLabel* label : stack->findChildren<QLabel*>()) {
            QFont font = label->font();
            font.setStretch(kLabelStretch);
            label->setFont(font);
        }
    }
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, &OrmelMainPage::onFocusChanged);
    if (Dispatcher* const dispatcher = findDispatcher(this))
        // Only edits made on the editor's widgets link across parts: values
        // pushed to the widgets (a restored state, automation) must reach
        // the parts as they are.
        connect(dispatcher, qOverload<kivPlugin::IDSPInterface*, long, float>(&Dispatcher::valueChanged), this,
            &OrmelMainPage::someValueChanged);
    connect(infoEdit, &QPlainTextEdit::textChanged, this, &OrmelMainPage::onInfoEditTextChanged);
    connectPartButtons();
    // Naming all four part parameters makes a change of any part's patch reach setValue.
    setProperty("target", QVariant(QStringLiteral("P1_PART|P2_PART|P3_PART|P4_PART")));
}

OrmelMainPage::~OrmelMainPage()
{
    // The widgets' teardown moves the focus, and the application reports it
    // while this page is no longer one.
    QObject::disconnect(m_focusConnection);
    infoEdit->disconnect(this);
    if (Dispatcher* const dispatcher = findDispatcher(this))
        dispatcher->disconnect(this);
    // The sub-pages go while the rest of the page still stands; a part without one holds null,
    // which delete ignores.
    for (QWidget*& page : m_subPages) {
        delete page;
        page = nullptr;
    }
}

void OrmelMainPage::connectPartButtons()
{
    kzPushButton* const top[] = {ASmart, BSmart, CSmart, DSmart, EasySmart};
    // A button's id is its place in the array, so the ids of the first four are the part numbers
    // and the last is Easy.
    for (int id = 0; id <= kEasyId; ++id)
        m_topPartGroup.addButton(top[id], id);
    for (int p = 0; p < kParts; ++p) {
        m_partSelectGroup.addButton(Select[p], p);
        m_subPageGroups[p].addButton(Play[p], 0);
        m_subPageGroups[p].addButton(Arp[p], 1);
        m_subPageGroups[p].addButton(Mod[p], 2);
    }
    connect(&m_topPartGroup, &QButtonGroup::idClicked, this, &OrmelMainPage::partSelected);
    connect(&m_partSelectGroup, &QButtonGroup::idClicked, this, &OrmelMainPage::partSelected);
    for (QButtonGroup& group : m_subPageGroups)
        connect(&group, &QButtonGroup::idClicked, this, &OrmelMainPage::subPartSelected);
    // The clicks come after the connections, because it is the click signal that opens each part's
    // first sub-page.
    for (kzPushButton* play : Play)
        play->click();
}

void OrmelMainPage::setRootDSP(kivPlugin::IDSPInterface* dsp)
{
    // Set first: both calls below read their texts through this pointer.
    m_dsp = dsp;
    loadInfoText();
    rebindPartTargets();
}

// The number is not used; the call only says that names and comments may have changed and must be
// read again.
void OrmelMainPage::setValue(double)
{
    rebindPartTargets();
    loadInfoText();
}

void OrmelMainPage::partSelected(int id)
{
    if (sender() == &m_topPartGroup) {
        // A part picked at the top is also checked in the select row, so that switching to Easy
        // afterwards stays on that part. setChecked sends no click signal, so this slot is not
        // entered again.
        if (id >= 0 && id < kParts)
            if (QAbstractButton* const b = m_partSelectGroup.button(id))
                b->setChecked(true);
    } else if (sender() == &m_partSelectGroup) {
        if (QAbstractButton* const b = m_topPartGroup.button(id))
            b->setChecked(true);
    }
    rebindPartTargets();
    loadInfoText();
}

void OrmelMainPage::rebindPartTargets()
{
    const bool easy = m_topPartGroup.checkedId() >= kEasyId;
    QButtonGroup& partGroup = easy ? m_partSelectGroup : m_topPartGroup;
    // No checked button gives -1, which is raised to 0, so part 1 is the fallback.
    const int part = std::max(0, partGroup.checkedId()) + 1;

    Dispatcher* const dispatcher = findDispatcher(this);
    if (dispatcher)
        dispatcher->disconnectObject(MidiChannelDisplay);
    if (easy) {
        MidiChannelDisplay->setProperty("target", QVariant(QString()));
        MidiChannelDisplay->setProperty("target", QVariant(QStringLiteral("P%1_CHANNEL").arg(part)));
        setLayerText(MidiLabel, 0, QStringLiteral("MIDI"));
    } else {
        MidiChannelDisplay->setProperty("target", QVariant(QString()));
        // Part 1 shows "A" and part 3 shows "C".
        setLayerText(MidiChannelDisplay, 0, QString(QLatin1Char(static_cast<char>('A' + part - 1))));
        setLayerText(MidiLabel, 0, QStringLiteral("PART"));
    }

    // Captions are measured against the knobs' laid-out widths.
    if (QLayout* const knobs = SmartKnobFrame->layout())
        knobs->activate();
    Dispatcher* const knobDispatcher = findDispatcher(SmartKnobFrame);
    for (kzPoti* knob : SmartKnobFrame->findChildren<kzPoti*>()) {
        // The knob's number is the last character of its object name; a name ending otherwise
        // gives 0 or lies out of range and is passed over.
        const int m = knob->objectName().right(1).toInt();
        if (m < 1 || m > kSmartKnobs)
            continue;
        QString target;
        QString caption;
        if (!easy) {
            target = QStringLiteral("P%1_KNOB%2").arg(part).arg(m);
            caption = dataText(knobNameId(part, m));
        } else {
            // In Easy mode knob 1 of part 2 gets "P2_ATTACK", of part 1 plain "ATTACK"; otherwise
            // knob 1 of part 2 gets "P2_KNOB1" and its caption comes from the patch.
            target = part == 1 ? QLatin1String(kPartAOffsetKeys[m - 1])
                               : QStringLiteral("P%1_%2").arg(part).arg(QLatin1String(kSmartOffsetSuffixes[m - 1]));
            caption = QLatin1String(kSmartOffsetCaptions[m - 1]);
        }
        retarget(knob, knobDispatcher, target);
        setKnobCaption(knob, caption);
    }
}

// A caption too wide for its knob is split at the last space over two layers: "Env. Depth" puts
// "Env." above "Depth". One that fits, or has no space to split at, stays on one line, raised by
// 5, and the upper layer is emptied so no old half remains.
void OrmelMainPage::setKnobCaption(kzPoti* knob, const QString& caption)
{
    const int width = QFontMetrics(knob->font()).boundingRect(caption).width();
    const int space = caption.lastIndexOf(QLatin1Char(' '));
    if (width <= knob->width() - kCaptionMargin || space < 1) {
        setLayerOffset(knob, kCaptionLayer, QPoint(0, kOneLineRaise));
        setLayerText(knob, kUpperCaptionLayer, QString());
        setLayerText(knob, kCaptionLayer, caption);
        return;
    }
    setLayerText(knob, kUpperCaptionLayer, caption.left(space));
    setLayerOffset(knob, kCaptionLayer, QPoint(0, 0));
    setLayerText(knob, kCaptionLayer, caption.mid(space + 1));
}

QString OrmelMainPage::dataText(int id) const
{
    if (!m_dsp)
        return QString();
    int size = 0;
    const auto* const bytes = static_cast<const char*>(m_dsp->getData(static_cast<std::uint32_t>(id), &size));
    if (!bytes || size < 1)
        return QString();
    // The text ends at the first NUL or at the reported size, whichever comes first, so data
    // without a terminator is not read past its end.
    return QString::fromUtf8(bytes, static_cast<int>(strnlen(bytes, static_cast<std::size_t>(size))));
}

// Counts each character's UTF-8 length and stops before the one that would exceed the limit. With
// 5 bytes allowed, characters of 1, 2 and 3 bytes keep the first two, since 3 + 3 is 6. A
// surrogate pair counts as one character of 4 bytes and is kept or dropped whole.
QString OrmelMainPage::cutToUtf8Bytes(const QString& text, int maxBytes)
{
    int bytes = 0;
    int i = 0;
    while (i < text.size()) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const uint code = pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
        const int length = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (bytes + length > maxBytes)
            break;
        bytes += length;
        i += pair ? 2 : 1;
    }
    return text.left(i);
}

void OrmelMainPage::loadInfoText()
{
    // Unsaved typing is stored under the id it was loaded from, before the box is filled with
    // another comment.
    if (m_infoTextDirty)
        storeInfoText(m_infoTextId);
    const bool easy = m_topPartGroup.checkedId() >= kEasyId;
    // The first load and Easy mode show the global comment; otherwise part B, with id 1, reads the
    // one after the first part's.
    const int id = m_infoTextFirstLoad || easy ? kGlobalComment : kFirstPartComment + m_topPartGroup.checkedId();
    const QString text = dataText(id);
    // setPlainText reports a text change like typing does; the guard keeps it from marking the
    // fresh text as edited.
    m_infoTextGuard = true;
    infoEdit->setPlainText(text);
    m_infoTextGuard = false;
    m_infoTextId = id;
    m_infoTextDirty = false;
    m_infoTextFirstLoad = false;
}

void OrmelMainPage::storeInfoText(int id)
{
    const QString text = infoEdit->toPlainText();
    // Cut whole characters: a byte cut could end inside one and leave
    // invalid UTF-8 in the patch.
    const QString kept = cutToUtf8Bytes(text, kMaxCommentBytes);
    // The kept text is a prefix, so a differing size means something was cut, and the box is made
    // to show what is stored.
    if (kept.size() != text.size()) {
        m_infoTextGuard = true;
        infoEdit->setPlainText(kept);
        m_infoTextGuard = false;
    }
    if (m_dsp) {
        const QByteArray bytes = kept.toUtf8();
        m_dsp->setData(static_cast<std::uint32_t>(id), bytes.constData(), bytes.size());
    }
    m_infoTextDirty = false;
}

void OrmelMainPage::onInfoEditTextChanged()
{
    if (m_infoTextGuard)
        return;
    const QString text = infoEdit->toPlainText();
    const QString kept = cutToUtf8Bytes(text, kMaxCommentBytes);
    if (kept.size() != text.size() && !m_infoTextFirstLoad) {
        m_infoTextGuard = true;
        infoEdit->setPlainText(kept);
        // Replacing the text puts the cursor at the start, so it is moved back to the end for
        // further typing.
        infoEdit->moveCursor(QTextCursor::End);
        m_infoTextGuard = false;
    }
    // Typing does not write to the DSP; onFocusChanged or the next loadInfoText does.
    m_infoTextDirty = true;
}

void OrmelMainPage::onFocusChanged(QWidget* old, QWidget*)
{
    if (old == infoEdit && m_infoTextDirty)
        storeInfoText(m_infoTextId);
}

void OrmelMainPage::someValueChanged(kivPlugin::IDSPInterface* dsp, long index, float value)
{
    // The dispatcher reports other DSPs as well; only edits on this page's own count.
    if (!dsp || dsp != m_dsp)
        return;
    for (const IndexRange& range : kOffsetRows) {
        if (index < range.first || index > range.last)
            continue;
        // Index 120 falls in part B's range and is passed on; index 6 lies in none and is left
        // alone.
        if (auto* const links = dynamic_cast<kivPlugin::IRootEditLinks*>(dsp))
            links->linkEditToSameChannel(static_cast<int>(index), value);
        return;
    }
}

void OrmelMainPage::subPartSelected(int id)
{
    for (int p = 0; p < kParts; ++p)
        if (sender() == &m_subPageGroups[p])
            openSubPage(p, id);
}

void OrmelMainPage::openSubPage(int part, int id)
{
    QWidget* const parent = SubPageParent[part];
    // Choosing the sub-page already open changes nothing, so its widgets are not rebuilt.
    if (!parent || id == m_subPageIndex[part])
        return;
    // Gone before the new page is retargeted: its widgets, already on this
    // part, would end the walk and leave the new page on part A.
    delete m_subPages[part];
    m_subPages[part] = nullptr;
    m_subPageIndex[part] = id;
    Labels[part]->setCurrentIndex(id);
    const QString prefix = QStringLiteral("P%1").arg(part + 1);
    switch (id) {
    case 0:
        m_subPages[part] = new PlaySubPage(parent, prefix);
        break;
    case 1:
        m_subPages[part] = new ArpSubPage(parent, prefix);
        break;
    case 2:
        m_subPages[part] = new ModSubPage(parent, prefix);
        break;
    default:
        return;
    }
    // A widget made under a parent that is already visible stays hidden until it is shown.
    m_subPages[part]->show();
}

// Writes the top row's id, then one sub-page id per part; restoreState must read the same count in
// the same order.
bool OrmelMainPage::saveState(QDataStream& stream)
{
    stream << static_cast<qint32>(m_topPartGroup.checkedId());
    for (const QButtonGroup& group : m_subPageGroups)
        stream << static_cast<qint32>(group.checkedId());
    return true;
}

bool OrmelMainPage::restoreState(QDataStream& stream)
{
    // Read and not applied: a restored page starts in Easy mode for part A
    // with the Play sub-pages.
    qint32 ids[1 + kParts] = {};
    // Reading all the ids leaves the stream just behind this page's state, ready for whatever was
    // written next.
    for (qint32& id : ids)
        stream >> id;
    return true;
}
