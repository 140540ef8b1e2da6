#pragma once

#include "setup/core/control.h"

#include <span>

class QTabWidget;
class QWidget;

namespace vrd::setup {

// How a field of a unit page takes input: at most `maxLength` characters (0:
// no limit), digits only or anything, and wide enough for `width` characters (0:
// as wide as its place in the layout).
struct FieldInput {
    const char *name;
    int maxLength;
    bool digitsOnly;
    int width;
};

// Sets the limits and widths of the page's fields (edits, labelled edits,
// the typed list) by name.
void ApplyFieldInputs(QWidget *page, std::span<const FieldInput> inputs);

// Puts the label of every labelled edit on the page to the left of its edit:
// the pages are short of height, not of width.
void PutLabelsBeside(QWidget *page);

// Puts the page's identity (factory number and version) beside the tabs of
// its sub-pages, where it takes no height; it stays first in the page's order.
void PutBesideTabs(QTabWidget *pages, QWidget *identity);

// Fills the page's drop-down lists and the typed list with their fixed items
// and selects their start-up item. The function lists of the RS-485 unit are
// left to the window, which fills them once for all of them.
void FillFixedLists(QWidget *page, Page which);

} // namespace vrd::setup
