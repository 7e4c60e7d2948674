/*
 * Turns one PC's status or fix JSON document into a PcReport of flat rows for the report command.
 * ParseReport first refuses deeply nested input with a byte scan, then parses the bytes and hands
 * the tree to DocumentReader. DocumentReader walks the document through a Shape, which keeps only
 * the first field that is missing or of the wrong kind and lets later reads go on with empty
 * values, so that the first problem is the one reported. Status documents give rows for disabling
 * locations, blockers and Group Policy entries, and fix documents give rows for values, blockers
 * and removed policy entries.
 */
#include "cli/report_rows.h"

#include <algorithm>

namespace qm {
namespace {

// Our documents nest six levels deep; a file nested far deeper is refused before it is parsed,
// so that no reader of it has to go that deep.
constexpr int kMaxDepth = 64;

// Counts the brackets outside strings; a backslash inside a string skips the next byte, so an
// escaped quote does not end the string. For example, 65 nested [ return true at the 65th; whether
// the JSON is well formed is left to the parser.
bool TooDeep(const std::vector<uint8_t>& bytes) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (uint8_t c : bytes) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

const char* KindName(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::object:
      return "object";
    case Json::value_t::array:
      return "array";
    case Json::value_t::string:
      return "string";
    case Json::value_t::boolean:
      return "boolean";
    case Json::value_t::binary:
    case Json::value_t::discarded:
      return "other";
    // Every remaining kind is a number: signed, unsigned or floating.
    default:
      return "number";
  }
}

// Reads fields as the tool writes them; the first field that is not is the problem, and every
// later read returns an empty value, so a reader runs to its end without checking each step.
class Shape {
 public:
  explicit Shape(const CliTexts& t) : t_(t) {}

  bool ok() const { return problem_.empty(); }
  const std::string& problem() const { return problem_; }
  // Only the first failure is kept; later ones are dropped.
  void Fail(const std::string& message) {
    if (problem_.empty()) problem_ = message;
  }

  // The field; nullptr when it is missing (a problem when `required`) or, with `nullable`, null.
  const Json* Get(const Json& object, const char* key, const std::string& path, bool required,
                  bool nullable = false) {
    // Paths read as "features[2].locations[0].root".
    const std::string where = path.empty() ? key : path + "." + key;
    const auto found = object.find(key);
    if (found == object.end()) {
      if (required) Fail(FormatText(t_.report_shape_missing, {where}));
      return nullptr;
    }
    // With nullable, a null reads as absent and is no problem.
    if (nullable && found->is_null()) return nullptr;
    return &*found;
  }
  bool Is(const Json* v, bool (Json::*test)() const noexcept, const char* kind,
          const std::string& path) {
    // A null pointer gives false without a problem, since Get has already reported a required
    // field that is missing; the kind test is called through a member pointer.
    if (v == nullptr || ((*v).*test)()) return v != nullptr;
    Fail(FormatText(t_.report_shape_type, {path, kind, KindName(*v)}));
    return false;
  }
  std::string Text(const Json& object, const char* key, const std::string& path,
                   bool required = true) {
    const Json* v = Get(object, key, path, required, true);
    // Text asks for nullable, so a null string reads as "" without a problem.
    return Is(v, &Json::is_string, "string", Join(path, key)) ? v->get<std::string>() : "";
  }
  bool Flag(const Json& object, const char* key, const std::string& path, bool required = true) {
    const Json* v = Get(object, key, path, required);
    // Flag does not allow null: a null boolean is a type problem.
    return Is(v, &Json::is_boolean, "boolean", Join(path, key)) && v->get<bool>();
  }
  int64_t Number(const Json& object, const char* key, const std::string& path) {
    const Json* v = Get(object, key, path, true);
    // A float such as 1.5 fails as not an integer and reads as 0.
    return Is(v, &Json::is_number_integer, "number", Join(path, key)) ? v->get<int64_t>() : 0;
  }
  int Feature(const Json& v, const std::string& path) {
    if (!Is(&v, &Json::is_number_integer, "number", path)) return 0;
    const int64_t n = v.get<int64_t>();
    // The allowed range is 1 to kLastFeature; 0 or a number above it is a problem and reads as 0.
    if (n >= 1 && n <= kLastFeature) return static_cast<int>(n);
    Fail(FormatText(t_.report_shape_feature, {path, std::to_string(n)}));
    return 0;
  }
  // An array field; an empty one when missing or not an array (then a problem).
  const Json& List(const Json& object, const char* key, const std::string& path,
                   bool required = true) {
    // kEmpty is static, so the reference returned stays valid after the call.
    static const Json kEmpty = Json::array();
    // An optional list may also be null, and a required one must be present and not null.
    const Json* v = Get(object, key, path, required, !required);
    return Is(v, &Json::is_array, "array", Join(path, key)) ? *v : kEmpty;
  }
  // Each element of a list that is an object, with its path.
  template <typename F>
  void Each(const Json& list, const std::string& path, F visit) {
    // Stops at the first problem, so a bad element ends the walk of the list.
    for (size_t i = 0; i < list.size() && ok(); ++i) {
      const std::string at = path + "[" + std::to_string(i) + "]";
      // An element that is not an object is a problem and is not visited.
      if (Is(&list[i], &Json::is_object, "object", at)) visit(list[i], at);
    }
  }
  static std::string Join(const std::string& path, const char* key) {
    return path.empty() ? key : path + "." + key;
  }

