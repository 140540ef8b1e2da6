// What each checked field takes, as the messages and the clearing of marks
// see it, against what the block encoders take.

#include "support.h"

#include "setup/core/controltable.h"
#include "setup/core/fieldforms.h"
#include "setup/core/gasanalyserbinder.h"
#include "setup/core/gasanalysersettings.h"
#include "setup/core/interfacebinder.h"
#include "setup/core/interfacesettings.h"
#include "setup/core/memoryfields.h"
#include "setup/core/rs485binder.h"
#include "setup/core/rs485settings.h"
#include "setup/core/units.h"

#include <gtest/gtest.h>

using namespace vrd::setup;

namespace {

// A value the field takes, for the fields around the one probed.
QString Acceptable(const FieldForm &form, const Units &units)
{
    switch (form.kind) {
    case FieldForm::Kind::Integer:
        return QString::number(form.low);
    case FieldForm::Kind::Threshold: {
        Units lowest = units;
        lowest.SetThresholdRaw(5);
        return lowest.ThresholdText();
    }
    case FieldForm::Kind::Version:
        return QStringLiteral("1.00");
    case FieldForm::Kind::DisplayText:
        return QString();
    default:
        return QStringLiteral("0");
    }
}

// The page's encoder takes every field of `fields` (false names the first it refused).
bool Encodes(Page page, MemoryFields &fields, Units &units, QString *failed)
{
    switch (page) {
    case Page::GasAnalyser: {
        GasAnalyserSettings settings;
        QString characters;
        return TakeOpenSettings(fields, units, settings, failed) && CheckDisplayTexts(fields, failed, &characters);
    }
    case Page::Interface: {
        InterfaceSettings settings;
        return TakeInterfaceSettings(fields, settings, failed);
    }
    case Page::Rs485:
        break;
    }
    Rs485Settings settings;
    return TakeRs485Settings(fields, settings, failed);
}

} // namespace

// For every checked field and a spread of texts, a field's form takes a text
// exactly when its encoder does, and a text the encoder refuses is marked: the
// message's range and the clearing of the mark never disagree with the write.
TEST(FieldForms, AgreeWithTheEncoders)
{
    const QStringList probes = {
        "",      "x",     "-1",   "-0.5", "0",    "1",    "7",    "8",       "9",          "12.7",  "12.8",
        "25.5",  "25.6",  "25.7", "25.75", "26",  "127",  "255",  "256",     "65535",      "65536", "1,5",
        "0.05",  "0.04",  "2.55", "2.56", "0.005", "0.004", "50", "49",      "2550",       "2556",  "1.02",
        "01.02", "1.2",   "a.bc", "2147483647", "2147483648", "中", "Алкоголь",
    };
    int checked = 0;
    for (int unit : {0, 1, 6}) {
        Units units;
        units.SetUnit(unit);
        for (const Control &control : ControlTable::All()) {
            const QString name = ControlTable::Name(control);
            const auto form = FormOf(name);
            if (!form)
                continue;
            for (const QString &probe : probes) {
                SCOPED_TRACE((name + u' ' + probe + QStringLiteral(" unit ") + QString::number(unit)).toStdString());
                MemoryFields fields;
                for (const Control &other : ControlTable::All()) {
                    const QString otherName = ControlTable::Name(other);
                    if (const auto otherForm = FormOf(otherName))
                        fields.SetText(otherName, Acceptable(*otherForm, units));
                }
                fields.SetText(name, probe);
                Units state = units;
                QString failed;
                const bool encoded = Encodes(control.page, fields, state, &failed);
                EXPECT_EQ(Fits(*form, probe, units), encoded);
                EXPECT_EQ(fields.IsMarked(name), !encoded);
                EXPECT_EQ(failed, encoded ? QString() : name);
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0);
}

// A marked field loses its mark once its text is a value it takes, and only then.
TEST(FieldForms, AMarkGoesWhenTheValueFits)
{
    struct Case {
        const char *field;
        const char *text;
        bool staysMarked;
    };
    const std::vector<Case> cases = {
        {"RS485Addr1Edit", "7", false},           {"RS485Addr1Edit", "8", true},
        {"RS485Addr1Edit", "-1", true},           {"DevResTimeoutLabeledEdit", "1.5", false},
        {"DevResTimeoutLabeledEdit", "1,5", true}, {"DevMinResValueLabeledEdit", "0.05", false},
        {"DevMinResValueLabeledEdit", "0.04", true}, {"DevText2Part1Edit", "Алкоголь", false},
        {"DevText2Part1Edit", "中", true},
        // A field that is never refused is left to the leaving of it.
        {"DevUnitsLabeledEdit", "BrAC, мг/л", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        MemoryFields fields;
        Units units;
        const QString name = QString::fromLatin1(c.field);
        fields.Mark(name);
        fields.SetText(name, QString::fromUtf8(c.text));
        UnmarkIfFits(fields, name, units);
        EXPECT_EQ(fields.IsMarked(name), c.staysMarked);
    }
}
