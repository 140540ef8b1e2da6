// The units dialog: its controls, the ratio buttons' enabling, and the
// choices it hands back only when saved.

#include "setup/app/radiogroup.h"
#include "setup/app/tunitsform.h"

#include "setup/core/units.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace vrd::setup;

namespace {

class UnitsForm : public ::testing::Test
{
protected:
    template <typename T>
    T *Find(const char *name)
    {
        T *child = form.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QComboBox *UnitsBox() { return Find<QComboBox>("UnitsComboBox"); }
    RadioGroup *Ratios() { return Find<RadioGroup>("RatioRadioGroup"); }

    // Runs the dialog over `units`, doing `act` while it is open.
    bool Run(Units &units, const std::function<void()> &act)
    {
        QTimer::singleShot(0, &form, act);
        return form.Run(units);
    }

    TUnitsForm form;
};

Units Chosen(int unit, int ratio)
{
    Units units;
    units.SetUnit(unit);
    units.SetRatio(ratio);
    return units;
}

} // namespace

TEST_F(UnitsForm, AsCreated)
{
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Единицы измерения"));
    EXPECT_EQ(form.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QStringList items;
    for (int i = 0; i < UnitsBox()->count(); ++i)
        items << UnitsBox()->itemText(i);
    EXPECT_EQ(items, Units::UnitItems());
    EXPECT_FALSE(UnitsBox()->isEditable());
    EXPECT_EQ(UnitsBox()->currentIndex(), 0);
    EXPECT_EQ(Ratios()->title(), QStringLiteral("Коэффициент пересчета:"));
    EXPECT_EQ(Ratios()->Items(), (QStringList{"2100", "2000", "2150", "2200", "2300"}));
    EXPECT_EQ(Ratios()->ItemIndex(), 0);
    EXPECT_FALSE(Ratios()->isEnabled());
    EXPECT_EQ(Find<QPushButton>("SaveButton")->text(), QStringLiteral("Сохранить"));

    // Five columns: the ratios stand side by side, in order.
    form.show();
    for (int i = 1; i < Ratios()->Count(); ++i) {
        EXPECT_EQ(Ratios()->Button(i)->y(), Ratios()->Button(0)->y()) << i;
        EXPECT_GT(Ratios()->Button(i)->x(), Ratios()->Button(i - 1)->x()) << i;
    }
}

// The ratios count for the blood units only; a disabled group keeps its choice.
TEST_F(UnitsForm, RatiosEnabledForBloodUnits)
{
    Ratios()->Button(3)->setChecked(true);
    for (int unit : {3, 0, 1, 2, 4, 5, 6, 3}) {
        UnitsBox()->setCurrentIndex(unit);
        EXPECT_EQ(Ratios()->isEnabled(), unit >= 3) << unit;
        EXPECT_EQ(Ratios()->ItemIndex(), 3) << unit;
    }
}

// The dialog opens on the state's choices; only "Сохранить" stores the new ones.
TEST_F(UnitsForm, StoresTheChoicesOnlyWhenSaved)
{
    // Each case shows the state before the dialog and whether the ratio group is enabled when it
    // opens. It then gives the user's picks, where -1 means no pick, how the dialog is closed, and
    // what the state holds afterwards.
    enum Close { Save, CloseBox, Escape };
    struct Case {
        const char *name;
        int unit, ratio;           // the state before
        bool ratiosEnabled;        // as the dialog opens
        int newUnit, newRatio;     // the user's choice
        Close close;
        int storedUnit, storedRatio;
    };
    const std::vector<Case> cases = {
        {"blood unit saved", 0, 0, false, 3, 4, Save, 3, 4},
        {"breath unit keeps the ratio", 5, 2, true, 1, -1, Save, 1, 2},
        {"nothing chosen before", -1, -1, false, 6, 1, Save, 6, 1},
        {"nothing chosen, kept", -1, -1, false, -1, -1, Save, -1, -1},
        {"close box", 5, 2, true, 0, 4, CloseBox, 5, 2},
        {"Esc", 4, 1, true, 6, 0, Escape, 4, 1},
    };
    // For example, in "breath unit keeps the ratio" the dialog opens on unit 5, so the ratios are
    // enabled. The user then picks unit 1 and no ratio, and saving stores unit 1 with the old
    // ratio 2 still kept.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Units units = Chosen(c.unit, c.ratio);
        // The threshold is not shown in this dialog and is checked at the end, so a run must leave
        // fields it does not edit as they were.
        units.SetThresholdRaw(20);
        const bool saved = Run(units, [&] {
            // A unit or ratio of -1 in the state shows as nothing selected, with index -1.
            EXPECT_EQ(UnitsBox()->currentIndex(), c.unit);
            EXPECT_EQ(Ratios()->ItemIndex(), c.ratio);
            EXPECT_EQ(Ratios()->isEnabled(), c.ratiosEnabled);
            if (c.newUnit >= 0)
                UnitsBox()->setCurrentIndex(c.newUnit);
            if (c.newRatio >= 0)
                Ratios()->Button(c.newRatio)->click();
            switch (c.close) {
            case Save:
                Find<QPushButton>("SaveButton")->click();
                break;
            case CloseBox:
                form.close();
                break;
            case Escape:
                QTest::keyClick(&form, Qt::Key_Escape);
                break;
            }
        });
        // Only the Save case reports success and stores the picks. The close box and Esc both
        // leave the state unchanged.
        EXPECT_EQ(saved, c.close == Save);
        EXPECT_EQ(units.Unit(), c.storedUnit);
        EXPECT_EQ(units.Ratio(), c.storedRatio);
        EXPECT_EQ(units.ThresholdRaw(), 20);
    }
}

// Pictures of the dialog for people to look at.
TEST_F(UnitsForm, Screenshots)
{
    // The pictures go under the build tree. mkpath creates any missing folders and succeeds if the
    // folder already exists.
    const QString folder = QStringLiteral(VRD_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    form.show();
    // Unit 0 leaves the ratio group disabled and unit 3 enables it, so the two pictures show both
    // states.
    for (const auto &[name, unit] : {std::pair{"breath", 0}, std::pair{"blood", 3}}) {
        UnitsBox()->setCurrentIndex(unit);
        const QString path = folder + QStringLiteral("/setup_units_") + QString::fromLatin1(name) + QStringLiteral(".png");
        // grab renders the shown dialog into a pixmap, and save picks the PNG format from the
        // file's extension.
        EXPECT_TRUE(form.grab().save(path)) << name;
    }
}
