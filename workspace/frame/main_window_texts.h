#pragma once
// The main window's translation table: captions and hints of its command panel, pop-up menus
// and bar, and its message texts, in German, English and Romanian.
#include "platform/translation/translator.h"

namespace workspace {

// Fills `t` with the main window's entries.
void addMainWindowTexts(platform::translation::Translator &t);

// Help contexts of the main window and the windows opened from it.
namespace help_context {
inline constexpr int MainWindow = 1000;
inline constexpr int List = 1001;
inline constexpr int Chart = 1002;
inline constexpr int PopupGrid = 1020;
inline constexpr int PopupChart = 1021;
inline constexpr int ImExport = 2000;
inline constexpr int Logger = 3000;
inline constexpr int Options = 4000;
} // namespace help_context

// A command button of the panel: object name, group and help context, in panel order.
struct CommandButton {
    const char *name;
    const char *group;
    int helpContext;
    bool enabledAtStart;
};
const QList<CommandButton> &commandButtons();

// The items of the two pop-up menus in menu order.
struct MenuItem {
    const char *name;
    const char *menu; // "PopupGrid" or "PopupChart"
    bool enabledAtStart;
};
const QList<MenuItem> &menuItems();

} // namespace workspace
