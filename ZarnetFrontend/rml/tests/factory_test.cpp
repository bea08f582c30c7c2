// Element instancers, listener instancing from attributes, plugins and contexts.

#include <zrml/Core.h>
#include <zrml_testing/EventRecorder.h>

#include <gtest/gtest.h>

namespace {

// Records each attribute change it sees, after the base handling.
class Tint : public Rml::Element {
public:
  explicit Tint(const Rml::String& tag) : Rml::Element(tag) {
    SetProperty(Rml::PropertyId::Display, Rml::Property(2, Rml::Unit::KEYWORD));
  }
  std::vector<std::string> seen;

protected:
  // Calls the base first, then logs the changed names as one entry per call, so the log shows how
  // changes were grouped as well as what changed.
  void OnAttributeChange(const Rml::ElementAttributes& changed) override {
    Rml::Element::OnAttributeChange(changed);
    std::vector<std::string> names;
    for (const auto& [name, value] : changed) names.push_back(name);
    // Sorted so the entry does not depend on the iteration order of the attribute container: "id"
    // and "warning" give "id,warning".
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const auto& n : names) joined += (joined.empty() ? "" : ",") + n;
    seen.push_back(joined);
    // Tests only whether the name is in the change set. A removal is reported by name as well, so
    // it takes this branch too.
    if (changed.count("warning")) SetProperty("color", "#ff8000");
  }
};

TEST(Instancers, CustomElementSeesMarkupAttributesOnceThenEachChange) {
  // Declared before the document so that it is destroyed after it; elements keep a pointer to
  // their instancer.
  Rml::ElementInstancerGeneric<Tint> instancer;
  Rml::Factory::RegisterElementInstancer("zarnet-color", &instancer);
  Rml::ElementDocument document("");
  document.SetInnerRML("a <zarnet-color warning id=w>word</zarnet-color>");
  auto* tint = dynamic_cast<Tint*>(document.GetElementById("w"));
  ASSERT_NE(tint, nullptr);
  // Both markup attributes arrive in a single call, hence one entry and not two.
  EXPECT_EQ(tint->seen, (std::vector<std::string>{"id,warning"}));
  EXPECT_EQ(tint->GetId(), "w");  // base handling ran first
  // #ff8000 is 255, 128, 0, so the property set inside the attribute handler reached the computed
  // values.
  EXPECT_EQ(tint->GetComputedValues().color, Rml::Colourb(255, 128, 0));
  EXPECT_EQ(tint->GetComputedValues().display, Rml::Style::Display::Inline);

  tint->SetAttribute("danger", "");
  tint->RemoveAttribute("warning");
  EXPECT_EQ(tint->seen, (std::vector<std::string>{"id,warning", "danger", "warning"}));
  EXPECT_EQ(tint->GetInstancer(), &instancer);

  // Created from code: no attribute change at all.
  Rml::ElementPtr made = document.CreateElement("zarnet-color");
  EXPECT_TRUE(dynamic_cast<Tint*>(made.get())->seen.empty());
  // The registration is global and points at a local, so it is cleared before the test ends.
  Rml::Factory::RegisterElementInstancer("zarnet-color", nullptr);
}

