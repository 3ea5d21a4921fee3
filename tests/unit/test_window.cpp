#include "app/Operator.h"
#include "tests/harness/Golden.h"
#include "tests/harness/WindowFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QTimer>
#include <algorithm>

// Through the program's own start-up: the library is initialised once,
// before the window is shown.
TEST_F(WindowTest, StartUpInitialisesTheLibraryBeforeShowingTheWindow)
{
    comm = std::make_unique<FakeMSComm>(clock, inTurn({}));
    FakeAutomate automaton;
    bool visibleAtInit = true;
    automaton.onInit = [&] {
        const auto tops = QApplication::topLevelWidgets();
        visibleAtInit = std::any_of(tops.begin(), tops.end(), [](QWidget* top) { return top->isVisible(); });
    };
    bool shown = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            shown = top->close() || shown;
    });
    Platform platform{*comm, clock, events, messages};
    EXPECT_EQ(runWindow(automaton, platform), 0);
    EXPECT_EQ(automaton.initCalls, 1);
    EXPECT_FALSE(visibleAtInit);
    EXPECT_TRUE(shown);
}

TEST_F(WindowTest, AffRepShowsTheNameOrTheNumber)
{
    build(inTurn({}));
    const std::pair<CodeReponse, const char*> shown[] = {{0x22, "Empty"}, {0x23, "Ready"}, {0x24, "Busy"},
                                                         {0x25, "Error"}, {0x4B, "NACK"},  {0x50, "ACK"},
                                                         {0, "0"},        {-1, "-1"},      {75, "NACK"}};
    for (auto [code, text] : shown) {
        window->AffRep(code);
        EXPECT_EQ(window->Text1->text(), text) << code;
    }
}

struct DirectCase {
    const char* button;
    const char* written;
    CodeReponse reply;
    const char* shown;
};

class DirectCommand : public WindowTest, public ::testing::WithParamInterface<DirectCase> {};

TEST_P(DirectCommand, EmptiesTextOneSendsAndShowsTheReply)
{
    const CodeReponse reply = GetParam().reply;
    build([reply](const std::string&) { return reply ? replyCode(reply) : noReply(); });
    window->liaison().NumPort = 1;
    window->Text1->setText("old");
    QString textAtWrite = "unset";
    comm->onWrite = [&](const std::string&) { textAtWrite = window->Text1->text(); };
    ImmediatePaints text1(window->Text1, processing);
    click(window->findChild<QPushButton*>(GetParam().button));
    EXPECT_EQ(textAtWrite, "") << "Text1 is empty while the request runs";
    EXPECT_EQ(text1.texts, (std::vector<QString>{"", GetParam().shown})) << "both repainted at once";
    EXPECT_EQ(comm->ops("write").at(0).what, std::string("write ") + GetParam().written);
    EXPECT_EQ(window->Text1->text(), GetParam().shown);
    EXPECT_TRUE(comm->portOpen()) << "a direct command leaves the port open";
}

INSTANTIATE_TEST_SUITE_P(Buttons, DirectCommand,
                         ::testing::Values(DirectCase{"Command1", "01 37", Protocol::Busy, "Busy"},
                                           DirectCase{"Command2", "01 40", 0, "0"},
                                           DirectCase{"Command3", "01 42", Protocol::Nack, "NACK"}),
                         [](const auto& info) { return std::string(info.param.button); });

TEST_F(WindowTest, DirectCommandWithNoPortChosenSendsNothing)
{
    build(inTurn({replyCode(Protocol::Ready)}));
    for (QPushButton* button : {window->Command1, window->Command2, window->Command3})
        click(button);
    EXPECT_TRUE(comm->wire.empty());
    ASSERT_EQ(messages.informed.size(), 3u);
    EXPECT_TRUE(messages.informed[0].contains("distribuer Carte 1"));
    EXPECT_TRUE(messages.fatals.empty());
    EXPECT_TRUE(window->isVisible()) << "the program goes on";
}

// A failure of the serial control ends the handler before AffRep and goes
// to the operator report.
TEST_F(WindowTest, SerialErrorEndsTheHandlerAndIsReported)
{
    build(always(hangUpAfter(0ms)));
    window->liaison().NumPort = 1;
    window->Text1->setText("before");
    click(window->Command1);
    ASSERT_EQ(messages.fatals.size(), 1u);
    EXPECT_EQ(messages.fatals[0], "Serial port 1: hang-up");
    EXPECT_EQ(window->Text1->text(), "") << "no AffRep after the error";
}

