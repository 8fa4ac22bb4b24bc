#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "foundation/ClassConfig.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitSjis.h"
#include "frame/FormMain.h"
#include "platform/AdvStringGrid.h"
#include "services/DataServiceFactory.h"
#include "store/StoreTestSupport.h"
#include "store/UnitRecordTeigi.h"
#include "foundation/MessageBoxes.h"

// Runs `answer` on the next modal window once it is shown (dialogs run their own
// loop, so the test answers from inside it).
inline void AnswerNextModal(std::function<void(QWidget*)> answer)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
        }
    });
    timer->start();
}

// Starts a work as the user does and, the pump-th time it lets messages run, closes a
// window as the user does; what the close freed is freed right there, as the work's next
// pump would. True when the close came during the work.
inline bool CloseDuring(const std::function<void()>& start, const std::function<void()>& close, int pump = 1)
{
    bool running = false;
    int pumps = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!running || ++pumps != pump) return;
        close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    timer.start();
    running = true;
    start();
    running = false;
    timer.stop();
    return pumps >= pump;
}

// Answers every box with OK and keeps its text.
struct TBoxRecorder
{
    std::vector<QString> Boxes;
    TScopedMessageBoxInterceptor Interceptor{[this](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
        Boxes.push_back(text);
        return QMessageBox::Ok;
    }};
};

// Fixes the presence of both controls and the notices' flags for one test, and
// cleans the globals a main window may leave.
struct TMainWindowFixture
{
    TMainWindowFixture(TDataServicePresence jv, TDataServicePresence nv)
    {
        InstallMessageBoxHandlers();
        DataServiceFactory::SetPresence(TFeedService::JV, jv);
        DataServiceFactory::SetPresence(TFeedService::NV, nv);
    }
    ~TMainWindowFixture()
    {
        RemoveMessageBoxHandlers();
        DataServiceFactory::Reset();
        TfrmMain::ClearFormMakers();
        delete ErrorLog;
        ErrorLog = nullptr;
        delete Config;
        Config = nullptr;
    }
    // Stored settings as the next start reads them.
    static std::unique_ptr<TConfig> Stored()
    {
        auto config = std::make_unique<TConfig>();
        config->LoadConfig();
        return config;
    }
    static void SetNoticeFlags(bool jvOff, bool nvOff)
    {
        auto config = Stored();
        config->JVStartMsgDoNotDisplay = jvOff;
        config->NVStartMsgDoNotDisplay = nvOff;
        config->SaveConfig();
    }
};

// A window of the main menu: the action that opens it and its name.
struct TMenuWindow
{
    QAction* Action;
    const char* Name;
};

// Two check types and the horses of the first three runner records under them (the
// first two under the first type).
inline void WriteCheckFiles(const std::vector<std::string>& runners)
{
    std::string checked;
    for (size_t i = 0; i < 3 && i < runners.size(); ++i)
        checked += (i == 2 ? "002," : "001,") + std::string(RecSE::KettoNum.Of(runners[i])) + "\r\n";
    std::filesystem::create_directories(std::filesystem::path(GetCheckDatPath()).parent_path());
    TStoreFixture::WriteFile(GetCheckTypeDatPath(), Utf8ToSjis("001,先行して粘る馬\r\n002,差し\r\n"));
    TStoreFixture::WriteFile(GetCheckDatPath(), checked);
}

// What the windows just closed leave to do is done: their frames, deleted later, are gone
// and the front has passed on.
inline void FinishCloses()
{
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

// A double click on a grid's data row (1 the first below the fixed rows), as the user
// gives it.
inline void DoubleClickRow(TAdvStringGrid& grid, int row)
{
    const QPoint at = grid.visualRect(grid.model()->index(row - grid.FixedRows(), 1)).center();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
}