 private:
  const CliTexts& t_;
  std::string problem_;
};

// "HKCU\key\value" or "HKLM\key\value" (another root as it is written).
std::string Place(Shape& s, const Json& record, const std::string& path) {
  std::string root = s.Text(record, "root", path);
  // Only the two long root names are shortened: HKEY_CURRENT_USER with key Software\X and value Y
  // gives HKCU\Software\X\Y.
  if (root == "HKEY_LOCAL_MACHINE") root = "HKLM";
  if (root == "HKEY_CURRENT_USER") root = "HKCU";
  return root + "\\" + s.Text(record, "key", path) + "\\" + s.Text(record, "value", path);
}

// A value's type and data as the text output shows them: "REG_DWORD 1", "REG_SZ \"x\"".
std::string Data(Shape& s, const Json& record, const std::string& path) {
  const std::string type = s.Text(record, "type", path, false);
  const Json* data = s.Get(record, "data", path, false, true);
  // With no type there is no data column, whatever data holds.
  if (type.empty()) return {};
  if (data == nullptr) {
    const std::string hex = s.Text(record, "hex", path, false);
    // Missing or null data falls back to hex: REG_BINARY with hex "01 02" gives "REG_BINARY 01
    // 02", and with neither it gives "REG_BINARY (empty)".
    return type + " " + (hex.empty() ? "(empty)" : hex);
  }
  if (data->is_number_integer()) return type + " " + std::to_string(data->get<int64_t>());
  if (data->is_number_unsigned()) return type + " " + std::to_string(data->get<uint64_t>());
  if (data->is_string()) return type + " " + JsonQuote(data->get<std::string>());
  // A list of strings is shown quoted and joined by spaces; an empty list shows "".
  if (data->is_array()) {
    std::string list;
    for (size_t i = 0; i < data->size(); ++i) {
      const Json& item = (*data)[i];
      const std::string at = Shape::Join(path, "data") + "[" + std::to_string(i) + "]";
      if (s.Is(&item, &Json::is_string, "string", at))
        list += (list.empty() ? "" : " ") + JsonQuote(item.get<std::string>());
    }
    return type + " " + (list.empty() ? "\"\"" : list);
  }
  // Any other kind, such as a boolean, float or object, is reported as not a string.
  s.Is(data, &Json::is_string, "string", Shape::Join(path, "data"));
  return {};
}

void SetUser(Shape& s, const Json& record, const std::string& path, ReportRow& row) {
  // user is required but may be null, which leaves the row's user and sid empty.
  const Json* user = s.Get(record, "user", path, true, true);
  if (!s.Is(user, &Json::is_object, "object", Shape::Join(path, "user"))) return;
  row.user = s.Text(*user, "name", Shape::Join(path, "user"));
  row.sid = s.Text(*user, "sid", Shape::Join(path, "user"));
}

class DocumentReader {
 public:
  DocumentReader(const Json& doc, const CliTexts& t) : doc_(doc), t_(t), s_(t) {}

