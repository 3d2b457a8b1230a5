// A value typed into a stage pane's field, undone and redone the ways a user does it: from the
// main window's Edit menu, whose opening takes the focus from the field, and with the keys while
// the field has the focus. One table over every pane that has typed fields.
#include "editors/ChartView.h"
#include "editors/ColorCalibView.h"
#include "editors/ColorChangeView.h"
#include "editors/DNGParamView.h"
#include "editors/FilterView.h"
#include "editors/GrayCalibView.h"
#include "editors/SpotColourDrop.h"
#include "editors/StageView.h"
#include "editors/TrimmingView.h"
#include "engine/ProjectFixture.h"
#include "shell/AppController.h"
#include "shell/HuebrimWindow.h"
#include "support/QtTestApp.h"
#include "support/TypeInto.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <functional>
#include <memory>
#include <string>

namespace qv::test {
namespace {

struct TypedRow {
    const char* name;
    int stage;
    std::function<StageView*(QWidget* parent)> make;
    // What the pane needs before the field takes a value (an entry to edit); may be empty.
    std::function<void(StageView&)> prepare;
    const char* field;
    const char* typed;
    // The edited value as text, from the pane's working document.
    std::function<std::string(const CBaseDoc&)> value;
    // A number the pane holds back to the field's first value, or none.
    const char* heldBack = nullptr;
};

void PrintTo(const TypedRow& row, std::ostream* os) { *os << row.name; }

template <class Doc, class Data>
Data dataOf(const CBaseDoc& d, void (Doc::*get)(Data&) const) {
    Data data;
    (static_cast<const Doc&>(d).*get)(data);
    return data;
}

const TypedRow kTyped[] = {
    {"DNGParamView", 0, [](QWidget* w) { return new DNGParamView(w); }, {}, "m_EDTemperature",
     "7010",
     [](const CBaseDoc& d) {
         // Typing a temperature ends the as-shot balance; undo brings it back.
         const auto data = dataOf(d, &CDNGParamDoc::GetDNGParamDocData);
         return std::to_string(data.fAsShot) + " " + std::to_string(data.Temperature);
     }},
    {"ChartView", 1, [](QWidget* w) { return new ChartView(w); }, {}, "m_EDGrayScale", "9",
     [](const CBaseDoc& d) {
         unsigned long cols = 0, rows = 0;
         static_cast<const CChartDoc&>(d).GetGrayScaleSize(cols, rows);
         return std::to_string(cols) + "x" + std::to_string(rows);
     }},
    {"TrimmingView", 2, [](QWidget* w) { return new TrimmingView(w); }, {}, "m_EDTrimWidth", "55",
     [](const CBaseDoc& d) {
         return std::to_string(dataOf(d, &CTrimmingDoc::GetTrimmingDocData).TrmWidth);
     },
     "999"},
    {"GrayCalibView", 3, [](QWidget* w) { return new GrayCalibView(w); }, {}, "m_EDInBlack", "40",
     [](const CBaseDoc& d) {
         return std::to_string(dataOf(d, &CGrayCalibDoc::GetGrayCalibDocData).InBlackLevel);
     },
     "-5"},
    {"ColorCalibView", 4, [](QWidget* w) { return new ColorCalibView(w); }, {}, "m_EDDirection",
     "12.5",
     [](const CBaseDoc& d) {
         return std::to_string(dataOf(d, &CColorCalibDoc::GetColorCalibDocData).direction);
     }},
    {"ColorChangeView", 5, [](QWidget* w) { return new ColorChangeView(w); }, dropSpotColour,
     "m_EDLumLow", "45",
     [](const CBaseDoc& d) {
         const auto data = dataOf(d, &CColorChangeDoc::GetColorChangeDocData);
         return std::to_string(data.LChParamTable[0].lchBeforeMin[0]);
     }},
    {"FilterView", 6, [](QWidget* w) { return new FilterView(w); }, {}, "m_EDRadius", "2.57",
     [](const CBaseDoc& d) {
         return std::to_string(dataOf(d, &CFilterDoc::GetFilterDocData).Radius);
     },
     "-5"},
};

// The main window with one stage pane shown in it, over the fixture's project.
class TypedUndo : public ProjectTest, public ::testing::WithParamInterface<TypedRow> {
protected:
    void SetUp() override {
        qtTestApp();
        ProjectTest::SetUp();
        loadFlat();
        window = std::make_unique<HuebrimWindow>();
        pane = GetParam().make(window->oneView());
        pane->awakeFromNib();
        pane->SetProjectManage(project.get());
        AppController::Parts parts;
        parts.window = window.get();
        parts.stages[GetParam().stage] = pane;
        controller = std::make_unique<AppController>(parts);
        pane->attachController(controller.get());
        controller->SelectView(pane, false);
        if (GetParam().prepare) {
            GetParam().prepare(*pane);
        }
        window->resize(1100, 800);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        field = pane->findChild<QLineEdit*>(GetParam().field);
        ASSERT_NE(field, nullptr);
        initial = value();
    }
    void TearDown() override {
        controller.reset();
        window.reset();
        ProjectTest::TearDown();
    }

