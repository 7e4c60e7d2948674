// How quillmar-cli shows values, locations and outcomes: as text for a person (in the chosen
// language) and as JSON records for scripts, built with nlohmann-json.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/texts.h"
#include "platform/registry.h"
#include "policy/fix.h"
#include "policy/locations.h"
#include "policy/verdict.h"
#include "qm_version.h"

namespace qm {

// Keys stay in the order they are added: the documented order.
using Json = nlohmann::ordered_json;

constexpr char kCliVersion[] = QM_VERSION_TEXT;

// "REG_SZ", "REG_DWORD", ...; "REG_TYPE_<n>" for a number without a name.
std::string TypeName(uint32_t type);
// Lower-case hex digits of each byte, `between` between two bytes.
std::string Hex(const std::vector<uint8_t>& bytes, const char* between);

// A value's type and data as a person reads them, and as a JSON "data" field: a number, a
// string, a list of strings, or null for other data.
std::string DataText(const RegValue& v);
Json DataJson(const RegValue& v);

// "HKCU\key\value" or "HKLM\key\value".
std::string ShortName(const PolicyLocation& loc);
const char* FeatureTitle(int feature, CliLanguage lang);

// The fields every JSON record of a location has: feature, name, root, key, value, window,
// policy_tree.
Json LocationJson(const PolicyLocation& loc);
// Adds "exists", "type", "data", "hex" of a value that may be missing.
void AddValueJson(Json& record, const std::optional<RegValue>& v);
// The fields every JSON document opens with: tool, version, command, computer (null when not
// known) and the local time of the run (null when not known).
Json JsonHead(const std::string& command, const std::string& computer, const std::string& time);
// The document as the tool prints it: indented, one line end at the end.
std::string JsonText(const Json& document);

const char* VerdictKey(Verdict v);
const char* OutcomeKey(Outcome o);
std::string OutcomeText(const ValueOutcome& o, const CliTexts& t);

// JSON string literal of UTF-8 text, as text output quotes strings from the registry.
std::string JsonQuote(const std::string& text);
// Text from outside (a path, or a key or value name read from a file) as a message may quote
// it: control characters shown by name (<NUL>, <U+000A>), so that nothing hides in a message.
std::string Printable(std::string_view text);
// A file error of the platform layer ("Cannot write PATH: REASON") in the run's language, and
// printable. The reason is the system's own words (on Windows already in its language).
std::string FileErrorText(const CliTexts& t, std::string_view error);

}  // namespace qm
