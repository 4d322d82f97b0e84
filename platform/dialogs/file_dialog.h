#pragma once
// Every file dialog of both programs lists a folder through here. The toolkit's own dialog asks
// an icon provider for the icon and the type text of each name it lists, and the toolkit's
// provider tells a file's type from its content: it opens the file to read, without
// O_NONBLOCK. A name that another user turns from a file into a pipe between the look at it and
// that open hangs the dialog for good. The provider here tells icon and type from the name's
// suffix and what lstat says stands there, and opens nothing.
#include <QAbstractFileIconProvider>

class QApplication;
class QFileDialog;
class QFileSystemModel;

namespace platform::dialogs {

// What stands at a listed name, read with lstat (a link is a link, wherever it leads).
enum class ListedKind { Missing, Drive, Folder, File, Link, Other };
ListedKind listedKind(const QFileInfo &info);

class ListingIconProvider final : public QAbstractFileIconProvider {
public:
    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo &info) const override;
    // "CSV-Datei" for "Daten.csv", "Ordner", "Datei" for a name without suffix, in the language
    // of the dialog texts.
    QString type(const QFileInfo &info) const override;
};

// The one provider every file dialog lists with; it lives as long as the program.
ListingIconProvider &listingIconProvider();

// Makes `dialog` the toolkit's own widget dialog (its texts in the interface language) that
// lists through the provider above and reads no link's target. Call it right after creating the
// dialog, before it is given a folder or a file name.
void prepareFileDialog(QFileDialog &dialog);

// A folder listing outside a file dialog (a file name field's completion) lists through the
// provider above and reads no link's target.
void prepareListing(QFileSystemModel &model);

// For the file dialogs and listings the toolkit makes by itself (the print dialog's output file:
// its completion and its file dialog): no dialog of the desktop, and every file dialog and
// listing of a window prepared as above before the window is first shown. Each program calls it
// once, after creating its application object.
void prepareEveryFileDialog(QApplication &app);

} // namespace platform::dialogs
