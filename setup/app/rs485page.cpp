/*
 * Builds the RS-485 unit's page from its designer form and shapes it with the shared page-setup
 * helpers. These put labels beside their edits, apply the limits and widths of kInputs, fill the
 * fixed lists with their start items, and place the read-only identity fields beside the tabs.
 * FillFixedLists skips the input and output function lists. Here those lists only get their width,
 * from the longest item of their list, so they are sized before anything fills them.
 */
#include "rs485page.h"

#include "ui_rs485page.h"

#include "labelededit.h"
#include "pagesetup.h"

#include "setup/core/controltable.h"

#include <array>

namespace vrd::setup {

namespace {

// One-byte codes take three digits; tenths of a second four characters.
constexpr std::array kInputs = {
    FieldInput{"RS485SerialLabeledEdit", 0, false, 8},
    FieldInput{"RS485FWLabeledEdit", 0, false, 5},
    FieldInput{"RS485SpeedComboBox", 6, false, 6},
    FieldInput{"RS485Addr1Edit", 3, true, 3},
    FieldInput{"RS485Addr2Edit", 3, true, 3},
    FieldInput{"RS485BaseCodeEdit", 0, true, 3},
    FieldInput{"RS485BaseCardEdit", 0, true, 5},
    FieldInput{"RS485BlockCodeEdit", 0, true, 3},
    FieldInput{"RS485BlockTimeoutEdit", 4, false, 4},
    FieldInput{"RS485BlockFuncEdit", 0, true, 3},
    FieldInput{"RS485AbortBlowCodeEdit", 0, true, 3},
    FieldInput{"RS485ErrorCodeEdit", 0, true, 3},
    FieldInput{"RS485LowCodeEdit", 0, true, 3},
    FieldInput{"RS485HightCodeEdit", 0, true, 3},
    FieldInput{"RS485NoBlowCodeEdit", 0, true, 3},
    FieldInput{"RS485ClickStartCodeEdit", 0, true, 3},
    FieldInput{"RS485ClickEndCodeEdit", 0, true, 3},
    FieldInput{"RS485ClickPeriodEdit", 4, false, 4},
    FieldInput{"WiegandKey0Edit", 0, true, 3},
    FieldInput{"WiegandKey1Edit", 0, true, 3},
    FieldInput{"WiegandKey2Edit", 0, true, 3},
    FieldInput{"WiegandKey3Edit", 0, true, 3},
    FieldInput{"WiegandKey4Edit", 0, true, 3},
    FieldInput{"WiegandKey5Edit", 0, true, 3},
    FieldInput{"WiegandKey6Edit", 0, true, 3},
    FieldInput{"WiegandKey7Edit", 0, true, 3},
    FieldInput{"WiegandKey8Edit", 0, true, 3},
    FieldInput{"WiegandKey9Edit", 0, true, 3},
    FieldInput{"WiegandKeyStEdit", 0, true, 3},
    FieldInput{"WiegandKeyShEdit", 0, true, 3},
    FieldInput{"WiegandKeyF1Edit", 0, true, 3},
    FieldInput{"WiegandKeyF2Edit", 0, true, 3},
    FieldInput{"WiegandKeyF3Edit", 0, true, 3},
    FieldInput{"WiegandKeyF4Edit", 0, true, 3},
    FieldInput{"WiegandKeyF12Edit", 0, true, 3},
    FieldInput{"WiegandKeyF23Edit", 0, true, 3},
    FieldInput{"WiegandKeyF34Edit", 0, true, 3},
    FieldInput{"WiegandKeyF41Edit", 0, true, 3},
    // The reader's texts are 32 bytes in the unit.
    FieldInput{"RS485VirtReaderOutText1Edit", 32, false, 0},
    FieldInput{"RS485VirtReaderOutText2Edit", 32, false, 0},
    FieldInput{"RS485VirtTimerIn1Edit", 4, false, 4},
    FieldInput{"RS485VirtTimerIn2Edit", 4, false, 4},
    FieldInput{"RS485VirtTimerIn3Edit", 4, false, 4},
    FieldInput{"RS485VirtTimerIn4Edit", 4, false, 4},
    FieldInput{"RS485VirtTimerIn5Edit", 4, false, 4},
    FieldInput{"RS485VirtTimerIn6Edit", 4, false, 4},
    FieldInput{"RS485VirtTimerIn7Edit", 4, false, 4},
    FieldInput{"RS485VirtTimerIn8Edit", 4, false, 4},
};

// The function lists are as wide as their longest item, filled or not.
int LongestItem(ItemList list)
{
    int longest = 0;
    // Lengths are counted in QString units, the UTF-16 code units of each item.
    for (const QString &item : ControlTable::Items(list))
        longest = std::max(longest, static_cast<int>(item.size()));
    return longest;
}

} // namespace

Rs485Page::Rs485Page(QWidget *parent) : QWidget(parent), m_ui(std::make_unique<Ui::Rs485Page>())
{
    m_ui->setupUi(this);
    PutLabelsBeside(this);
    ApplyFieldInputs(this, kInputs);
    FillFixedLists(this, Page::Rs485);
    // Serial number and firmware are shown, not typed.
    for (LabeledEdit *identity : {m_ui->RS485SerialLabeledEdit, m_ui->RS485FWLabeledEdit})
        identity->SetShownOnly();
    // Walks the whole control table; findChild looks only inside this page, and a function list
    // not found here is skipped.
    for (const Control &control : ControlTable::All()) {
        if (control.items != ItemList::InputFunctions && control.items != ItemList::OutputFunctions)
            continue;
        if (auto *list = findChild<QComboBox *>(ControlTable::Name(control))) {
            // Lists of texts: no room kept for icons.
            list->setIconSize(QSize(0, 0));
            // With the icon size set to 0, the width comes from the minimum contents length alone,
            // in characters, so an empty list is as wide as a filled one.
            list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            list->setMinimumContentsLength(LongestItem(control.items));
        }
    }
    PutBesideTabs(m_ui->RS485PageControl, m_ui->RS485IdentityWidget);
    // Opens on the first sub-page whatever tab the form was saved on.
    m_ui->RS485PageControl->setCurrentIndex(0);
}

Rs485Page::~Rs485Page() = default;

} // namespace vrd::setup
