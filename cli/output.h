// How quillmar-cli shows values, locations and outcomes: as text for a person (in the chosen
// language) and as JSON records for scripts.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/texts.h"
#include "platform/registry.h"
#include "policy/fix.h"
#include "policy/locations.h"
#include "qm_version.h"

namespace qm {

constexpr char kCliVersion[] = QM_VERSION_TEXT;

// "REG_SZ", "REG_DWORD", ...; "REG_TYPE_<n>" for a number without a name.
std::string TypeName(uint32_t type);
// Lower-case hex digits of each byte, `between` between two bytes.
std::string Hex(const std::vector<uint8_t>& bytes, const char* between);

// A value's type and data as a person reads them, and as a JSON "data" field.
std::string DataText(const RegValue& v);
std::string DataJson(const RegValue& v);

// "HKCU\key\value" or "HKLM\key\value".
std::string ShortName(const PolicyLocation& loc);
const char* FeatureTitle(int feature, CliLanguage lang);

// The fields every JSON record of a location has.
std::string LocationJson(const PolicyLocation& loc);
// "exists", "type", "data", "hex" of a value that may be missing.
std::string ValueJson(const std::optional<RegValue>& v);
// The opening of every JSON document, up to and including the "command" field.
std::string JsonHead(const std::string& command);

const char* OutcomeKey(Outcome o);
std::string OutcomeText(const ValueOutcome& o, const CliTexts& t);
bool IsFailure(Outcome o);

// JSON string literal of UTF-8 text.
std::string JsonQuote(const std::string& text);

}  // namespace qm
