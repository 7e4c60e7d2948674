#include "platform/std_files.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/text_util.h"

#ifdef _WIN32
#include "platform/win32/win32_base.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_fd.h"
#endif

namespace qm {
namespace fs = std::filesystem;

fs::path PathFromUtf8(std::string_view utf8) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string Utf8FromPath(const fs::path& path) {
  const std::u8string s = path.u8string();
  return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

namespace {

void SetError(std::string* error, const std::string& what, const std::string& path,
              const std::string& reason) {
  if (error) *error = what + " " + path + ": " + reason;
}

// Temporary names differ between the processes (by id) and the writes of one process (by a
// count), and end in ".tmp" so that no folder listing by extension ("*.tsn") ever sees one.
std::atomic<unsigned> g_temp_count{0};

std::string TempSuffix(unsigned long process) {
  return "." + std::to_string(process) + "-" + std::to_string(g_temp_count.fetch_add(1)) + ".tmp";
}

// The folder part of a path (with its separator) and the name.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
#ifdef _WIN32
  const size_t cut = path.find_last_of("/\\:");
#else
  const size_t cut = path.find_last_of('/');
#endif
  if (cut == std::string::npos) return {"", path};
  return {path.substr(0, cut + 1), path.substr(cut + 1)};
}

constexpr int kTempAttempts = 100;

#ifdef _WIN32

// The system's reason for a failure, as the tail of "Cannot write PATH: REASON".
std::string Reason(DWORD code) {
  std::string text = win32::SystemMessage(code);
  while (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (valid()) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }
  // Closes now, so that the result can be checked.
  bool Close() {
    const bool ok = CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

bool WriteBytes(HANDLE h, const uint8_t* data, size_t size, DWORD* failure) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(h, data, chunk, &written, nullptr)) {
      *failure = GetLastError();
      return false;
    }
    if (written == 0) {
      *failure = ERROR_DISK_FULL;
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

NewFileResult WriteFileSafely(const std::string& path, const uint8_t* data, size_t size,
                              bool replace, std::string* error) {
  const auto [folder, name] = SplitPath(path);
  const std::wstring target = win32::FileName(path);
  std::wstring temp;
  HANDLE created = INVALID_HANDLE_VALUE;
  DWORD failure = 0;
  for (int attempt = 0; attempt < kTempAttempts && created == INVALID_HANDLE_VALUE; ++attempt) {
    temp = win32::FileName(folder + "." + name + TempSuffix(GetCurrentProcessId()));
    // CREATE_NEW: never an existing file, nor one that a link at this name points to.
    created = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    failure = created == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (failure != ERROR_FILE_EXISTS && failure != ERROR_ALREADY_EXISTS) break;
  }
  if (created == INVALID_HANDLE_VALUE) {
    SetError(error, "Cannot write", path, Reason(failure));
    return NewFileResult::kFailed;
  }
  Handle file(created);
  bool ok = WriteBytes(file.get(), data, size, &failure);
  if (ok && !FlushFileBuffers(file.get())) {
    ok = false;
    failure = GetLastError();
  }
  if (!file.Close() && ok) {
    ok = false;
    failure = GetLastError();
  }
  if (!ok) {
    DeleteFileW(temp.c_str());
    SetError(error, "Cannot write", path, Reason(failure));
    return NewFileResult::kFailed;
  }
  // Without MOVEFILE_REPLACE_EXISTING the rename itself refuses an existing target: no window
  // between a check and the rename.
  if (!MoveFileExW(temp.c_str(), target.c_str(),
                   (replace ? MOVEFILE_REPLACE_EXISTING : 0) | MOVEFILE_WRITE_THROUGH)) {
    failure = GetLastError();
    DeleteFileW(temp.c_str());
    if (!replace && (failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS))
      return NewFileResult::kExists;
    SetError(error, replace ? "Cannot replace" : "Cannot write", path, Reason(failure));
    return NewFileResult::kFailed;
  }
  return NewFileResult::kWritten;
}

bool AppendBytes(const std::string& path, const uint8_t* data, size_t size, std::string* error) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end of the file as it is
  // then, also when another process appends at the same time.
  Handle file(CreateFileW(win32::FileName(path).c_str(), FILE_APPEND_DATA,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD failure = file.valid() ? 0 : GetLastError();
  bool ok = file.valid() && WriteBytes(file.get(), data, size, &failure);
  if (ok && size > 0 && !FlushFileBuffers(file.get())) {
    ok = false;
    failure = GetLastError();
  }
  if (file.valid() && !file.Close() && ok) {
    ok = false;
    failure = GetLastError();
  }
  if (!ok) SetError(error, "Cannot write", path, Reason(failure));
  return ok;
}

#else

std::string Reason(int code) { return std::strerror(code); }

bool WriteBytes(int fd, const uint8_t* data, size_t size, int* failure) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, std::min<size_t>(size, 1u << 30));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *failure = n < 0 ? errno : ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Devices and pipes: nothing to keep, nothing to rename over.
NewFileResult WriteInPlace(const std::string& path, const uint8_t* data, size_t size,
                           std::string* error) {
  Fd file(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  int failure = file.get() < 0 ? errno : 0;
  bool ok = file.get() >= 0 && WriteBytes(file.get(), data, size, &failure);
  if (file.get() >= 0 && !file.Close() && ok) {
    ok = false;
    failure = errno;
  }
  if (!ok) SetError(error, "Cannot write", path, Reason(failure));
  return ok ? NewFileResult::kWritten : NewFileResult::kFailed;
}

NewFileResult WriteFileSafely(const std::string& path, const uint8_t* data, size_t size,
                              bool replace, std::string* error) {
  // A file that is replaced keeps its permissions. A link at the target, whatever it points
  // to, is replaced by a new file with the usual ones.
  struct stat old = {};
  const bool exists = ::lstat(path.c_str(), &old) == 0;
  if (exists && !replace) return NewFileResult::kExists;
  if (exists && (S_ISCHR(old.st_mode) || S_ISBLK(old.st_mode) || S_ISFIFO(old.st_mode) ||
                 S_ISSOCK(old.st_mode)))
    return WriteInPlace(path, data, size, error);
  const bool keep_mode = exists && S_ISREG(old.st_mode);

  const auto [folder, name] = SplitPath(path);
  std::string temp;
  int fd = -1, failure = 0;
  for (int attempt = 0; attempt < kTempAttempts && fd < 0; ++attempt) {
    temp = folder + "." + name + TempSuffix(static_cast<unsigned long>(::getpid()));
    // O_EXCL: never an existing file, nor one that a link at this name points to.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    failure = fd < 0 ? errno : 0;
    if (failure != EEXIST) break;
  }
  if (fd < 0) {
    SetError(error, "Cannot write", path, Reason(failure));
    return NewFileResult::kFailed;
  }
  Fd file(fd);
  bool ok = WriteBytes(file.get(), data, size, &failure);
  if (ok && keep_mode && ::fchmod(file.get(), old.st_mode & 07777) != 0) {
    ok = false;
    failure = errno;
  }
  if (ok && ::fsync(file.get()) != 0) {
    ok = false;
    failure = errno;
  }
  if (!file.Close() && ok) {
    ok = false;
    failure = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    SetError(error, "Cannot write", path, Reason(failure));
    return NewFileResult::kFailed;
  }
  if (!replace) {
    // link() refuses an existing name, whatever made it since the check above.
    const bool linked = ::link(temp.c_str(), path.c_str()) == 0;
    failure = linked ? 0 : errno;
    ::unlink(temp.c_str());
    if (failure == EEXIST) return NewFileResult::kExists;
    if (!linked) {
      SetError(error, "Cannot write", path, Reason(failure));
      return NewFileResult::kFailed;
    }
  } else if (::rename(temp.c_str(), path.c_str()) != 0) {
    failure = errno;
    ::unlink(temp.c_str());
    SetError(error, "Cannot replace", path, Reason(failure));
    return NewFileResult::kFailed;
  }
  // The new name is on the disk once the folder is: done as well as the system allows, since
  // the file is in place and readable whatever this reports.
  Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return NewFileResult::kWritten;
}

bool AppendBytes(const std::string& path, const uint8_t* data, size_t size, std::string* error) {
  // O_APPEND: every write goes to the end of the file as it is then, also when another process
  // appends at the same time.
  Fd file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  int failure = file.get() < 0 ? errno : 0;
  bool ok = file.get() >= 0 && WriteBytes(file.get(), data, size, &failure);
  if (ok && size > 0 && ::fsync(file.get()) != 0) {
    ok = false;
    failure = errno;
  }
  if (file.get() >= 0 && !file.Close() && ok) {
    ok = false;
    failure = errno;
  }
  if (!ok) SetError(error, "Cannot write", path, Reason(failure));
  return ok;
}

#endif

bool TooLarge(const std::string& path, size_t limit, std::vector<uint8_t>& bytes,
              std::string* error) {
  SetError(error, "Cannot read", path, "larger than " + std::to_string(limit) + " bytes");
  bytes.clear();
  return false;
}

}  // namespace

std::optional<std::vector<uint8_t>> StdFileSystem::ReadAll(const std::string& path,
                                                           std::string* error) {
  std::vector<uint8_t> bytes;
  if (!StdFileSystem::ReadAllInto(path, bytes, error)) return std::nullopt;
  return bytes;
}

bool StdFileSystem::ReadAllInto(const std::string& path, std::vector<uint8_t>& bytes,
                                std::string* error) {
  bytes.clear();
  // Read straight into the buffer: room for the expected size plus one more chunk, so the
  // end of the file is seen without growing it.
  constexpr size_t kChunk = 65536;
  size_t used = 0;
  auto room = [&](size_t expected) {
    if (bytes.size() < used + expected) bytes.resize(used + expected);
  };
#ifdef _WIN32
  Handle file(CreateFileW(win32::FileName(path).c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    SetError(error, "Cannot read", path, Reason(GetLastError()));
    return false;
  }
  LARGE_INTEGER size = {};
  if (GetFileSizeEx(file.get(), &size) && static_cast<uint64_t>(size.QuadPart) > limit_)
    return TooLarge(path, limit_, bytes, error);
  if (GetFileSizeEx(file.get(), &size) && size.QuadPart > 0 &&
      static_cast<uint64_t>(size.QuadPart) < bytes.max_size() - kChunk)
    room(static_cast<size_t>(size.QuadPart) + kChunk);
  // To the end as it is now, which may differ from the size just asked.
  for (;;) {
    room(kChunk);
    const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - used, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(file.get(), bytes.data() + used, want, &got, nullptr)) {
      SetError(error, "Cannot read", path, Reason(GetLastError()));
      bytes.clear();
      return false;
    }
    if (got == 0) break;
    used += got;
    if (used > limit_) return TooLarge(path, limit_, bytes, error);
  }
#else
  Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    SetError(error, "Cannot read", path, Reason(errno));
    return false;
  }
  struct stat info = {};
  if (::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<uint64_t>(info.st_size) > limit_)
    return TooLarge(path, limit_, bytes, error);
  if (::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
      static_cast<uint64_t>(info.st_size) < bytes.max_size() - kChunk)
    room(static_cast<size_t>(info.st_size) + kChunk);
  // To the end as it is now, which may differ from the size just asked.
  for (;;) {
    room(kChunk);
    const size_t want = std::min<size_t>(bytes.size() - used, size_t{1} << 30);
    const ssize_t got = ::read(file.get(), bytes.data() + used, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      SetError(error, "Cannot read", path, Reason(errno));
      bytes.clear();
      return false;
    }
    if (got == 0) break;
    used += static_cast<size_t>(got);
    if (used > limit_) return TooLarge(path, limit_, bytes, error);
  }
#endif
  bytes.resize(used);
  return true;
}

bool StdFileSystem::IsFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(PathFromUtf8(path), ec);
}

bool StdFileSystem::IsDirectory(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(PathFromUtf8(path), ec);
}

std::vector<std::string> StdFileSystem::ListFiles(const std::string& folder,
                                                  const std::string& pattern) {
  std::vector<std::string> names;
  std::error_code ec;
  if (folder.empty()) return names;
  for (fs::directory_iterator it(PathFromUtf8(folder), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;
    std::string name = Utf8FromPath(it->path().filename());
    if (WildcardMatch(pattern, name)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return AsciiLower(a) < AsciiLower(b);
  });
  return names;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  return WriteFileSafely(path, bytes.data(), bytes.size(), true, error) == NewFileResult::kWritten;
}

bool WriteAll(const std::string& path, std::string_view bytes, std::string* error) {
  return WriteFileSafely(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true,
                         error) == NewFileResult::kWritten;
}

NewFileResult WriteNewFile(const std::string& path, const std::vector<uint8_t>& bytes,
                           std::string* error) {
  return WriteFileSafely(path, bytes.data(), bytes.size(), false, error);
}

bool AppendToFile(const std::string& path, std::string_view bytes, std::string* error) {
  return AppendBytes(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), error);
}

}  // namespace qm
