#pragma once
// A context: a set of documents sharing dimensions, a dp ratio, input and
// the focus chain. All calls are made on the thread that owns the UI.

#include <zrml/ElementDocument.h>
#include <zrml/Input.h>

namespace Rml {

namespace Detail {
struct FrameOutput;
struct FrameOutputDeleter {
  void operator()(FrameOutput* output) const;
};
}  // namespace Detail

class Context {
public:
  Context(const String& name, Vector2i dimensions);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  const String& GetName() const { return name_; }
  Vector2i GetDimensions() const { return dimensions_; }
  void SetDimensions(Vector2i dimensions);
  float GetDensityIndependentPixelRatio() const { return dp_ratio_; }
  void SetDensityIndependentPixelRatio(float ratio);

  // Creates an empty document; plugins see it as loaded.
  ElementDocument* CreateDocument(const String& instancer_name = "body");
  ElementDocument* LoadDocument(const String& path);
  ElementDocument* LoadDocumentFromMemory(const String& rml, const String& source_url = "[document from memory]");
  void UnloadDocument(ElementDocument* document);
  void UnloadAllDocuments();
  int GetNumDocuments() const;
  ElementDocument* GetDocument(int index) const;
  ElementDocument* GetDocument(const String& id) const;

  Element* GetRootElement() const { return root_.get(); }
  Element* GetFocusElement() const { return focus_; }
  Element* GetHoverElement() const { return hover_; }

  // Brings style and layout up to date and refreshes the hover chain.
  void Update();
  // Draws the shown documents in show order through the render interface;
  // false when none is set.
  bool Render();
  // Number of frames drawn by walking the documents; a frame with nothing
  // changed since the last one repeats its calls instead (tests).
  unsigned GetPaintWalkCount() const { return paint_walks_; }

  // Topmost element whose border box holds the point (context pixels);
  // text nodes are never hit, their parent is.
  Element* GetElementAtPoint(Vector2f point);

  // Input; each returns true when nothing consumed the event.
  bool ProcessKeyDown(Input::KeyIdentifier key, int key_modifier_state);
  bool ProcessKeyUp(Input::KeyIdentifier key, int key_modifier_state);
  // Typed text. Text that follows a key-down is that key's (SDL sends it
  // right after); any other may be an input method's commit, as
  // ProcessInputMethodText takes it.
  bool ProcessTextInput(const String& text);
  // An input method's commit, known to be no key's own text: it ends the
  // composition and goes to the focus, except the commit of a composition
  // that ended where it was made (EndComposition), which is dropped: its
  // text is there already.
  bool ProcessInputMethodText(const String& text);
  // An input method's composition as it changes: `text` from code point
  // `start` on (SDL splits a long one into parts), empty when it is hidden.
  // Nothing of it is drawn; the context keeps its text and the element that
  // had the keyboard as it began.
  void ProcessTextEditing(const String& text, int start);
  // The host reset the input method after EndComposition asked it to.
  void ProcessCompositionReset();
  // The input method has answered everything the host sent it until now
  // (the reset too, once ProcessCompositionReset came first): a commit of
  // the ended composition no longer comes.
  void ProcessInputMethodSynced();
  // The composition, if any, ends in the element it was made in, whatever
  // takes the keyboard away: its text is typed there now (also into a field
  // whose page is being hidden, so the page's values hold it), and the system
  // interface is asked to end it in the input method (EndComposition), whose
  // own commit of it is then dropped. Called as the focus leaves that
  // element, as it is removed, and by the host when the window loses the
  // keyboard or a page closes.
  void EndComposition();
  // Mouse positions in context pixels; buttons 0 left, 1 right, 2 middle.
  bool ProcessMouseMove(int x, int y, int key_modifier_state);
  bool ProcessMouseButtonDown(int button_index, int key_modifier_state);
  bool ProcessMouseButtonUp(int button_index, int key_modifier_state);
  bool ProcessMouseWheel(Vector2f wheel_delta, int key_modifier_state);
  void ProcessMouseLeave();
  // Whether a press of this button (as ProcessMouseButtonDown takes it;
  // -1 for one it is not given) can move the focus: only the left's can.
  static bool ButtonMovesFocus(int button_index) { return button_index == 0; }
  // The last press was a left press on a scrollbar (it dragged the bar or
  // paged): such a press sends no mouse events and moves no focus, so the
  // keyboard stays where it was.
  bool LastPressScrolled() const { return press_scrolled_; }
  // The last press was one that looks for something to focus: a left press
  // off the scrollbars (it may still find nothing and leave the focus). A
  // press of another button or on a scrollbar moves no focus.
  bool LastPressCouldFocus() const { return press_could_focus_; }

