#include "terminalflows.h"

#include "commands.h"
#include "gasanalyserblock.h"
#include "interfaceblock.h"
#include "rs485block.h"
#include "statusbar.h"

#include "link/frame.h"
#include "link/linkchannel.h"
#include "seam/messageseam.h"

namespace vrd::setup {

namespace {

using Icon = seam::MessageSeam::Icon;

const QString kGasAnalyserCaption = QStringLiteral("Блок газоанализатора");
const QString kInterfaceCaption = QStringLiteral("Блок сопряжения");
const QString kRs485Caption = QStringLiteral("Блок RS-485");
const QString kReadCaption = QStringLiteral("Загрузка настроек");
const QString kWriteCaption = QStringLiteral("Запись настроек");
const QString kSettingsRead = QStringLiteral("Настройки загружены");
const QString kSettingsWritten = QStringLiteral("Настройки записаны");

void Say(Terminal &terminal, const QString &text, const QString &caption, Icon icon)
{
    terminal.messages.Show(text, caption, icon);
}

void Report(Terminal &terminal, const QString &panel0, const QString &panel1)
{
    terminal.status.SetPanel(0, panel0);
    terminal.status.SetPanel(1, panel1);
}

// Opens the link; after the link's own error box, says there is no terminal.
bool OpenLink(Terminal &terminal)
{
    if (terminal.channel.Open())
        return true;
    Say(terminal, QStringLiteral("Устройство отсутствует!"), kGasAnalyserCaption, Icon::Error);
    return false;
}

void ServiceModeRefused(Terminal &terminal)
{
    Say(terminal, QStringLiteral("Ошибка установки сервисного режима блока газоанализатора!"), kGasAnalyserCaption,
        Icon::Error);
}

// What the single-unit flows say about one unit.
struct UnitTexts {
    const QString &caption;
    QString absent;          // the gas analyser does not confirm the unit
    QString readFailed;
    QString read;            // panel 0 after a read
    QString readDone;
    QString writeFailed;
    QString written;         // panel 0 after a write
    QString writeDone;
};

UnitTexts TextsOf(Page page)
{
    switch (page) {
    case Page::GasAnalyser:
        return {kGasAnalyserCaption,
                QString(),
                QStringLiteral("Ошибка загрузки настроек блока газоанализатора!"),
                QStringLiteral("Газоанализатор"),
                QStringLiteral("Загружены настройки блока газоанализатора!"),
                QStringLiteral("Ошибка записи в блок газоанализатора!"),
                QStringLiteral("Блок газоанализатора"),
                QStringLiteral("Записаны настройки блока газоанализатора!")};
    case Page::Interface:
        return {kInterfaceCaption,
                QStringLiteral("Блок сопряжения отсутствует!"),
                QStringLiteral("Ошибка загрузки настроек блока сопряжения!"),
                QStringLiteral("Блок сопряжения"),
                QStringLiteral("Загружены настройки блока сопряжения!"),
                QStringLiteral("Ошибка записи в блок сопряжения!"),
                QStringLiteral("Блок сопряжения"),
                QStringLiteral("Записаны настройки блока сопряжения!")};
    case Page::Rs485:
        break;
    }
    return {kRs485Caption,
            QStringLiteral("Блок RS-485 отсутствует!"),
            QStringLiteral("Ошибка загрузки настроек блока RS-485!"),
            QStringLiteral("Блок RS-485"),
            QStringLiteral("Загружены настройки блока RS-485!"),
            QStringLiteral("Ошибка записи в блок RS-485!"),
            QStringLiteral("Блок RS-485"),
            QStringLiteral("Записаны настройки блока RS-485!")};
}

// The encoded blocks of every unit a write sends.
struct Requests {
    GasAnalyserRequests gasAnalyser;
    InterfaceRequests interface;
    Rs485Request rs485{};
};

bool Encode(Terminal &terminal, Page page, Requests &requests)
{
    switch (page) {
    case Page::GasAnalyser:
        return EncodeGasAnalyserBlocks(terminal.fields, terminal.units, requests.gasAnalyser);
    case Page::Interface:
        return EncodeInterfaceBlocks(terminal.fields, terminal.rules, requests.interface);
    case Page::Rs485:
        break;
    }
    return EncodeRs485Block(terminal.fields, requests.rs485) != 0;
}

// The unit's presence (units 1 and 2 only), then its write; service mode must be on.
enum class Outcome { Done, Absent, Failed };

Outcome WriteOne(Terminal &terminal, Page page, const Requests &requests)
{
    switch (page) {
    case Page::GasAnalyser:
        return WriteGasAnalyserBlocks(terminal.channel, requests.gasAnalyser) ? Outcome::Done : Outcome::Failed;
    case Page::Interface:
        if (!QueryUnitPresent(terminal.channel, link::InterfaceUnit))
            return Outcome::Absent;
        return WriteInterfaceBlock(terminal.channel, requests.interface) ? Outcome::Done : Outcome::Failed;
    case Page::Rs485:
        break;
    }
    if (!QueryUnitPresent(terminal.channel, link::Rs485Unit))
        return Outcome::Absent;
    return WriteRs485Block(terminal.channel, requests.rs485) ? Outcome::Done : Outcome::Failed;
}

} // namespace

bool ReadTerminal(Terminal &terminal)
{
    QList<Page> read;
    return ReadTerminal(terminal, read);
}

bool ReadTerminal(Terminal &terminal, QList<Page> &read)
{
    read.clear();
    QString summary;
    if (!OpenLink(terminal))
        return false;
    if (ReadGasAnalyserBlock(terminal.channel, terminal.fields, terminal.units)) {
        read << Page::GasAnalyser;
        int line = 1;
        summary = QStringLiteral("Загружены настройки из:\r\r%1) Газоанализатора\r").arg(line++);
        if (QueryUnitPresent(terminal.channel, link::InterfaceUnit)
            && ReadInterfaceBlock(terminal.channel, terminal.fields, terminal.rules)) {
            read << Page::Interface;
            summary += QStringLiteral("%1) Блока сопряжения\r").arg(line++);
        }
        // The RS-485 read asks for the unit once more itself: the terminal
        // sees the presence query twice.
        if (QueryUnitPresent(terminal.channel, link::Rs485Unit) && ReadRs485Block(terminal.channel, terminal.fields)) {
            read << Page::Rs485;
            summary += QStringLiteral("%1) RS-485\r").arg(line++);
        }
    }
    if (!summary.isEmpty()) {
        Report(terminal, QStringLiteral("Устройство"), kSettingsRead);
        Say(terminal, summary, kReadCaption, Icon::Information);
    } else {
        Say(terminal, QStringLiteral("Ошибка загрузки настроек"), kReadCaption, Icon::Error);
    }
    terminal.channel.Close();
    return !read.isEmpty();
}

bool ReadUnit(Terminal &terminal, Page page)
{
    if (!OpenLink(terminal))
        return false;
    const UnitTexts texts = TextsOf(page);
    bool read = false;
    bool present = true;
    switch (page) {
    case Page::GasAnalyser:
        read = ReadGasAnalyserBlock(terminal.channel, terminal.fields, terminal.units);
        break;
    case Page::Interface:
        present = QueryUnitPresent(terminal.channel, link::InterfaceUnit);
        read = present && ReadInterfaceBlock(terminal.channel, terminal.fields, terminal.rules);
        break;
    case Page::Rs485:
        // The RS-485 read asks for the unit once more itself.
        present = QueryUnitPresent(terminal.channel, link::Rs485Unit);
        read = present && ReadRs485Block(terminal.channel, terminal.fields);
        break;
    }
    if (!present) {
        Say(terminal, texts.absent, texts.caption, Icon::Error);
    } else if (!read) {
        Say(terminal, texts.readFailed, texts.caption, Icon::Error);
    } else {
        Report(terminal, texts.read, kSettingsRead);
        Say(terminal, texts.readDone, texts.caption, Icon::Information);
    }
    terminal.channel.Close();
    return read;
}

bool WriteTerminal(Terminal &terminal)
{
    Requests requests;
    QString summary;
    int line = 1;
    if (!OpenLink(terminal))
        return false;

    // Every field is checked before service mode: a failed check closes the
    // link with nothing written.
    const auto checkFailed = [&terminal](const QString &text, const QString &caption) {
        terminal.channel.Close();
        Say(terminal, text, caption, Icon::Warning);
        return false;
    };
    if (!Encode(terminal, Page::GasAnalyser, requests))
        return checkFailed(QStringLiteral("Проверьте параметры газоанализатора!"), kGasAnalyserCaption);
    const bool interface = QueryUnitPresent(terminal.channel, link::InterfaceUnit);
    if (interface && !Encode(terminal, Page::Interface, requests))
        return checkFailed(QStringLiteral("Проверьте параметры блока сопряжения!"), kInterfaceCaption);
    const bool rs485 = QueryUnitPresent(terminal.channel, link::Rs485Unit);
    if (rs485 && !Encode(terminal, Page::Rs485, requests))
        return checkFailed(QStringLiteral("Проверьте параметры блока RS-485!"), kRs485Caption);

    if (!SetServiceMode(terminal.channel, true)) {
        terminal.channel.Close();
        ServiceModeRefused(terminal);
        return false;
    }
    // A failed write leaves service mode and closes the link before it is
    // reported; the units written before it keep their new settings.
    const auto writeFailed = [&terminal](const QString &text) {
        SetServiceMode(terminal.channel, false);
        terminal.channel.Close();
        Say(terminal, text, kWriteCaption, Icon::Error);
        return false;
    };
    if (!WriteGasAnalyserBlocks(terminal.channel, requests.gasAnalyser))
        return writeFailed(QStringLiteral("Ошибка записи настроек газоанализатора!"));
    summary = QStringLiteral("Записаны настройки для:\r\r%1) Газоанализатора\r").arg(line++);
    if (interface) {
        if (!WriteInterfaceBlock(terminal.channel, requests.interface))
            return writeFailed(QStringLiteral("Ошибка записи настроек блока сопряжения!"));
        summary += QStringLiteral("%1) Блока сопряжения\r").arg(line++);
    }
    if (rs485) {
        if (!WriteRs485Block(terminal.channel, requests.rs485))
            return writeFailed(QStringLiteral("Ошибка записи настроек блока RS-485!"));
        summary += QStringLiteral("%1) Блока RS-485\r").arg(line++);
    }
    SetServiceMode(terminal.channel, false);
    terminal.channel.Close();
    Report(terminal, QStringLiteral("Устройство"), kSettingsWritten);
    Say(terminal, summary, kWriteCaption, Icon::Information);
    return true;
}

bool WriteUnit(Terminal &terminal, Page page)
{
    const UnitTexts texts = TextsOf(page);
    Requests requests;
    if (!Encode(terminal, page, requests)) {
        Say(terminal, QStringLiteral("Проверьте введенные параметры!"), texts.caption, Icon::Warning);
        return false;
    }
    if (!OpenLink(terminal))
        return false;
    bool written = false;
    if (!SetServiceMode(terminal.channel, true)) {
        ServiceModeRefused(terminal);
    } else {
        switch (WriteOne(terminal, page, requests)) {
        case Outcome::Done:
            written = true;
            Report(terminal, texts.written, kSettingsWritten);
            Say(terminal, texts.writeDone, texts.caption, Icon::Information);
            break;
        case Outcome::Absent:
            Say(terminal, texts.absent, texts.caption, Icon::Error);
            break;
        case Outcome::Failed:
            Say(terminal, texts.writeFailed, texts.caption, Icon::Error);
            break;
        }
        SetServiceMode(terminal.channel, false);
    }
    terminal.channel.Close();
    return written;
}

} // namespace vrd::setup
