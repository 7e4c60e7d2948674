// The offline registry's way through one hive, for hive_registry.cpp alone: what hivex hands
// out and how its failures are said, and the walk along a key's path, through hivex's copy of
// a hive or through HiveReader.
#pragma once
#include <hivex.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/hive/hive_errors.h"
#include "platform/hive/hive_file_check.h"
#include "platform/hive/hive_names.h"
#include "platform/hive/hive_reader.h"
#include "platform/registry.h"

namespace qm::hive {

// The subkeys of each key whose subkeys were looked up, by NameKey: a key's list is read from
// the hive once, so that a key with thousands of subkeys (Classes) is not listed again at every
// name looked up in it.
using SubkeyIndex =
    std::unordered_map<hive_node_h, std::unordered_map<std::u16string, hive_node_h>>;

// What hivex allocates, freed with free().
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, FreeDeleter>;

// hivex passes a value's type as enum hive_type, which in C holds any of the 32-bit numbers a
// hive may store (types past REG_QWORD occur). In C++ that enum may not hold them, so the
// numbers are copied in and out as bytes, never converted.
static_assert(sizeof(hive_type) == sizeof(uint32_t));
inline uint32_t TypeNumber(const hive_type& type) {
  uint32_t n = 0;
  std::memcpy(&n, &type, sizeof n);
  return n;
}
inline void SetTypeNumber(hive_type* type, uint32_t n) { std::memcpy(type, &n, sizeof n); }

inline std::string Reason(int code) { return std::strerror(code); }

// Failures of hivex inside a hive that opened: a part it cannot read is damage; a change it
// cannot make leaves the hive's file as it is.
[[noreturn]] inline void Damaged(const std::string& full_name, const std::string& path,
                                 const std::string& what) {
  const std::string reason = Reason(errno);
  throw HiveError(full_name, {kHiveDamaged,
                              "The hive " + path + " is damaged: hivex cannot read " + what + " (" +
                                  reason + ").",
                              HiveTrouble::kPartUnreadable, path, reason});
}
[[noreturn]] inline void CannotChange(const std::string& full_name, const std::string& path,
                                      const std::string& what) {
  throw RegistryError(full_name, kHiveCannotWrite,
                      "hivex cannot change " + what + " in the hive " + path + " (" +
                          Reason(errno) + "); the hive file is as it was.");
}

// Reads through one opened hive on behalf of one call, whose name goes into every error: through
// hivex's copy when the hive has one (it is being changed), else from the file where it lies.
class Walker {
 public:
  Walker(hive_h* h, HiveReader* reader, const std::string& full_name, const std::string& path,
         SubkeyIndex* index)
      : h_(h), reader_(reader), full_(full_name), path_(path), index_(index) {}
  // Through a hive of the registry (its Hive, named by deduction).
  template <typename Hive>
  Walker(Hive& hive, const std::string& full_name)
      : Walker(hive.handle, hive.reader.get(), full_name, hive.path, &hive.subkeys) {}

  std::vector<hive_node_h> Children(hive_node_h node) const {
    errno = 0;
    if (!h_) return FromReader(&HiveReader::Children, node, "the subkeys of a key");
    return TakeList(hivex_node_children(h_, node), "the subkeys of a key");
  }

  // The child of `node` named `name` to Windows; 0 when there is none.
  hive_node_h Child(hive_node_h node, const std::string& name) const {
    if (index_) {
      auto known = index_->find(node);
      if (known == index_->end()) {
        std::unordered_map<std::u16string, hive_node_h> names;
        try {
          // The first of two children with the same name wins, as in the scan below.
          for (hive_node_h c : Children(node)) names.emplace(NameKey(NodeName(c)), c);
          known = index_->emplace(node, std::move(names)).first;
        } catch (const RegistryError&) {
          // A list or a name that cannot be read: scanned at every look-up, so that a name
          // found before the damage is found as ever and the damage is said when reached.
        }
      }
      if (known != index_->end()) {
        const auto child = known->second.find(NameKey(name));
        return child == known->second.end() ? 0 : child->second;
      }
    }
    for (hive_node_h c : Children(node))
      if (SameName(NodeName(c), name)) return c;
    return 0;
  }

