#pragma once
// Loads the measurement-type flags from table Messart, whose rows belong to the type digits
// 0 to 9 in table order.
#include "evaluation/record_codes.h"

namespace platform::db {
class DataSet;
}

namespace workspace {

// Reads Blockiert and Festhaltung of the first ten rows of table Messart through table, a table
// component on the measurement database (closed on entry; left closed, also on errors). With
// fewer than ten rows the entries from the row count on repeat the last row's flags; an empty
// table gives all false; an empty flag reads as false. A missing table or column raises the
// data-set layer's error and the caller's flags stay as they were.
evaluation::TMessartFlags LoadMessartFlags(platform::db::DataSet &table);

} // namespace workspace
