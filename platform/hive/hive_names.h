// Names compared as Windows compares them: registry key and value names, and file names on an
// NTFS partition, are equal when their UTF-16 forms are equal letter by letter after upper
// casing (so "Software" is "SOFTWARE" and "Ärger" is "ÄRGER").
#pragma once
#include <string>
#include <string_view>

namespace qm::hive {

// True when the UTF-8 names `a` and `b` are the same name to Windows.
bool SameName(std::string_view a, std::string_view b);

// The form a name shares with every name that is the same to Windows (its UTF-16 units upper
// cased): SameName(a, b) exactly when NameKey(a) == NameKey(b). For looking names up in a map.
std::u16string NameKey(std::string_view name);

}  // namespace qm::hive
