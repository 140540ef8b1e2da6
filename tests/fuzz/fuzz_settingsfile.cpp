// Arbitrary bytes loaded as a settings file (whatever its extension, the
// bytes alone decide) onto the start-up controls, units and rules. Nothing
// may crash, and the file saved from the result must hold all of it: loaded
// onto a fresh start-up state it saves to the same bytes, every page alone
// too, and gives the same settings.

#include "setup/core/controltable.h"
#include "setup/core/memoryfields.h"
#include "setup/core/ruletable.h"
#include "setup/core/settingsfile.h"
#include "setup/core/units.h"

#include "link/devicetext.h"

#include <cstdlib>

namespace {

using namespace vrd::setup;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// The start-up controls, built once: every run starts from a copy.
const MemoryFields &StartUp()
{
    static const MemoryFields fields;
    return fields;
}

struct State {
    MemoryFields fields = StartUp();
    Units units;
    RuleTable rules;
};

// What a file keeps of each control (texts as the file's code page holds them).
void CheckSameSettings(const State &a, const State &b)
{
    for (const Control &control : ControlTable::All()) {
        const QString name = ControlTable::Name(control);
        switch (control.kind) {
        case ControlKind::Edit:
        case ControlKind::LabeledEdit:
        case ControlKind::TypedList:
            if (control.tag == 0)
                Check(vrd::link::EncodeCp1251(a.fields.Text(name)) == vrd::link::EncodeCp1251(b.fields.Text(name)));
            break;
        case ControlKind::List:
            Check(a.fields.ItemIndex(name) == b.fields.ItemIndex(name));
            break;
        case ControlKind::CheckBox:
            Check(a.fields.IsChecked(name) == b.fields.IsChecked(name));
            break;
        case ControlKind::RuleGrid:
            Check(a.rules.Rules() == b.rules.Rules());
            break;
        }
    }
    Check(a.units.Unit() == b.units.Unit());
    Check(a.units.Ratio() == b.units.Ratio());
    Check(a.units.ThresholdRaw() == b.units.ThresholdRaw());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    State first;
    LoadSettings(bytes, first.fields, first.units, first.rules);
    const QByteArray saved = SaveSettings(first.fields, first.units, first.rules, SettingsScope::All());

    State second;
    LoadSettings(saved, second.fields, second.units, second.rules);
    Check(SaveSettings(second.fields, second.units, second.rules, SettingsScope::All()) == saved);
    CheckSameSettings(first, second);
    for (const Page page : {Page::GasAnalyser, Page::Interface, Page::Rs485}) {
        const SettingsScope scope = SettingsScope::Of(page);
        Check(SaveSettings(first.fields, first.units, first.rules, scope) ==
              SaveSettings(second.fields, second.units, second.rules, scope));
    }
    return 0;
}
