/*
 * Runs the gateway's creation and the main input block against a minimal frame-services object
 * instead of the real main window. Each test builds its own frame and passes its address to a
 * scoped services object, then checks the effects through the frame's widget or its block counter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QAction>
#include <QWidget>

#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"
#include "import/FormJVLink.h"
#include "import/JVLinkTestSupport.h"
#include "store/ClassReadStructure.h"

namespace {

// A main window that is not the program's: the gateways must find their owner and the
// store through the frame services and the read layer's accessor alone.
class TStandInFrame : public TFrameServices
{
public:
    QWidget* MainWidget() override { return &Main; }
    void BindFunctionKey(int, QAction*) override {}
    void FormKeyDown(int) override {}
    void ShowChildForm(QWidget*) override {}
    // Keeps a net depth, not a flag: two nested blocks give 2, and a surplus release would show as
    // a negative number.
    void SetMainInputBlocked(bool blocked) override { Blocks += blocked ? 1 : -1; }
    std::vector<std::string> GetUmaSignList() override { return {}; }

    QWidget Main;
    int Blocks = 0;
};

} // namespace

TEST(GatewayFrameTest, TheCentralGatewayOpensUnderAStandInMainWindow)
{
    TJVLinkFixture fx;
    TStandInFrame frame;
    // Declared after the frame, so it is destroyed first and the frame outlives it.
    TScopedFrameServices services(&frame);
    SetReadStructure(fx.Rs.get());

    TfrmJVLink* gateway = CreateJVLinkGateway();
    ASSERT_NE(gateway, nullptr);
    EXPECT_EQ(gateway->parentWidget(), &frame.Main) << "the gateway is owned by the main widget";
    EXPECT_FALSE(gateway->isVisible()) << "creating the gateway never shows it";
    EXPECT_EQ(CreateJVLinkGateway(), gateway) << "one gateway at a time";
    EXPECT_EQ(gateway->GetState(), 0);
    FreeJVLinkGateway();
    EXPECT_EQ(frmJVLink, nullptr);
    // Clears the pointer while fx still owns the structure.
    SetReadStructure(nullptr);
}

TEST(GatewayFrameTest, TheInputBlockIsReleasedHoweverTheScopeEnds)
{
    TStandInFrame frame;
    TScopedFrameServices services(&frame);
    try {
        TMainInputBlock outer;
        {
            TMainInputBlock inner;
            EXPECT_EQ(frame.Blocks, 2);
        }
        EXPECT_EQ(frame.Blocks, 1);
        // Unwinding destroys outer, taking the count from 1 to 0 before the handler runs.
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(frame.Blocks, 0);
}
