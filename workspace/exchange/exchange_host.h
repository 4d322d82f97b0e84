#pragma once
// What the exchange import and export need of the main window and its record list. The main
// window implements it; tests give their own.
namespace platform::db {
class DataSet;
}

namespace workspace {

class ExchangeHost {
public:
    virtual ~ExchangeHost() = default;
    // The list query: the rows it lets through its record filter are the rows of the list.
    virtual platform::db::DataSet &QueryLogger() = 0;
    // Export: the list's display controls stop following the query, and follow it again.
    virtual void detachListControls() {}
    virtual void attachListControls() {}
    // Import: the list is closed while records are added.
    virtual void closeList() = 0;
    virtual void UpdateCounts() = 0;
    virtual void boxAnfDatumChange() = 0;
    virtual void InitSorting() = 0;
    virtual void repaintMainWindow() {}
};

} // namespace workspace
