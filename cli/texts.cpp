#include "cli/texts.h"

namespace qm {

// The two tables, each in a file of its own (texts_en.cpp, texts_es.cpp).
extern const CliTexts kEnglishTexts;
extern const CliTexts kSpanishTexts;

const CliTexts& TextsFor(CliLanguage language) {
  return language == CliLanguage::kSpanish ? kSpanishTexts : kEnglishTexts;
}

std::string FormatText(const char* text, const std::vector<std::string>& args) {
  std::string out;
  for (const char* p = text; *p != 0; ++p) {
    if (p[0] == '%' && p[1] >= '1' && p[1] <= '9' &&
        static_cast<size_t>(p[1] - '1') < args.size()) {
      out += args[static_cast<size_t>(p[1] - '1')];
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace qm
