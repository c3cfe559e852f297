// The main window with a camera at the far end of its link: a pseudo-terminal pinned as a
// COM port, or the loopback camera over TCP. The link is opened as the operator opens it.
#pragma once

#include "OrbitonTestAccess.h"
#include "PtyPort.h"
#include "UiTestSupport.h"

#include <QCoreApplication>
#include <QTabBar>
#include <QTabWidget>
#include <chrono>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// Bytes as the far end sees them.
inline std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values)
        bytes.push_back(static_cast<char>(value));
    return bytes;
}

// "FF 01 00 04 20 00 25": easier to read in a failure than raw bytes.
inline std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : bytes) {
        if (!text.empty())
            text += ' ';
        text += digits[c >> 4];
        text += digits[c & 0x0F];
    }
    return text;
}

class DrivingWindow : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        // The port map comes first: the window lists the ports when it is created.
        pty = std::make_unique<TPtyPort>(1);
        form = new TFormOrbiton(Application);
        form->AfterConstruction();
        // The settings are loaded at the first turn of the loop; the tests start after that,
        // from one plain stop per release.
        ProcessUntil([this] { return !form->TimerLoadSettings->Enabled(); }, 10000);
        form->Show();
        form->CheckBoxDoubleStopCmd->SetChecked(false);
        Pump();
    }
    void TearDown() override {
        if (form != nullptr)
            form->Free();
        form = nullptr;
        pty.reset();
    }

    // Picks a page as the user does, by clicking its tab.
    void ClickTab(TPageControl* pages, TTabSheet* page) {
        QTabBar* bar = pages->Tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page->PageIndex()).center());
        Pump();
    }

    void ShowPortPage(TTabSheet* page) {
        ClickTab(form->PageControlBottom, form->TabSheetSettings);
        ClickTab(form->PageControlPortSettings, page);
    }

    // Ticks "Połącz" with the mouse; the box tells whether the link opened.
    bool ClickConnect() {
        ClickTab(form->PageControlTop, form->TabSheetPTZDriver);
        Click(form->CheckBoxConnect);
        Pump();
        return form->CheckBoxConnect->Checked();
    }

    bool OpenSerial(const std::string& speed = "9600") {
        ShowPortPage(form->TabSheetPortSettingsSerial);
        form->ComboBoxPort->SetText(pty->Name());
        form->ComboBoxSpeed->SetText(speed);
        return ClickConnect();
    }

    // "Włączony" on 127.0.0.1 with a port the system chooses; the port it shows, or 0.
    int StartServer() {
        ClickTab(form->PageControlTop, form->TabSheetPTZDriver);
        ClickTab(form->PageControlBottom, form->TabSheetServer);
        form->ComboBoxLocalAddress->SetText("127.0.0.1");
        form->EditLocalPort->SetText("0");
        Click(form->CheckBoxServer);
        Pump();
        return form->CheckBoxServer->Checked() ? StrToIntDef(form->EditLocalPort->Text(), 0) : 0;
    }

    bool OpenTcp(int port, const std::string& host = "127.0.0.1") {
        ShowPortPage(form->TabSheetPortSettingsTCP);
        form->EditRemoteHost->SetText(host);
        form->EditRemotePort->SetText(std::to_string(port));
        return ClickConnect();
    }

    std::vector<std::string> Log() const { return LogLines(form); }
    // The lines added since the log held mark lines.
    std::vector<std::string> LogFrom(std::size_t mark) const { return LogLinesFrom(form, mark); }
    std::size_t LogSize() const { return static_cast<std::size_t>(form->Memo->Lines()->Count()); }

    // The far end of the pseudo-terminal: count bytes, or what came within timeoutMs. The
    // window's loop turns meanwhile, so its timers (the repeater, the reader) run.
    std::string FarEnd(std::size_t count, int timeoutMs = 3000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string data;
        while (data.size() < count) {
            data += pty->Receive(count - data.size(), 5);
            if (data.size() >= count || std::chrono::steady_clock::now() > end)
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return data;
    }
    // Everything until nothing came for quietMs (at most limitMs in all).
    std::string FarEndRest(int quietMs = 400, int limitMs = 5000) {
        const auto start = std::chrono::steady_clock::now();
        auto last = start;
        std::string data;
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            if (now - last >= std::chrono::milliseconds(quietMs) ||
                now - start >= std::chrono::milliseconds(limitMs))
                return data;
            const std::string got = pty->Receive(1 << 16, 5);
            if (!got.empty()) {
                data += got;
                last = std::chrono::steady_clock::now();
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    void Press(TControl* control, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(control->Widget(), button);
        Pump();
    }
    void Release(TControl* control, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseRelease(control->Widget(), button);
        Pump();
    }

    std::unique_ptr<TPtyPort> pty;
    TFormOrbiton* form = nullptr;
};

// The frame the window builds, as the far end receives it.
inline std::string PelcoD(int address, int command1, int command2, int data1, int data2) {
    const int sum = (address + command1 + command2 + data1 + data2) & 0xFF;
    return Bytes({0xFF, address, command1, command2, data1, data2, sum});
}
inline std::string PelcoP(int address, int data1, int data2, int data3, int data4) {
    const int x = 0xA0 ^ address ^ data1 ^ data2 ^ data3 ^ data4 ^ 0xAF;
    return Bytes({0xA0, address, data1, data2, data3, data4, 0xAF, x});
}
