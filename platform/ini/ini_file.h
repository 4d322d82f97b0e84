#pragma once
// A small reader and writer of INI files that behaves like the Windows private-profile
// functions where the programs rely on it: sections and keys stay in the file's order, section
// and key names match case-insensitively (the first occurrence wins), values are read and
// written exactly as they are (no quoting, no escaping, a comma is just a comma; only blanks
// around key and value are dropped on reading). Lines that are neither sections nor keys
// (comments, blank lines) are kept as they are when the file is written again.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace platform {

// An INI file could not be written; the file that was there before is left unchanged.
class IniWriteError : public std::runtime_error {
public:
    IniWriteError(const QString &path, const QString &reason);
    // Full path of the file that could not be written.
    const QString &path() const { return path_; }
    const QString &reason() const { return reason_; }

private:
    QString path_;
    QString reason_;
};

// How the file's bytes are turned into text.
enum class IniEncoding {
    // Windows-1252 with CR LF line ends: the settings files shared with the Windows world.
    Windows1252,
    // UTF-8 (files of this system's own configuration); bytes that are not valid UTF-8 are
    // read as Windows-1252. Written with LF line ends.
    Utf8,
};

class IniFile {
public:
    using Entry = QPair<QString, QString>;

    IniFile() = default;

    // Whether a link at the file's name is read through (a file the administrator or the user
    // set up) or taken for no file (a name in a folder that other users can write; then a file
    // with a second name is no file either).
    enum class Links { Follow, Refuse };
    // Largest file read; a larger one is taken for no file.
    static constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

    // Reads a file. A missing or unreadable file, anything but a regular file (a pipe is never
    // waited for) and a file larger than kMaxFileSize give an empty IniFile: the
    // private-profile functions answer every question about such a file with the caller's
    // default.
    static IniFile load(const QString &path, IniEncoding encoding = IniEncoding::Windows1252,
                        Links links = Links::Follow);
    // Reads the file's contents. Accepts CR LF, LF and CR-only line ends, blank lines, comment lines
    // starting with ";" or "#", and a UTF-8 byte-order mark (then the text is read as UTF-8).
    static IniFile parse(QByteArrayView bytes, IniEncoding encoding = IniEncoding::Windows1252);

    // The file's contents in the given encoding, every line ended by the encoding's line end.
    QByteArray serialize(IniEncoding encoding = IniEncoding::Windows1252) const;
    // Writes the file to a temporary file in the same folder and renames it over the old one
    // once every byte is written and flushed. Throws IniWriteError; the old file then stays
    // byte-identical and no temporary file is left.
    void save(const QString &path, IniEncoding encoding = IniEncoding::Windows1252) const;

    bool hasSection(const QString &section) const;
    bool hasKey(const QString &section, const QString &key) const;
    // The value as written in the file; nothing when the section or key is missing.
    std::optional<QString> value(const QString &section, const QString &key) const;
    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue = QString()) const;

    // Replaces the value of an existing key in place, or adds the key at the end of its section
    // (the section at the end of the file when it is new). Line breaks in the value become
    // blanks, since a value is one line. Throws std::invalid_argument for a section or key name
    // that cannot be written as one (empty, line breaks, "]" in a section, "=" in a key, or a
    // key that would read back as a comment or a section).
    void writeString(const QString &section, const QString &key, const QString &value);
    // Removes every occurrence of the key; a missing key is no error.
    void removeKey(const QString &section, const QString &key);

    // Section names in file order, each once (as spelled at its first occurrence).
    QStringList sections() const;
    // The keys and values of a section in file order, each key once (its first occurrence).
    QList<Entry> entries(const QString &section) const;

private:
    struct Line {
        // A key line has a key; other lines (comments, blank lines, text without "=") keep
        // their raw text.
        QString key;
        QString value;
        QString raw;
        bool isEntry() const { return !key.isEmpty(); }
    };
    struct Section {
        QString name;
        QList<Line> lines;
    };

    Section *findSection(const QString &name);
    const Section *findSection(const QString &name) const;
    static const Line *findLine(const Section &section, const QString &key);

    // Lines before the first section header.
    QList<Line> prelude_;
    QList<Section> sections_;
};

} // namespace platform
