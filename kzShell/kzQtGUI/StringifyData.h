#pragma once

#include <QString>
#include <QTextStream>

// An object configured by a property string: a header ("#OBJECT#" + class
// name + ":", "#INFO:" or "#COMMAND:") followed by entries that each end with
// ';': name[type]=value for objects and infos, a bare word for commands.
// Values are escaped so that ';' and '|' survive inside them.
class StringifyData {
public:
    virtual ~StringifyData();

    virtual QString className() const = 0;
    // The header alone; objects append their entries.
    virtual QString toString() const;
    // Reads a property string and returns the position where reading stopped,
    // or -1 when withHeader is set and the text has no header of this object.
    // Text after the last ';' is ignored.
    virtual int fromString(const QString& text, bool withHeader);
    virtual bool setProperty(const QString& name, const QString& type, QTextStream& value);
    virtual bool info(const QString& name, const QString& type, QTextStream& value);
    virtual bool command(const QString& word);

    // '|' becomes "||", then ';' becomes "|c".
    static QString escapeValue(const QString& value);
    // "|c" becomes ';' and "||" becomes '|'; any other '|' stays.
    static QString unescapeValue(const QString& value);

protected:
    StringifyData() = default;
    StringifyData(const StringifyData&) = default;
    StringifyData& operator=(const StringifyData&) = default;

private:
    enum class Mode { Object, Info, Command };
    void readEntry(const QString& entry, Mode mode);
};
