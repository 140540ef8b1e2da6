#pragma once

namespace vrd::setup {

// The three top-level pages of the configurator's window.
enum class Page {
    GasAnalyser,   // MainDeviceTabSheet, "Газоанализатор"
    Interface,     // ControlTabSheet, "Блок сопряжения"
    Rs485,         // RS485TabSheet, "RS-485"
};

// What a control is; settings files and field colouring go by it.
enum class ControlKind {
    Edit,          // plain edit field
    LabeledEdit,   // edit field with its own label
    List,          // drop-down list: only its items, read by item index
    TypedList,     // combo box that also takes typed text, read by its text
    CheckBox,
    RuleGrid,      // the interface unit's event rules
};

// The fixed item lists of the drop-down lists.
enum class ItemList {
    None,
    VerifyInterval,    // "1 мес" .. "36 мес"
    InputFunctions,    // 53 functions of a virtual input
    OutputFunctions,   // 45 functions of a virtual output
    InputValues,       // "0", "1"
    OutputLevels,      // "Низкий", "Высокий"
    OutputModes,       // "Потенциальный", "Импульсный"
    TamperStates,      // "Тревога", "Норма"
    Speeds,            // the RS-485 exchange speeds
};

// One control of the window. Texts are UTF-8.
struct Control {
    const char *name;      // the control's object name, also its key in settings files
    Page page;
    const char *subPage;   // the tab sheet inside the page holding it, "" on the page itself
    ControlKind kind;
    int tag;               // 1: dates (never saved), -1: units, -2: threshold, else 0
    const char *caption;   // its label or check-box text, "" when it has none
    const char *start;     // start-up value: text, item index, or "1"/"0" for a check box
    ItemList items;
};

} // namespace vrd::setup
