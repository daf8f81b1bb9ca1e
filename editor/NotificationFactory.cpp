/*
 * Creates the notifications that copy DSP data items into editor widgets, and implements what each
 * does when triggered. createNotification picks the class from the data id alone; the widget's
 * type is checked later, in trigger, where a failed cast leaves the widget untouched. Text items
 * go through readText, while levels are read as raw floats. The notifications keep plain pointers
 * to source and widget, so both must outlive them.
 */
#include "editor/NotificationFactory.h"

#include "kzShell/kzQtGUI/kzFrame.h"
#include "kzShell/kzQtGUI/kzMeter.h"
#include "kzShell/kzQtGUI/kzPoti.h"
#include "kzShell/kzQtGUI/kzPushButton.h"

#include <QFontMetrics>

#include <cstring>

namespace {

using Factory = NotificationFactory;

constexpr std::uint32_t kFx1Caption1 = 108;
constexpr std::uint32_t kFx1Caption2 = 109;
constexpr std::uint32_t kFx2Caption1 = 111;
constexpr std::uint32_t kFx2Caption2 = 112;

// Category numbers above this count from 28 on the load buttons.
constexpr int kCategoryNumberBase = 27;
constexpr int kCategoryNumberOffset = 28;
constexpr int kCategoryDigits = 4;
// Two categories sit in each other's place.
constexpr int kSwappedCategoryA = 54;
constexpr int kSwappedCategoryB = 55;

// The upper end is exclusive: first 162 with count 4 accepts 162 to 165.
bool inRange(int id, int first, int count)
{
    return id >= first && id < first + count;
}

bool isCategory(int id)
{
    return inRange(id, Factory::kFirstCategoryId, Factory::kPartCount);
}

// Both the button's normal and its on layer get the text, so it reads the same in either state.
void showOnButton(kzPushButton* button, const QString& text)
{
    button->layer(0).setText(text);
    button->onLayer().setText(text);
}

} // namespace

Notification* NotificationFactory::createNotification(
    QObject* widget, std::string, kivPlugin::IDSPInterface* source, int id)
{
    if (isCategory(id) || inRange(id, kFirstPatchNameId, kPartCount))
        return new TextNotification(source, id, widget);
    if (id >= kFirstLevelId && id <= kLastLevelId)
        return new FloatValueNotification(source, id, widget);
    if (id == kPresetNameId)
        return new PartNameNotification(source, id, widget);
    if (id == kPresetPathId)
        return new PathNotification(source, id, widget);
    // The effect change ids are unsigned 32-bit codes, so the id is converted before comparing.
    const auto code = static_cast<std::uint32_t>(id);
    if (code == kivPlugin::kFx1ChangedId || code == kivPlugin::kFx2ChangedId)
        return new DynamicTextNotification(source, id, widget);
    return nullptr;
}

NotificationFactory::BaseNotification::BaseNotification(kivPlugin::IDSPInterface* source, int id, QObject* widget)
    : m_source(source)
    , m_id(id)
    , m_widget(widget)
{ }

QString NotificationFactory::BaseNotification::readText(std::uint32_t id) const
{
    if (!m_source)
        return QString();
    int size = 0;
    const auto* const data = static_cast<const char*>(m_source->getData(id, &size));
    if (!data || size < 1)
        return QString();
    // The length is capped by the reported size, so an item without a closing zero byte is not
    // read past its end.
    return QString::fromUtf8(data, static_cast<int>(qstrnlen(data, static_cast<unsigned>(size))));
}

// Only the first four characters are parsed; if they are no number, or one up to 27, the name
// comes back unchanged. Otherwise 0060 becomes 032 (60 - 28). The swap comes before the
// subtraction: 0054 turns into 55 and shows 027, while 0055 shows 026.
QString NotificationFactory::TextNotification::categoryButtonText(const QString& name)
{
    bool isNumber = false;
    int number = name.left(kCategoryDigits).toInt(&isNumber);
    if (!isNumber || number <= kCategoryNumberBase)
        return name;
    if (number == kSwappedCategoryA)
        number = kSwappedCategoryB;
    else if (number == kSwappedCategoryB)
        number = kSwappedCategoryA;
    return QStringLiteral("%1 ").arg(number - kCategoryNumberOffset, 3, 10, QLatin1Char('0')) +
        name.mid(kCategoryDigits);
}

