// Dragging: the threshold that keeps a shaky click a click, the event
// sequence and its target, `drag: block`, and removal of the dragged element.

#include <zrml/Core.h>
#include <zrml_testing/EventRecorder.h>
#include <zrml_testing/FixedFontEngine.h>

#include <gtest/gtest.h>

namespace {

using zrml_testing::FunctionListener;
using Lines = std::vector<std::string>;

class Drag : public ::testing::Test {
protected:
  void SetUp() override {
    Rml::SetFontEngineInterface(&fonts);
    context = Rml::CreateContext("drag", {800, 600});
    document = context->CreateDocument();
    document->SetId("doc");
    document->SetStyleSheetContainer(Rml::Factory::InstanceStyleSheetString("div { display: block }", "drag.rcss"));
    // track (drag) > handle (no drag of its own) ; blocker (block) > inner ; plain
    document->SetInnerRML(
        "<div id=track style='height: 40px; drag: drag'><div id=handle style='width: 20px; height: 20px'/></div>"
        "<div id=blocker style='height: 40px; drag: block'><div id=inner style='height: 20px'/></div>"
        "<div id=plain style='height: 40px'/>");
    // The document itself is draggable: `block` must stop the search before it.
    document->SetProperty("drag", "drag");
    document->Show();
    context->Update();
    for (const char* type : {"dragstart", "drag", "dragend", "click"}) document->AddEventListener(type, &recorder);
  }
  void TearDown() override {
    for (const char* type : {"dragstart", "drag", "dragend", "click"}) document->RemoveEventListener(type, &recorder);
    Rml::RemoveContext("drag");
    Rml::SetFontEngineInterface(nullptr);
  }
  Rml::Element* Get(const char* id) { return document->GetElementById(id); }
  void Press(int x, int y) {
    context->ProcessMouseMove(x, y, 0);
    context->ProcessMouseButtonDown(0, 0);
  }

  zrml_testing::FixedFontEngine fonts;
  Rml::Context* context = nullptr;
  Rml::ElementDocument* document = nullptr;
  Lines log;
  FunctionListener recorder{[this](Rml::Event& e) {
    log.push_back(e.GetType() + " " + zrml_testing::Label(e.GetTargetElement()) + " " +
                  std::to_string(e.GetParameter<int>("mouse_x", -1)) + "," +
                  std::to_string(e.GetParameter<int>("mouse_y", -1)));
  }};
};

TEST_F(Drag, SmallMovesStayAClickAndLargerOnesDragTheNearestDraggableAncestor) {
  Press(10, 10);
  context->ProcessMouseMove(12, 10, 0);  // 2 px of jitter
  context->ProcessMouseButtonUp(0, 0);
  EXPECT_EQ(log, (Lines{"click handle 12,10"}));

  log.clear();
  Press(10, 10);
  context->ProcessMouseMove(12, 12, 0);  // 2.8 px: still below the threshold
  context->ProcessMouseMove(13, 10, 0);  // 3 px
  context->ProcessMouseMove(300, 500, 0);  // far outside the track: still its drag
  context->ProcessMouseButtonUp(0, 0);
  EXPECT_EQ(log, (Lines{"dragstart track 13,10", "drag track 13,10", "drag track 300,500", "dragend track 300,500"}))
      << "no click after a drag, even when released over the pressed element";

  log.clear();
  Press(10, 10);
  context->ProcessMouseMove(30, 10, 0);
  context->ProcessMouseMove(10, 10, 0);  // back over the pressed leaf
  context->ProcessMouseButtonUp(0, 0);
  EXPECT_EQ(log, (Lines{"dragstart track 30,10", "drag track 30,10", "drag track 10,10", "dragend track 10,10"}));
}

TEST_F(Drag, BlockStopsTheSearchAndOtherElementsFallBackToTheDraggableDocument) {
  struct Case {
    int y;
    const char* first;
  };
  for (const Case& c : {Case{45, "click inner 20,45"}, Case{65, "click blocker 20,65"},
                        Case{85, "dragstart doc 20,85"}}) {
    log.clear();
    Press(10, c.y);
    context->ProcessMouseMove(20, c.y, 0);
    context->ProcessMouseButtonUp(0, 0);
    ASSERT_FALSE(log.empty()) << c.y;
    EXPECT_EQ(log.front(), c.first) << c.y;
  }
  // A right press starts nothing.
  log.clear();
  context->ProcessMouseMove(10, 10, 0);
  context->ProcessMouseButtonDown(1, 0);
  context->ProcessMouseMove(40, 10, 0);
  context->ProcessMouseButtonUp(1, 0);
  EXPECT_TRUE(log.empty());
}

TEST_F(Drag, HiddenDragElementKeepsItsEventsAndARemovedOneEndsSilently) {
  FunctionListener hide([](Rml::Event& e) { e.GetCurrentElement()->SetProperty("display", "none"); });
  Get("track")->AddEventListener("dragstart", &hide);
  Press(10, 10);
  context->ProcessMouseMove(40, 10, 0);
  context->Update();
  context->ProcessMouseMove(50, 10, 0);
  context->ProcessMouseButtonUp(0, 0);
  EXPECT_EQ(log, (Lines{"dragstart track 40,10", "drag track 40,10", "drag track 50,10", "dragend track 50,10"}));
  Get("track")->RemoveEventListener("dragstart", &hide);
  Get("track")->RemoveProperty("display");
  context->Update();

  // Removed mid-drag: no more events, and the release is no click on what is left.
  log.clear();
  Press(10, 10);
  context->ProcessMouseMove(40, 10, 0);
  Rml::ElementPtr removed = document->RemoveChild(Get("track"));
  context->ProcessMouseMove(50, 10, 0);
  context->ProcessMouseButtonUp(0, 0);
  EXPECT_EQ(log, (Lines{"dragstart track 40,10", "drag track 40,10"}));

  // Removed by its own dragstart handler: the drag ends there.
  log.clear();
  document->InsertBefore(std::move(removed), Get("blocker"));
  context->Update();
  FunctionListener remove([](Rml::Event& e) {
    Rml::Element* t = e.GetCurrentElement();
    t->GetParentNode()->RemoveChild(t);
  });
  Get("track")->AddEventListener("dragstart", &remove);
  Press(10, 10);
  context->ProcessMouseMove(40, 10, 0);
  context->ProcessMouseMove(50, 10, 0);
  context->ProcessMouseButtonUp(0, 0);
  EXPECT_EQ(log, (Lines{"dragstart track 40,10"}));
  EXPECT_EQ(Get("track"), nullptr);
}

}  // namespace
