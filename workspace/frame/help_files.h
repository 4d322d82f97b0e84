#pragma once
// Help file of the evaluation program by interface language.
#include <QString>

namespace workspace {

// Language of the translator as the main window's creation applies it (1 to 3; every other
// stored number leaves the translator German): 1 "Pelmora_deu", 3 "Pelmora_rom", any other
// "Pelmora_eng", with the extension of our HTML help.
QString helpFileForLanguage(int translatorLanguage);

} // namespace workspace
