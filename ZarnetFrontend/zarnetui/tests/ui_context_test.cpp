// Contexts and resources: the fatal misuse table, opening across threads,
// resource ids, the per-frame queues, focus lookup and destruction.

#include <gmock/gmock.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "core/ui_context_internal.hpp"
#include "ui_fixture.hpp"
#include "zarnetui/file.hpp"
#include "temp_folder.hpp"

namespace {

using namespace ui_test;

using ContextDeathTest = UiTest;
using Contexts = UiTest;

// Checks contexts and the resources they own, from misuse that ends the process to the queues
// handled once per frame. A table of misuses runs against two live contexts, and each must exit
// with the exact text built here around the table's message. The remaining tests follow the normal
// path: a context is opened, elements are created in it, requests are queued, and a frame carries
// them out. A context must be closed before the same thread opens another, while a second thread
// waits for its turn. Code that touches RmlUi objects directly holds the UI state mutex.
std::string fatal_text(const char* message) {
    return std::string("Fatal error in mod - ") + message +
           ".\nExiting with exit status '1'. Function context_error, at file "
           "ZarnetFrontend/zarnetui/src/core/ui_context:171\n";
}

// One forbidden act and the number of the message it must end with. The act is a plain function
// pointer, so its lambda can't capture anything and gets all it needs as parameters. The style and
// the element belong to a, and b starts without resources of its own.
struct Misuse {
    const char* name;
    int error;
    // Runs with two live contexts, a and b; a holds a style and an element.
    void (*act)(ContextId a, ContextId b, ResourceId style, ResourceId element);
};
void PrintTo(const Misuse& c, std::ostream* os) { *os << c.name; }


// Acts with the same number share one message: opening a context twice, opening a second one and
// creating one while another is open all give 0. Each act may make only one mistake, because the
// first one ends the process.
const Misuse misuses[] = {
    {"open_twice", 0, [](ContextId a, ContextId, ResourceId, ResourceId) { a.open(); a.open(); }},
    {"open_a_second", 0, [](ContextId a, ContextId b, ResourceId, ResourceId) { a.open(); b.open(); }},
    {"create_context_while_open", 0, [](ContextId a, ContextId, ResourceId, ResourceId) { a.open(); create_context(); }},
    {"open_unknown", 1, [](ContextId, ContextId, ResourceId, ResourceId) { ContextId{12345}.open(); }},
    {"open_destroyed", 1, [](ContextId, ContextId b, ResourceId, ResourceId) { destroy_context(b); b.open(); }},
    {"close_unopened", 2, [](ContextId a, ContextId, ResourceId, ResourceId) { a.close(); }},
    {"close_other", 3, [](ContextId a, ContextId b, ResourceId, ResourceId) { a.open(); b.close(); }},
    {"destroy_destroyed", 4, [](ContextId, ContextId b, ResourceId, ResourceId) { destroy_context(b); destroy_context(b); }},
    {"current_without_open", 5, [](ContextId, ContextId, ResourceId, ResourceId) { get_current_context(); }},
    {"element_without_open", 5, [](ContextId, ContextId, ResourceId, ResourceId) { Element e(ResourceId{}, nullptr); }},
    {"style_without_open", 6, [](ContextId a, ContextId, ResourceId, ResourceId) { a.create_style(); }},
    {"style_in_other", 7, [](ContextId a, ContextId b, ResourceId, ResourceId) { b.open(); a.create_style(); }},
    {"focused_in_other", 7, [](ContextId a, ContextId b, ResourceId, ResourceId) { b.open(); a.get_focused_element(); }},
    {"update_without_open", 8, [](ContextId a, ContextId, ResourceId, ResourceId e) { a.queue_element_update(e); }},
    {"update_in_other", 9, [](ContextId a, ContextId b, ResourceId, ResourceId e) { b.open(); a.queue_element_update(e); }},
    {"update_of_stale_id", 9,
     [](ContextId a, ContextId, ResourceId, ResourceId e) {
         a.open();
         a.destroy_resource(e);
         a.queue_element_update(e);
     }},
    {"text_without_open", 10,
     [](ContextId a, ContextId, ResourceId, ResourceId e) {
         // The element pointer can only be looked up while its context is open. Closing the
         // context afterwards leaves the text request as the single mistake.
         a.open();
         Element* element = e.as_element();
         a.close();
         a.queue_set_text(element, "x");
     }},
    {"text_in_other", 11,
     [](ContextId a, ContextId b, ResourceId, ResourceId e) {
         a.open();
         Element* element = e.as_element();
         // Without this close, opening b would already fail with message 0 and the text request
         // would never be reached.
         a.close();
         b.open();
         a.queue_set_text(element, "x");
     }},
    {"resource_without_open", 12, [](ContextId, ContextId, ResourceId s, ResourceId) { *s; }},
    {"resource_of_other_context", 13, [](ContextId, ContextId b, ResourceId s, ResourceId) { b.open(); *s; }},
    {"style_as_element", 13, [](ContextId a, ContextId, ResourceId s, ResourceId) { a.open(); s.as_element(); }},
    {"destroyed_resource", 13,
     [](ContextId a, ContextId, ResourceId s, ResourceId) {
         a.open();
         a.destroy_resource(s);
         *s;
     }},
    {"destroy_without_open", 14, [](ContextId a, ContextId, ResourceId s, ResourceId) { a.destroy_resource(s); }},
    {"clear_without_open", 14, [](ContextId a, ContextId, ResourceId, ResourceId) { a.clear_children(); }},
    {"destroy_in_other", 15, [](ContextId a, ContextId b, ResourceId s, ResourceId) { b.open(); a.destroy_resource(s); }},
    {"destroy_id_of_other_context", 16,
     [](ContextId, ContextId b, ResourceId s, ResourceId) {
         // Here the open context is the one the call is made on, so the check for another open
         // context passes. What fails is the id, which belongs to a.
         b.open();
         b.destroy_resource(s);
     }},
    {"destroy_twice", 16,
     [](ContextId a, ContextId, ResourceId s, ResourceId) {
         a.open();
         // The first destruction is valid; only the repeated one finds the id gone.
         a.destroy_resource(s);
         a.destroy_resource(s);
     }},
    {"document_of_destroyed", 17, [](ContextId, ContextId b, ResourceId, ResourceId) { destroy_context(b); b.get_document(); }},
    {"root_of_destroyed", 17, [](ContextId, ContextId b, ResourceId, ResourceId) { destroy_context(b); b.get_root_element(); }},
    {"get_autofocus_of_destroyed", 18,
     [](ContextId, ContextId b, ResourceId, ResourceId) { destroy_context(b); b.get_autofocus_element(); }},
    {"set_autofocus_of_destroyed", 19,
     [](ContextId, ContextId b, ResourceId, ResourceId) { destroy_context(b); b.set_autofocus_element(nullptr); }},
    {"updates_without_open", 20, [](ContextId a, ContextId, ResourceId, ResourceId) { a.process_updates(); }},
};

class ContextMisuse : public ContextDeathTest, public ::testing::WithParamInterface<Misuse> {};

TEST_P(ContextMisuse, EndsTheProcessWithItsMessage) {
    const Misuse& m = GetParam();
    const ContextId a = create_context();
    const ContextId b = create_context();
    ResourceId style, element;
    // Both resources are created in a context that is closed again afterwards, so each act starts
    // with nothing open.
    in(a, [&] {
        style = a.create_style()->get_resource_id();
        element = a.create_element<Element>(a.get_root_element())->get_resource_id();
    });
    // The act runs in a child process, so its exit doesn't end the test program. The whole of
    // stderr has to equal the expected text, so output before or after the message fails the test
    // as well.
    EXPECT_EXIT(m.act(a, b, style, element), ::testing::ExitedWithCode(1),
                ::testing::StrEq(fatal_text(context_error_message(m.error))));
}

// The names in the table become part of the test names and must therefore be unique.
INSTANTIATE_TEST_SUITE_P(Table, ContextMisuse, ::testing::ValuesIn(misuses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ContextErrors, MessagesOutsideTheTable) {
    // 20 is the highest number the misuse table uses; the next one already gets the fallback text.
    EXPECT_STREQ(context_error_message(20), "Internal error in UI context");
    EXPECT_STREQ(context_error_message(21), "Unknown UI context error");
}

TEST_F(Contexts, ASecondThreadWaitsUntilTheFirstCloses) {
    const ContextId id = create_context();
    // Needs no lock of its own: a thread adds to it only between its open() and close().
    std::vector<std::string> order;  // written only by the holder of the context
    id.open();
    order.push_back("first opens");
    std::thread second([&] {
        // Blocks while the first thread has the context open. The same call on the first thread
        // would end the process instead.
        id.open();
        order.push_back("second opens");
        id.close();
    });
    while (ui_state_mutex().waiting_threads() == 0) std::this_thread::yield();
    // Reached only once the second thread is counted as waiting, so the list can't come out in the
    // expected order just because that thread started late.
    order.push_back("first closes");
    // Must come before the join, or each thread would wait for the other forever.
    id.close();
    second.join();
    EXPECT_EQ(order, (std::vector<std::string>{"first opens", "first closes", "second opens"}));
}

TEST_F(Contexts, ClosingToOpenAnotherAndReopening) {
    const ContextId a = create_context();
    const ContextId b = create_context();
    EXPECT_TRUE(try_close_current_context().is_null());  // nothing open: nothing changes

    a.open();
    // False means that the context was open before the call, so this caller has nothing of its own
    // to close.
    EXPECT_FALSE(a.open_if_not_already());
    // Hands back the context it closed, so that the caller can open it again after working in
    // another one.
    const ContextId previous = try_close_current_context();
    EXPECT_EQ(previous, a);
    // True means that this call opened the context, so it has to be closed again below.
    EXPECT_TRUE(b.open_if_not_already());
    EXPECT_EQ(get_current_context(), b);
    b.close();
    previous.open();
    EXPECT_EQ(get_current_context(), a);
    a.close();
}

TEST_F(Contexts, NewContextsAndTheirDocuments) {
    const ContextId id = create_context();
    Rml::ElementDocument* document = id.get_document();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(get_context_from_document(document), id);
    EXPECT_TRUE(get_context_from_document(nullptr).is_null());
    EXPECT_TRUE(id.captures_input());
    EXPECT_TRUE(id.captures_mouse());
    // Capturing the mouse and capturing input are separate settings: switching one off leaves the
    // other as it was.
    id.set_captures_mouse(false);
    EXPECT_FALSE(id.captures_mouse());
    EXPECT_TRUE(id.captures_input());
    EXPECT_EQ(document->GetSourceURL(), file::get_asset_path("").string());
    {
        std::lock_guard lock(ui_state_mutex());
        // A new document starts hidden, so a context has to be shown before it can be seen.
        EXPECT_FALSE(document->IsVisible());
        EXPECT_EQ(id.get_root_element()->get_rml_element(), document);
    }
    EXPECT_EQ(id.get_root_element()->get_type_name(), "Document");

    // A context around a document the caller already has.
    Rml::ElementDocument* other = create_empty_document();
    // The context takes the caller's document as it is, so both lookups lead to the same pair.
    const ContextId around = create_context(other);
    EXPECT_EQ(get_context_from_document(other), around);
    EXPECT_EQ(around.get_document(), other);

    // Without a document: a placeholder that is recorded nowhere.
    const ContextId bare = create_context(static_cast<Rml::ElementDocument*>(nullptr));
    // The cast to a document pointer above selects the overload that takes a document. Even
    // without one, get_document() returns something, but the reverse lookup doesn't know it.
    EXPECT_NE(bare.get_document(), nullptr);
    EXPECT_TRUE(get_context_from_document(bare.get_document()).is_null());

    destroy_context(id);
    EXPECT_FALSE(id.captures_input());  // a stale id answers false
    id.set_captures_input(true);       // and is ignored
    // The document was destroyed with its context, so its old address serves only as a key that
    // must no longer be found.
    EXPECT_TRUE(get_context_from_document(document).is_null());
    std::lock_guard lock(ui_state_mutex());
    // One document is left, the caller's own; the placeholder isn't among those RmlUi counts.
    EXPECT_EQ(rml->GetNumDocuments(), 1);  // its document went with it; `other` stays
}

TEST_F(Contexts, ContextsFromMarkupFiles) {
    const zarnet_test::TempFolder dir("zarnetui-context-files");
    {
        std::ofstream page(dir / "page.rml");
        page << "<rml><body><div id=\"inside\">text</div></body></rml>";
        // Closing flushes the buffered text, so a failed write shows up in the stream state
        // checked next.
        page.close();
        ASSERT_TRUE(page) << "cannot write " << dir / "page.rml";
    }

    const ContextId id = create_context(dir / "page.rml");
    Rml::ElementDocument* document = id.get_document();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(get_context_from_document(document), id);
    {
        std::lock_guard lock(ui_state_mutex());
        // Finding the element by its id shows that the file's markup was parsed, not just that
        // some document was created.
        EXPECT_NE(document->GetElementById("inside"), nullptr);
        EXPECT_EQ(id.get_root_element()->get_rml_element(), document);
    }
    // The root element took over the loaded document, listeners included.
    std::vector<std::string> log;
    in(id, [&] { id.create_element<Recorder>(id.get_root_element(), Events(EventType::Click), &log, "x"); });

    // A file that cannot be loaded registers nothing.
    {
        std::lock_guard lock(ui_state_mutex());
        // Counted before the failing call, so that a document left behind by it would show as a
        // difference.
        const int documents = rml->GetNumDocuments();
        EXPECT_THROW(create_context(dir / "missing.rml"), std::runtime_error);
        EXPECT_EQ(rml->GetNumDocuments(), documents);
    }
}

TEST_F(Contexts, NewElementsAreNamedAndUpdatedOnceAtTheNextFrame) {
    const ContextId id = create_context();
    std::vector<std::string> log;
    Recorder* element = nullptr;
    in(id, [&] {
        element = id.create_element<Recorder>(id.get_root_element(), 0u, &log, "e");
        const ResourceId rid = element->get_resource_id();
        EXPECT_TRUE(rid.is_element_id());
        // The id is made of the type's name, a hyphen and the slot id, which keeps ids of one type
        // apart within a context.
        EXPECT_EQ(element->get_id(), "Recorder-" + std::to_string(rid.slot_id));
        EXPECT_EQ(element->get_rml_element()->GetId(), element->get_id());
        EXPECT_EQ(rid.as_element(), element);
        EXPECT_EQ(&*rid, element);
        // More requests in the same frame are one Update.
        element->queue_update();
        element->queue_update();
    });
    // Creating the element and queueing updates only record requests; no event runs before the
    // next frame.
    EXPECT_TRUE(log.empty());
    frame(id);
    EXPECT_EQ(log, (std::vector<std::string>{"e Update"}));
    // A second frame shows that the queue was emptied and that an Update doesn't repeat by itself.
    frame(id);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(Contexts, UpdatesComeBeforeTextsAndTheLastTextWins) {
    const ContextId id = create_context();
    std::vector<std::string> log;
    Element* label = nullptr;
    // Notes the element's markup at the moment an event arrives, which shows whether a queued text
    // was already applied.
    class Reader : public Recorder {
    public:
        using Recorder::Recorder;
        void process_event(const Event& e) override {
            Recorder::process_event(e);
            seen_text = get_rml_element()->GetInnerRML();
        }
        std::string seen_text;
    };
    Reader* reader = nullptr;
    in(id, [&] {
        label = id.create_element<Reader>(id.get_root_element(), 0u, &log, "label", "div", true);
        // The cast is valid because the element was created as a Reader on the line above.
        reader = static_cast<Reader*>(label);
        label->set_text("one");
        label->set_text("two");
        // Queued after both texts, so an Update that still comes first shows that the order is set
        // by the kind of request, not by the time it was made.
        label->queue_update();
    });
    frame(id);
    EXPECT_EQ(reader->seen_text, "");  // the Update ran before any text
    std::lock_guard lock(ui_state_mutex());
    // Both texts were queued in the same frame, and the later one is what remains.
    EXPECT_EQ(label->get_rml_element()->GetInnerRML(), "two");
}

TEST_F(Contexts, TheDocumentRecordsTheFocusAtOnceThroughTheRootId) {
    const ContextId id = create_context();
    std::vector<std::string> log;
    in(id, [&] {
        Recorder* focusable = id.create_element<Recorder>(id.get_root_element(), Events(EventType::Focus), &log, "f");
        focusable->enable_focus();
        // The root's id resolves to the plain element in the root's slot.
        Element* root_slot = id.get_root_element()->get_resource_id().as_element();
        // Two objects stand for the root: the one the context returns and the one its id resolves
        // to. They differ as pointers but share the RmlUi document, so code must not compare them
        // to recognise the root.
        EXPECT_NE(root_slot, id.get_root_element());
        EXPECT_EQ(root_slot->get_rml_element(), id.get_document());
        EXPECT_EQ(root_slot->get_type_name(), "Element");
    });
    show(id);
    // A focus change is recorded as it happens: the focus may move on into
    // another context (a press that opens a modal) before any Update, and
    // closing that one hands the focus back to what was recorded.
    const ContextId other = create_context();
    Element* elsewhere = nullptr;
    in(other, [&] {
        elsewhere = other.create_element<Element>(other.get_root_element(), 0u, "button");
        elsewhere->enable_focus();
    });
    show(other);
    {
        std::lock_guard lock(ui_state_mutex());
        // Both focus changes happen before the next frame. If the first were noted only during an
        // Update, the focus would already be in the other context by then.
        in(id, [&] { static_cast<Element*>(id.get_root_element()->get_children()[0])->focus(); });
        in(other, [&] { elsewhere->focus(); });
    }
    frame(id);
    // The focus has moved on to the other context, yet this one still remembers the element that
    // had it last.
    EXPECT_EQ(id.get_last_focused_element(), id.get_root_element()->get_children()[0]);
}

TEST_F(Contexts, FocusedElementIsFoundInItsOwnContextOnly) {
    const ContextId a = create_context();
    const ContextId b = create_context();
    Element *in_a = nullptr, *in_b = nullptr;
    in(a, [&] { in_a = a.create_element<Element>(a.get_root_element()); });
    in(b, [&] { in_b = b.create_element<Element>(b.get_root_element()); });
    // Both contexts hand out the same first element id.
    ASSERT_EQ(in_a->get_id(), in_b->get_id());
    show(a);
    show(b);
    std::lock_guard lock(ui_state_mutex());
    in(a, [&] {
        in_a->enable_focus();
        in_a->focus();
        EXPECT_EQ(a.get_focused_element(), in_a);
    });
    // This context has an element with the same id as the focused one, and still must answer that
    // none of its own has the focus.
    in(b, [&] { EXPECT_EQ(b.get_focused_element(), nullptr); });
}

TEST_F(Contexts, AnElementIdStopsResolvingAfterItsSlotWearsOut) {
    const ContextId id = create_context();
    in(id, [&] {
        Element* root = id.get_root_element();
        const ResourceId first = id.create_element<Element>(root)->get_resource_id();
        std::vector<Element*> waiting;
        // Together with the first element this makes 66 slots to free. A freed slot is reused only
        // while more than 64 are waiting, so each creation below takes an old slot instead of a
        // new one.
        for (int i = 0; i < 65; ++i) waiting.push_back(id.create_element<Element>(root));
        // Freed before the others, so its slot is the first to be handed out again.
        root->remove_child(first, true);
        for (Element* e : waiting) root->remove_child(e->get_resource_id(), true);
        // 66 freed slots rotate: 1,024 uses of the first slot and more.
        int uses = 0;
        // One round through 66 slots uses the first slot once, so the limit allows 1,030 rounds.
        // The second condition ends the loop early if the slot is never retired.
        for (int cycle = 0; cycle < 66 * 1030 && uses < 1030; ++cycle) {
            Style* style = id.create_style();
            // The low 20 bits hold the slot and its page. Masking off the bits above ignores the
            // version, which changes with each reuse, and whatever marks an id as an element's or
            // a style's.
            if ((style->get_resource_id().slot_id & 0xFFFFF) == (first.slot_id & 0xFFFFF)) ++uses;
            ASSERT_EQ(detail::find_resource(first), nullptr) << "after " << uses << " reuses";
            // Puts the slot back at the end of the queue, so the rotation goes on with the next
            // one.
            id.destroy_resource(style);
        }
        // The element itself had version 1, so 1023 versions leave 1022 reuses.
        EXPECT_EQ(uses, 1022);  // versions 2 to 1023, then the slot is retired
    });
}

}  // namespace
