#pragma once
// TfrmCompact: the modal progress window of the compaction at program end. It starts the
// compaction 100 ms after it is shown, moves its bar with the compaction's progress and is
// closed by the compaction's end, also when the compaction fails.
#include <QDialog>

#include <exception>
#include <functional>

class QProgressBar;
class QTimer;

namespace workspace {

class TfrmCompact : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCompact(QWidget *parent = nullptr);

    // Compacts the closed file at `path` inside the window; returns when the window closed.
    // An error of the compaction is raised again after the window closed.
    void run(const QString &path);

    void setLanguage(int language);
    QProgressBar *barProzess() const { return m_bar; }
    QTimer *timOnShow() const { return m_timer; }

    // The compaction itself; replaceable so the window can be shown with any long work.
    std::function<void(TfrmCompact &, const QString &)> compactor;

    // Events of the compaction.
    void LoggerBaseBeforeCompact();
    void LoggerBaseCompactProgress(int percentDone);
    void LoggerBaseAfterCompact();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void timOnShowTimer();

    QProgressBar *m_bar;
    QTimer *m_timer;
    QString m_path;
    std::exception_ptr m_error;
    bool m_finished = false;
};

} // namespace workspace
