#pragma once
// A small window that hosts the record grid the way the main window does: a date-limit drop-down
// list standing in for boxAnfDatum, a label for labRecords and the "Filter löschen" button, bound
// to the record list's values and signals.
#include "workspace/list/record_list.h"
#include "workspace/windows/logger_grid.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace listtest {

// Reports the closing of its drop-down part, whether or not another item was chosen.
class DateLimitBox : public QComboBox {
public:
    std::function<void()> closedUp;
    using QComboBox::QComboBox;
    void hidePopup() override
    {
        QComboBox::hidePopup();
        if (closedUp)
            closedUp();
    }
};

class GridHarness : public QWidget {
public:
    workspace::RecordList &list;
    QLabel *txtAnfDatum;
    DateLimitBox *boxAnfDatum;
    QPushButton *btnFilter;
    QLabel *labRecords;
    workspace::LoggerGrid *grid;

    explicit GridHarness(workspace::RecordList &l) : list(l)
    {
        txtAnfDatum = new QLabel(this);
        boxAnfDatum = new DateLimitBox(this);
        boxAnfDatum->setObjectName(QStringLiteral("boxAnfDatum"));
        boxAnfDatum->setFocusPolicy(Qt::ClickFocus);
        btnFilter = new QPushButton(this);
        btnFilter->setEnabled(false);
        labRecords = new QLabel(QStringLiteral("... : ... : ... : ..."), this);
        QFont bold = labRecords->font();
        bold.setBold(true);
        labRecords->setFont(bold);
        labRecords->setAlignment(Qt::AlignCenter);
        grid = new workspace::LoggerGrid(list, this);

        auto *top = new QHBoxLayout;
        top->addWidget(txtAnfDatum);
        top->addWidget(boxAnfDatum);
        top->addWidget(btnFilter);
        top->addStretch(1);
        top->addWidget(labRecords);
        auto *layout = new QVBoxLayout(this);
        layout->addLayout(top);
        layout->addWidget(grid, 1);

        QObject::connect(&list, &workspace::RecordList::dateLimitsChanged, this,
                         [this](const workspace::DateLimitItems &limits) {
                             const QSignalBlocker block(boxAnfDatum);
                             boxAnfDatum->clear();
                             boxAnfDatum->addItems(limits.items);
                             boxAnfDatum->setCurrentIndex(limits.itemIndex);
                         });
        QObject::connect(boxAnfDatum, &QComboBox::activated, this, [this](int i) { list.boxAnfDatumChange(i); });
        boxAnfDatum->closedUp = [this] { list.ComboBoxCloseUp(); };
        QObject::connect(&list, &workspace::RecordList::commandsChanged, this,
                         [this](const workspace::ListCommands &c) { labRecords->setText(c.labRecords); });
        QObject::connect(&list, &workspace::RecordList::filterControlsChanged, this,
                         [this](const workspace::FilterControls &c) {
                             btnFilter->setEnabled(c.btnFilter);
                             boxAnfDatum->setEnabled(c.boxAnfDatum);
                         });
        QObject::connect(btnFilter, &QPushButton::clicked, this, [this] { list.btnFilterClick(); });
        setLanguage(1);
        resize(1000, 420);
    }
    ~GridHarness() override
    {
        // Hiding the window on destruction closes the drop-down part: this window is gone by then.
        boxAnfDatum->closedUp = nullptr;
    }

    void setLanguage(int language)
    {
        static const char *anf[] = {"Datumsgrenze:", "Date perimeter:", "Limita datei:"};
        static const char *filter[] = {"Filter löschen", "Delete filter", "Sterge filtrul"};
        const int i = language == 2 || language == 3 ? language - 1 : 0;
        txtAnfDatum->setText(QString::fromUtf8(anf[i]));
        btnFilter->setText(QString::fromUtf8(filter[i]));
        grid->setLanguage(language);
    }
};

} // namespace listtest
