#include "workspace/frame/error_box.h"

#include "platform/dialogs/message.h"

namespace workspace {

QString uncaughtErrorText(std::exception_ptr error, int language)
{
    QString what;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        what = QString::fromUtf8(e.what());
    } catch (...) {
    }
    if (what.isEmpty()) {
        switch (language) {
        case 2: return QStringLiteral("Unknown error. The action was cancelled.");
        case 3: return QStringLiteral("Eroare necunoscuta. Actiunea a fost intrerupta.");
        default: return QStringLiteral("Unbekannter Fehler. Die Aktion wurde abgebrochen.");
        }
    }
    return what;
}

bool deliverReportingErrors(const std::function<bool()> &deliver, const QString &title,
                            const std::function<int()> &language)
{
    try {
        return deliver();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // The box must not throw again: an error while reporting is dropped.
        try {
            platform::dialogs::showMessage(QApplication::activeWindow(), title,
                                           uncaughtErrorText(error, language ? language() : 1),
                                           platform::dialogs::MessageKind::Critical);
        } catch (...) {
        }
        return false;
    }
}

PelmoraApplication::PelmoraApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool PelmoraApplication::notify(QObject *receiver, QEvent *event)
{
    return deliverReportingErrors([&] { return QApplication::notify(receiver, event); }, applicationName(),
                                  language);
}

} // namespace workspace
