#include "platform/ini/ini_file.h"

#include "platform/codec/windows1252.h"
#include "platform/core/file_layer.h"
#include "platform/core/safe_file.h"

#include <QStringDecoder>

#include <stdexcept>

namespace platform {

namespace {

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString decode(QByteArrayView bytes, IniEncoding encoding)
{
    static constexpr char kBom[] = "\xEF\xBB\xBF";
    if (bytes.startsWith(QByteArrayView(kBom, 3)))
        return QString::fromUtf8(bytes.sliced(3));
    if (encoding == IniEncoding::Utf8) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8(bytes);
        if (!utf8.hasError())
            return text;
    }
    return fromWindows1252(bytes);
}

bool isComment(const QString &trimmedLine)
{
    return trimmedLine.startsWith(u';') || trimmedLine.startsWith(u'#');
}

bool hasLineBreak(const QString &text)
{
    return text.contains(u'\r') || text.contains(u'\n');
}

} // namespace

IniWriteError::IniWriteError(const QString &path, const QString &reason)
    : std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(path, reason).toStdString()),
      path_(path), reason_(reason)
{
}

IniFile IniFile::load(const QString &path, IniEncoding encoding, Links links)
{
    if (links == Links::Refuse) {
        // A name in a folder others can write: a link, a pipe, a file with a second name (a
        // hard link to someone else's file) or an oversized file there is no settings file.
        try {
            return parse(readWholeFile(path, kMaxFileSize), encoding);
        } catch (const FileError &) {
            return IniFile();
        }
    }
    // A file the administrator or the user set up: links on the way and at its name are
    // followed when they are the administrator's or the user's (at the name only in a folder no
    // one else can write), never another user's; a pipe is never waited for.
    try {
        return parse(readWholeFile(path, kMaxFileSize, NameLink::FollowOwn), encoding);
    } catch (const FileError &) {
        return IniFile();
    }
}

IniFile IniFile::parse(QByteArrayView bytes, IniEncoding encoding)
{
    IniFile ini;
    const QString text = decode(bytes, encoding);
    QList<Line> *target = &ini.prelude_;

    // CR LF, LF and a lone CR (files saved by old Mac editors) each end a line.
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(u'\r', u'\n');
    const QStringList lines = normalized.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &raw = lines[i];
        // The text after the last line end is no line of its own.
        if (i == lines.size() - 1 && raw.isEmpty())
            break;

        const QString trimmed = raw.trimmed();
        if (trimmed.startsWith(u'[')) {
            qsizetype close = trimmed.indexOf(u']');
            QString name = (close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1)).trimmed();
            ini.sections_.append(Section{name, {}});
            ini.sections_.last().lines.append(Line{QString(), QString(), raw});
            target = &ini.sections_.last().lines;
            continue;
        }
        Line line{QString(), QString(), raw};
        const qsizetype equals = raw.indexOf(u'=');
        // Keys before the first section belong to no section and are kept as plain text.
        if (target != &ini.prelude_ && !isComment(trimmed) && equals > 0) {
            line.key = raw.left(equals).trimmed();
            line.value = raw.mid(equals + 1).trimmed();
        }
        target->append(line);
    }
    return ini;
}

QByteArray IniFile::serialize(IniEncoding encoding) const
{
    const QString lineEnd = encoding == IniEncoding::Windows1252 ? QStringLiteral("\r\n")
                                                                  : QStringLiteral("\n");
    QString text;
    for (const Line &line : prelude_)
        text += line.raw + lineEnd;
    for (const Section &section : sections_)
        for (const Line &line : section.lines)
            text += line.raw + lineEnd;
    return encoding == IniEncoding::Windows1252 ? toWindows1252(text) : text.toUtf8();
}

void IniFile::save(const QString &path, IniEncoding encoding) const
{
    try {
        writeFileReplacing(path, serialize(encoding));
    } catch (const FileError &error) {
        throw IniWriteError(path, error.reason());
    }
}

IniFile::Section *IniFile::findSection(const QString &name)
{
    for (Section &section : sections_)
        if (sameName(section.name, name))
            return &section;
    return nullptr;
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    for (const Section &section : sections_)
        if (sameName(section.name, name))
            return &section;
    return nullptr;
}

const IniFile::Line *IniFile::findLine(const Section &section, const QString &key)
{
    for (const Line &line : section.lines)
        if (line.isEntry() && sameName(line.key, key))
            return &line;
    return nullptr;
}

bool IniFile::hasSection(const QString &section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    return value(section, key).has_value();
}

std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    const Section *found = findSection(section);
    if (!found)
        return std::nullopt;
    const Line *line = findLine(*found, key);
    if (!line)
        return std::nullopt;
    return line->value;
}

QString IniFile::readString(const QString &section, const QString &key,
                            const QString &defaultValue) const
{
    return value(section, key).value_or(defaultValue);
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const QString sectionName = section.trimmed();
    const QString keyName = key.trimmed();
    if (sectionName.isEmpty() || hasLineBreak(sectionName) || sectionName.contains(u']'))
        throw std::invalid_argument("Invalid INI section name: " + section.toStdString());
    if (keyName.isEmpty() || hasLineBreak(keyName) || keyName.contains(u'=')
        || isComment(keyName) || keyName.startsWith(u'['))
        throw std::invalid_argument("Invalid INI key name: " + key.toStdString());

    QString oneLine = value;
    oneLine.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    oneLine.replace(u'\r', u' ');
    oneLine.replace(u'\n', u' ');

    Section *target = findSection(sectionName);
    if (!target) {
        sections_.append(Section{sectionName, {Line{QString(), QString(), u'[' + sectionName + u']'}}});
        target = &sections_.last();
    }
    for (Line &line : target->lines) {
        if (line.isEntry() && sameName(line.key, keyName)) {
            line.value = oneLine;
            line.raw = line.key + u'=' + oneLine;
            return;
        }
    }
    // New keys go ahead of the section's trailing blank lines, so that the blank line that
    // separates it from the next section stays where it is.
    qsizetype insertAt = target->lines.size();
    while (insertAt > 1 && !target->lines[insertAt - 1].isEntry()
           && target->lines[insertAt - 1].raw.trimmed().isEmpty())
        --insertAt;
    target->lines.insert(insertAt, Line{keyName, oneLine, keyName + u'=' + oneLine});
}

void IniFile::removeKey(const QString &section, const QString &key)
{
    for (Section &s : sections_) {
        if (!sameName(s.name, section))
            continue;
        s.lines.removeIf([&](const Line &line) { return line.isEntry() && sameName(line.key, key); });
    }
}

QStringList IniFile::sections() const
{
    QStringList names;
    for (const Section &section : sections_) {
        bool seen = false;
        for (const QString &name : names)
            seen = seen || sameName(name, section.name);
        if (!seen)
            names.append(section.name);
    }
    return names;
}

QList<IniFile::Entry> IniFile::entries(const QString &section) const
{
    QList<Entry> result;
    const Section *found = findSection(section);
    if (!found)
        return result;
    for (const Line &line : found->lines) {
        if (!line.isEntry())
            continue;
        bool seen = false;
        for (const Entry &entry : result)
            seen = seen || sameName(entry.first, line.key);
        if (!seen)
            result.append({line.key, line.value});
    }
    return result;
}

} // namespace platform