  std::string NodeName(hive_node_h node) const {
    return Name(node, &HiveReader::KeyName, hivex_node_name, "the name of a key");
  }

  std::vector<hive_value_h> Values(hive_node_h node) const {
    errno = 0;
    if (!h_) return FromReader(&HiveReader::Values, node, "the values of a key");
    return TakeList(hivex_node_values(h_, node), "the values of a key");
  }

  std::string ValueName(hive_value_h value) const {
    return Name(value, &HiveReader::ValueName, hivex_value_key, "the name of a value");
  }

  // The value of `node` named `name` to Windows and the name it has there; 0 when none.
  hive_value_h FindValue(hive_node_h node, const std::string& name, std::string* stored) const {
    for (hive_value_h v : Values(node)) {
      std::string value_name = ValueName(v);
      if (SameName(value_name, name)) {
        *stored = std::move(value_name);
        return v;
      }
    }
    return 0;
  }

  RegValue Data(hive_value_h value) const {
    errno = 0;
    if (!h_) {
      RegValue result;
      if (!reader_->ValueData(value, &result.type, &result.data))
        Damaged(full_, path_, "the data of a value");
      return result;
    }
    hive_type type{};
    size_t size = 0;
    Owned<char> data(hivex_value_value(h_, value, &type, &size));
    if (!data && errno != 0) Damaged(full_, path_, "the data of a value");
    RegValue result;
    result.type = TypeNumber(type);
    if (data) result.data.assign(data.get(), data.get() + size);
    return result;
  }

  // The key below the hive's root at `path`; 0 when a key on the way is missing.
  hive_node_h Find(const std::vector<std::string>& path) const {
    hive_node_h node = Root();
    for (const std::string& name : path) {
      node = Child(node, name);
      if (node == 0) return 0;
    }
    return node;
  }

  // The same, creating the missing keys; *created says whether it did.
  hive_node_h FindOrCreate(const std::vector<std::string>& path, bool* created) const {
    hive_node_h node = Root();
    for (const std::string& name : path) {
      hive_node_h child = Child(node, name);
      if (child == 0) {
        errno = 0;
        child = hivex_node_add_child(h_, node, name.c_str());
        if (child == 0) CannotChange(full_, path_, "the key " + name);
        *created = true;
        if (index_)
          if (auto known = index_->find(node); known != index_->end())
            known->second.emplace(NameKey(name), child);
      }
      node = child;
    }
    return node;
  }

 private:
  // A list hivex made (keys and values alike are numbers, the list ends with 0), or null when
  // it could not read it.
  std::vector<size_t> TakeList(size_t* made, const char* what) const {
    Owned<size_t> list(made);
    if (!list) Damaged(full_, path_, what);
    std::vector<size_t> items;
    for (const size_t* item = list.get(); *item != 0; ++item) items.push_back(*item);
    return items;
  }

  // A list the reader makes (Children, Values), or why it could not.
  std::vector<size_t> FromReader(bool (HiveReader::*list)(size_t, std::vector<size_t>*),
                                 size_t node, const char* what) const {
    std::vector<size_t> items;
    if (!(reader_->*list)(node, &items)) Damaged(full_, path_, what);
    return items;
  }

  // The name of a key or value, from the reader or from hivex's copy, or why it could not.
  std::string Name(size_t handle, bool (HiveReader::*read)(size_t, std::string*),
                   char* (*from_hivex)(hive_h*, size_t), const char* what) const {
    errno = 0;
    if (!h_) {
      std::string name;
      if (!(reader_->*read)(handle, &name)) Damaged(full_, path_, what);
      return name;
    }
    Owned<char> name(from_hivex(h_, handle));
    if (!name) Damaged(full_, path_, what);
    return name.get();
  }

  hive_node_h Root() const {
    errno = 0;
    const hive_node_h root = h_ ? hivex_root(h_) : reader_->Root();
    if (root == 0) Damaged(full_, path_, "its root key");
    return root;
  }

  hive_h* h_;
  HiveReader* reader_;
  const std::string& full_;
  const std::string& path_;
  SubkeyIndex* index_;
};

}  // namespace qm::hive
