// StatisticVRD: downloads the terminal's event log and shows it.

#include "mainform.h"

#include "seam/qtmessageseam.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Dates, numbers and Qt's own dialogs in Russian whatever the system's locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QApplication::setOrganizationName(QStringLiteral("zorvex"));
    QApplication::setApplicationName(QStringLiteral("StatisticVRD"));

    // The program speaks Russian; so should Qt's own dialogs (preview, file
    // dialogs, message box buttons) where the translations are installed.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    vrd::seam::QtMessageSeam messages;
    vrd::statistic::TMainForm::Environment environment;
    environment.messages = &messages;
    return vrd::statistic::TMainForm::Run(environment);
}
