// The codes of the RegistryError the offline-hive layer throws, one per kind of trouble, so that
// a front end can choose its words and its exit code. Each is the number of the Windows system
// error nearest to it, as every RegistryError carries one (kAccessDenied and kNotSupported, in
// platform/registry.h, are among them).
#pragma once

namespace qm::hive {

// A name that is not ROOT\key\...\value, or has an empty part ("A\\B"): ERROR_INVALID_PARAMETER.
constexpr long kBadName = 87;
// A key outside the hives given (another root, HKEY_CURRENT_USER without a user, a user whose
// NTUSER.DAT was not given): kNotSupported, ERROR_NOT_SUPPORTED.
// The hive file is missing or cannot be read: ERROR_CANTOPEN.
constexpr long kHiveCannotOpen = 1011;
// The hive file is damaged: cut short, a wrong header checksum, or hivex cannot read it:
// ERROR_BADDB.
constexpr long kHiveDamaged = 1009;
// Windows did not finish writing the hive (its sequence numbers differ, or a log beside it is
// newer): only Windows can complete it. ERROR_REGISTRY_IO_FAILED, "the registry could not write
// out one of the files that contain the system's image of the registry".
constexpr long kHiveNotClean = 1016;
// The partition or the hive's folder cannot be written: ERROR_WRITE_PROTECT.
constexpr long kHiveWriteProtected = 19;
// Writing the hive's new copy or putting it in place failed; the hive is as it was:
// ERROR_CANTWRITE.
constexpr long kHiveCannotWrite = 1013;

}  // namespace qm::hive
