#pragma once
// The application's one error box: an error that no handler caught ends the current action,
// is shown once, and leaves the program running.
#include <QApplication>

#include <exception>
#include <functional>

namespace workspace {

// The text shown for an uncaught error, by language.
QString uncaughtErrorText(std::exception_ptr error, int language);

// Runs `deliver`; an exception is reported through the message box (title `title`, active
// window as parent) and gives false, as an unhandled event does.
bool deliverReportingErrors(const std::function<bool()> &deliver, const QString &title,
                            const std::function<int()> &language);

class PelmoraApplication : public QApplication {
    Q_OBJECT
public:
    PelmoraApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // Language of the error texts; German until set.
    std::function<int()> language = [] { return 1; };
};

} // namespace workspace
