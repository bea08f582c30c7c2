// Keyboard focus: the focus chain and its events, Blur, removal, showing and
// hiding documents, Return clicking, Tab order and nav properties.

#include <zrml/Core.h>
#include <zrml_testing/EventRecorder.h>

#include <gtest/gtest.h>

namespace {

using zrml_testing::EventRecorder;
using zrml_testing::FunctionListener;
using zrml_testing::Label;
using Lines = std::vector<std::string>;
namespace In = Rml::Input;

class Focus : public ::testing::Test {
protected:
  void SetUp() override {
    context = Rml::CreateContext("focus", {800, 600});
    document = context->CreateDocument();
    document->SetId("doc");
    document->SetInnerRML(
        "<div id=row>"
        "<button id=a style='tab-index: auto'>A</button>"
        "<button id=b style='tab-index: auto'><span id=b_label>B</span></button>"
        "</div>"
        "<div id=card style='tab-index: auto'><p id=card_text>t</p></div>");
    document->Show(Rml::ModalFlag::None, Rml::FocusFlag::None);
  }
  void TearDown() override { Rml::RemoveContext("focus"); }

  Rml::Element* Get(const char* id) { return document->GetElementById(id); }
  std::string FocusLabel() { return Label(context->GetFocusElement()); }

  void RecordFocusOn(std::initializer_list<const char*> ids) {
    for (const char* id : ids) {
      Get(id)->AddEventListener(Rml::EventId::Focus, &recorder);
      Get(id)->AddEventListener(Rml::EventId::Blur, &recorder);
    }
  }

