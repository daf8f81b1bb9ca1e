/*
 * Reads and writes the property strings that configure an object. fromString takes a mode from the
 * header, cuts the text at each ';' and passes the entries on: command gets them whole, while
 * readEntry splits the others for info or setProperty. Those three are virtual and answer false
 * here, so a subclass supplies the meaning. Their answers are not looked at, and an unknown entry
 * does not stop the reading.
 */
#include "kzShell/kzQtGUI/StringifyData.h"

namespace {

const QString kObjectHeader = QStringLiteral("#OBJECT#");
const QString kInfoHeader = QStringLiteral("#INFO:");
const QString kCommandHeader = QStringLiteral("#COMMAND:");

} // namespace

StringifyData::~StringifyData() = default;

QString StringifyData::toString() const
{
    return kObjectHeader + className() + QLatin1Char(':');
}

int StringifyData::fromString(const QString& text, bool withHeader)
{
    Mode mode = Mode::Object;
    int position = 0;
    if (withHeader) {
        const QString objectHeader = kObjectHeader + className() + QLatin1Char(':');
        if (text.startsWith(kInfoHeader)) {
            mode = Mode::Info;
            position = kInfoHeader.size();
        } else if (text.startsWith(kCommandHeader)) {
            mode = Mode::Command;
            position = kCommandHeader.size();
        } else if (text.startsWith(objectHeader)) {
            position = objectHeader.size();
        } else {
            return -1;
        }
    }
    while (position < text.size()) {
        const int end = text.indexOf(QLatin1Char(';'), position);
        // An unfinished entry is not read; its start is returned, so a caller can tell where
        // complete input ended.
        if (end < 0)
            return position;
        const QString entry = text.mid(position, end - position);
        if (mode == Mode::Command)
            command(entry);
        else
            readEntry(entry, mode);
        position = end + 1;
    }
    return position;
}

// Entries that do not match name[type]=value are dropped silently. Blanks are allowed before '=',
// but the value keeps its own.
void StringifyData::readEntry(const QString& entry, Mode mode)
{
    const int open = entry.indexOf(QLatin1Char('['));
    if (open < 0)
        return;
    const int close = entry.indexOf(QLatin1Char(']'), open + 1);
    if (close < 0)
        return;
    int equals = close + 1;
    while (equals < entry.size() && entry.at(equals).isSpace())
        ++equals;
    if (equals >= entry.size() || entry.at(equals) != QLatin1Char('='))
        return;
    const QString name = entry.left(open).trimmed();
    const QString type = entry.mid(open + 1, close - open - 1).trimmed();
    // Unescaped only after the split at ';'. The stream reads from this local string, so it must
    // not be kept beyond the call.
    QString value = unescapeValue(entry.mid(equals + 1));
    QTextStream stream(&value, QIODevice::ReadOnly);
    if (mode == Mode::Info)
        info(name, type, stream);
    else
        setProperty(name, type, stream);
}

bool StringifyData::setProperty(const QString&, const QString&, QTextStream&)
{
    return false;
}

bool StringifyData::info(const QString&, const QString&, QTextStream&)
{
    return false;
}

bool StringifyData::command(const QString&)
{
    return false;
}

QString StringifyData::escapeValue(const QString& value)
{
    QString escaped = value;
    // Has to come first, or the '|' of each "|c" would be doubled. "a;b|c" becomes "a|cb||c".
    escaped.replace(QLatin1Char('|'), QLatin1String("||"));
    escaped.replace(QLatin1Char(';'), QLatin1String("|c"));
    return escaped;
}

QString StringifyData::unescapeValue(const QString& value)
{
    QString plain;
    plain.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('|') && i + 1 < value.size()) {
            const QChar next = value.at(i + 1);
            if (next == QLatin1Char('c') || next == QLatin1Char('|')) {
                plain += next == QLatin1Char('c') ? QLatin1Char(';') : QLatin1Char('|');
                // Skipping the second character makes "||c" read as "|c" and not as "|;".
                ++i;
                continue;
            }
        }
        plain += c;
    }
    return plain;
}
