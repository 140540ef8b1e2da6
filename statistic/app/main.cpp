// StatisticVRD: downloads the terminal's event log and shows it.

#include "mainform.h"

#include "link/qtmessageseam.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("zorvex"));
    QApplication::setApplicationName(QStringLiteral("StatisticVRD"));

    vrd::link::QtMessageSeam messages;
    vrd::statistic::TMainForm::Environment environment;
    environment.messages = &messages;
    return vrd::statistic::TMainForm::Run(environment);
}