bool NotificationFactory::TextNotification::trigger()
{
    // For a category the parameter index is the data id plus 4, so 162 checks parameter 166. A
    // value of 1.0 meets the test and blanks the text, which categoryButtonText then passes
    // through as it is.
    QString text = readText(static_cast<std::uint32_t>(id()));
    // A part whose patch parameter stands at its end shows no category.
    if (isCategory(id()) && source() && source()->getParameter(id() + kCategoryToPatchParameter) * 127.0f == 127.0f)
        text.clear();
    if (auto* const button = qobject_cast<kzPushButton*>(widget())) {
        showOnButton(button, categoryButtonText(text));
        return true;
    }
    if (auto* const frame = qobject_cast<kzFrame*>(widget())) {
        // Applies to the name frames only; the button branch has already returned.
        text.replace(QStringLiteral("Slave"), QStringLiteral("Pirate"));
        frame->layer(0).setText(text);
    }
    return false;
}

bool NotificationFactory::FloatValueNotification::trigger()
{
    auto* const meter = qobject_cast<kzMeter*>(widget());
    if (!meter || !source())
        return false;
    int size = 0;
    const void* const data = source()->getData(static_cast<std::uint32_t>(id()), &size);
    float level = 0.0f;
    if (!data || size != static_cast<int>(sizeof level))
        return false;
    // The item's size has been checked to be exactly that of a float. Copying the bytes avoids
    // relying on the alignment of the data pointer.
    std::memcpy(&level, data, sizeof level);
    meter->setValue(static_cast<double>(level));
    return true;
}

bool NotificationFactory::PartNameNotification::trigger()
{
    auto* const button = qobject_cast<kzPushButton*>(widget());
    if (!button)
        return false;
    const QString name = readText(static_cast<std::uint32_t>(id()));
    // A button 200 pixels wide leaves 160 for the name, and longer ones lose their middle.
    showOnButton(button, QFontMetrics(button->font()).elidedText(name, Qt::ElideMiddle, button->width() - kNameMargin));
    return true;
}

// Any change id other than kFx1ChangedId counts as the second effect, so a third effect would need
// its own branch here.
std::uint32_t NotificationFactory::DynamicTextNotification::captionId(int changeId, const QString& objectName)
{
    if (static_cast<std::uint32_t>(changeId) == kivPlugin::kFx1ChangedId)
        return objectName == QLatin1String("FX1_SendParam2") ? kFx1Caption2 : kFx1Caption1;
    return objectName == QLatin1String("FX2_SendParam2") ? kFx2Caption2 : kFx2Caption1;
}

bool NotificationFactory::DynamicTextNotification::trigger()
{
    QObject* const target = widget();
    // The notification's own id only says that the effect changed; the caption is a separate item,
    // looked up by the knob's object name.
    const QString caption = readText(captionId(id(), target ? target->objectName() : QString()));
    if (auto* const knob = qobject_cast<kzPoti*>(target)) {
        knob->setVisible(!caption.isEmpty());
        if (!caption.isEmpty())
            knob->layer(0).setText(caption);
    }
    return true;
}

bool NotificationFactory::PathNotification::trigger()
{
    // PresetPathTarget is not a QObject, so qobject_cast cannot find it; the bound widget has to
    // inherit from both.
    auto* const list = dynamic_cast<PresetPathTarget*>(widget());
    if (!list)
        return true;
    const QString path = readText(static_cast<std::uint32_t>(id()));
    // An empty path is not passed on, so the list keeps its current one.
    if (!path.isEmpty())
        list->setCurrentPath(callerId, path);
    return true;
}
