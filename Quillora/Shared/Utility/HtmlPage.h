// An HTML document read into a tree, for the message composer.
//
// The composer loads an edited page, walks its pictures and style sheets to point their
// src/href at embedded parts (or back at files), and writes the document element out
// again. Anything that is not changed through this class is written back with the same
// meaning: attribute values are never %-escaped or resolved (a relative src comes back as
// it was written) and a no-break space is written as "&nbsp;", so HtmlToText makes the
// same text of the written page as of the loaded one.
//
// Broken HTML is repaired as a browser would; fragments get <html> and <body> around
// them. The document never fetches anything from the network and never runs scripts.
//
// Failures answer false and leave their text in the calling thread's last-error store.
// Pages and their elements belong to one thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct CHtmlDocument;
typedef struct _xmlNode* CHtmlNodePointer;

// One element of a loaded page. It shares the page's document, so it stays usable (and
// keeps that document alive) also after the page is loaded again or destroyed.
class CHtmlElement {
 public:
  // The element's name in lower case, such as "img".
  std::string GetTagName() const;
  // The attribute's value with entities decoded; "" when it is absent.
  std::string GetAttribute(std::string_view name) const;
  bool SetAttribute(std::string_view name, std::string_view value);
  // The element with its attributes and content, as GetHtml writes it.
  std::string GetOuterHtml() const;

 protected:
  CHtmlElement(std::shared_ptr<CHtmlDocument> document, CHtmlNodePointer node)
      : m_document(std::move(document)), m_node(node) {}

  std::shared_ptr<CHtmlDocument> m_document;
  CHtmlNodePointer m_node;

  friend class CHtmlPage;
};

// An <img> element.
class CHtmlImage : public CHtmlElement {
 public:
  bool GetSrc(std::string* src) const;
  bool SetSrc(std::string_view src);

 private:
  using CHtmlElement::CHtmlElement;
  friend class CHtmlPage;
};

// A style sheet: a <link rel="stylesheet"> element, or a <style> block, whose href is
// empty and cannot be set.
class CHtmlStyleSheet : public CHtmlElement {
 public:
  bool GetHref(std::string* href) const;
  bool SetHref(std::string_view href);
  bool IsStyleBlock() const;

 private:
  using CHtmlElement::CHtmlElement;
  friend class CHtmlPage;
};

class CHtmlPage {
 public:
  CHtmlPage();
  ~CHtmlPage();
  CHtmlPage(const CHtmlPage&) = delete;
  CHtmlPage& operator=(const CHtmlPage&) = delete;

  // Reads html (UTF-8) into a new document, replacing the one held before. A page whose
  // parsing runs away (elements nested tens of thousands deep under masses of stray end
  // tags, or an element with masses of attributes) is refused with the internal-error
  // text rather than kept for minutes. The parser prints nothing.
  bool Load(std::string_view html);
  bool IsLoaded() const { return m_document != nullptr; }

  // The document element (<html> ... </html>) written out.
  bool GetHtml(std::string* html) const;

  // Every <img> of the document, in document order.
  bool GetImages(std::vector<CHtmlImage>* images) const;
  // Every style sheet (<link rel="stylesheet"> and <style>), in document order.
  bool GetStyleSheets(std::vector<CHtmlStyleSheet>* styleSheets) const;

 private:
  // Every element that wanted accepts, in document order.
  template <class Element, class Wanted>
  bool CollectElements(std::vector<Element>* elements, Wanted wanted) const;

  std::shared_ptr<CHtmlDocument> m_document;
};