  Rml::Context* context = nullptr;
  Rml::ElementDocument* document = nullptr;
  EventRecorder recorder;
};

TEST_F(Focus, ChainEventsBlurInnermostFirstThenFocusOutermostFirst) {
  RecordFocusOn({"doc", "row", "a", "b", "card", "card_text"});
  ASSERT_TRUE(Get("a")->Focus());
  EXPECT_EQ(recorder.log, (Lines{"focus doc@doc target", "focus row@row target", "focus a@a target"}));
  recorder.log.clear();

  Get("b")->Focus();  // same row: the row hears nothing
  EXPECT_EQ(recorder.log, (Lines{"blur a@a target", "focus b@b target"}));
  recorder.log.clear();

  Get("card_text")->Focus();
  EXPECT_EQ(recorder.log, (Lines{"blur b@b target", "blur row@row target", "focus card@card target",
                                 "focus card_text@card_text target"}));
  EXPECT_TRUE(Get("card")->IsPseudoClassSet("focus"));
  EXPECT_FALSE(Get("row")->IsPseudoClassSet("focus"));
}

TEST_F(Focus, FocusFailsOnlyForFocusNoneOrOutsideAContext) {
  Get("row")->SetProperty("focus", "none");
  EXPECT_FALSE(Get("a")->Focus());  // inherited
  Get("a")->SetProperty("display", "none");
  Get("a")->SetProperty("focus", "auto");
  EXPECT_TRUE(Get("a")->Focus());  // hidden elements can be focused
  EXPECT_EQ(FocusLabel(), "a");

  Rml::ElementDocument standalone("");
  standalone.SetInnerRML("<div id=x/>");
  EXPECT_FALSE(standalone.GetElementById("x")->Focus());
}

TEST_F(Focus, BlurMovesToTheParentOnlyFromTheLeaf) {
  Get("b_label")->Focus();
  Get("b")->Blur();  // not the leaf
  EXPECT_EQ(FocusLabel(), "b_label");
  Get("b_label")->Blur();
  EXPECT_EQ(FocusLabel(), "b");
  Get("row")->SetProperty("focus", "none");
  Get("b")->SetProperty("focus", "auto");
  Get("b")->Blur();  // row refuses focus: skipped
  EXPECT_EQ(FocusLabel(), "doc");
}

TEST_F(Focus, RemovingTheFocusedSubtreeMovesFocusSilently) {
  Get("a")->Focus(true);
  Rml::Element* row = Get("row");
  RecordFocusOn({"doc", "row", "a"});
  Rml::ElementPtr removed = document->RemoveChild(row);
  EXPECT_EQ(context->GetFocusElement(), document);
  EXPECT_TRUE(recorder.log.empty());
  EXPECT_FALSE(removed->GetElementById("a")->IsPseudoClassSet("focus"));
  EXPECT_TRUE(document->IsPseudoClassSet("focus"));
}

TEST_F(Focus, ShowAutoFocusesTheFirstAutofocusElementElseTheDocument) {
  struct Case {
    const char* markup;
    const char* expected;
  };
  for (const Case& c : {Case{"<div id=x style='tab-index:auto'/><div id=y autofocus/><div id=z autofocus/>", "y"},
                        Case{"<div id=x style='focus:none' autofocus/><p><b id=y autofocus/></p>", "y"},
                        Case{"<div id=x style='focus:none' autofocus/>", "second"},
                        Case{"<div id=x/>", "second"}}) {
    Rml::ElementDocument* second = context->CreateDocument();
    second->SetId("second");
    second->SetInnerRML(c.markup);
    second->Show();
    EXPECT_EQ(FocusLabel(), c.expected) << c.markup;
    context->UnloadDocument(second);
  }
}

TEST_F(Focus, HidingTheFocusedDocumentFocusesTheTopmostShownOne) {
  Rml::ElementDocument* back = context->CreateDocument();
  back->SetId("back");
  back->Show();
  Rml::ElementDocument* hidden = context->CreateDocument();
  hidden->SetId("hidden");
  document->PullToFront();  // order: back, hidden, doc
  Get("a")->Focus();
  RecordFocusOn({"a", "row", "doc"});
  back->AddEventListener(Rml::EventId::Focus, &recorder);

  document->Hide();
  EXPECT_EQ(FocusLabel(), "back");
  EXPECT_EQ(recorder.log, (Lines{"blur a@a target", "blur row@row target", "blur doc@doc target",
                                 "focus back@back target"}));
  back->Hide();
  EXPECT_EQ(context->GetFocusElement(), nullptr);
  EXPECT_FALSE(document->IsVisible());
}

TEST_F(Focus, KeysWithoutFocusReachOnlyTheRoot) {
  document->AddEventListener(Rml::EventId::Keydown, &recorder, true);
  EXPECT_TRUE(context->ProcessKeyDown(In::KI_RETURN, 0));
  EXPECT_TRUE(recorder.log.empty());
}

TEST_F(Focus, ReturnClicksTheNearestTabStop) {
  EventRecorder clicks;
  document->AddEventListener(Rml::EventId::Click, &clicks);
  struct Case {
    const char* focus;
    In::KeyIdentifier key;
    Lines expected;
  };
  for (const Case& c : {Case{"a", In::KI_RETURN, {"click a@doc bubble"}},
                        Case{"b_label", In::KI_RETURN, {"click b@doc bubble"}},
                        Case{"card_text", In::KI_NUMPADENTER, {"click card@doc bubble"}},
                        Case{"a", In::KI_SPACE, {}},
                        Case{"row", In::KI_RETURN, {}}}) {
    clicks.log.clear();
    Get(c.focus)->Focus();
    context->ProcessKeyDown(c.key, 0);
    EXPECT_EQ(clicks.log, c.expected) << c.focus;
  }
  Rml::RemoveContext("focus");  // before the local listeners go
}

TEST_F(Focus, StoppedKeydownRunsNoDefaultAction) {
  EventRecorder clicks;
  document->AddEventListener(Rml::EventId::Click, &clicks);
  FunctionListener stop([](Rml::Event& e) { e.StopPropagation(); });
  Get("row")->AddEventListener(Rml::EventId::Keydown, &stop);
  Get("a")->SetProperty("nav-down", "#card");
  Get("a")->Focus();
  EXPECT_FALSE(context->ProcessKeyDown(In::KI_RETURN, 0));
  EXPECT_FALSE(context->ProcessKeyDown(In::KI_TAB, 0));
  EXPECT_FALSE(context->ProcessKeyDown(In::KI_DOWN, 0));
  EXPECT_TRUE(clicks.log.empty());
  EXPECT_EQ(FocusLabel(), "a");
  Rml::RemoveContext("focus");  // before the local listeners go
}

TEST_F(Focus, NavPropertiesMoveFocusByIdOrNotAtAll) {
  Get("a")->SetProperty("nav-down", "#card");
  Get("a")->SetProperty("nav-right", "none");
  Get("a")->SetProperty("nav-left", "#missing");
  Get("a")->Focus();
  for (auto key : {In::KI_RIGHT, In::KI_LEFT, In::KI_UP}) {
    context->ProcessKeyDown(key, 0);
    EXPECT_EQ(FocusLabel(), "a") << key;
  }
  context->ProcessKeyDown(In::KI_DOWN, 0);
  EXPECT_EQ(FocusLabel(), "card");
  EXPECT_TRUE(Get("card")->IsPseudoClassSet("focus-visible"));
}

TEST(TabOrder, SkipsHiddenAndUnfocusableSubtreesAndWraps) {
  Rml::Context* context = Rml::CreateContext("tab", {800, 600});
  Rml::ElementDocument* document = context->CreateDocument();
  document->SetInnerRML(
      "<div id=t1 style='tab-index:auto'/>"
      "<div id=gone style='display:none'><div id=g1 style='tab-index:auto'/></div>"
      "<div id=invisible style='visibility:hidden'><div id=v1 style='tab-index:auto'/>"
      "<div id=v2 style='tab-index:auto; visibility: visible'/></div>"
      "<div id=nofocus style='focus:none'><div id=n1 style='tab-index:auto'/></div>"
      "<div id=group><div id=t2 style='tab-index:auto'><div id=t2child style='tab-index:auto'/></div></div>"
      "<div id=t3 style='tab-index:auto'/>");
  document->Show();
  auto walk = [&](const char* start, int modifiers, int steps) {
    document->GetElementById(start)->Focus();
    Lines out;
    for (int i = 0; i < steps; ++i) {
      context->ProcessKeyDown(In::KI_TAB, modifiers);
      out.push_back(Label(context->GetFocusElement()));
    }
    return out;
  };
  EXPECT_EQ(walk("t1", 0, 4), (Lines{"t2", "t2child", "t3", "t1"}));
  EXPECT_EQ(walk("t1", In::KM_SHIFT, 3), (Lines{"t3", "t2", "t1"}));
  // Backwards from a child skips its own ancestors.
  EXPECT_EQ(walk("t2child", In::KM_SHIFT, 1), (Lines{"t1"}));
  EXPECT_TRUE(context->GetFocusElement()->IsPseudoClassSet("focus-visible"));

  // A document that is itself a tab stop is visited between the wrap.
  document->SetProperty("tab-index", "auto");
  EXPECT_EQ(walk("t3", 0, 2), (Lines{"body", "t1"}));
  Rml::RemoveContext("tab");
}

}  // namespace
