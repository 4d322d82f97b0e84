#include "platform/translation/standard_texts.h"

#include "platform/translation/translator.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace platform::translation {

namespace {

Texts texts(StandardText which)
{
    switch (which) {
    case StandardText::Yes: return {QStringLiteral("&Ja"), QStringLiteral("Yes"), QStringLiteral("&Da")};
    case StandardText::No: return {QStringLiteral("&Nein"), QStringLiteral("No"), QStringLiteral("&Nu")};
    case StandardText::Ok: return {QStringLiteral("OK"), QStringLiteral("OK"), QStringLiteral("OK")};
    case StandardText::Cancel:
        return {QStringLiteral("Abbrechen"), QStringLiteral("Cancel"), QStringLiteral("Anulare")};
    case StandardText::Abort:
        return {QStringLiteral("&Abbrechen"), QStringLiteral("&Abort"), QStringLiteral("&Abandon")};
    case StandardText::Retry:
        return {QStringLiteral("&Wiederholen"), QStringLiteral("&Retry"), QStringLiteral("&Reincearca")};
    case StandardText::Ignore:
        return {QStringLiteral("&Ignorieren"), QStringLiteral("&Ignore"), QStringLiteral("&Ignora")};
    case StandardText::All: return {QStringLiteral("&Alle"), QStringLiteral("&All"), QStringLiteral("&Toate")};
    case StandardText::Help: return {QStringLiteral("&Hilfe"), QStringLiteral("&Help"), QStringLiteral("&Ajutor")};
    case StandardText::Close:
        return {QStringLiteral("&Schließen"), QStringLiteral("&Close"), QStringLiteral("&Inchide")};
    }
    return {};
}

} // namespace

QString standardText(StandardText which, int language)
{
    return texts(which).of(language);
}

void translateButtons(QMessageBox &box, int language)
{
    const struct {
        QMessageBox::StandardButton button;
        StandardText text;
    } map[] = {
        {QMessageBox::Yes, StandardText::Yes},       {QMessageBox::No, StandardText::No},
        {QMessageBox::Ok, StandardText::Ok},         {QMessageBox::Cancel, StandardText::Cancel},
        {QMessageBox::Abort, StandardText::Abort},   {QMessageBox::Retry, StandardText::Retry},
        {QMessageBox::Ignore, StandardText::Ignore}, {QMessageBox::YesToAll, StandardText::All},
        {QMessageBox::Help, StandardText::Help},     {QMessageBox::Close, StandardText::Close},
    };
    for (const auto &m : map)
        if (QAbstractButton *b = box.button(m.button))
            b->setText(standardText(m.text, language));
}

} // namespace platform::translation
