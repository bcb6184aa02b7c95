// Text into HTML, for the pages the exports write.
#pragma once

#include <string>
#include <string_view>

#include "data/records.h"

namespace lector::zine {

// The policy of every page zine writes itself, in its <head> before any script: scripts, styles,
// fonts and pictures only from the site's own files, and nothing written inline runs.
inline constexpr std::string_view kPolicyMeta =
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'; "
    "script-src 'self'; style-src 'self'; object-src 'none'; base-uri 'none'; "
    "form-action 'none'\">\n";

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

// A contents entry as the reader lists it, as an <li>: the page and "por" only for an entry with
// a page, the page a link to `href` where one is given. `text` makes HTML of code page 437.
template <typename Text>
std::string ContentsItem(const ContentsEntry& entry, const std::string& href, Text text) {
  const bool numbered = entry.startPage > 0;
  const std::string pageName = "Página " + std::to_string(entry.startPage);
  std::string html = "<li>";
  if (numbered && !href.empty()) {
    html += "<a class=\"page\" href=\"" + href + "\">" + pageName + "</a>.- ";
  } else if (numbered) {
    html += "<span class=\"page\">" + pageName + "</span>.- ";
  }
  html += "<span class=\"title\">" + text(entry.title.Text()) + "</span><br>\n";
  html += (numbered ? "por " : "") + std::string("<span class=\"author\">") +
          text(entry.author.Text()) + "</span><br>\n";
  return html + "<span class=\"description\">" + text(entry.description.Text()) + "</span></li>\n";
}

}  // namespace lector::zine