// The window as the operator sees it, against tests/golden/layout-DPI.txt:
// each control in the order Tab walks them, with its place and size on the
// screen in pixels and its caption. Run at 96 dpi in the suite, and again at
// 120 and 144 dpi (QT_FONT_DPI on Linux, Windows' LogPixels under Wine), where
// CVD_LAYOUT_DPI says the density the run must have met.
TEST_F(WindowTest, LayoutIsTheRecordedOne)
{
    build(inTurn({}));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const double ratio = window->devicePixelRatioF();
    const auto px = [ratio](int logical) { return qRound(logical * ratio); };
    const int dpi = px(window->logicalDpiX());
    if (const QByteArray asked = qgetenv("CVD_LAYOUT_DPI"); !asked.isEmpty()) {
        ASSERT_EQ(dpi, asked.toInt()) << "the screen's density was not the one the run set";
    }
    const QRect client(QPoint(0, 0), window->size() * ratio);
    QString layout = QStringLiteral("%1 at %2 dpi\n").arg(window->windowTitle()).arg(dpi);
    window->Command1->setFocus();
    for (int tab = 0; tab < 10; ++tab) {
        QWidget* control = QApplication::focusWidget();
        const QRect g = control->geometry();
        const QRect onScreen(px(g.x()), px(g.y()), px(g.width()), px(g.height()));
        EXPECT_TRUE(client.contains(onScreen)) << control->objectName().toStdString() << " lies outside the window";
        const auto* button = qobject_cast<QPushButton*>(control);
        layout += QStringLiteral("%1 %2 %3 %4 %5 \"%6\"\n")
                      .arg(control->objectName())
                      .arg(onScreen.x())
                      .arg(onScreen.y())
                      .arg(onScreen.width())
                      .arg(onScreen.height())
                      .arg(button ? button->text() : static_cast<QLineEdit*>(control)->text());
        QTest::keyClick(control, Qt::Key_Tab);
        if (QApplication::focusWidget() == window->Command1)
            break;
    }
    expectGolden("layout-" + std::to_string(dpi) + ".txt", layout.toStdString());
}

TEST_F(WindowTest, EveryControlHasAnAccessibleName)
{
    build(inTurn({}));
    const std::pair<QWidget*, QString> names[] = {
        {window->Command1, "CVD Statut"},
        {window->Command2, "CVD Reset"},
        {window->Command3, "CVD CardOut"},
        {window->Command4, "distribuer Carte 1"},
        {window->Command5, "distribuer Carte 2"},
        {window->Text1, "Result"},
        {window->Text2, "Attempt"},
        {window.get(), "Form1"},
    };
    for (const auto& [widget, name] : names) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), name);
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.get())->role(), QAccessible::Window)
        << "a screen reader announces a frame; a top-level client area may go unannounced";
}

// Disabling the buttons during a dispense moves the focus away; it comes
// back, so that the keyboard operator's Space dispenses again.
TEST_F(WindowTest, SpaceRepeatsTheDispenseOfTheFocusedButton)
{
    build(statusThenAck([] { return Protocol::Ready; }), {-2, -2});
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->Command5->setFocus();
    QTest::keyClick(window->Command5, Qt::Key_Space);
    EXPECT_EQ(QApplication::focusWidget(), window->Command5);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_EQ(comm->ops("open").size(), 2u);
    EXPECT_EQ(comm->ops("open")[1].what, "open 2");
    EXPECT_EQ(window->Text1->text(), "-2");
}

// The attempt loop of the dispense buttons: the library, consulted with 5
// after each attempt, stops it with -2, or four attempts run; Text1 shows its
// last answer as a number, Text2 the attempt.
TEST_F(WindowTest, AttemptsRunUntilTheLibrarySaysStopOrFourAreDone)
{
    const struct {
        const char* name;
        bool secondButton;
        CodeReponse status;
        std::vector<std::int32_t> answers;
        std::size_t attempts, cardOuts;
        QString text1;
    } rows[] = {
        {"stop after the first", false, Protocol::Ready, {-2}, 1, 1, "-2"},
        {"stop after the second", false, Protocol::Ready, {1, -2, 7}, 2, 2, "-2"},
        {"never stop, a number shown", false, Protocol::Ready, {0, 35}, 4, 4, "35"},
        {"no reply, port 2", true, 0, {0}, 4, 0, "0"},
    };
    for (const auto& row : rows) {
        build(statusThenAck([code = row.status] { return code; }), row.answers);
        click(row.secondButton ? window->Command5 : window->Command4);
        const std::string open = row.secondButton ? "open 2" : "open 1";
        EXPECT_EQ(comm->opNames().front(), open) << row.name;
        EXPECT_EQ(comm->ops(open).size(), row.attempts) << row.name;
        EXPECT_EQ(comm->ops("open").size(), row.attempts) << row.name;
        EXPECT_EQ(comm->ops("write 01 42").size(), row.cardOuts) << row.name;
        EXPECT_EQ(automate->arguments, std::vector<std::int32_t>(row.attempts, 5)) << row.name;
        EXPECT_EQ(window->Text1->text(), row.text1) << row.name;
        EXPECT_EQ(window->Text2->text(), QString::number(row.attempts)) << row.name;
        EXPECT_FALSE(comm->portOpen()) << row.name;
    }
}

