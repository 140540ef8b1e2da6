// vrd-setup rules: the interface unit's rule table of a settings file, as
// the rule grid words it.

#include "cli/common.h"
#include "consolepresenter.h"
#include "setupcommands.h"

#include "setup/core/memoryfields.h"
#include "setup/core/ruletable.h"
#include "setup/core/ruletexts.h"
#include "setup/core/units.h"

namespace vrd::cli {

int SetupRules(const QStringList &args)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Settings file holding the rule table: .acf or .ccf."));
    int code = 0;
    if (!Parse(parser, args,
               QStringLiteral("Prints the rule table of a settings file, one line per rule:\n"
                              "N<TAB>condition<TAB>action, numbered from 1."),
               &code))
        return code;
    // A FILE without a settings extension exits 1 here, like a file without the interface page.
    // Only a wrong FILE count gives 2.
    const auto argument = SettingsFileOf(parser, QStringLiteral("rules"), 1, &code);
    if (!argument)
        return code;
    const QString &file = argument->file;
    const setup::SettingsScope &scope = argument->scope;
    // Only scopes that cover the interface page (.acf and .ccf, per the message) hold the rule
    // table. Other files are refused before anything is read.
    if (!scope.Covers(setup::Page::Interface)) {
        Err() << file << ": таблица событий есть только в файлах .acf и .ccf\n";
        return 1;
    }
    setup::MemoryFields fields;
    setup::Units units;
    setup::RuleTable rules;
    // Quiet, so success reports stay off standard output, which carries only the rule lines;
    // warnings and errors still reach standard error.
    if (!ConsolePresenter(true).Present(setup::ReadSettingsFile(file, fields, units, rules)))
        return 1;
    for (int row = 0; row < rules.Count(); ++row) {
        const setup::Rule rule = rules.At(row);
        // Rows count from 0 in the table but print from 1, e.g. row 0 prints as "1". ConditionText
        // takes bt1 alone, while ActionText takes both bytes.
        Out() << row + 1 << '\t' << setup::ConditionText(rule.bt1) << '\t' << setup::ActionText(rule.bt1, rule.bt2)
              << '\n';
    }
    return 0;
}

} // namespace vrd::cli