  std::optional<PcReport> Read(std::string* problem) {
    // The empty key means the top level was not an object.
    if (!doc_.is_object()) return Refuse(problem, "");
    // The tool field has to equal the tool's name exactly; anything else makes the file none of
    // ours.
    if (const auto tool = doc_.find("tool"); tool == doc_.end() || *tool != "quillmar-cli")
      return Refuse(problem, "tool");
    pc_.command = s_.Text(doc_, "command", "");
    // s_.ok() is checked so that a command of the wrong kind is reported as a type problem, not as
    // a foreign file.
    if (s_.ok() && pc_.command != "status" && pc_.command != "fix")
      return Refuse(problem, "command");
    // A run that failed before it could look: its error is the file's problem.
    if (const std::string error = s_.Text(doc_, "error", "", false); !error.empty())
      s_.Fail(FormatText(t_.report_run_failed, {error}));
    pc_.computer = s_.Text(doc_, "computer", "", false);
    pc_.time = s_.Text(doc_, "time", "", false);
    pc_.version = s_.Text(doc_, "version", "", false);
    // exit_code is required and must be an integer.
    pc_.exit_code = static_cast<int>(s_.Number(doc_, "exit_code", ""));
    ReadUsers();
    // Any command other than status reads as fix; when the command could not be read, the fix
    // reads that follow record nothing new, since the first problem is already kept.
    if (pc_.command == "status")
      ReadStatus();
    else
      ReadFix();
    ReadWarnings();
    // Any problem drops the whole document: no partial report is returned.
    if (!s_.ok()) {
      *problem = s_.problem();
      return std::nullopt;
    }
    return std::move(pc_);
  }

 private:
  std::optional<PcReport> Refuse(std::string* problem, const char* key) {
    *problem = std::string("!") + key;  // the caller says the file is none of ours
    return std::nullopt;
  }

  void AddUser(const ReportPerson& person) {
    // A user without a sid is dropped, and one already listed is not added again; the users keep
    // the order they were first met.
    if (!person.sid.empty() &&
        std::find(pc_.users.begin(), pc_.users.end(), person) == pc_.users.end())
      pc_.users.push_back(person);
  }

  void ReadUsers() {
    // users is optional; a missing or null list adds nobody.
    s_.Each(s_.List(doc_, "users", "", false), "users", [&](const Json& u, const std::string& at) {
      AddUser({s_.Text(u, "name", at), s_.Text(u, "sid", at)});
    });
  }

  void ReadStatus() {
    s_.Each(s_.List(doc_, "features", ""), "features", [&](const Json& f, const std::string& at) {
      const Json* number = s_.Get(f, "number", at, true);
      // A missing number makes the feature 0, and the problem is recorded.
      const int feature = number ? s_.Feature(*number, Shape::Join(at, "number")) : 0;
      // Only judged features go into pc_.features, but the rows below are read either way.
      if (s_.Flag(f, "judged", at)) pc_.features.push_back(feature);
      s_.Each(s_.List(f, "locations", at), at + ".locations",
              [&](const Json& l, const std::string& where) { StatusPlace(feature, l, where); });
      s_.Each(s_.List(f, "blockers", at), at + ".blockers",
              [&](const Json& b, const std::string& where) {
                // A blocker the fix keeps does not become a row.
                if (s_.Text(b, "action", where) == "keep") return;
                ReportRow& row = Row(feature, b, where, s_.Text(b, "name", where), "disables");
                row.disabled = true;
                Back(b, where, row);
              });
      s_.Each(s_.List(f, "group_policy_entries", at), at + ".group_policy_entries",
              [&](const Json& e, const std::string& where) {
                // Only an entry that disables becomes a row.
                if (!s_.Flag(e, "disables", where)) return;
                Row(feature, e, where, s_.Text(e, "file", where) + ": " + Place(s_, e, where),
                    "disables")
                    .disabled = true;
              });
    });
  }