// Window events run before each attempt, the port is closed while the
// library is consulted, and Text2 is emptied and repainted at once.
TEST_F(WindowTest, FourAttemptsWhenTheLibraryNeverSaysStop)
{
    build(statusThenAck([] { return CodeReponse{0}; }), {0});
    std::vector<QString> attemptShown;
    std::vector<bool> portClosedAtVerif;
    // Window events run before each attempt: between the last consultation
    // (or the click) and the attempt's first request.
    std::vector<bool> eventsBeforeAttempt;
    int processedAtVerif = events.processed;
    comm->onWrite = [&](const std::string&) {
        if (attemptShown.size() < comm->ops("open").size()) {
            attemptShown.push_back(window->Text2->text());
            eventsBeforeAttempt.push_back(events.processed > processedAtVerif);
        }
    };
    automate->onVerif = [&] {
        portClosedAtVerif.push_back(!comm->portOpen());
        processedAtVerif = events.processed;
    };
    ImmediatePaints text2(window->Text2, processing);
    click(window->Command5);
    EXPECT_EQ(attemptShown, (std::vector<QString>{"1", "2", "3", "4"}));
    EXPECT_EQ(eventsBeforeAttempt, std::vector<bool>(4, true));
    // Emptied and repainted at once; the number only with the whole window,
    // when the reset reply is shown.
    EXPECT_EQ(text2.texts, (std::vector<QString>{"", "1", "", "2", "", "3", "", "4"}));
    EXPECT_EQ(portClosedAtVerif, std::vector<bool>(4, true));
}

TEST_F(WindowTest, TextOneIsEmptiedAtTheStartAndShowsTheResetReply)
{
    build(statusThenAck([] { return Protocol::Busy; }), {-2});
    window->Text1->setText("old");
    QString atFirstWrite = "unset";
    std::vector<QString> shownAtStatus;
    comm->onWrite = [&](const std::string& request) {
        if (atFirstWrite == "unset")
            atFirstWrite = window->Text1->text();
        if (request[1] == Protocol::Status)
            shownAtStatus.push_back(window->Text1->text());
    };
    ImmediatePaints text1(window->Text1, processing);
    click(window->Command4);
    EXPECT_EQ(atFirstWrite, "");
    EXPECT_EQ(text1.texts, (std::vector<QString>{"", "ACK"})) << "emptied, and the reset reply, repainted at once";
    EXPECT_EQ(shownAtStatus.back(), "ACK") << "the reset reply stays shown through the recovery";
    EXPECT_EQ(window->Text1->text(), "-2");
}

// A direct command left port 1 open: the first attempt of "distribuer Carte 2"
// runs on it and closes it; the later attempts open port 2. The direct
// command after it opens port 2 and leaves it open.
TEST_F(WindowTest, DispenseOnAPortLeftOpenByADirectCommand)
{
    build(statusThenAck([] { return Protocol::Ready; }), {0});
    window->liaison().NumPort = 1;
    click(window->Command1);
    EXPECT_EQ(window->Text1->text(), "Ready");
    click(window->Command5);
    std::vector<std::string> opens;
    for (const auto& op : comm->ops("open"))
        opens.push_back(op.what);
    EXPECT_EQ(opens, (std::vector<std::string>{"open 1", "open 2", "open 2", "open 2"}));
    EXPECT_EQ(comm->ops("close").size(), 4u);
    EXPECT_EQ(window->liaison().NumPort, 2);
    click(window->Command1);
    EXPECT_EQ(comm->ops("open").back().what, "open 2");
    EXPECT_EQ(comm->ops("open").size(), 5u);
    EXPECT_TRUE(comm->portOpen());
    EXPECT_EQ(window->Text1->text(), "Ready");
}

// In the 1.5 s pause the window answers: clicks do nothing, an exposed field
// is painted again, and a close is held until the handler has returned.
TEST_F(WindowTest, ADispenseTakesNoClickAndHoldsTheClose)
{
    build(statusThenAck([] { return Protocol::Ready; }), {-2});
    bool enabledDuring = true, visibleAfterClose = false;
    PaintCount paints(window->Text2);
    int paintsAt700 = 0;
    const auto buttons = {window->Command1, window->Command2, window->Command3, window->Command4, window->Command5};
    events.at(700ms, [&] {
        enabledDuring = window->Command1->isEnabled() || window->Command4->isEnabled();
        for (QPushButton* b : buttons)
            click(b);
        paintsAt700 = paints.count;
        window->Text2->update();
    });
    int paintsAt1400 = 0;
    events.at(1400ms, [&] {
        paintsAt1400 = paints.count;
        window->close();
        visibleAfterClose = window->isVisible();
    });
    click(window->Command4);
    EXPECT_FALSE(enabledDuring);
    EXPECT_GT(paintsAt1400, paintsAt700) << "no paint in the pause";
    EXPECT_EQ(comm->ops("write").size(), 2u) << "only this dispense's status and card-out";
    EXPECT_EQ(window->liaison().NumPort, 1) << "a nested dispense button would have chosen port 2";
    for (QPushButton* b : buttons)
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(visibleAfterClose) << "the close is held while the attempt runs";
    EXPECT_EQ(comm->ops("write 01 42").size(), 1u) << "the attempt finished";
    EXPECT_FALSE(comm->portOpen());
    EXPECT_FALSE(window->isVisible()) << "closed once the handler returned";
}