    std::string value() const { return GetParam().value(*pane->DocPtr()); }

    void type(const QString& text) {
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
        typeInto(field, text);
    }
    void type() { type(GetParam().typed); }

    // Opens the Edit menu and clicks the item; opening the menu takes the focus from the field.
    void fromEditMenu(const char* item) {
        auto* menu = window->findChild<QMenu*>("menuEdit");
        QAction* action = window->action(item);
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(action, nullptr);
        menu->popup(window->mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        QCoreApplication::processEvents();
        EXPECT_FALSE(menu->isVisible());
    }

    std::unique_ptr<HuebrimWindow> window;
    std::unique_ptr<AppController> controller;
    StageView* pane = nullptr;
    QLineEdit* field = nullptr;
    std::string initial;
};

TEST_P(TypedUndo, TheEditMenuUndoesAndRedoesATypedValue) {
    type();
    const std::string typed = value();
    ASSERT_NE(typed, initial);
    const QString typedText = field->text();

    fromEditMenu("actUndo");
    EXPECT_EQ(value(), initial);
    // Opening the menu again ends the field's edit a second time.
    fromEditMenu("actRedo");
    EXPECT_EQ(value(), typed) << "the redo copy survived the focus change";
    EXPECT_EQ(field->text(), typedText);

    // Focus moving on after the redo changes nothing either.
    fromEditMenu("actUndo");
    EXPECT_EQ(value(), initial);
    field->clearFocus();
    fromEditMenu("actRedo");
    EXPECT_EQ(value(), typed);
    EXPECT_TRUE(pane->CanUndo());
}

TEST_P(TypedUndo, UndoAndRedoKeysInTheFieldReachThePane) {
    type();
    const std::string typed = value();
    ASSERT_NE(typed, initial);
    const QString typedText = field->text();
    ASSERT_TRUE(field->hasFocus());

    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool redo;
    };
    const Key keys[] = {
        {Qt::Key_Z, Qt::ControlModifier, false},
        {Qt::Key_Y, Qt::ControlModifier, true},
        {Qt::Key_Z, Qt::ControlModifier, false},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, true},
    };
    for (const Key& k : keys) {
        SCOPED_TRACE(QKeySequence(k.key | k.modifiers).toString().toStdString());
        QTest::keyClick(field, k.key, k.modifiers);
        EXPECT_EQ(value(), k.redo ? typed : initial);
        if (k.redo) {
            EXPECT_EQ(field->text(), typedText) << "the field shows the document, not its own undo";
        }
    }
    // The focus leaving the field afterwards takes no undo copy over the redone value.
    field->clearFocus();
    EXPECT_EQ(value(), typed);
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(value(), initial);
}

// Typing the value the field already shows is no change: it leaves the redo copy alone.
TEST_P(TypedUndo, RetypingTheShownValueKeepsTheRedoCopy) {
    type();
    const std::string typed = value();
    fromEditMenu("actUndo");
    ASSERT_TRUE(pane->CanRedo());
    type(field->text());
    EXPECT_EQ(value(), initial);
    EXPECT_TRUE(pane->CanRedo());
    fromEditMenu("actRedo");
    EXPECT_EQ(value(), typed);
}

// A number outside the field's range, held back to the value the document has, is no change.
TEST_P(TypedUndo, ANumberHeldBackToTheDocumentsValueKeepsTheRedoCopy) {
    if (!GetParam().heldBack) {
        GTEST_SKIP() << "no number is held back to this field's first value";
    }
    type();
    const std::string typed = value();
    fromEditMenu("actUndo");
    const QString shown = field->text();
    type(GetParam().heldBack);
    EXPECT_EQ(field->text(), shown);
    EXPECT_EQ(value(), initial);
    EXPECT_TRUE(pane->CanRedo());
    fromEditMenu("actRedo");
    EXPECT_EQ(value(), typed);
}

INSTANTIATE_TEST_SUITE_P(Panes, TypedUndo, ::testing::ValuesIn(kTyped),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qv::test