// Owns itself: being detached logs a last entry and deletes it. Create it with new, attach it
// once, and keep the log alive until then.
class NamedListener : public Rml::EventListener {
public:
  NamedListener(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  void ProcessEvent(Rml::Event& e) override { log_->push_back(name_ + ":" + e.GetType()); }
  void OnDetach(Rml::Element*) override {
    log_->push_back(name_ + ":detached");
    // Must stay last, since name_ and log_ are gone afterwards.
    delete this;
  }

private:
  std::string name_;
  std::vector<std::string>* log_;
};

class ListenerFactory : public Rml::EventListenerInstancer {
public:
  // Returning null means no listener for that attribute, which is why the blur dispatched in the
  // test leaves no entry.
  Rml::EventListener* InstanceEventListener(const Rml::String& value, Rml::Element*) override {
    return value == "none" ? nullptr : new NamedListener(value, &log);
  }
  // Listeners hold a pointer to this vector, so the factory must neither move nor die before the
  // elements that carry them.
  std::vector<std::string> log;
};

TEST(Instancers, EventAttributesAttachInstancedListeners) {
  ListenerFactory factory;
  Rml::Factory::RegisterEventListenerInstancer(&factory);
  {
    // The inner scope destroys the document while the factory is still alive, so the final detach
    // can be logged and checked after it.
    Rml::ElementDocument document("");
    document.SetInnerRML("<button id=b onclick=go onblur='none'/>");
    Rml::Element* b = document.GetElementById("b");
    b->Click();
    b->DispatchEvent(Rml::EventId::Blur);
    b->SetAttribute("onclick", "again");  // replaces the first listener
    b->Click();
    EXPECT_EQ(factory.log, (std::vector<std::string>{"go:click", "go:detached", "again:click"}));
  }
  EXPECT_EQ(factory.log.back(), "again:detached");  // destroyed with the element
  Rml::Factory::RegisterEventListenerInstancer(nullptr);
}

// Logs the plugin calls it receives as text. The class mask given at construction decides which
// kinds of events are delivered.
class RecordingPlugin : public Rml::Plugin {
public:
  explicit RecordingPlugin(int classes) : classes_(classes) {}
  int GetEventClasses() override { return classes_; }
  void OnContextCreate(Rml::Context* c) override { log.push_back("context+" + c->GetName()); }
  void OnContextDestroy(Rml::Context* c) override { log.push_back("context-" + c->GetName()); }
  void OnDocumentOpen(Rml::Context*, const Rml::String& path) override { log.push_back("open " + path); }
  void OnDocumentLoad(Rml::ElementDocument* d) override {
    log.push_back("load children=" + std::to_string(d->GetNumChildren()));
  }
  void OnDocumentUnload(Rml::ElementDocument*) override { log.push_back("unload"); }
  std::vector<std::string> log;

private:
  int classes_;
};

TEST(Plugins, DocumentEventsForCreatedAndLoadedDocuments) {
  // Two masks watch the same actions, so the logs should differ only in the context entries.
  RecordingPlugin all(Rml::Plugin::EVT_ALL), documents_only(Rml::Plugin::EVT_DOCUMENT);
  Rml::RegisterPlugin(&all);
  Rml::RegisterPlugin(&documents_only);
  Rml::Context* context = Rml::CreateContext("plugins", {100, 100});
  // The refused context raises no event either: the expected log has a single "context+plugins".
  EXPECT_EQ(Rml::CreateContext("plugins", {1, 1}), nullptr);  // names are unique
  context->CreateDocument();
  Rml::ElementDocument* loaded = context->LoadDocumentFromMemory("<body><p>a</p><p>b</p></body>", "mem.rml");
  context->UnloadDocument(loaded);
  Rml::RemoveContext("plugins");
  // Unregistered only after the context is removed, because the removal still produces entries for
  // both logs.
  Rml::UnregisterPlugin(&all);
  Rml::UnregisterPlugin(&documents_only);

  // The load entry counts children, so it comes after the content is parsed: two paragraphs give
  // 2. The first unload is the explicit one, the second comes from removing the context.
  const std::vector<std::string> document_events = {"open ", "load children=0", "open mem.rml", "load children=2",
                                                    "unload", "unload"};
  EXPECT_EQ(documents_only.log, document_events);
  std::vector<std::string> with_contexts = {"context+plugins"};
  // Leaves off the last unload, because removing a context reports the context first and its
  // remaining document afterwards.
  with_contexts.insert(with_contexts.end(), document_events.begin(), document_events.end() - 1);
  with_contexts.push_back("context-plugins");
  with_contexts.push_back("unload");
  EXPECT_EQ(all.log, with_contexts);
}

TEST(Contexts, LookupAndRemoval) {
  Rml::Context* a = Rml::CreateContext("a", {10, 20});
  EXPECT_EQ(Rml::GetContext("a"), a);
  EXPECT_EQ(a->GetDimensions(), Rml::Vector2i(10, 20));
  Rml::ElementDocument* d = a->CreateDocument();
  d->SetId("menu");
  EXPECT_EQ(a->GetDocument("menu"), d);
  EXPECT_EQ(a->GetDocument(0), d);
  EXPECT_EQ(d->GetContext(), a);
  EXPECT_FALSE(d->IsVisible());  // documents start hidden
  EXPECT_TRUE(Rml::RemoveContext("a"));
  // The name is free after the first removal, so a second one reports failure and the lookup gives
  // null.
  EXPECT_FALSE(Rml::RemoveContext("a"));
  EXPECT_EQ(Rml::GetContext("a"), nullptr);
}

// A document built directly, outside a context, is its own owner document. Its children find it as
// owner but have no context, so focusing one fails.
TEST(Contexts, StandaloneDocumentWithEmptyTag) {
  Rml::ElementDocument dummy("");
  EXPECT_EQ(dummy.GetTagName(), "");
  EXPECT_EQ(dummy.GetOwnerDocument(), &dummy);
  Rml::Element* child = dummy.AppendChild(dummy.CreateElement("div"));
  EXPECT_EQ(child->GetOwnerDocument(), &dummy);
  EXPECT_EQ(child->GetContext(), nullptr);
  EXPECT_FALSE(child->Focus());
}

}  // namespace
