#pragma once

#include "engine/CColorProfile.h"
#include "engine/CProjectManage.h"
#include "engine/ImageFileInfo.h"
#include "shell/CSetupCallbackForFileLoad.h"
#include "shell/ShellController.h"
#include "shell/fileProgCon.h"
#include "shell/hbImageView.h"

#include "support/QtTestApp.h"
#include "support/TempDir.h"
#include "support/TestImages.h"

#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace qv::test {

// A preview of 400 x 300 in its scroll area, over a project manager with sRGB throughout.
class PreviewFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(srgb.CreatForDisplay());
        ASSERT_TRUE(pm.NewProject(&srgb, &srgb, std::make_shared<CColorProfile>(srgb)));
        area.resize(400, 300);
        view = new hbImageView;
        view->attachTo(&area);
        view->setPM(&pm);
        view->setController(&controller);
        pm.SetImageView(view);
        area.show();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        view->SetDragItem(nullptr);
        pm.SetImageView(nullptr);
    }

    // Opens a ramp picture the way the opening job does: on a worker, with the file panel.
    void openOnWorker(int width, int height) {
        const std::string path = dir.file("picture.jpg");
        JpegLayout layout;
        layout.width = width;
        layout.height = height;
        layout.quality = 95;
        ASSERT_TRUE(writeBytes(path, writeJpeg(layout)));
        auto entry = std::make_shared<ImageFileInfo>();
        ASSERT_TRUE(entry->GetFileInfo(path));
        std::atomic<bool> done{false};
        std::atomic<int> loaded{0};
        controller.locked = true;
        std::thread job([&] {
            CSetupCallbackForFileLoad progress(&pm, &panel);
            signed char cancel = 0;
            loaded = pm.Load(entry, 0, &cancel);
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 20000));
        job.join();
        controller.locked = false;
        ASSERT_EQ(loaded, 1);
        ASSERT_TRUE(pm.IsImageReady());
    }
    // Waits until the 100 ms timer has drawn every block of the shown preview.
    bool waitForAllBlocks() {
        return QTest::qWaitFor(
            [&] {
                const auto& g = view->afterRealGrid();
                return !g.m_vBlockFlag.empty() && g.IsAllFlagSet();
            },
            20000);
    }

    // The program locks the interface while a job works on the project, and the preview leaves
    // the project alone meanwhile. On the GUI thread only.
    struct JobLock final : ShellController {
        bool locked = false;
        bool isInterfaceLocked() const override { return locked; }
    };

    // First, so the widgets below have their application.
    QApplication& app = qtTestApp();
    TempDir dir;
    CColorProfile srgb;
    CProjectManage pm;
    JobLock controller;
    QScrollArea area;
    hbImageView* view = nullptr;
    fileProgCon panel;
};

} // namespace qv::test
