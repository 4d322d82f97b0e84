#include "platform/dialogs/file_dialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QStyle>
#include <QThread>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace platform::dialogs {

namespace {

QString providerText(const char *source)
{
    return QCoreApplication::translate("QAbstractFileIconProvider", source);
}

// The style's icons are widgets' business: asked from another thread, the provider answers with
// none and the model falls back to the icon of the entry's kind on the interface thread.
QIcon styleIcon(QStyle::StandardPixmap which)
{
    if (!qApp || QThread::currentThread() != qApp->thread())
        return {};
    QStyle *style = QApplication::style();
    return style ? style->standardIcon(which) : QIcon();
}

// Prepares each window's file listings when it is polished, which its showing does before its
// event loop delivers the first listing: a file dialog, and the folder listing behind a file
// name field's completion (the print dialog has one for its output file).
class ListingPreparer final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Polish)
            return false;
        auto *window = qobject_cast<QWidget *>(watched);
        if (!window || !window->isWindow())
            return false;
        if (auto *dialog = qobject_cast<QFileDialog *>(window))
            if (dialog->iconProvider() != &listingIconProvider())
                prepareFileDialog(*dialog);
        for (QFileSystemModel *model : window->findChildren<QFileSystemModel *>())
            if (model->iconProvider() != &listingIconProvider())
                prepareListing(*model);
        return false;
    }
};

} // namespace

ListedKind listedKind(const QFileInfo &info)
{
    const QString path = info.absoluteFilePath();
    if (path.isEmpty() || QDir(path).isRoot())
        return ListedKind::Drive;
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return ListedKind::Missing;
    if (S_ISLNK(st.st_mode))
        return ListedKind::Link;
    if (S_ISDIR(st.st_mode))
        return ListedKind::Folder;
    if (S_ISREG(st.st_mode))
        return ListedKind::File;
    return ListedKind::Other;
#else
    QFileInfo fresh(path);
    if (fresh.isSymLink())
        return ListedKind::Link;
    if (fresh.isDir())
        return ListedKind::Folder;
    return fresh.exists() ? ListedKind::File : ListedKind::Missing;
#endif
}

QIcon ListingIconProvider::icon(IconType type) const
{
    switch (type) {
    case Computer:
        return styleIcon(QStyle::SP_ComputerIcon);
    case Desktop:
        return styleIcon(QStyle::SP_DesktopIcon);
    case Trashcan:
        return styleIcon(QStyle::SP_TrashIcon);
    case Network:
        return styleIcon(QStyle::SP_DriveNetIcon);
    case Drive:
        return styleIcon(QStyle::SP_DriveHDIcon);
    case Folder:
        return styleIcon(QStyle::SP_DirIcon);
    case File:
        break;
    }
    return styleIcon(QStyle::SP_FileIcon);
}

QIcon ListingIconProvider::icon(const QFileInfo &info) const
{
    switch (listedKind(info)) {
    case ListedKind::Drive:
        return styleIcon(QStyle::SP_DriveHDIcon);
    case ListedKind::Folder:
        return styleIcon(QStyle::SP_DirIcon);
    case ListedKind::File:
        return styleIcon(QStyle::SP_FileIcon);
    case ListedKind::Link:
        return styleIcon(QStyle::SP_FileLinkIcon);
    case ListedKind::Missing:
    case ListedKind::Other:
        break;
    }
    return {};
}

QString ListingIconProvider::type(const QFileInfo &info) const
{
    switch (listedKind(info)) {
    case ListedKind::Drive:
        return providerText("Drive");
    case ListedKind::Folder:
        return providerText("Folder");
    case ListedKind::Link:
        return providerText("Shortcut");
    case ListedKind::File: {
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? providerText("File") : providerText("%1 File").arg(suffix.toUpper());
    }
    case ListedKind::Missing:
    case ListedKind::Other:
        break;
    }
    return providerText("Unknown");
}

ListingIconProvider &listingIconProvider()
{
    static ListingIconProvider provider;
    return provider;
}

void prepareFileDialog(QFileDialog &dialog)
{
    // The toolkit's own dialog: the desktop's would look into the files by its own rules.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Where the system has shortcut files, resolving one means reading it.
    dialog.setOption(QFileDialog::DontResolveSymlinks);
    dialog.setOption(QFileDialog::DontUseCustomDirectoryIcons);
    dialog.setIconProvider(&listingIconProvider());
}

void prepareListing(QFileSystemModel &model)
{
    model.setResolveSymlinks(false);
    model.setIconProvider(&listingIconProvider());
}

void prepareEveryFileDialog(QApplication &app)
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    app.installEventFilter(new ListingPreparer(&app));
}

} // namespace platform::dialogs
