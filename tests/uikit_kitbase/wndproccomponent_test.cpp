// The window-procedure component on MDI windows: on a frame it works on the
// MDI client (unless told to take the frame's own window), on a child on the
// child's own window; the windows keep working through it and get their own
// procedure back when it goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "formcomponent.h"
#include "forms.h"
#include "wndproccomponent.h"

namespace {

constexpr UINT kProbe = WM_USER + 77;

// Records every message of its window.
class TMessageLog : public TJovWndProcComponent {
  ORVO_CLASS(TMessageLog, TJovWndProcComponent)
  explicit TMessageLog(TComponent* AOwner) : TJovWndProcComponent(AOwner) {}
  void WndProc(TMessage& Message) override {
    if (Seen) Seen->push_back(Message.Msg);
    TJovWndProcComponent::WndProc(Message);
  }
  std::vector<UINT>* Seen = nullptr;
};
ORVO_CLASS_INFO(TMessageLog)

bool Saw(const std::vector<UINT>& Seen, UINT Msg) { return std::find(Seen.begin(), Seen.end(), Msg) != Seen.end(); }

class TFrame : public TForm {
  ORVO_CLASS(TFrame, TForm)
  explicit TFrame(TComponent* AOwner) : TForm(AOwner) {
    TReader reader(this);
    SetFormStyle(fsMDIForm);
    SetBounds(40, 40, 640, 480);
    Log = new TMessageLog(this);
    Log->Seen = &Seen;
    JovForm1 = new TJovForm(this);
    reader.Finish();
    DoCreate();
  }
  TMessageLog* Log;
  TJovForm* JovForm1;
  std::vector<UINT> Seen;
};
ORVO_CLASS_INFO(TFrame)

class TChild : public TForm {
  ORVO_CLASS(TChild, TForm)
  TChild(TComponent* AOwner, std::vector<UINT>* Seen) : TForm(AOwner) {
    TReader reader(this);
    SetFormStyle(fsMDIChild);
    SetBounds(0, 0, 200, 150);
    Log = new TMessageLog(this);
    Log->Seen = Seen;
    reader.Finish();
    DoCreate();
  }
  TMessageLog* Log;
};
ORVO_CLASS_INFO(TChild)

struct WndProcComponentTest : ::testing::Test {
  void SetUp() override {
    app->CreateForm(frame);
    ASSERT_EQ(app->MainForm(), frame);
    frame->Show();
  }
  std::unique_ptr<TApplication> app = std::make_unique<TApplication>(nullptr);
  std::unique_ptr<TJovApplication> kit = std::make_unique<TJovApplication>();
  TFrame* frame = nullptr;
};

}  // namespace

TEST_F(WndProcComponentTest, OnAFrameItWorksOnTheClientUnlessItTakesTheFramesOwnWindow) {
  ASSERT_NE(frame->ClientHandle(), nullptr);
  EXPECT_EQ(frame->Log->WindowKind(), 2);
  EXPECT_TRUE(frame->Log->Hooked());
  EXPECT_EQ(frame->Log->GetWindowHandle(), frame->ClientHandle());
  EXPECT_EQ(frame->JovForm1->GetWindowHandle(), frame->Handle());
  EXPECT_TRUE(frame->JovForm1->Hooked());

  SendMessageA(frame->ClientHandle(), kProbe, 0, 0);
  EXPECT_TRUE(Saw(frame->Seen, kProbe));
  frame->Seen.clear();
  SendMessageA(frame->Handle(), kProbe, 0, 0);
  EXPECT_FALSE(Saw(frame->Seen, kProbe));

  // The client still makes, lists and arranges children.
  std::vector<UINT> childSeen;
  auto* one = new TChild(frame, &childSeen);
  auto* two = new TChild(frame, &childSeen);
  EXPECT_EQ(frame->MDIChildCount(), 2);
  EXPECT_EQ(GetParent(one->Handle()), frame->ClientHandle());
  frame->Cascade();
  EXPECT_NE(one->Left(), two->Left());
  EXPECT_TRUE(Saw(frame->Seen, WM_MDICASCADE));

  // Gone: the client has its own procedure back.
  const LONG_PTR hooked = GetWindowLongPtrA(frame->ClientHandle(), GWLP_WNDPROC);
  delete frame->Log;
  EXPECT_NE(GetWindowLongPtrA(frame->ClientHandle(), GWLP_WNDPROC), hooked);
  frame->Tile();
  EXPECT_EQ(frame->MDIChildCount(), 2);
}

TEST_F(WndProcComponentTest, OnAChildItSeesTheChildsMessagesUntilItsWindowIsGone) {
  std::vector<UINT> seen;
  auto* child = new TChild(frame, &seen);
  EXPECT_EQ(child->Log->WindowKind(), 1);
  EXPECT_EQ(child->Log->GetWindowHandle(), child->Handle());
  ASSERT_TRUE(child->Log->Hooked());
  HWND wnd = child->Handle();
  SendMessageA(wnd, kProbe, 0, 0);
  EXPECT_TRUE(Saw(seen, kProbe));

  // The child's window procedure still runs: it can be maximized and is
  // closed and freed through the frame.
  child->SetWindowState(wsMaximized);
  EXPECT_TRUE(IsZoomed(wnd));
  child->SetWindowState(wsNormal);
  delete child;
  EXPECT_FALSE(IsWindow(wnd));
  EXPECT_TRUE(Saw(seen, WM_DESTROY));
  EXPECT_EQ(frame->MDIChildCount(), 0);
}
