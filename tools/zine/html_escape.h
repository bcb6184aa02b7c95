// Text into HTML, for the pages the exports write.
#pragma once

#include <string>
#include <string_view>

namespace lector::zine {

// UTF-8 text with the characters HTML gives a meaning escaped, for an element or an attribute.
inline void AppendEscaped(std::string& out, std::string_view utf8) {
  for (const char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
}

}  // namespace lector::zine
