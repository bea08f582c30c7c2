#pragma once
// Documents: the element at the top of a document tree. A document can
// exist outside any context; it then has no focus and no layout.

#include <zrml/Element.h>
#include <zrml/StyleSheet.h>

namespace Rml {

enum class ModalFlag { None, Modal, Keep };
enum class FocusFlag { None, Document, Keep, Auto };

class ElementDocument : public Element {
public:
  explicit ElementDocument(const String& tag);
  ~ElementDocument() override;

  // Makes the document visible. Auto focuses the first element in tree order
  // with an "autofocus" attribute whose focus is auto, else the document.
  // Modal documents are not supported: the flag is ignored.
  void Show(ModalFlag modal_flag = ModalFlag::None, FocusFlag focus_flag = FocusFlag::Auto);
  // Hides the document; focus inside it moves to the topmost remaining shown document.
  void Hide();
  void PullToFront();
  void PushToBack();
  bool IsModal() const { return false; }

  ElementPtr CreateElement(const String& name);
  ElementPtr CreateTextNode(const String& text);

  // Base of relative sources.
  const String& GetSourceURL() const { return source_url_; }
  void SetSourceURL(const String& url) {
    source_url_ = url;
    DirtyPaint();  // image sources resolve against it
  }
  const String& GetTitle() const { return title_; }
  void SetTitle(const String& title) { title_ = title; }

  // Style-sheet sources found in a loaded document's head, in order (link
  // hrefs as given, inline style text).
  struct SheetSource {
    bool is_link = false;
    String text;
  };
  const std::vector<SheetSource>& GetSheetSources() const { return sheet_sources_; }
  void AddSheetSource(SheetSource source) { sheet_sources_.push_back(std::move(source)); }

  Context* GetDocumentContext() const { return context_; }

  // Rules that style this document; null for none. Setting restyles the document.
  const StyleSheetContainerPtr& GetStyleSheetContainer() const { return style_sheet_; }
  void SetStyleSheetContainer(StyleSheetContainerPtr container);

  // Brings style and layout up to date (only inside a context).
  void UpdateDocument();
  // Set when a computed value that affects layout changed; layout clears it.
  bool IsLayoutDirty() const { return layout_dirty_; }
  void MarkLayoutDirty() { layout_dirty_ = true; }
  void ClearLayoutDirty() { layout_dirty_ = false; }
  // A positioned element whose insets alone changed: the next update moves
  // it (and its subtree) without laying the document out again.
  void MarkPositionDirty(Element* element) { position_dirty_.push_back(element); }
  // Number of layout passes so far (tests).
  unsigned GetLayoutCount() const { return layout_count_; }

protected:
  void ProcessDefaultAction(Event& event) override;

private:
  friend class Context;
  friend class Element;
  void SetContext(Context* context) { context_ = context; }

  Context* context_ = nullptr;
  StyleSheetContainerPtr style_sheet_;
  bool layout_dirty_ = true;
  bool styles_dirty_ = true;  // some element of the document needs restyling
  unsigned layout_count_ = 0;
  std::vector<Element*> position_dirty_;  // dropped unread by a full layout (removals mark one)
  String source_url_;
  String title_;
  std::vector<SheetSource> sheet_sources_;
};

}  // namespace Rml
