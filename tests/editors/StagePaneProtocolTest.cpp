// The protocol every stage pane shares, run over each pane by a table: each row says how to
// build the pane, make one edit through its controls, and read the edited value from a document.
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
#include "platform/UserDefaults.h"
#include "platform/ui/FileChooser.h"
#include "shell/ShellController.h"
#include "support/QtTestApp.h"
#include "support/TypeInto.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <optional>

namespace qv::test {
namespace {

// The smallest pane over the filter document: one field for the amount.
class AmountPane : public StageViewOf<CFilterDoc, &CProjectManage::SetFilterDoc> {
public:
    explicit AmountPane(QWidget* parent = nullptr) : StageViewOf(6, 0x40, parent) {}
    // The whole data block is read first, so saving changes only Amount. With save false, the
    // document's value is written into the field.
    void UpdateViewData(bool save) override {
        _FilterDocData d;
        doc().GetFilterDocData(d);
        if (save) {
            d.Amount = field->text().toInt();
            doc().SetFilterDocData(d);
        } else {
            field->setText(QString::number(d.Amount));
        }
    }
    void OnBnClickedBtcancel() { cancelCommon(); }
    // beginEdit refuses an edit the pane is not ready for: a pane never shown ignores typing, as
    // ANeverShownPaneIgnoresTyping checks. finishEdit closes the step that undo and redo work on.
    void OnAmount(bool hasSender) {
        if (!beginEdit(true, hasSender)) {
            return;
        }
        finishEdit();
    }
    QLineEdit* field = nullptr;

protected:
    // The preview box starts checked and is handed to setPreviewBox. This is what lets the preview
    // tests find the box through previewBox() and click it. Each editingFinished from the field
    // becomes one edit with a sender.
    void setupControls() override {
        auto* layout = new QVBoxLayout(this);
        field = new QLineEdit(this);
        field->setObjectName("amount");
        layout->addWidget(field);
        auto* box = new QCheckBox(this);
        box->setObjectName("m_fPreview");
        box->setChecked(true);
        layout->addWidget(box);
        setPreviewBox(box);
        connect(field, &QLineEdit::editingFinished, this, [this] { OnAmount(true); });
    }
};

// The four functions must agree on one pane class: edit and cancel cast the StageView to it, and
// value casts the document to that pane's document class.
struct PaneRow {
    const char* name;
    std::function<StageView*()> make;
    // Makes one edit through the pane's controls, as a user would.
    std::function<void(StageView&)> edit;
    // The edited value as text, from any document of the pane's class.
    std::function<std::string(const CBaseDoc&)> value;
    // The pane's own cancel action.
    std::function<void(StageView&)> cancel;
};

// GoogleTest uses this to print a row by its name in failure messages, instead of dumping the
// row's bytes.
void PrintTo(const PaneRow& row, std::ostream* os) { *os << row.name; }

std::string filterAmount(const CBaseDoc& d) {
    _FilterDocData data;
    static_cast<const CFilterDoc&>(d).GetFilterDocData(data);
    return std::to_string(data.Amount);
}

std::string dngTemperature(const CBaseDoc& d) {
    _DNGParamDocData data;
    static_cast<const CDNGParamDoc&>(d).GetDNGParamDocData(data);
    return std::to_string(data.Temperature);
}

// Columns and rows are joined so that a change to either count changes the text.
std::string chartGreyCount(const CBaseDoc& d) {
    unsigned long cols = 0, rows = 0;
    static_cast<const CChartDoc&>(d).GetGrayScaleSize(cols, rows);
    return std::to_string(cols) + "x" + std::to_string(rows);
}

// Only entry 0 is read. A default entry reads "empty", so the drop in dropSpotColour shows up as a
// change to the entry's first centre component.
std::string spotEntry(const CBaseDoc& d) {
    tagColorChangeDocData data;
    static_cast<const CColorChangeDoc&>(d).GetColorChangeDocData(data);
    const tagLChParam& e = data.LChParamTable[0];
    return CColorChangeDoc::IsDefaultLChParam(e) ? "empty" : std::to_string(e.lchBeforeCenter[0]);
}

// Showing fits the trimming document to the image, so the crop width is measured against the
// image's: what the crop leaves out.
std::string trimmingWidthShortfall(const CBaseDoc& d) {
    _TrimmingDocData data;
    static_cast<const CTrimmingDoc&>(d).GetTrimmingDocData(data);
    return std::to_string(data.OrgWidth - data.TrmWidth);
}

std::string filterRadius(const CBaseDoc& d) {
    _FilterDocData data;
    static_cast<const CFilterDoc&>(d).GetFilterDocData(data);
    return std::to_string(data.Radius);
}

const PaneRow kPanes[] = {
    {"DNGParamView", [] { return new DNGParamView; },
     [](StageView& p) { typeInto(static_cast<DNGParamView&>(p).m_EDTemperature, "7010"); },
     dngTemperature,
     [](StageView& p) { static_cast<DNGParamView&>(p).OnBnClickedBtcancel(); }},
    {"AmountPane", [] { return new AmountPane; },
     [](StageView& p) { typeInto(static_cast<AmountPane&>(p).field, "77"); }, filterAmount,
     [](StageView& p) { static_cast<AmountPane&>(p).OnBnClickedBtcancel(); }},
    {"ChartView", [] { return new ChartView; },
     [](StageView& p) { typeInto(p.findChild<QLineEdit*>("m_EDGrayScale"), "9"); },
     chartGreyCount, [](StageView& p) { static_cast<ChartView&>(p).OnBnClickedBtcancell(); }},
    {"ColorChangeView", [] { return new ColorChangeView; }, dropSpotColour, spotEntry,
     [](StageView& p) { static_cast<ColorChangeView&>(p).OnBnClickedBtcancel(); }},
    {"GrayCalibView", [] { return new GrayCalibView; },
     [](StageView& p) { typeInto(static_cast<GrayCalibView&>(p).m_EDInBlack, "40"); },
     [](const CBaseDoc& d) {
         _GrayCalibDocData data;
         static_cast<const CGrayCalibDoc&>(d).GetGrayCalibDocData(data);
         return std::to_string(data.InBlackLevel);
     },
     [](StageView& p) { static_cast<GrayCalibView&>(p).OnBnClickedBtcancel(); }},
    {"ColorCalibView", [] { return new ColorCalibView; },
     [](StageView& p) { typeInto(static_cast<ColorCalibView&>(p).m_EDDirection, "12.5"); },
     [](const CBaseDoc& d) {
         _ColorCalibDocData data;
         static_cast<const CColorCalibDoc&>(d).GetColorCalibDocData(data);
         return std::to_string(data.direction);
     },
     [](StageView& p) { static_cast<ColorCalibView&>(p).OnBnClickedBtcancel(); }},
    {"TrimmingView", [] { return new TrimmingView; },
     [](StageView& p) { typeInto(static_cast<TrimmingView&>(p).m_EDTrimWidth, "55"); },
     trimmingWidthShortfall,
     [](StageView& p) { static_cast<TrimmingView&>(p).OnBnClickedBtcancel(); }},
    {"FilterView", [] { return new FilterView; },
     [](StageView& p) { typeInto(static_cast<FilterView&>(p).m_EDRadius, "2.57"); },
     filterRadius, [](StageView& p) { static_cast<FilterView&>(p).OnBnClickedBtcancel(); }},
};

// OK and cancel are recorded so the tests can count them. The hide is then finished with
// PrepareToHide, passing true for OK and false for cancel, which the tests expect to commit the
// edit and to drop it.
class RecordingController : public ShellController {
public:
    void OnViewOKCommon(ViewCommon* v) override {
        ok.push_back(v);
        static_cast<StageView*>(v)->PrepareToHide(true);
    }
    void OnViewCancelCommon(ViewCommon* v) override {
        cancel.push_back(v);
        static_cast<StageView*>(v)->PrepareToHide(false);
    }
    std::vector<ViewCommon*> ok;
    std::vector<ViewCommon*> cancel;
};

class StagePaneProtocol : public ProjectTest, public ::testing::WithParamInterface<PaneRow> {
protected:
    // The Qt application must exist before the project fixture loads its flat project.
    void SetUp() override {
        qtTestApp();
        ProjectTest::SetUp();
        loadFlat();
    }
    // The pane is built and wired but not shown. Edits stay disabled until PrepareToShow, which
    // ANeverShownPaneIgnoresTyping relies on.
    std::unique_ptr<StageView> makePane() {
        std::unique_ptr<StageView> pane(GetParam().make());
        pane->awakeFromNib();
        pane->SetProjectManage(project.get());
        pane->setAppCon(&controller);
        return pane;
    }
    // Three documents are compared. managerValue reads the project's committed stage document,
    // DocPtr is the pane's working copy, and editValue reads the project's preview document, or
    // "none" while there is none.
    std::string managerValue(const StageView& pane) {
        return GetParam().value(*project->GetStageDoc(pane.stageIndex()));
    }
    std::string editValue() {
        return project->m_pEditDoc ? GetParam().value(*project->m_pEditDoc) : "none";
    }
    RecordingController controller;
};

TEST_P(StagePaneProtocol, EditUndoRedoCancelAndShowAgain) {
    auto pane = makePane();
    const std::string initial = managerValue(*pane);
    pane->PrepareToShow();
    EXPECT_TRUE(pane->isEditEnabled());
    EXPECT_EQ(GetParam().value(*pane->DocPtr()), initial);
    EXPECT_EQ(editValue(), initial);

    GetParam().edit(*pane);
    const std::string edited = GetParam().value(*pane->DocPtr());
    ASSERT_NE(edited, initial);
    EXPECT_EQ(editValue(), edited) << "the edit is previewed at once";

    // One edit makes one undo step, so the second undo finds nothing left to undo.
    pane->DoUndo();
    EXPECT_EQ(GetParam().value(*pane->DocPtr()), initial);
    pane->DoUndo();
    EXPECT_EQ(GetParam().value(*pane->DocPtr()), initial) << "a second undo does nothing";
    pane->DoRedo();
    EXPECT_EQ(GetParam().value(*pane->DocPtr()), edited);

    // After cancel, the preview document is gone and the committed value is untouched. Showing the
    // pane again reloads its working copy from the project.
    GetParam().cancel(*pane);
    EXPECT_EQ(controller.cancel.size(), 1u);
    EXPECT_EQ(editValue(), "none");
    EXPECT_EQ(managerValue(*pane), initial) << "cancel commits nothing";
    pane->PrepareToShow();
    EXPECT_EQ(GetParam().value(*pane->DocPtr()), initial);
}

TEST_P(StagePaneProtocol, OkCommitsTheEdit) {
    auto pane = makePane();
    pane->PrepareToShow();
    GetParam().edit(*pane);
    const std::string edited = GetParam().value(*pane->DocPtr());
    // OK ends editing, commits the working copy to the project, and clears the preview document.
    pane->OnBnClickedBtok();
    EXPECT_EQ(controller.ok.size(), 1u);
    EXPECT_FALSE(pane->isEditEnabled());
    EXPECT_EQ(managerValue(*pane), edited);
    EXPECT_EQ(editValue(), "none");
}

// Defaults are made by cloning the working document and calling Init on the clone. This gives a
// document of the pane's own class, so the row's value reader accepts it. Unchecking the box
// previews these defaults, and checking it again brings back the edit.
TEST_P(StagePaneProtocol, PreviewBoxOffPreviewsADefaultDocument) {
    auto pane = makePane();
    if (!pane->previewBox()) {
        GTEST_SKIP() << "this pane has no preview box";
    }
    pane->PrepareToShow();
    GetParam().edit(*pane);
    const std::string edited = GetParam().value(*pane->DocPtr());
    const std::unique_ptr<CBaseDoc> defaults(pane->DocPtr()->NewClone());
    defaults->Init();
    pane->previewBox()->click();
    EXPECT_FALSE(pane->getPreviewState());
    EXPECT_EQ(editValue(), GetParam().value(*defaults));
    pane->previewBox()->click();
    EXPECT_EQ(editValue(), edited);
}

// The preview state is read when a pane is created. The second pane, made while its bit is set in
// "PreviewState", starts with the box off, and the first pane keeps its box on. The setting is
// reset to 0 before the checks so later panes start with the box on.
TEST_P(StagePaneProtocol, PreviewStateBitTurnsTheBoxOffAtCreation) {
    auto pane = makePane();
    if (!pane->previewBox() || pane->previewBit() == 0) {
        GTEST_SKIP() << "this pane keeps no preview state";
    }
    UserDefaults::standard().setInt("PreviewState", pane->previewBit());
    auto second = makePane();
    UserDefaults::standard().setInt("PreviewState", 0);
    EXPECT_FALSE(second->getPreviewState());
    EXPECT_TRUE(pane->getPreviewState());
}

TEST_P(StagePaneProtocol, ANeverShownPaneIgnoresTyping) {
    auto pane = makePane();
    const std::string before = GetParam().value(*pane->DocPtr());
    GetParam().edit(*pane);
    EXPECT_EQ(GetParam().value(*pane->DocPtr()), before);
    EXPECT_FALSE(pane->CanUndo());
}

// Each test instance is named after its row's name.
INSTANTIATE_TEST_SUITE_P(Panes, StagePaneProtocol, ::testing::ValuesIn(kPanes),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qv::test