  void StatusPlace(int feature, const Json& l, const std::string& at) {
    ReportRow who;
    SetUser(s_, l, at, who);
    // A location's user is counted even when the location gives no row.
    AddUser({who.user, who.sid});
    const std::string error = s_.Text(l, "error", at, false);
    const std::string verdict = s_.Text(l, "verdict", at);
    // Only disables, unusual or an error make a row: a verdict of does_not_disable with no error
    // gives nothing.
    if (error.empty() && verdict != "disables" && verdict != "unusual") return;
    // An error comes first: the state is "unreadable", the reason is the error, and the row is not
    // marked disabled.
    ReportRow& row = Row(feature, l, at, Place(s_, l, at), error.empty() ? verdict : "unreadable");
    row.reason = error;
    row.disabled = error.empty();
    Back(l, at, row);
  }

  // status: a place a fix cleared before and that is back has "came_back" (null otherwise),
  // with who likely writes it.
  void Back(const Json& record, const std::string& at, ReportRow& row) {
    const Json* back = s_.Get(record, "came_back", at, false, true);
    // A null or missing came_back means the place did not come back.
    if (!s_.Is(back, &Json::is_object, "object", Shape::Join(at, "came_back"))) return;
    row.came_back = true;
    // The row's reason becomes the likely writers, replacing any earlier reason.
    row.reason = s_.Text(*back, "likely_writers", Shape::Join(at, "came_back"), false);
  }

  void ReadFix() {
    const Json& numbers = s_.List(doc_, "features", "");
    // A fix document lists its features as plain numbers, not as objects.
    for (size_t i = 0; i < numbers.size(); ++i)
      pc_.features.push_back(s_.Feature(numbers[i], "features[" + std::to_string(i) + "]"));
    pc_.dry_run = s_.Flag(doc_, "dry_run", "");
    pc_.backup = s_.Text(doc_, "backup", "");
    s_.Each(s_.List(doc_, "values", ""), "values", [&](const Json& v, const std::string& at) {
      const Json* number = s_.Get(v, "feature", at, true);
      const int feature = number ? s_.Feature(*number, Shape::Join(at, "feature")) : 0;
      ReportRow probe;
      SetUser(s_, v, at, probe);
      AddUser({probe.user, probe.sid});
      // A value that was not there gives no row, but its user is still counted.
      if (s_.Text(v, "outcome", at) == "not_there") return;
      FixRow(feature, v, at, Place(s_, v, at)).disabled = s_.Flag(v, "disabled", at);
    });
    s_.Each(s_.List(doc_, "blockers", ""), "blockers", [&](const Json& b, const std::string& at) {
      // One row for each feature; a row for feature 0 (an association that blocks none) is not
      // marked disabled.
      for (int feature : Features(b, at))
        FixRow(feature, b, at, s_.Text(b, "name", at)).disabled = feature != 0;
    });
    s_.Each(s_.List(doc_, "group_policy_files", ""), "group_policy_files",
            [&](const Json& f, const std::string& at) { PolicyFile(f, at); });
    s_.Each(s_.List(doc_, "still_disabled", ""), "still_disabled",
            [&](const Json& f, const std::string& at) {
              const Json* number = s_.Get(f, "number", at, true);
              if (number) pc_.still_disabled.push_back(s_.Feature(*number, at + ".number"));
            });
  }

  void PolicyFile(const Json& f, const std::string& at) {
    const std::string file = s_.Text(f, "file", at);
    const std::string outcome = s_.Text(f, "outcome", at);
    const std::string reason = s_.Text(f, "reason", at, false);
    ReportRow who;
    SetUser(s_, f, at, who);
    s_.Each(s_.List(f, "removed", at), at + ".removed", [&](const Json& e, const std::string& w) {
      for (int feature : Features(e, w)) {
        // The user comes from the file record f, not from the entry, so the entry's own user is
        // not read here.
        ReportRow& row = Row(feature, e, w, file + ": " + Place(s_, e, w), outcome, false);
        row.user = who.user;
        row.sid = who.sid;
        row.reason = reason;
        row.disabled = feature != 0;
      }
    });
  }

  // A record's features; {0} for one that blocks none (an association named on the line).
  std::vector<int> Features(const Json& record, const std::string& at) {
    std::vector<int> features;
    const Json& list = s_.List(record, "features", at);
    for (size_t i = 0; i < list.size(); ++i)
      features.push_back(s_.Feature(list[i], at + ".features[" + std::to_string(i) + "]"));
    // For example, an empty features list gives {0}, so that the record still makes a single row.
    if (features.empty()) features.push_back(0);
    return features;
  }

