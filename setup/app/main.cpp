// SetupVRD: reads, edits and writes the terminal's settings.

#include "tmainform.h"

#include "seam/qtmessageseam.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Numbers, dates and Qt's own dialogs in Russian whatever the system's locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QApplication::setOrganizationName(QStringLiteral("zorvex"));
    QApplication::setApplicationName(QStringLiteral("SetupVRD"));

    // Qt's own texts stay untranslated when no qtbase translation is found.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Настройка терминала ВИРДАН."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Последовательный порт терминала (иначе VRD_PORT, "
                                                       "[Link] Port, первый адаптер FTDI)."),
                                        QStringLiteral("device"));
    parser.addOption(portOption);
    // Handles --help itself and ends the program there or on a bad option.
    parser.process(app);

    // Lives on main's stack and is passed by address, so it outlasts Run.
    vrd::seam::QtMessageSeam messages;
    vrd::setup::TMainForm::Environment environment;
    environment.messages = &messages;
    // Empty when --port is not given.
    environment.port = parser.value(portOption);
    return vrd::setup::TMainForm::Run(environment);
}