  // Moves focus to `element` (null: none), sending blur to leaving elements
  // innermost first, then focus to entering ones outermost first.
  void SetFocus(Element* element, bool focus_visible);

private:
  friend class Element;
  friend class ElementDocument;
  friend class Detail::Frame;

  // Called before `element` leaves its parent: focus, hover and active
  // states inside it reset silently.
  void OnElementDetach(Element* element);
  // Ends the composition (EndComposition); `removed`: its element is leaving
  // the context inside that subtree, and takes nothing.
  void EndCompositionIn(const Element* removed);
  // Any input but text: text after it is no key's.
  void NoteInput(bool key_down);
  void OnDocumentHidden(ElementDocument* document);
  ElementDocument* TopmostShownDocument(const ElementDocument* excluding) const;
  void DirtyAllStyles();
  Dictionary MouseParameters(int button, int modifiers) const;
  static Element* HitTest(Element* element, Vector2f point);
  void UpdateHover(int modifiers);
  // Before a press, release or wheel step: the hover as the screen is now.
  void RefreshHover(int modifiers);
  void UpdateCursor();
  // Drag (src/Drag.cpp): picked at a left press, started by moving away,
  // ended at release; true from dragstart until the release.
  void BeginDragCandidate(Element* leaf);
  void UpdateDrag(int modifiers);
  bool EndDrag(int modifiers);
  // Smooth scrolling (180 ms, ease-out cubic, on the system interface's clock).
  void StartSmoothScroll(Element* element, Vector2f target);
  void CancelSmoothScroll(Element* element);
  void AdvanceSmoothScrolls();
  // A press on a scrollbar drags its bar or pages; true when it was on one.
  bool PressScrollbar(Element* leaf);

  String name_;
  Vector2i dimensions_;
  float dp_ratio_ = 1;
  ElementPtr root_;
  Element* focus_ = nullptr;
  Element* hover_ = nullptr;
  ElementList active_chain_;
  Element* press_leaf_ = nullptr;
  bool press_scrolled_ = false;
  bool press_could_focus_ = false;
  Vector2f mouse_position_;
  bool mouse_in_window_ = false;
  String cursor_;
  bool hover_dirty_ = false;  // shown, hidden or reordered documents: refresh hover on Update or a press
  Element* drag_ = nullptr;   // gets the drag events; null once removed
  Vector2f press_position_;
  bool drag_pending_ = false;  // left button held with a drag candidate, not yet moved far enough
  bool drag_started_ = false;  // a drag began at this press: no click at release
  struct SmoothScroll {
    Element* element;
    Vector2f from, to;
    double start;
  };
  std::vector<SmoothScroll> smooth_scrolls_;
  struct ScrollbarDrag {
    Element* element = nullptr;
    int axis = 1;  // 0 horizontal, 1 vertical
    float start_mouse = 0, start_offset = 0, scale = 0;  // offset per pixel of pointer travel
  } scrollbar_drag_;
  // The input method's composition as its updates gave it, and the element
  // that had the keyboard as it began (the root when nothing had); null
  // while none is recorded.
  String editing_;
  Element* composition_owner_ = nullptr;
  // A composition EndComposition typed where it was made, whose commit the
  // input method may still send; dropped when it comes. Forgotten once the
  // input method shows another composition, commits other text after the
  // reset, or has answered everything since the reset.
  struct EndedComposition {
    bool pending = false;
    String text;
    size_t matched = 0;   // bytes of `text` its commit has brought so far (SDL splits long ones)
    bool reset = false;   // the host has reset the input method since
    bool hidden = false;  // and the composition was hidden after that
  } ended_;
  bool after_key_down_ = false;  // the last input was a key-down
  std::unique_ptr<Detail::FrameOutput, Detail::FrameOutputDeleter> frame_output_;  // drawing's last frame
  std::uint64_t paint_generation_ = 0;  // changes with anything its documents draw (Element::DirtyPaint)
  unsigned paint_walks_ = 0;
};

}  // namespace Rml