  ReportRow& FixRow(int feature, const Json& record, const std::string& at,
                    const std::string& place) {
    // In a fix document the outcome is the row's state.
    ReportRow& row = Row(feature, record, at, place, s_.Text(record, "outcome", at));
    row.reason = s_.Text(record, "reason", at, false);
    row.came_back = s_.Flag(record, "came_back", at, false);
    // A place that came back takes its likely writers as the reason, in place of reason.
    if (row.came_back) row.reason = s_.Text(record, "likely_writers", at, false);
    return row;
  }

  ReportRow& Row(int feature, const Json& record, const std::string& at, std::string place,
                 std::string state, bool with_user = true) {
    ReportRow row;
    if (with_user) SetUser(s_, record, at, row);
    row.feature = feature;
    row.place = std::move(place);
    row.data = Data(s_, record, at);
    row.state = std::move(state);
    pc_.rows.push_back(std::move(row));
    // The reference is valid only until the next row is added, so callers set its fields at once.
    return pc_.rows.back();
  }

  void ReadWarnings() {
    ReportWarnings& w = pc_.warnings;
    // domain is required only when the warning flag is set.
    if (s_.Flag(doc_, "group_policy_warning", "", false)) w.domain = s_.Text(doc_, "domain", "");
    if (s_.Flag(doc_, "console_user_warning", "", false))
      w.console_user = s_.Text(doc_, "console_user", "");
    // The managed object is required only when managed_warning is set.
    if (s_.Flag(doc_, "managed_warning", "", false))
      if (const Json* m = s_.Get(doc_, "managed", "", true);
          s_.Is(m, &Json::is_object, "object", "managed"))
        w.managed_by = s_.Text(*m, "by", "managed");
    w.remedy = s_.Text(doc_, "remedy", "", false);
    // The object is optional; values that are not strings are left out without a problem.
    if (const Json* f = s_.Get(doc_, "restart_or_sign_out", "", false, true);
        s_.Is(f, &Json::is_object, "object", "restart_or_sign_out")) {
      w.finish = s_.Text(*f, "needs", "restart_or_sign_out");
      const Json& values = s_.List(*f, "values", "restart_or_sign_out");
      for (const Json& v : values)
        if (v.is_string()) w.finish_values.push_back(v.get<std::string>());
    }
    s_.Each(s_.List(doc_, "profiles_left_out", "", false), "profiles_left_out",
            [&](const Json& p, const std::string& at) {
              // Each entry left out reads as "entry: reason".
              w.left_out.push_back(s_.Text(p, "entry", at) + ": " + s_.Text(p, "reason", at));
            });
    w.no_people = s_.Flag(doc_, "no_people", "", false);
    const Json* hibernated = s_.Get(doc_, "hibernated", "", false, true);
    // Any value that is not null, of whatever kind, sets the flag.
    w.hibernated = hibernated != nullptr;
  }

  const Json& doc_;
  const CliTexts& t_;
  // s_ keeps a reference to the same texts as t_, which outlive the reader.
  Shape s_;
  PcReport pc_;
};

}  // namespace

std::optional<PcReport> ReadReport(const Json& document, const CliTexts& t, std::string* problem) {
  std::string found;
  auto pc = DocumentReader(document, t).Read(&found);
  // A problem that starts with "!" becomes the not-ours message; any other problem is passed on as
  // it is.
  if (!pc) *problem = found.starts_with("!") ? std::string(t.report_not_ours) : found;
  return pc;
}

std::optional<PcReport> ParseReport(const std::vector<uint8_t>& bytes, const CliTexts& t,
                                    std::string* problem) {
  // The depth is checked before parsing, so the parser never sees deeply nested input.
  if (TooDeep(bytes)) {
    *problem = t.report_too_deep;
    return std::nullopt;
  }
  Json doc;
  try {
    doc = Json::parse(bytes.begin(), bytes.end());
  } catch (const Json::parse_error& e) {
    *problem = FormatText(t.report_not_json, {std::to_string(e.byte)});
    return std::nullopt;
  }
  return ReadReport(doc, t, problem);
}

}  // namespace qm
